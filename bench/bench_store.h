#pragma once
// A store in a fresh folder for benchmarks, driven through the application's command table.
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/registry.h"
#include "command/table.h"
#include "platform/secrets.h"
#include "store/open.h"

namespace bench {

// Runs fn(insert) inside one transaction with one prepared statement of `params` parameters.
template <class Fn>
void bulk(db::Db& db, const std::string& sql, std::size_t params, Fn fn) {
  auto lk = db.lock();
  db::Transaction tx(lk);
  db::Cursor st(lk, sql, db::Params(params, db::Param(nullptr)));
  fn([&](const db::Params& p) {
    st.reset(p);
    if (st.step() != db::Cursor::Step::done) throw std::runtime_error("insert failed");
  });
  tx.commit();
}

struct BenchStore {
  std::filesystem::path dir;
  command::App app;
  db::DbPtr db;
  explicit BenchStore(const std::string& name) {
    dir = std::filesystem::temp_directory_path() /
          ("quillory-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    db = db::open_database(dir);
    secrets::init_with_key_file(dir);
  }
  ~BenchStore() { std::filesystem::remove_all(dir); }
  nlohmann::json call(const std::string& name, nlohmann::json args) {
    auto a = app::command_table().call(command::Ctx{app, db}, name, std::move(args));
    if (!a.ok) throw std::runtime_error(a.value.dump());
    return std::move(a.value);  // a copy of a large answer would be timed with the command
  }
};

}  // namespace bench

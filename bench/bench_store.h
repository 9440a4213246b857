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

inline constexpr const char* kUserChecks[] = {"seo", "readability", "structure", "links", "eeat"};

// A store as a user has it after a few years: `sites` sites, `articles` articles of about 8 KB
// spread over them, each with one brief, five quality rows (some failed) and a log line.
inline void fill_user_store(db::Db& db, int sites = 20, int articles = 10'000) {
  bulk(db, "INSERT INTO sites (name, language) VALUES (?1, 'en')", 1, [&](auto insert) {
    for (int i = 0; i < sites; ++i) insert({"Site " + std::to_string(i)});
  });
  std::string body;
  while (body.size() < 8'000)
    body +=
        "<h2>Section</h2><p>Plain text that reads like an article, with a <a "
        "href=\"/guide\">link</a> now and then.</p>";
  bulk(db,
       "INSERT INTO articles (site_id, title, slug, content, focus_keyword, status, "
       "quality_score, publish_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
       8, [&](auto insert) {
         for (int i = 0; i < articles; ++i)
           insert({1 + i % sites, "Article " + std::to_string(i), "article-" + std::to_string(i),
                   body, "keyword " + std::to_string(i), i % 4 ? "draft" : "published",
                   i % 9 ? db::Param(50.0 + i % 50) : db::Param(nullptr),
                   i % 5 ? db::Param(nullptr) : db::Param("2026-06-01T09:00:00+00:00")});
       });
  bulk(db,
       "INSERT INTO quality_checks (article_id, check_type, score, passed, details) VALUES (?1, "
       "?2, ?3, ?4, ?5)",
       5, [&](auto insert) {
         for (int i = 1; i <= articles; ++i)
           for (int c = 0; c < 5; ++c)
             insert({i, kUserChecks[c], 40.0 + (i * 7 + c) % 60, (i + c) % 4 != 0,
                     R"({"issues":["One thing to improve in this article"],"count":3})"});
       });
  bulk(db,
       "INSERT INTO briefs (site_id, title, focus_keyword, status, article_id) VALUES (?1, ?2, "
       "?3, ?4, ?5)",
       5, [&](auto insert) {
         for (int i = 1; i <= articles; ++i)
           insert({1 + (i - 1) % sites, "Article " + std::to_string(i),
                   "keyword " + std::to_string(i), "done", i});
       });
  bulk(db, "INSERT INTO logs (brief_id, message) VALUES (?1, ?2)", 2, [&](auto insert) {
    for (int i = 1; i <= articles; ++i) insert({i, "Article written and checked"});
  });
}

}  // namespace bench

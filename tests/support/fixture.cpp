/*
 * Gives each test its own home directory, application and database, then drives commands or SQL
 * against them. SetUp redirects the home variables before opening the layers and starts counting
 * "data-changed" events afterwards. The command helpers all go through call(), while the SQL
 * helpers take the database lock for each use.
 */
#include "support/fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "platform/runtime.h"

namespace fs = std::filesystem;

namespace testsupport {

command::CommandTable table_of(
    std::initializer_list<void (*)(command::CommandTable&)> registrations) {
  command::CommandTable table;
  for (auto add : registrations) add(table);
  return table;
}

void StoreTest::SetUp() {
  ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
  ::setenv("HOME", home_.path().c_str(), 1);
  db_ = open_layers(app_);
  // Registered after the layers are open, so events sent while opening are not counted.
  app_.listen([this](const std::string& event, const nlohmann::json&) {
    if (event == "data-changed") ++events_;
  });
}

void StoreTest::TearDown() {
  // Gives background work up to 30 seconds to finish before the fixture's members, which it may
  // still use, are destroyed.
  platform::runtime::wait_idle(std::chrono::seconds(30));
}

command::Answer StoreTest::call(const std::string& name, nlohmann::json args) {
  return layer_commands().call(command::Ctx{app_, db_}, name, std::move(args));
}

nlohmann::json StoreTest::ok(const std::string& name, nlohmann::json args) {
  auto a = call(name, std::move(args));
  // A failed expectation does not stop the test, so the caller still receives the error value as
  // the result.
  EXPECT_TRUE(a.ok) << name << " failed: " << a.value.dump();
  return a.value;
}

std::string StoreTest::fails(const std::string& name, nlohmann::json args) {
  auto a = call(name, std::move(args));
  EXPECT_FALSE(a.ok) << name << " succeeded: " << a.value.dump();
  return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
}

std::vector<nlohmann::json> StoreTest::query(const std::string& sql, const db::Params& params) {
  auto lk = db_->lock();
  return db::rows(lk, sql, params);
}

void StoreTest::exec(const std::string& sql, const db::Params& params) {
  auto lk = db_->lock();
  lk->run(sql, params);
}

void StoreTest::set(const std::string& key, const std::string& value) {
  exec("INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", {key, value});
}

std::int64_t StoreTest::make_site(const std::string& name) {
  // One lock covers the insert and the id lookup, so no other insert through this handle can come
  // between them.
  auto lk = db_->lock();
  lk->run("INSERT INTO sites (name) VALUES (?1)", {name});
  return lk->last_insert_id();
}

std::int64_t StoreTest::make_brief(std::int64_t site_id, const nlohmann::json& columns) {
  if (!columns.is_object()) throw std::invalid_argument("make_brief takes an object of columns");
  nlohmann::json row = {{"title", "Best tents"}, {"focus_keyword", "best tents"}};
  for (const auto& [k, v] : columns.items()) row[k] = v;
  // Any value but a string is stored as its JSON text, so a null becomes the text "null" rather
  // than an SQL NULL.
  if (row.contains("brief_content") && !row["brief_content"].is_string())
    row["brief_content"] = row["brief_content"].dump();
  // Column names cannot be bound, so they are joined into the SQL while the values are bound. The
  // size after each push is the next mark's number: the two default columns give "?1,?2,?3".
  std::string names = "site_id", marks = "?1";
  db::Params params{site_id};
  for (const auto& [k, v] : row.items()) {
    names += ", " + k;
    params.push_back(db::Param::from_json(v));
    marks += ",?" + std::to_string(params.size());
  }
  auto lk = db_->lock();
  lk->run("INSERT INTO briefs (" + names + ") VALUES (" + marks + ")", params);
  return lk->last_insert_id();
}

}  // namespace testsupport

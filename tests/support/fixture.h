#pragma once
// A temporary data directory with a database opened by the test program's layers, and
// helpers to drive commands through their dispatcher.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "command/events.h"
#include "command/table.h"
#include "store/db.h"
#include "support/temp_dir.h"

namespace testsupport {

// Each test program names the layers it runs on, in its layers.cpp: their commands, and how
// they open the test database (the store alone, or the application's whole setup).
const command::CommandTable& layer_commands();

// A table holding the commands of each registration, in order.
command::CommandTable table_of(
    std::initializer_list<void (*)(command::CommandTable&)> registrations);
db::DbPtr open_layers(command::App& app);

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls a command through the full command table and waits for its answer.
  command::Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object());
  // Calls and expects success; returns the result.
  nlohmann::json ok(const std::string& name, nlohmann::json args = nlohmann::json::object());
  // Calls and expects failure; returns the error text.
  std::string fails(const std::string& name, nlohmann::json args = nlohmann::json::object());
  std::vector<nlohmann::json> query(const std::string& sql, const db::Params& params = {});
  void exec(const std::string& sql, const db::Params& params = {});
  // Stores a setting as is (no sealing of keys).
  void set(const std::string& key, const std::string& value);
  // Inserts a site directly and returns its id.
  std::int64_t make_site(const std::string& name = "Site");
  // Inserts a brief of the site and returns its id: title "Best tents", focus keyword "best
  // tents" and the schema's defaults, each overridden by the columns in `columns`
  // (brief_content may be an object).
  std::int64_t make_brief(std::int64_t site_id,
                          const nlohmann::json& columns = nlohmann::json::object());
  int events() const { return events_.load(); }

  TempDir home_;
  command::App app_;
  db::DbPtr db_;
  std::atomic<int> events_{0};
};

}  // namespace testsupport

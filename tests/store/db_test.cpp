#include "support/fixture.h"

using nlohmann::json;
using testsupport::StoreTest;

class DbHelpersTest : public StoreTest {};

TEST_F(DbHelpersTest, RowsKeysValuesAndDuplicates) {
  auto lk = db_->lock();
  auto r = db::rows(lk, "SELECT 1 AS id, 'x' AS name, 2 AS b");
  EXPECT_EQ(r[0].dump(), R"({"b":2,"id":1,"name":"x"})");
  lk->run("INSERT INTO sites (name) VALUES ('first')");
  r = db::rows(lk, "SELECT s.*, 'later' AS name FROM sites s");
  EXPECT_EQ(r[0]["name"], "later");
  r = db::rows(lk, "SELECT x'00ff' AS blob, 2.5 AS real, 3 AS int, NULL AS nul, 1e999 AS inf");
  EXPECT_TRUE(r[0]["blob"].is_null());
  EXPECT_EQ(r[0]["real"].dump(), "2.5");
  EXPECT_EQ(r[0]["int"].dump(), "3");
  EXPECT_TRUE(r[0]["nul"].is_null());
  EXPECT_TRUE(r[0]["inf"].is_null());
}

TEST_F(DbHelpersTest, RowsParameterErrors) {
  auto lk = db_->lock();
  try {
    db::rows(lk, "SELECT ?1 AS a", {1, 2});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Wrong number of parameters passed to query. Got 2, needed 1");
  }
  EXPECT_THROW(db::rows(lk, "SELECT * FROM no_such_table"), Error);
  try {
    db::rows(lk, "SELECT * FROM no_such_table");
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "no such table: no_such_table");
  }
}

TEST_F(DbHelpersTest, SettingReadsAbsentForEmpty) {
  auto lk = db_->lock();
  lk->run("INSERT INTO settings (key, value) VALUES ('empty',''), ('zero','0')");
  EXPECT_EQ(db::setting(lk, "empty"), std::nullopt);
  EXPECT_EQ(db::setting(lk, "missing"), std::nullopt);
  EXPECT_EQ(db::setting(lk, "zero"), "0");
}

TEST_F(DbHelpersTest, JsonCol) {
  json row = {{"list", R"(["a"])"}, {"bad", "{not json"}, {"num", 3}};
  EXPECT_EQ(db::json_col(row, "list"), json::array({"a"}));
  EXPECT_TRUE(db::json_col(row, "bad").is_null());
  EXPECT_TRUE(db::json_col(row, "missing").is_null());
  EXPECT_TRUE(db::json_col(row, "num").is_null());
}

TEST_F(DbHelpersTest, LogAndEnsureColumn) {
  auto lk = db_->lock();
  db::log(lk, std::nullopt, "no brief");
  db::log(lk, 7, "brief seven");
  auto r = db::rows(lk, "SELECT brief_id, message FROM logs ORDER BY id");
  EXPECT_TRUE(r[0]["brief_id"].is_null());
  EXPECT_EQ(r[1]["brief_id"], 7);
  EXPECT_FALSE(db::has_column(lk, "logs", "extra"));
  db::ensure_column(lk, "logs", "extra", "TEXT");
  db::ensure_column(lk, "logs", "extra", "TEXT");  // present: no change, no error
  EXPECT_TRUE(db::has_column(lk, "logs", "extra"));
  EXPECT_FALSE(db::has_column(lk, "logs", "EXTRA"));
  EXPECT_FALSE(db::has_column(lk, "no_table", "id"));
}

TEST_F(DbHelpersTest, GetSite) {
  auto id = make_site("Mine");
  EXPECT_EQ(get_site(*db_, id)["name"], "Mine");
  try {
    get_site(*db_, 999);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Site not found");
  }
}

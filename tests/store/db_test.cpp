#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "platform/runtime.h"
#include "platform/secrets.h"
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

TEST_F(DbHelpersTest, CursorReadsEachTypeIncludingBlobs) {
  auto lk = db_->lock();
  db::Cursor cur(lk,
                 "SELECT x'00ff10' AS b, 2.5 AS r, ?1 AS i, NULL AS n, '[1,2]' AS t, 'x{' AS bad, "
                 "x'' AS empty",
                 {7});
  ASSERT_EQ(cur.step(), db::Cursor::Step::row);
  EXPECT_EQ(cur.columns(), 7);
  EXPECT_EQ(cur.name(2), "i");
  using T = db::Cursor::Type;
  EXPECT_EQ(cur.type(0), T::blob);
  EXPECT_EQ(cur.blob(0), (std::vector<std::uint8_t>{0x00, 0xff, 0x10}));
  EXPECT_TRUE(cur.value(0).is_null());  // as rows() reads it
  EXPECT_EQ(cur.type(1), T::real);
  EXPECT_DOUBLE_EQ(cur.real(1), 2.5);
  EXPECT_EQ(cur.integer(2), 7);
  EXPECT_TRUE(cur.is_null(3));
  EXPECT_EQ(cur.text(3), "");
  EXPECT_EQ(cur.parsed(4), json::array({1, 2}));
  EXPECT_TRUE(cur.parsed(5).is_null());
  EXPECT_TRUE(cur.parsed(2).is_null());  // not a text
  EXPECT_TRUE(cur.blob(6).empty());
  EXPECT_EQ(cur.step(), db::Cursor::Step::done);
}

TEST_F(DbHelpersTest, CursorResetRebindsAndNextThrowsOnFailure) {
  auto lk = db_->lock();
  db::Cursor cur(lk, "SELECT ?1 + 1", {0});
  for (int v : {1, 41}) {
    cur.reset({v});
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.integer(0), v + 1);
    EXPECT_FALSE(cur.next());
  }
  EXPECT_THROW(cur.reset({1, 2}), Error);
  EXPECT_THROW(db::Cursor(lk, "SELECT * FROM no_such_table"), Error);
  // A step that fails at run time: next() throws, step() reports it.
  const char* failing = "SELECT abs(-9223372036854775807 - 1)";
  EXPECT_THROW(db::Cursor(lk, failing).next(), Error);
  EXPECT_EQ(db::Cursor(lk, failing).step(), db::Cursor::Step::failed);
}

// A refused constraint never shows SQLite's own text: it names the field in words.
TEST_F(DbHelpersTest, ConstraintFailuresNameTheField) {
  db_->lock()->exec(
      "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
      "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL REFERENCES "
      "parent(id), name TEXT NOT NULL, code TEXT, UNIQUE(parent_id, code));"
      "CREATE TABLE two_refs (a INTEGER REFERENCES parent(id), b INTEGER REFERENCES parent(id));"
      "CREATE UNIQUE INDEX child_lower ON child(lower(name));"
      "INSERT INTO parent VALUES (1);"
      "INSERT INTO child VALUES (1, 1, 'x', 'c');");
  struct Case {
    const char* sql;
    const char* error;
  };
  const Case cases[] = {
      {"INSERT INTO child (parent_id) VALUES (1)", "The field name is required"},
      {"UPDATE child SET name=NULL", "The field name is required"},
      {"INSERT INTO child (parent_id, name, code) VALUES (1, 'y', 'c')",
       "An entry with the same parent_id, code already exists"},
      {"INSERT INTO child (id, parent_id, name) VALUES (1, 1, 'y')",
       "An entry with the same id already exists"},
      {"INSERT INTO child (parent_id, name) VALUES (1, 'X')", "This entry already exists"},
      {"INSERT INTO child (parent_id, name) VALUES (7, 'y')",
       "The field parent_id refers to an entry that does not exist"},
      {"insert or abort into \"child\" (parent_id, name) values (7, 'y')",
       "The field parent_id refers to an entry that does not exist"},
      {"UPDATE OR ABORT child SET parent_id=7",
       "The field parent_id refers to an entry that does "
       "not exist"},
      {"INSERT INTO two_refs VALUES (1, 7)",
       "One of the fields a, b refers to an entry that does not exist"},
      {"DELETE FROM parent", "Other entries still refer to this entry"},
  };
  for (const auto& c : cases) {
    auto lk = db_->lock();
    try {
      lk->run(c.sql);
      ADD_FAILURE() << c.sql << " was accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.sql;
    }
  }
  // A trigger's refusal keeps its author's words.
  db_->lock()->exec(
      "CREATE TRIGGER no_zz BEFORE INSERT ON parent WHEN NEW.id=99 BEGIN SELECT RAISE(ABORT, "
      "'not 99'); END");
  EXPECT_THROW(
      {
        try {
          db_->lock()->run("INSERT INTO parent VALUES (99)");
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "not 99");
          throw;
        }
      },
      Error);
  // A batch is told the same way; other failures keep SQLite's text.
  auto lk = db_->lock();
  try {
    lk->exec("INSERT INTO child (parent_id) VALUES (1);");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "The field name is required");
  }
  EXPECT_THROW(
      {
        try {
          lk->run("SELECT * FROM no_such_table");
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "no such table: no_such_table");
          throw;
        }
      },
      Error);
}

TEST_F(DbHelpersTest, SettingReadsAbsentForEmpty) {
  auto lk = db_->lock();
  lk->run("INSERT INTO settings (key, value) VALUES ('empty',''), ('zero','0')");
  EXPECT_EQ(db::setting(lk, "empty"), std::nullopt);
  EXPECT_EQ(db::setting(lk, "missing"), std::nullopt);
  EXPECT_EQ(db::setting(lk, "zero"), "0");
}

TEST_F(DbHelpersTest, OnlySecretSettingsAreKeptOutOfTexts) {
  // Plain words read as settings are no secrets: texts keep them. A key stored before sealing
  // existed, and a sealed one, are masked.
  set("text_provider", "openai");
  set("image_quality", "medium");
  set("openai_api_key", "sk-legacy-plain-1");
  set("anthropic_api_key", secrets::seal("sk-ant-sealed-2"));
  auto lk = db_->lock();
  for (const char* key : {"text_provider", "image_quality", "openai_api_key", "anthropic_api_key"})
    db::setting(lk, key);
  EXPECT_EQ(secrets::redact("body openai medium sk-legacy-plain-1 sk-ant-sealed-2"),
            "body openai medium " + secrets::mask("sk-legacy-plain-1") + " " +
                secrets::mask("sk-ant-sealed-2"));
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

// A long read sees one snapshot and never waits for (nor holds up) the writer.
TEST_F(DbHelpersTest, ReadIsOneSnapshotBesideTheWriter) {
  auto count = [](db::Conn& c) { return db::row(c, "SELECT count(*) AS n FROM sites")->at("n"); };
  db_->lock()->run("INSERT INTO sites (name) VALUES ('first')");
  {
    auto view = db_->read();
    EXPECT_EQ(count(view), 1);
    // The writer commits while the view is open; a read that held the writer's lock would
    // never let this finish.
    auto write = std::async(std::launch::async, [&] {
      auto lk = db_->lock();
      lk->run("INSERT INTO sites (name) VALUES ('second')");
    });
    ASSERT_EQ(write.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    write.get();
    EXPECT_EQ(count(view), 1);
    EXPECT_THROW(view->run("INSERT INTO sites (name) VALUES ('third')"), Error);
  }
  EXPECT_EQ(count(db_->read()), 2);
  // Views taken one after another reuse their connection; two at once each have their own.
  auto a = db_->read();
  auto b = db_->read();
  EXPECT_NE(a->handle(), b->handle());
  EXPECT_NE(a->handle(), db_->lock()->handle());
}

// On a thread that must not run long, a read stops past a small number of steps, on a view
// beside the writer and on the writer's own connection alike, and says so; a short read, and
// every read after it (the connections are reused), runs to its end.
TEST_F(DbHelpersTest, ShortReadsStopPastTheirBudgetAndOnlyThere) {
  const std::string long_read =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200000) "
      "SELECT count(*) AS n FROM n";
  auto count = [&](db::Conn& c) { return db::row(c, long_read)->at("n"); };
  sqlite3* const writer = db_->lock()->handle();
  for (bool on_writer : {false, true}) {
    SCOPED_TRACE(on_writer);
    db::Db::Hold hold = on_writer ? db_->try_hold() : db::Db::Hold();
    ASSERT_EQ(static_cast<bool>(hold), on_writer);
    {
      db::Db::ShortReads short_reads;
      {
        auto view = db_->read();
        EXPECT_EQ(view->handle() == writer, on_writer);
        EXPECT_EQ(db::row(view, "SELECT count(*) AS n FROM sites")->at("n"), 0);
        EXPECT_FALSE(short_reads.ran_out());
        EXPECT_THROW(count(view), Error);
        EXPECT_TRUE(short_reads.ran_out());
      }
      EXPECT_TRUE(short_reads.ran_out());
    }
    hold.release();
    EXPECT_EQ(count(db_->read()), 200000);
    EXPECT_EQ(count(db_->lock()), 200000);
  }
}

// A thread that must not wait behind a long holder (try_hold) waits out another such thread's
// hold, which is short by its contract, however late it ends; behind any other holder it gives
// up after the spin.
TEST_F(DbHelpersTest, AHoldWaitsOutAnotherHoldOnly) {
  for (bool holder_holds_ahead : {true, false}) {
    SCOPED_TRACE(holder_holds_ahead);
    std::promise<void> taken, tried;
    std::future<void> tried_done = tried.get_future();
    std::thread holder([&] {
      std::optional<db::Db::Hold> hold;
      std::optional<db::Db::Lock> lock;
      if (holder_holds_ahead)
        hold.emplace(db_->try_hold());
      else
        lock.emplace(db_->lock());
      taken.set_value();
      if (holder_holds_ahead)
        tried_done.wait_for(std::chrono::milliseconds(50));  // far past the spin, then let go
      else
        tried_done.wait();  // held until the other gave up, however long that takes
    });
    taken.get_future().wait();
    db::Db::Hold hold = db_->try_hold();
    tried.set_value();
    EXPECT_EQ(static_cast<bool>(hold), holder_holds_ahead);
    holder.join();
  }
}

// The log is copied back by the store's own thread, not inside a commit: after enough pages
// the database file itself holds the rows, while the writer never ran a checkpoint.
TEST_F(DbHelpersTest, CheckpointsRunBesideTheWriter) {
  const auto file = std::filesystem::path(sqlite3_db_filename(db_->lock()->handle(), "main"));
  const auto size_before = std::filesystem::file_size(file);
  {
    auto lk = db_->lock();
    lk->exec("CREATE TABLE filler (t TEXT)");
    // One commit past the threshold: with many small ones, a checkpoint that finished early lets
    // the log restart below the threshold, and the rest would wait for later commits.
    db::Transaction tx(lk.conn());
    for (int i = 0; i < 300; ++i)
      lk->run("INSERT INTO filler (t) VALUES (?1)", {std::string(20000, 'x')});
    tx.commit();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::filesystem::file_size(file) < size_before + 300 * 20000 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_GE(std::filesystem::file_size(file), size_before + 300 * 20000);
}

// Another program writing the same file. A transaction holds the write lock from its start, so
// a write after its reads never meets a snapshot the other made stale; a statement SQLite could
// not run for the other's lock is told as Busy, and is waited out with pauses.
TEST_F(DbHelpersTest, AnotherWriterIsWaitedForNeverFailedOn) {
  const auto file = std::filesystem::path(sqlite3_db_filename(db_->lock()->handle(), "main"));
  sqlite3* other = db::open_handle(file.c_str(), SQLITE_OPEN_READWRITE);
  sqlite3_busy_timeout(other, 0);
  sqlite3_busy_timeout(db_->lock()->handle(), 0);
  {
    auto lk = db_->lock();
    db::Transaction tx(lk.conn());
    EXPECT_EQ(db::rows(lk, "SELECT count(*) AS n FROM sites")[0]["n"], 0);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO sites (name) VALUES ('other')", nullptr, nullptr,
                           nullptr) &
                  0xff,
              SQLITE_BUSY);
    lk->run("INSERT INTO sites (name) VALUES ('ours')");
    tx.commit();
  }

  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto write = [&] { db_->lock()->run("INSERT INTO sites (name) VALUES ('later')"); };
  EXPECT_THROW(write(), db::Busy);
  EXPECT_THROW(db_->lock()->exec("DELETE FROM sites"), db::Busy);
  std::vector<std::string> seen;
  platform::runtime::set_sleeper([&](std::chrono::milliseconds d) {
    seen.push_back("pause " + std::to_string(d.count()));
    if (seen.size() == 3) sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  db::wait_out_busy(write, [&] { seen.emplace_back("before"); });
  platform::runtime::set_sleeper({});
  EXPECT_EQ(seen, (std::vector<std::string>{"before", "pause 1000", "pause 5000"}));
  EXPECT_EQ(db::rows(db_->lock(), "SELECT name FROM sites ORDER BY id"),
            (std::vector<json>{{{"name", "ours"}}, {{"name", "later"}}}));
  // Any other failure is no wait.
  int tries = 0;
  EXPECT_THROW(db::wait_out_busy([&] {
                 ++tries;
                 db_->lock()->run("INSERT INTO no_such_table VALUES (1)");
               }),
               Error);
  EXPECT_EQ(tries, 1);
  sqlite3_close_v2(other);
}

namespace {
// The statements prepared on a connection, and how many of them are part-way through a run.
std::pair<int, int> statements(db::Conn& c) {
  int all = 0, busy = 0;
  for (sqlite3_stmt* st = sqlite3_next_stmt(c.handle(), nullptr); st;
       st = sqlite3_next_stmt(c.handle(), st)) {
    ++all;
    busy += sqlite3_stmt_busy(st) ? 1 : 0;
  }
  return {all, busy};
}
}  // namespace

// Statements are prepared once per text and kept; each use still starts clean.
TEST_F(DbHelpersTest, KeptStatementsStartCleanEveryTime) {
  auto lk = db_->lock();
  const std::string insert = "INSERT INTO sites (id, name) VALUES (?1, ?2)";
  lk->run(insert, {1, "one"});
  // A failed run (a taken id) and a wrong parameter count leave the kept statement usable.
  EXPECT_THROW(lk->run(insert, {1, "again"}), Error);
  EXPECT_THROW(lk->run(insert, {2}), Error);
  lk->run(insert, {2, "two"});
  const std::string names = "SELECT name FROM sites ORDER BY id";
  EXPECT_EQ(db::rows(lk, names).size(), 2u);

  // The same text inside a run of itself: the inner one gets a statement of its own.
  std::vector<std::string> pairs;
  {
    db::Cursor outer(lk, names);
    while (outer.next()) {
      db::Cursor inner(lk, names);
      while (inner.next()) pairs.push_back(outer.text(0) + "/" + inner.text(0));
    }
  }
  EXPECT_EQ(pairs, (std::vector<std::string>{"one/one", "one/two", "two/one", "two/two"}));

  // A cursor left after its first row does not stay part-way (it would pin a snapshot).
  {
    db::Cursor first(lk, names);
    ASSERT_TRUE(first.next());
    EXPECT_EQ(statements(lk).second, 1);
  }
  EXPECT_EQ(statements(lk).second, 0);

  // A new column shows in SELECT * of a statement kept from before it existed.
  const std::string all = "SELECT * FROM sites WHERE id = 1";
  EXPECT_FALSE(db::row(lk, all)->contains("bench_extra"));
  db::ensure_column(lk, "sites", "bench_extra", "TEXT DEFAULT 'x'");
  EXPECT_EQ(db::row(lk, all)->at("bench_extra"), "x");
}

// Texts built from values come and go: the kept statements stay a bounded number.
TEST_F(DbHelpersTest, KeptStatementsAreBounded) {
  auto lk = db_->lock();
  for (int i = 0; i < 2000; ++i) db::rows(lk, "SELECT " + std::to_string(i) + " AS n");
  auto [all, busy] = statements(lk);
  EXPECT_LE(all, 300);
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(db::row(lk, "SELECT 7 AS n")->at("n"), 7);
}

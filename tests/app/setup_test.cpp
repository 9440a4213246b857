/*
 * Checks what a start leaves on disk: the schema, the seeded templates, the repair of interrupted
 * work, the constraints and the file modes. The SchemaTest cases work on the store their fixture
 * has set up, through exec and query; to test a later start they call app::setup or
 * db::open_database and read through the lock of the handle it returns. The other suites have no
 * fixture and open a temporary folder directly. Row ids appear as literals, so the order of
 * inserts within a test matters.
 */
#include "app/setup.h"

#include <sys/stat.h>

#include <fstream>

#include "app/registry.h"
#include "store/open.h"
#include "store/schema.h"
#include "support/files.h"
#include "support/fixture.h"

using nlohmann::json;
using testsupport::StoreTest;
namespace fs = std::filesystem;

namespace {

// Keeps the order of the rows, so the ORDER BY in the caller's query decides what is compared. A
// row whose name is missing or not a string makes get throw, which fails the test.
std::vector<std::string> names_of(StoreTest& t, std::vector<json> rows) {
  std::vector<std::string> out;
  for (auto& r : rows) out.push_back(r["name"].get<std::string>());
  (void)t;
  return out;
}

}  // namespace

class SchemaTest : public StoreTest {};

TEST_F(SchemaTest, FirstStartCreatesEverything) {
  fs::path dir = home_.path() / "config" / "nl.quillory.desktop";
  ASSERT_TRUE(fs::exists(dir / "quillory.db"));
  // perms::all covers the set-id and sticky bits too, so equality means exactly 0700.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir / "quillory.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The filter leaves out SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT
  // brings. The whole list is compared, so a new table must be added below in byte order, where an
  // underscore sorts before small letters: article_templates comes before articles.
  auto tables = names_of(*this, query("SELECT name FROM sqlite_master WHERE type='table' AND "
                                      "name NOT LIKE 'sqlite_%' ORDER BY name"));
  std::vector<std::string> want = {"aff_cache",
                                   "analytics_metrics",
                                   "article_answers",
                                   "article_templates",
                                   "articles",
                                   "brief_answers",
                                   "briefs",
                                   "categories",
                                   "clusters",
                                   "document_chunks",
                                   "keyword_registry",
                                   "keyword_sessions",
                                   "kr_clusters",
                                   "kr_keywords",
                                   "kr_sessions",
                                   "lesson_usage",
                                   "lessons",
                                   "logs",
                                   "pipelines",
                                   "prices_checked",
                                   "prices_history",
                                   "prompt_history",
                                   "prompt_suggestions",
                                   "quality_checks",
                                   "settings",
                                   "sites",
                                   "style_documents",
                                   "topics",
                                   "translations"};
  EXPECT_EQ(tables, want);
  // Here the filter drops the sqlite_autoindex entries that SQLite makes for UNIQUE and PRIMARY
  // KEY constraints.
  auto indexes = names_of(*this, query("SELECT name FROM sqlite_master WHERE type='index' AND "
                                       "name NOT LIKE 'sqlite_%' ORDER BY name"));
  EXPECT_EQ(indexes, (std::vector<std::string>{"aff_cache_exp",
                                               "aff_cache_used",
                                               "analytics_metrics_article_report",
                                               "analytics_metrics_site_report",
                                               "articles_cluster",
                                               "articles_list",
                                               "articles_price_run",
                                               "articles_score_week",
                                               "articles_scored",
                                               "briefs_article",
                                               "briefs_cluster",
                                               "briefs_queue_order",
                                               "briefs_topic",
                                               "document_chunks_document",
                                               "idx_analytics_metrics_article",
                                               "idx_analytics_metrics_site_date",
                                               "kr_clusters_session",
                                               "kr_keywords_cluster",
                                               "kr_keywords_session",
                                               "lessons_list",
                                               "pipelines_scope",
                                               "prices_history_article",
                                               "quality_checks_failed"}));
  // A new database must have the migrated columns as well, so that a fresh file and an upgraded
  // one offer the same ones.
  for (const auto& m : db::schema::migrations) {
    auto lk = db_->lock();
    EXPECT_TRUE(db::has_column(lk, m.table, m.column)) << m.table << "." << m.column;
  }
  EXPECT_EQ(query("PRAGMA journal_mode")[0]["journal_mode"], "wal");
  // SQLite keeps this setting per connection and has it off by default, and the cascades tested
  // further down depend on it.
  EXPECT_EQ(query("PRAGMA foreign_keys")[0]["foreign_keys"], 1);

  auto t = query("SELECT name, site_id, is_builtin, word_count FROM article_templates ORDER BY id");
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(names_of(*this, t), (std::vector<std::string>{"How-to guide", "Review", "Recipe",
                                                          "Listicle", "Comparison (A vs B)"}));
  for (auto& r : t) {
    EXPECT_TRUE(r["site_id"].is_null());
    EXPECT_EQ(r["is_builtin"], 1);
  }
  auto howto =
      query("SELECT instructions, match_intents, fields FROM article_templates WHERE id=1")[0];
  // These columns hold JSON as text and are compared as strings, so key order and spacing count.
  EXPECT_EQ(howto["match_intents"], R"(["practical","informational"])");
  EXPECT_EQ(
      howto["fields"],
      R"([{"key":"time_needed","label":"Time needed"},{"key":"difficulty","label":"Difficulty"}])");
  // The escape is an em dash, so this also shows that non-ASCII text survives the seeding.
  EXPECT_NE(howto["instructions"].get<std::string>().find("'Step 1 \u2014 ...'"),
            std::string::npos);
}

TEST_F(SchemaTest, SecondStartAddsNothingAndRecovers) {
  // Stands for a user's own changes, which the second start must respect: five templates less the
  // deleted one leaves the 4 counted below.
  exec("UPDATE article_templates SET name='Mine' WHERE id=2");
  exec("DELETE FROM article_templates WHERE id=3");
  auto site = make_site();
  struct Case {
    const char* status;
    const char* after;
  };
  // The first three must go back to pending and the other three must come through unchanged. All
  // six are pillar briefs, a type the start must not alter.
  const Case briefs[] = {{"writing", "pending"},   {"quality_check", "pending"},
                         {"rewriting", "pending"}, {"approved", "approved"},
                         {"failed", "failed"},     {"pending_approval", "pending_approval"}};
  for (auto& c : briefs)
    exec(
        "INSERT INTO briefs (site_id,title,focus_keyword,status,article_type) VALUES "
        "(?1,'t','k',?2,'pillar')",
        {site, c.status});
  // This brief takes the column default for its type and the next one names comparison; both must
  // become general. Inserted after the six above, they are b[6] and b[7].
  exec("INSERT INTO briefs (site_id,title,focus_keyword) VALUES (?1,'t','k')", {site});
  exec(
      "INSERT INTO briefs (site_id,title,focus_keyword,article_type) VALUES "
      "(?1,'t','k','comparison')",
      {site});
  // An interrupted expanding topic returns to generated, not to pending. The last row needs no
  // repair and shows that such a topic also keeps its old error.
  const Case topics[] = {{"generating", "pending"},
                         {"suggesting", "pending"},
                         {"expanding", "generated"},
                         {"generated", "generated"}};
  for (auto& c : topics)
    exec("INSERT INTO topics (site_id,name,status,error) VALUES (?1,'n',?2,'old')",
         {site, c.status});

  auto db2 = app::setup(app_);  // a second start on the same file
  auto lk = db2->lock();
  // Rows are looked up by column name, so the SQL passed in must call its result n.
  auto count = [&](const char* sql) { return db::rows(lk, sql)[0]["n"].get<std::int64_t>(); };
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM article_templates"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM article_templates WHERE name='Mine'"), 1);
  auto b = db::rows(lk, "SELECT status, article_type FROM briefs ORDER BY id");
  // The ids follow the order of insertion, so b[i] is the row made from briefs[i]. The loop ends
  // after six and leaves the two extra briefs to the checks below it.
  for (std::size_t i = 0; i < std::size(briefs); ++i) {
    EXPECT_EQ(b[i]["status"], briefs[i].after) << briefs[i].status;
    EXPECT_EQ(b[i]["article_type"], "pillar");
  }
  EXPECT_EQ(b[6]["article_type"], "general");  // the column default 'informational'
  EXPECT_EQ(b[7]["article_type"], "general");
  auto t = db::rows(lk, "SELECT status, error FROM topics ORDER BY id");
  for (std::size_t i = 0; i < std::size(topics); ++i) {
    EXPECT_EQ(t[i]["status"], topics[i].after) << topics[i].status;
    EXPECT_EQ(
        t[i]["error"],
        i < 3 ? "Interrupted because the app was closed. Press the button to try again." : "old");
  }
}

TEST_F(SchemaTest, EmptyTemplateTableIsSeededAgain) {
  // Only an empty table is filled again; the test above shows that one with rows left is not
  // topped up.
  exec("DELETE FROM article_templates");
  auto db2 = app::setup(app_);
  auto lk = db2->lock();
  auto r = db::rows(lk, "SELECT id FROM article_templates ORDER BY id");
  ASSERT_EQ(r.size(), 5u);
  // The first seeding took ids 1 to 5. A plain INTEGER PRIMARY KEY would start at 1 again in an
  // empty table, so 6 depends on AUTOINCREMENT.
  EXPECT_EQ(r[0]["id"], 6);  // ids are never reused
}

TEST_F(SchemaTest, OldSitesTableGetsItsColumns) {
  // A folder apart from the fixture's, because the old table must be there before the store is
  // first opened.
  testsupport::TempDir dir;
  {
    // Plain SQLite calls build the file, since open_database would create the current schema. The
    // handle is closed before the store opens the same file.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "quillory.db").c_str(), &h), SQLITE_OK);
    sqlite3_exec(h,
                 "CREATE TABLE sites (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
                 "domain TEXT NOT NULL DEFAULT '', language TEXT NOT NULL DEFAULT 'nl', "
                 "webhook_url TEXT NOT NULL DEFAULT '', api_key TEXT NOT NULL DEFAULT '', "
                 "min_posts_per_day INTEGER NOT NULL DEFAULT 1, max_posts_per_day INTEGER NOT "
                 "NULL DEFAULT 1, is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL "
                 "DEFAULT (datetime('now'))); INSERT INTO sites (name) VALUES ('old');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  auto db2 = db::open_database(dir.path());
  auto lk = db2->lock();
  auto r = db::rows(lk, "SELECT * FROM sites")[0];
  // The row was inserted with only a name, before these columns existed, so the values are what
  // existing rows receive when the columns are added.
  EXPECT_EQ(r["settings"], "{}");
  EXPECT_EQ(r["excluded_days"], "[]");
  EXPECT_TRUE(r["total_posts_target"].is_null());
  EXPECT_EQ(r["country"], "nl");
  EXPECT_EQ(r["wordpress_url"], "");
  EXPECT_EQ(r["serper_api_key"], "");
}

TEST_F(SchemaTest, ConstraintsAndCascades) {
  auto site = make_site();
  exec("INSERT INTO pipelines (kind, steps) VALUES ('article','[]')");
  // Without a site, a kind may have one pipeline. The row for a site that follows is counted
  // separately and accepted.
  EXPECT_THROW(exec("INSERT INTO pipelines (kind, steps) VALUES ('article','[]')"), Error);
  exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, '[]')", {site});

  exec("INSERT INTO articles (site_id, title) VALUES (?1, 'a')", {site});
  // The article just inserted is the first in this store, hence id 1. The same check for the same
  // article is then refused.
  exec(
      "INSERT INTO quality_checks (article_id, check_type, score, passed) VALUES "
      "(1,'seo_score',80,1)");
  EXPECT_THROW(exec("INSERT INTO quality_checks (article_id, check_type, score, passed) VALUES "
                    "(1,'seo_score',80,1)"),
               Error);
  exec("INSERT INTO translations (article_id, language) VALUES (1,'en')");
  exec("INSERT INTO briefs (site_id, title, focus_keyword) VALUES (?1,'t','k')", {site});
  exec("INSERT INTO logs (brief_id, message) VALUES (1, 'x')");
  exec("DELETE FROM sites WHERE id=?1", {site});
  // The checks and translations were given only an article_id, so they go in two steps: the site
  // takes its article along, and the article takes them.
  for (const char* table : {"briefs", "articles", "quality_checks", "translations"})
    EXPECT_EQ(query(std::string("SELECT COUNT(*) AS n FROM ") + table)[0]["n"], 0) << table;
  // Both pipelines stay, even the deleted site's, and so does the log line whose brief is gone.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM pipelines")[0]["n"], 2);
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM logs")[0]["n"], 1);
}

TEST(SetupFailure, NotADatabaseIsLeftAlone) {
  testsupport::TempDir dir;
  // An SQLite file begins with a fixed header, which this lacks. sqlite3_open does not read the
  // file, so the error appears only once a statement needs its contents.
  std::string junk(4096, 'x');
  { std::ofstream(dir.path() / "quillory.db", std::ios::binary) << junk; }
  try {
    db::open_database(dir.path());
    // FAIL returns from the test and throws nothing, so the catch below cannot swallow it.
    FAIL() << "opened a file that is not a database";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "file is not a database");
  }
  // Byte for byte the same: a failed open must not truncate or replace the file.
  EXPECT_EQ(testsupport::read_file(dir.path() / "quillory.db"), junk);
}

TEST(SetupFailure, DirectoryThatCannotBeCreated) {
  testsupport::TempDir dir;
  { std::ofstream(dir.path() / "file") << "x"; }  // a file where a folder must go
  try {
    db::open_database(dir.path() / "file" / "sub");
    FAIL() << "created a folder under a file";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
  }
}

TEST(SetupModes, AnExistingFolderAndItsFilesBecomePrivate) {
  testsupport::TempDir home;
  auto dir = home.path() / "data";
  // The chmod calls are not subject to the umask, so folder and key start out readable by others
  // on any machine.
  std::filesystem::create_directory(dir);
  ::chmod(dir.c_str(), 0755);
  { std::ofstream(dir / "secret.key") << "x"; }
  ::chmod((dir / "secret.key").c_str(), 0644);
  // Kept open to the end, because SQLite removes the -wal file when the last connection closes and
  // its mode is checked below.
  auto db = db::open_database(dir);
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    // ASSERT cannot be used in a lambda that returns a value. If stat fails, the zeroed st yields
    // mode 0, which fails the comparison as well.
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(dir), 0700u);
  for (const char* file : {"quillory.db", "quillory.db-wal", "secret.key"})
    EXPECT_EQ(mode(dir / file), 0600u) << file;
  auto lk = db->lock();
  db::Conn& c = lk;
  // WAL with synchronous=NORMAL (1): commits do not wait for the disk.
  EXPECT_EQ(db::rows(c, "PRAGMA journal_mode")[0]["journal_mode"], "wal");
  // This setting belongs to the connection, not the file, so it has to be read through the handle
  // that open_database returned.
  EXPECT_EQ(db::rows(c, "PRAGMA synchronous")[0]["synchronous"], 1);
}

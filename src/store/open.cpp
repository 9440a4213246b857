#include "store/open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/error.h"
#include "platform/secrets.h"
#include "store/schema.h"

namespace fs = std::filesystem;

namespace db {

fs::path data_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw Error("No home directory found");
    base = fs::path(home) / ".config";
  }
  return base / kAppIdentifier;
}

fs::path downloads_dir() {
  fs::path dir;
  // A relative value is invalid for the XDG variables and counts as unset.
  const char* xdg = std::getenv("XDG_DOWNLOAD_DIR");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    dir = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw Error("unknown path");
    dir = fs::path(home) / "Downloads";
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error(ec.message() + ": " + dir.string());
  return dir;
}

namespace {

void create_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error(ec.message() + ": " + dir.string());
  // Only this application reads its data directory, also one that existed with a wider mode.
  if (::chmod(dir.c_str(), 0700) != 0)
    throw Error(std::error_code(errno, std::generic_category()).message());
}

// The files in it (database, its journal files, the key file) are the user's alone too.
void restrict_files(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::error_code type_ec;
    if (entry.is_regular_file(type_ec) && !entry.is_symlink(type_ec))
      ::chmod(entry.path().c_str(), 0600);
  }
}

sqlite3* open_connection(const fs::path& file) {
  // Create the file private to the user before SQLite does, so it never exists world-readable.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  return open_handle(file.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
}

}  // namespace

DbPtr open_database(const fs::path& dir, const std::function<void(Conn&)>& seed) {
  create_dir(dir);
  auto db = std::make_shared<Db>(open_connection(dir / "quillory.db"));
  auto lk = db->lock();
  Conn& c = lk;
  c.exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
  // In WAL mode NORMAL loses no commit to a crash of the program; a power cut may lose the last
  // ones but never corrupts the file. FULL would make every commit wait for the disk.
  c.exec("PRAGMA synchronous = NORMAL;");
  schema::run_batches(c);
  schema::run_migrations(c, 0, 3);
  if (seed) seed(c);
  schema::run_migrations(c, 3, schema::migrations.size());
  schema::run_extra_indexes(c);
  c.exec(
      "UPDATE briefs SET article_type='general' WHERE article_type NOT IN "
      "('pillar','cluster','product','general')");
  c.exec(
      "UPDATE articles SET article_type='general' WHERE article_type NOT IN "
      "('pillar','cluster','product','general')");
  restrict_files(dir);
  return db;
}

void recover_interrupted(Db& db) {
  {
    auto lk = db.lock();
    lk->run(
        "UPDATE briefs SET status='pending' WHERE status IN "
        "('writing','quality_check','rewriting')");
  }
  {
    auto lk = db.lock();
    lk->run(
        "UPDATE topics SET status = CASE status WHEN 'expanding' THEN 'generated' ELSE 'pending' "
        "END, error='Interrupted because the app was closed. Press the button to try again.' "
        "WHERE status IN ('generating','suggesting','expanding')");
  }
  {
    // A research run cannot resume: left running, the session would never end nor be deletable.
    auto lk = db.lock();
    lk->run(
        "UPDATE kr_sessions SET status='failed', error='Interrupted because the app was closed.', "
        "completed_at=datetime('now') WHERE status IN "
        "('discovering','analyzing','scoring','clustering')");
  }
  {
    // Site ideas left generating would keep the screen waiting for a job that no longer runs.
    auto lk = db.lock();
    lk->run(
        "UPDATE sites SET settings=json_set(settings,'$.topic_suggestions',json_object('error',"
        "'Interrupted because the app was closed. Press the button to try again.','status',"
        "'failed')) WHERE CASE WHEN json_valid(settings) THEN "
        "json_extract(settings,'$.topic_suggestions.status') END = 'generating'");
  }
  {
    // A metrics sync cannot resume: left "running", its screen would never offer a new one.
    auto lk = db.lock();
    lk->run(
        "UPDATE sites SET settings=json_set(settings, '$.ga4.sync_status', 'failed', "
        "'$.ga4.last_error', 'Interrupted because the app was closed. Press the button to try "
        "again.') WHERE CASE WHEN json_valid(settings) THEN json_extract(settings, "
        "'$.ga4.sync_status') END = 'running'");
  }
  {
    // A translation cut off by the end of the app never finishes; failed, it can be retried.
    auto lk = db.lock();
    lk->run(
        "UPDATE translations SET status='failed', error='Interrupted because the app was "
        "closed. Press the button to try again.', updated_at=datetime('now') WHERE "
        "status='running'");
  }
}

DbPtr open_store(const std::function<void(Conn&)>& seed) {
  auto dir = data_dir();
  auto db = open_database(dir, seed);
  secrets::init(dir);
  recover_interrupted(*db);
  return db;
}

}  // namespace db

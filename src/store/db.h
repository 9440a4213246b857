#pragma once
// The one SQLite connection behind one mutex, and the helpers every subsystem uses on it.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/error.h"

using json = nlohmann::json;

namespace db {

// The failure of a statement SQLite could not run because another connection held the
// database past the busy time-out (SQLITE_BUSY, SQLITE_LOCKED): it says nothing of what was
// being written, and the same write may go through later.
struct Busy : Error {
  using Error::Error;
};

struct Blob {
  std::vector<std::uint8_t> bytes;
};

// One positional parameter (?1, ?2, ...).
class Param {
 public:
  Param(std::nullptr_t) : v_(std::monostate{}) {}
  Param(int v) : v_(static_cast<std::int64_t>(v)) {}
  Param(long v) : v_(static_cast<std::int64_t>(v)) {}
  Param(long long v) : v_(static_cast<std::int64_t>(v)) {}
  Param(unsigned v) : v_(static_cast<std::int64_t>(v)) {}
  Param(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
  Param(double v) : v_(v) {}
  Param(const char* v) : v_(std::string(v)) {}
  Param(std::string v) : v_(std::move(v)) {}
  Param(std::string_view v) : v_(std::string(v)) {}
  Param(Blob v) : v_(std::move(v)) {}
  template <class T>
  Param(const std::optional<T>& v) : Param(nullptr) {
    if (v) *this = Param(*v);
  }
  // null, integer, real or string JSON values; anything else binds its JSON text.
  static Param from_json(const json& j);

  void bind(sqlite3_stmt* st, int index) const;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, Blob> v_;
};

using Params = std::vector<Param>;

// The raw connection and the statements kept prepared on it. Only reachable through a
// Db::Lock or a Db::Read, so one thread at a time uses it.
class Conn {
 public:
  explicit Conn(sqlite3* h) : h_(h) {}
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  // Finalizes the kept statements; closing the handle is its owner's job.
  ~Conn();
  sqlite3* handle() const { return h_; }
  // Runs a batch of statements without parameters.
  void exec(const std::string& sql);
  // Runs one statement with parameters; returns the number of changed rows.
  std::int64_t run(const std::string& sql, const Params& params = {});
  std::int64_t last_insert_id() const;
  std::int64_t changes() const;

 private:
  friend class Cursor;
  struct Kept {
    std::string sql;
    sqlite3_stmt* st = nullptr;
    bool busy = false;
  };
  // A prepared statement for `sql`: the kept one, or one prepared for this use alone when the
  // kept one is in use (a cursor inside a cursor of the same text). `kept` is null for those.
  sqlite3_stmt* borrow(const std::string& sql, Kept*& kept);
  void give_back(sqlite3_stmt* st, Kept* kept);

  sqlite3* h_;
  // The most recently used statements by SQL text, newest first; parsing a statement costs more
  // than most of the commands that run it.
  std::list<Kept> kept_;
  std::unordered_map<std::string_view, std::list<Kept>::iterator> by_sql_;
};

// Opens a connection with the store's settings (extended result codes, a busy time-out; the
// mutex is ours). Throws Error with SQLite's text.
sqlite3* open_handle(const char* file, int flags);

class Db {
 public:
  class Read;

  class Lock {
   public:
    explicit Lock(Db& db) : lk_(db.mu_, std::defer_lock), conn_(&db.conn_) { take(db); }
    Conn& conn() { return *conn_; }
    Conn* operator->() { return conn_; }
    operator Conn&() { return *conn_; }
    void unlock() { lk_.unlock(); }

   private:
    // Takes over this thread's Hold of `db`; else waits awake for a short while before sleeping
    // on the mutex.
    void take(Db& db);
    std::unique_lock<std::timed_mutex> lk_;
    Conn* conn_;
  };

  // The writer's lock taken ahead for the next Lock this thread takes, which then owns it; a
  // Hold that no Lock took over releases it when it ends. Empty when another thread holds it.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Hold& operator=(Hold&&) = delete;
    ~Hold() { release(); }
    explicit operator bool() const { return db_ != nullptr; }
    void release();

   private:
    friend class Db;
    explicit Hold(Db* db) : db_(db) {}
    Db* db_ = nullptr;
  };

  // Takes ownership of an open connection; never closed before the process ends.
  explicit Db(sqlite3* h);
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  Lock lock() { return Lock(*this); }
  // For a thread that must never wait behind a long holder (serve mode's network threads): the
  // lock once it is free, if it is free within a short spin or its holder is another Hold, else
  // an empty Hold. Its work must take the lock at most once, since a second Lock waits as usual.
  Hold try_hold();
  // One consistent view for long reads (reports, exports) and for reads that must not wait for
  // the writer: a read transaction on a read-only connection of its own, so the writer and
  // every other command go on meanwhile (WAL). A database without a file (in memory) has no
  // second connection; there the view holds the writer's lock instead.
  Read read();
  // False for a database without a file, whose read() takes the writer's lock.
  bool reads_beside_writer() const { return has_file_; }

  // For a thread that must never run anything long (serve mode's network threads): while one
  // lives, the views this thread reads through read() stop with an Error once its reads have
  // run past a small number of SQLite steps, and ran_out() is then true. Its work, which only
  // read, is then done again on a thread that may take long. What a read costs is measured
  // there and then, so a list answers here while the store is small.
  class ShortReads {
   public:
    ShortReads();
    ShortReads(const ShortReads&) = delete;
    ShortReads& operator=(const ShortReads&) = delete;
    ~ShortReads();
    bool ran_out() const;
  };

 private:
  friend class Read;
  std::unique_ptr<Conn> take_reader();
  void give_back(std::unique_ptr<Conn> reader);

  std::timed_mutex mu_;
  // Whether the lock's latest holder took it through try_hold: a short step that is waited for.
  std::atomic<bool> brief_holder_{false};
  Conn conn_;
  bool has_file_ = false;
  std::mutex readers_mu_;
  // Kept open with their prepared statements for the next long read.
  std::vector<std::unique_ptr<Conn>> idle_readers_;
  // Copies the write-ahead log back into the database from a thread and connection of its own,
  // so no commit pays for it while holding the lock.
  struct Checkpointer;
  std::unique_ptr<Checkpointer> checkpointer_;
};

class Db::Read {
 public:
  Read(Read&& other) noexcept;
  Read& operator=(Read&&) = delete;
  ~Read();
  Conn& conn() { return *conn_; }
  Conn* operator->() { return conn_; }
  operator Conn&() { return *conn_; }

 private:
  friend class Db;
  Read(Db& db, std::unique_ptr<Conn> reader);
  explicit Read(Lock&& writer);

  Db* db_ = nullptr;
  std::unique_ptr<Conn> reader_;
  std::optional<Lock> writer_;  // the writer's lock, when the view reads on its connection
  Conn* conn_;                  // the reader's or the writer's
  bool short_ = false;          // counts its steps against the thread's ShortReads
};

using DbPtr = std::shared_ptr<Db>;

// One prepared statement, read row by row. Unlike rows(), it reads BLOB columns. Columns count
// from 0; the accessors read the current row.
class Cursor {
 public:
  enum class Type { null, integer, real, text, blob };
  enum class Step { row, done, failed };

  // Throws Error when the statement cannot be prepared or the parameters do not fit it.
  Cursor(Conn& c, const std::string& sql, const Params& params = {});
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  ~Cursor();

  // The next row; a failed step is reported, not thrown.
  Step step();
  // True for a row, false at the end; throws Error on a failed step.
  bool next();
  // Back to before the first row, with new parameters.
  void reset(const Params& params);

  int columns() const;
  std::string name(int col) const;
  Type type(int col) const;
  bool is_null(int col) const { return type(col) == Type::null; }
  std::int64_t integer(int col) const;
  double real(int col) const;
  std::string text(int col) const;
  std::vector<std::uint8_t> blob(int col) const;
  // The column as rows() gives it: integer, finite real, text or null (BLOBs and NaN too).
  json value(int col) const;
  // A TEXT column parsed as JSON; anything else, or invalid JSON, gives null.
  json parsed(int col) const;

 private:
  Conn& c_;
  sqlite3_stmt* st_ = nullptr;
  Conn::Kept* kept_ = nullptr;
};

// Runs one statement and returns every row as an object keyed by column name.
std::vector<json> rows(Conn& c, const std::string& sql, const Params& params = {});
// The first row, or nothing.
std::optional<json> row(Conn& c, const std::string& sql, const Params& params = {});
// One global setting; missing, failing and empty all give nothing.
std::optional<std::string> setting(Conn& c, const std::string& key);
// Appends a line to the log; failures are ignored.
void log(Conn& c, std::optional<std::int64_t> brief_id, const std::string& message);
// Parses a TEXT column as JSON; missing, not a string or invalid gives null.
json json_col(const json& row, const std::string& column);
// A LIKE pattern that matches `text` literally when the statement says ESCAPE '\': the
// backslash, "%" and "_" are escaped.
std::string like_literal(std::string_view text);
bool has_column(Conn& c, const std::string& table, const std::string& column);
void ensure_column(Conn& c, const std::string& table, const std::string& column,
                   const std::string& declaration);

// Runs `write` until the database takes it: a Busy failure is waited out with pauses (1 s, 5 s,
// then 30 s each, through platform::runtime::sleep), and `before_wait` runs once before the
// first. Any other failure is thrown. For background work that must not lose what it writes.
void wait_out_busy(const std::function<void()>& write,
                   const std::function<void()>& before_wait = {});

// Writes what was paid for (a model's answer, a post a site made) in one transaction taken
// under the lock: a busy database is waited out as wait_out_busy does, the lock let go during
// each pause, never a reason to drop it. Any other failure is thrown, nothing of it written.
void write_paid(Db& db, const std::function<void(Conn&)>& write);

// RAII transaction: BEGIN IMMEDIATE now (the write lock at once, waited for with the busy
// time-out, so no write inside it fails on a snapshot another connection made stale), ROLLBACK
// unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Conn& c);
  ~Transaction();
  void commit();

 private:
  Conn& c_;
  bool done_ = false;
};

// Integer member of a JSON object when it is a whole number in the signed 64-bit range.
// The refusal of a write that lacks a required field, the same whether a command checks first
// or the table's NOT NULL refuses it.
std::string missing_field(std::string_view field);

std::optional<std::int64_t> int_member(const json& obj, const std::string& key);
std::optional<std::string> str_member(const json& obj, const std::string& key);

}  // namespace db

// The site row, or Error("Site not found").
json get_site(db::Db& db, std::int64_t id);

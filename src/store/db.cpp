#include "store/db.h"

#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <thread>
#include <utility>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/secrets.h"
#include "store/records.h"
#include "store/site_secrets.h"

namespace db {
namespace {

struct Stmt {
  sqlite3_stmt* st = nullptr;
  ~Stmt() { sqlite3_finalize(st); }
};

// The first words of a statement, upper-cased.
std::vector<std::string> first_words(std::string_view sql) {
  std::vector<std::string> words;
  std::string word;
  for (char c : sql) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(std::exchange(word, {}));
      if (words.size() == 6) break;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string first_word(std::string_view sql) {
  auto words = first_words(sql);
  return words.empty() ? std::string() : words[0];
}

// The table an INSERT, REPLACE or UPDATE writes to; empty for any other statement.
std::string written_table(std::string_view sql) {
  const auto words = first_words(sql);
  if (words.empty()) return {};
  std::size_t at = 1;
  if (words[0] == "UPDATE") {
    if (at < words.size() && words[at] == "OR") at += 2;
  } else if (words[0] == "INSERT" || words[0] == "REPLACE") {
    while (at < words.size() && words[at] != "INTO") ++at;
    ++at;
  } else {
    return {};
  }
  if (at >= words.size()) return {};
  std::string table = words[at];
  for (char& c : table) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return table;
}

// The columns of `table` that refer to another table, in the order they are declared (SQLite
// numbers the references from the last one).
std::vector<std::string> referring_columns(sqlite3* h, const std::string& table) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h,
                         "SELECT \"from\" FROM pragma_foreign_key_list(?1) ORDER BY id DESC, seq",
                         -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return out;
  }
  sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* from = sqlite3_column_text(st, 0);
    if (from) out.emplace_back(reinterpret_cast<const char*>(from));
  }
  sqlite3_finalize(st);
  return out;
}

// SQLite names the columns after the colon: "UNIQUE constraint failed: t.a, t.b".
std::vector<std::string> named_columns(const std::string& message) {
  std::vector<std::string> out;
  const auto colon = message.find(": ");
  if (colon == std::string::npos) return out;
  std::string_view rest(message);
  rest.remove_prefix(colon + 2);
  while (!rest.empty()) {
    const auto comma = rest.find(", ");
    std::string_view item = rest.substr(0, comma);
    const auto dot = item.rfind('.');
    // An index on expressions is named as "index 'name'": no column to name.
    if (item.find(' ') == std::string_view::npos)
      out.emplace_back(dot == std::string_view::npos ? item : item.substr(dot + 1));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 2);
  }
  return out;
}

// Field names joined by commas, which read the same in every language.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

bool busy_code(int code) {
  return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// A refused constraint is told in words that name the field, never in SQLite's text, which
// would otherwise reach the screen; any other failure keeps SQLite's text. `sql`: the statement
// that failed, when known.
[[noreturn]] void fail(sqlite3* h, const char* sql = nullptr) {
  const std::string message = sqlite3_errmsg(h);
  const int code = sqlite3_extended_errcode(h);
  if (busy_code(code)) throw Busy(message);
  // A trigger's RAISE carries words its author wrote.
  if ((code & 0xff) != SQLITE_CONSTRAINT || code == SQLITE_CONSTRAINT_TRIGGER) throw Error(message);
  switch (code) {
    case SQLITE_CONSTRAINT_NOTNULL:
      if (auto cols = named_columns(message); !cols.empty()) throw Error(missing_field(cols[0]));
      break;
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      if (auto cols = named_columns(message); !cols.empty())
        throw Error(fmt::format("An entry with the same {} already exists", joined(cols)));
      throw Error("This entry already exists");
    case SQLITE_CONSTRAINT_FOREIGNKEY: {
      if (sql && first_word(sql) == "DELETE")
        throw Error("Other entries still refer to this entry");
      const auto cols = sql ? referring_columns(h, written_table(sql)) : std::vector<std::string>{};
      if (cols.size() == 1)
        throw Error(fmt::format("The field {} refers to an entry that does not exist", cols[0]));
      if (!cols.empty())
        throw Error(fmt::format("One of the fields {} refers to an entry that does not exist",
                                joined(cols)));
      throw Error("This refers to an entry that does not exist");
    }
    default:
      break;
  }
  throw Error("The database refused this change");
}

void bind_all(sqlite3_stmt* st, const Params& params) {
  int want = sqlite3_bind_parameter_count(st);
  if (want != static_cast<int>(params.size()))
    throw Error(fmt::format("Wrong number of parameters passed to query. Got {}, needed {}",
                            params.size(), want));
  for (std::size_t i = 0; i < params.size(); ++i) params[i].bind(st, static_cast<int>(i) + 1);
}

}  // namespace

Param Param::from_json(const json& j) {
  if (j.is_null()) return Param(nullptr);
  if (j.is_boolean()) return Param(j.get<bool>());
  if (j.is_number_unsigned()) {  // before is_number_integer(), which includes it
    auto u = j.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return Param(static_cast<std::int64_t>(u));
    return Param(static_cast<double>(u));
  }
  if (j.is_number_integer()) return Param(j.get<std::int64_t>());
  if (j.is_number_float()) return Param(j.get<double>());
  if (j.is_string()) return Param(j.get<std::string>());
  return Param(j.dump());
}

void Param::bind(sqlite3_stmt* st, int index) const {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          sqlite3_bind_null(st, index);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          sqlite3_bind_int64(st, index, v);
        } else if constexpr (std::is_same_v<T, double>) {
          sqlite3_bind_double(st, index, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          sqlite3_bind_text64(st, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
          sqlite3_bind_blob64(st, index, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
        }
      },
      v_);
}

void Conn::exec(const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(h_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string text = msg ? msg : sqlite3_errmsg(h_);
    sqlite3_free(msg);
    const int code = sqlite3_extended_errcode(h_);
    if ((code & 0xff) == SQLITE_CONSTRAINT) fail(h_);
    if (busy_code(code)) throw Busy(text);
    throw Error(text);
  }
}

namespace {
// Enough for every statement text the commands use; texts built from values (lists of ids) come
// and go at the old end.
constexpr std::size_t kKeptStatements = 256;
}  // namespace

Conn::~Conn() {
  for (Kept& k : kept_) sqlite3_finalize(k.st);
}

sqlite3_stmt* Conn::borrow(const std::string& sql, Kept*& kept) {
  kept = nullptr;
  if (auto it = by_sql_.find(sql); it != by_sql_.end()) {
    auto node = it->second;
    kept_.splice(kept_.begin(), kept_, node);
    if (!node->busy) {
      node->busy = true;
      kept = &*node;
      return node->st;
    }
  }
  Stmt s;
  // Persistent: kept statements live long, so SQLite places them outside its lookaside memory.
  // SQLite prepares a kept statement again by itself when the schema has changed.
  if (sqlite3_prepare_v3(h_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &s.st, nullptr) != SQLITE_OK)
    fail(h_);
  if (!s.st) throw Error("empty statement");
  if (by_sql_.count(sql)) return std::exchange(s.st, nullptr);  // the kept one is in use
  if (kept_.size() >= kKeptStatements && !kept_.back().busy) {
    by_sql_.erase(kept_.back().sql);
    sqlite3_finalize(kept_.back().st);
    kept_.pop_back();
  }
  kept_.push_front(Kept{sql, std::exchange(s.st, nullptr), true});
  by_sql_.emplace(kept_.front().sql, kept_.begin());
  kept = &kept_.front();
  return kept->st;
}

void Conn::give_back(sqlite3_stmt* st, Kept* kept) {
  if (!kept) {
    sqlite3_finalize(st);
    return;
  }
  // A statement left mid-way would keep its read transaction open; bound values are copies
  // that may be large.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  kept->busy = false;
}

std::int64_t Conn::run(const std::string& sql, const Params& params) {
  Cursor cur(*this, sql, params);
  while (cur.next()) {
  }
  return sqlite3_changes64(h_);
}

std::int64_t Conn::last_insert_id() const {
  return sqlite3_last_insert_rowid(h_);
}
std::int64_t Conn::changes() const {
  return sqlite3_changes64(h_);
}

sqlite3* open_handle(const char* file, int flags) {
  sqlite3* h = nullptr;
  int rc = sqlite3_open_v2(file, &h, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
    sqlite3_close_v2(h);
    throw Error(msg);
  }
  sqlite3_extended_result_codes(h, 1);
  sqlite3_busy_timeout(h, 5000);
  return h;
}

struct Db::Checkpointer {
  // SQLite's own automatic checkpoint starts at this many pages of log.
  static constexpr int kPages = 1000;

  explicit Checkpointer(std::string file) : file(std::move(file)), thread([this] { run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard<std::mutex> g(mu);
      stop = true;
    }
    wake.notify_one();
    thread.join();
    sqlite3_close_v2(own);
  }

  static int on_commit(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kPages) {
      auto* c = static_cast<Checkpointer*>(self);
      {
        std::lock_guard<std::mutex> g(c->mu);
        c->due = true;
      }
      c->wake.notify_one();
    }
    return SQLITE_OK;
  }

  void run() {
    std::unique_lock<std::mutex> lk(mu);
    while (true) {
      wake.wait(lk, [this] { return due || stop; });
      if (stop) return;
      due = false;
      lk.unlock();
      try {
        if (!own) {
          own = open_handle(file.c_str(), SQLITE_OPEN_READWRITE);
          // A connection learns that the file is in WAL mode from its first read.
          sqlite3_exec(own, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr);
        }
        // Passive: never waits for the writer or a reader; what it cannot copy now, the next
        // round copies.
        sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      } catch (const Error&) {
        platform::log::ignored(
            "the checkpoint's connection did not open; the next commit asks again");
      }
      lk.lock();
    }
  }

  std::string file;
  sqlite3* own = nullptr;
  std::mutex mu;
  std::condition_variable wake;
  bool due = false;
  bool stop = false;
  std::thread thread;
};

namespace {
// A record command holds the lock for tens of microseconds. A waiter that goes to sleep is
// woken only when the scheduler gets round to it, which on a busy machine takes milliseconds
// and holds up the lock's next user too; waiting this long awake costs less.
constexpr auto kSpinFor = std::chrono::microseconds(100);
// How long a thread that must not wait behind a long holder sleeps on the lock before it looks
// again at who holds it.
constexpr auto kLookAgain = std::chrono::microseconds(200);

// True once `lk` owns its mutex, within the short spin.
bool spin_for(std::unique_lock<std::timed_mutex>& lk) {
  static const bool spin = std::thread::hardware_concurrency() > 1;
  if (lk.try_lock()) return true;
  if (!spin) return false;
  const auto until = std::chrono::steady_clock::now() + kSpinFor;
  for (unsigned i = 1;; ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (lk.try_lock()) return true;
    if (i % 16 == 0 && std::chrono::steady_clock::now() >= until) return false;
  }
}

// The Db whose lock this thread holds ahead for its next Lock.
thread_local Db* held_ahead = nullptr;
}  // namespace

void Db::Lock::take(Db& db) {
  if (held_ahead == &db) {
    held_ahead = nullptr;
    lk_ = std::unique_lock<std::timed_mutex>(db.mu_, std::adopt_lock);
    return;
  }
  if (!spin_for(lk_)) lk_.lock();
  db.brief_holder_.store(false, std::memory_order_relaxed);
}

Db::Hold Db::try_hold() {
  std::unique_lock<std::timed_mutex> lk(mu_, std::defer_lock);
  if (held_ahead) return Hold();
  // Another Hold ends within its short step, so it is waited for, asleep past the spin, as a
  // Lock waits: giving up there would send a read to a connection of its own or a write to a
  // worker, each a hand-off and a wake-up more. Any other holder may keep the lock long.
  bool got = spin_for(lk);
  while (!got && brief_holder_.load(std::memory_order_relaxed)) got = lk.try_lock_for(kLookAgain);
  if (!got) return Hold();
  brief_holder_.store(true, std::memory_order_relaxed);
  lk.release();
  held_ahead = this;
  return Hold(this);
}

void Db::Hold::release() {
  Db* db = std::exchange(db_, nullptr);
  if (!db || held_ahead != db) return;  // a Lock took it over
  held_ahead = nullptr;
  db->mu_.unlock();
}

Db::Db(sqlite3* h) : conn_(h) {
  const char* file = sqlite3_db_filename(h, "main");
  if (!file || !*file) return;  // in memory: no log to copy
  has_file_ = true;
  checkpointer_ = std::make_unique<Checkpointer>(file);
  // Replaces SQLite's automatic checkpoint, which would run inside the commit.
  sqlite3_wal_hook(h, &Checkpointer::on_commit, checkpointer_.get());
}

namespace {
// A connection's kept statements are finalized before its handle closes.
void close(std::unique_ptr<Conn> c) {
  sqlite3* h = c->handle();
  c.reset();
  sqlite3_close_v2(h);
}
}  // namespace

Db::~Db() {
  checkpointer_.reset();
  for (auto& reader : idle_readers_) close(std::move(reader));
  // The writer's kept statements go with conn_ after this; close_v2 waits for them.
  sqlite3_close_v2(conn_.handle());
}

namespace {
// Readers kept open for the next long read; more than this at once are closed when done.
constexpr std::size_t kIdleReaders = 4;
}  // namespace

std::unique_ptr<Conn> Db::take_reader() {
  {
    std::lock_guard<std::mutex> g(readers_mu_);
    if (!idle_readers_.empty()) {
      auto reader = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      return reader;
    }
  }
  const char* file = sqlite3_db_filename(conn_.handle(), "main");
  if (!file || !*file) return nullptr;
  return std::make_unique<Conn>(open_handle(file, SQLITE_OPEN_READONLY));
}

void Db::give_back(std::unique_ptr<Conn> reader) {
  // A long read fills the reader's page cache with pages the next one rarely wants: hand them
  // back, so idle readers hold no more than their statements.
  sqlite3_db_release_memory(reader->handle());
  {
    std::lock_guard<std::mutex> g(readers_mu_);
    if (idle_readers_.size() < kIdleReaders) {
      idle_readers_.push_back(std::move(reader));
      return;
    }
  }
  close(std::move(reader));
}

namespace {
// SQLite reports every this many steps of a statement. Ten thousand steps, a list of a few
// hundred rows, take well under a millisecond.
constexpr int kStepsPerReport = 1000;
constexpr int kShortReadReports = 10;

struct ShortReadState {
  bool active = false;
  int reports_left = 0;
  bool ran_out = false;
};
thread_local ShortReadState short_reads;

int on_steps(void*) {
  if (short_reads.reports_left > 0) --short_reads.reports_left;
  if (short_reads.reports_left == 0) short_reads.ran_out = true;
  return short_reads.ran_out ? 1 : 0;  // non-zero interrupts the statement
}
}  // namespace

Db::ShortReads::ShortReads() {
  short_reads = ShortReadState{true, kShortReadReports, false};
}

Db::ShortReads::~ShortReads() {
  short_reads = ShortReadState{};
}

bool Db::ShortReads::ran_out() const {
  return short_reads.ran_out;
}

Db::Read Db::read() {
  // This thread holds the writer's lock ahead (a short read that found it free): the writer's
  // connection is as consistent then, and its page cache is not dropped by other commits.
  auto reader = held_ahead == this ? nullptr : take_reader();
  Read view = reader ? Read(*this, std::move(reader)) : Read(lock());
  if (short_reads.active) {
    sqlite3_progress_handler(view.conn_->handle(), kStepsPerReport, on_steps, nullptr);
    view.short_ = true;
  }
  return view;
}

Db::Read::Read(Db& db, std::unique_ptr<Conn> reader) : conn_(reader.get()) {
  try {
    // The snapshot starts at the first read, so read at once: every later statement sees the
    // database as it was here, whatever the writer commits meanwhile. The schema version is on
    // the file's first page, the least a read can touch; kept statements spare the parsing,
    // which short reads (serve mode's record commands) would otherwise pay every time.
    conn_->run("BEGIN");
    conn_->run("PRAGMA schema_version");
  } catch (...) {
    sqlite3_exec(conn_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    db.give_back(std::move(reader));
    throw;
  }
  reader_ = std::move(reader);
  db_ = &db;
}

Db::Read::Read(Lock&& writer) : writer_(std::move(writer)), conn_(&writer_->conn()) {}

Db::Read::Read(Read&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      reader_(std::move(other.reader_)),
      writer_(std::move(other.writer_)),
      conn_(other.conn_),
      short_(std::exchange(other.short_, false)) {
  other.writer_.reset();
}

Db::Read::~Read() {
  // The connection serves others next, whose statements run as long as they need.
  if (short_) sqlite3_progress_handler(conn_->handle(), 0, nullptr, nullptr);
  if (!reader_) return;
  // Ends the read transaction; a reader left inside one would pin the old snapshot and keep
  // the write-ahead log from being checkpointed.
  try {
    conn_->run("COMMIT");
  } catch (...) {
    sqlite3_exec(conn_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  db_->give_back(std::move(reader_));
}

Cursor::Cursor(Conn& c, const std::string& sql, const Params& params) : c_(c) {
  st_ = c.borrow(sql, kept_);
  try {
    bind_all(st_, params);
  } catch (...) {
    c_.give_back(st_, kept_);
    throw;
  }
}

Cursor::~Cursor() {
  c_.give_back(st_, kept_);
}

Cursor::Step Cursor::step() {
  int rc = sqlite3_step(st_);
  return rc == SQLITE_ROW ? Step::row : rc == SQLITE_DONE ? Step::done : Step::failed;
}

bool Cursor::next() {
  Step s = step();
  if (s == Step::failed) fail(c_.handle(), sqlite3_sql(st_));
  return s == Step::row;
}

void Cursor::reset(const Params& params) {
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
  bind_all(st_, params);
}

int Cursor::columns() const {
  return sqlite3_column_count(st_);
}
std::string Cursor::name(int col) const {
  return sqlite3_column_name(st_, col);
}

Cursor::Type Cursor::type(int col) const {
  switch (sqlite3_column_type(st_, col)) {
    case SQLITE_INTEGER:
      return Type::integer;
    case SQLITE_FLOAT:
      return Type::real;
    case SQLITE_TEXT:
      return Type::text;
    case SQLITE_BLOB:
      return Type::blob;
    default:
      return Type::null;
  }
}

std::int64_t Cursor::integer(int col) const {
  return sqlite3_column_int64(st_, col);
}
double Cursor::real(int col) const {
  return sqlite3_column_double(st_, col);
}

std::string Cursor::text(int col) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : "";
}

std::vector<std::uint8_t> Cursor::blob(int col) const {
  auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st_, col));
  return p ? std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(st_, col))
           : std::vector<std::uint8_t>{};
}

json Cursor::value(int col) const {
  switch (type(col)) {
    case Type::integer:
      return integer(col);
    case Type::real: {
      double d = real(col);
      return std::isfinite(d) ? json(d) : json(nullptr);
    }
    case Type::text:
      return text(col);
    default:
      return nullptr;
  }
}

json Cursor::parsed(int col) const {
  if (type(col) != Type::text) return nullptr;
  json out = platform::read_json(text(col));
  return out.is_discarded() ? json(nullptr) : out;
}

std::vector<json> rows(Conn& c, const std::string& sql, const Params& params) {
  Cursor cur(c, sql, params);
  std::vector<std::string> names;
  std::vector<json> out;
  while (cur.next()) {
    // The names after the first step: a kept statement that SQLite prepared again for a changed
    // schema (SELECT * after a new column) only then reports its new columns.
    if (out.empty()) {
      int n = cur.columns();
      names.reserve(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) names.push_back(cur.name(i));
    }
    json obj = json::object();
    // Later columns of the same name win.
    for (std::size_t i = 0; i < names.size(); ++i) obj[names[i]] = cur.value(static_cast<int>(i));
    out.push_back(std::move(obj));
  }
  return out;
}

std::optional<json> row(Conn& c, const std::string& sql, const Params& params) {
  auto r = rows(c, sql, params);
  if (r.empty()) return std::nullopt;
  return std::move(r.front());
}

std::optional<std::string> setting(Conn& c, const std::string& key) {
  try {
    auto r = rows(c, "SELECT value FROM settings WHERE key = ?1", {key});
    if (r.empty() || !r[0]["value"].is_string()) return std::nullopt;
    // Secret settings are sealed at rest; readers always get the plain value. One stored
    // before sealing existed is still a secret to keep out of texts.
    auto v = secrets::open(r[0]["value"].get<std::string>());
    if (lib::is_secret_setting(key)) secrets::remember(v);
    if (v.empty()) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void log(Conn& c, std::optional<std::int64_t> brief_id, const std::string& message) {
  try {
    c.run("INSERT INTO logs (brief_id, message) VALUES (?1, ?2)",
          {brief_id, secrets::redact(message)});
  } catch (const std::exception&) {
    platform::log::ignored("a log line could not be written");
  }
}

json json_col(const json& row, const std::string& column) {
  auto it = row.find(column);
  std::string text = (it != row.end() && it->is_string()) ? it->get<std::string>() : "null";
  try {
    return platform::read_json_or_throw(text);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::string missing_field(std::string_view field) {
  return fmt::format("The field {} is required", field);
}

std::string like_literal(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\\' || ch == '%' || ch == '_') out += '\\';
    out += ch;
  }
  return out;
}

bool has_column(Conn& c, const std::string& table, const std::string& column) {
  Stmt s;
  std::string sql = "PRAGMA table_info(" + table + ")";
  if (sqlite3_prepare_v2(c.handle(), sql.c_str(), -1, &s.st, nullptr) != SQLITE_OK) return false;
  while (sqlite3_step(s.st) == SQLITE_ROW) {
    auto name = sqlite3_column_text(s.st, 1);
    if (name && column == reinterpret_cast<const char*>(name)) return true;
  }
  return false;
}

void ensure_column(Conn& c, const std::string& table, const std::string& column,
                   const std::string& declaration) {
  if (has_column(c, table, column)) return;
  c.exec("ALTER TABLE " + table + " ADD COLUMN " + column + " " + declaration);
}

// Through run(), so the three statements are prepared once and kept.
Transaction::Transaction(Conn& c) : c_(c) {
  c_.run("BEGIN IMMEDIATE");
}
Transaction::~Transaction() {
  if (!done_) {
    try {
      c_.run("ROLLBACK");
    } catch (...) {
      platform::log::ignored("rollback failed; the connection keeps its state");
    }
  }
}
void Transaction::commit() {
  c_.run("COMMIT");
  done_ = true;
}

void wait_out_busy(const std::function<void()>& write, const std::function<void()>& before_wait) {
  using namespace std::chrono_literals;
  static constexpr std::chrono::milliseconds kPauses[] = {1s, 5s, 30s};
  for (std::size_t pauses = 0;; ++pauses) {
    try {
      write();
      return;
    } catch (const Busy&) {
      if (pauses == 0 && before_wait) before_wait();
    }
    platform::runtime::sleep(kPauses[std::min(pauses, std::size(kPauses) - 1)]);
  }
}

void write_paid(Db& db, const std::function<void(Conn&)>& write) {
  wait_out_busy([&] {
    auto lk = db.lock();
    Transaction tx(lk);
    write(lk);
    tx.commit();
  });
}

std::optional<std::int64_t> int_member(const json& obj, const std::string& key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_unsigned()) {  // before is_number_integer(), which includes it
    auto u = it->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::string> str_member(const json& obj, const std::string& key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace db

/*
 * Provides what the affiliate network clients share: an Api that carries one provider's
 * credentials and sends its requests, plus request spacing and caches. make_api builds an Api from
 * a site's stored credentials; its requests all pass through send_full, with send, json and oauth
 * layered on top. Tokens live in a process-wide memory table, and cached answers go to the
 * database if the Api has one, otherwise to that same table. The scope, a hash of the credentials,
 * keeps the entries of different accounts apart. The throttle, the memory table and the memo of
 * parsed values are each shared between threads under their own mutex.
 */
#include "affiliate/api.h"

#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "affiliate/values.h"
#include "platform/crypto.h"
#include "platform/json.h"
#include "platform/runtime.h"
#include "platform/secrets.h"
#include "platform/time.h"
#include "platform/unicode.h"
#include "store/site_secrets.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {

// Yields the provider key, a colon and 16 hex digits, so cache keys do not contain the credentials
// themselves. Changed credentials give another scope, and entries made with the old ones are no
// longer found.
std::string scope_of(Provider provider, const json& credentials) {
  std::string text = credentials.dump() + "|";
  return std::string(provider.key()) + ":" + platform::crypto::sha256_hex(text).substr(0, 16);
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(platform::time::now().time_since_epoch())
      .count();
}

Api Api::create(std::string_view provider_key, const nlohmann::json& credentials) {
  auto provider = Provider::parse(provider_key);
  if (!provider) throw Error("Unsupported affiliate provider: " + std::string(provider_key));
  Api api;
  api.provider_ = *provider;
  api.credentials_ = credentials;
  api.scope_ = scope_of(*provider, credentials);
  // Networks echo what they were sent in their errors: those texts pass through redact().
  if (credentials.is_object())
    for (const auto& [field, value] : credentials.items())
      if (lib::is_affiliate_secret_field(field) && value.is_string())
        secrets::remember(value.get<std::string>());
  return api;
}

// Returns a copy with the same scope; the Api it is called on keeps its own cache setting.
Api Api::with_db(db::DbPtr db) const {
  Api copy = *this;
  copy.db_ = std::move(db);
  return copy;
}

// A missing field reads as empty text, so callers that require one must check for that.
std::string Api::c(std::string_view field) const {
  return fs(credentials_, field).value_or("");
}

std::string Api::u(std::string_view url) const {
  return http::rebase(url, provider_.key());
}

namespace {

// Accepts a tab and the printable ASCII range 32 to 126. send_full skips a cookie containing any
// other byte.
bool plain_visible(std::string_view s) {
  for (unsigned char c : s)
    if (!(c == '\t' || (c >= 32 && c <= 126))) return false;
  return true;
}

}  // namespace

Reply Api::send_full(http::Request request, int timeout_seconds) const {
  // The timeout and reach are set here, replacing whatever the caller put in the request.
  request.timeout = std::chrono::seconds(timeout_seconds);
  request.reach = http::Reach::service;
  http::Response response;
  try {
    response = http::send(request);
  } catch (const std::exception& e) {
    // Every transport failure becomes an Error that names the provider, redacted because the
    // exception text may quote the request.
    throw Error(secrets::redact(std::string(name()) + " request failed: " + e.what()));
  }
  Reply reply;
  reply.status = response.status;
  for (const auto& cookie : response.cookies()) {
    if (!plain_visible(cookie)) continue;
    // Keeps the name and value only: "sid=abc; Path=/" becomes "sid=abc". Without a semicolon,
    // find returns npos and the whole text stays.
    reply.cookies.push_back(cookie.substr(0, cookie.find(';')));
  }
  reply.body = std::move(response.body);
  return reply;
}

// The usual way to send, with a limit of 20 seconds. Callers that need the cookies must use
// send_full.
Reply Api::send(http::Request request) const {
  Reply r = send_full(std::move(request), 20);
  r.cookies.clear();
  return r;
}

// The status is judged before the body is parsed, so an error page is reported as an API error and
// not as invalid JSON. A number that does not fit has its own message.
nlohmann::json Api::json(http::Request request) const {
  Reply r = send(std::move(request));
  if (r.status < 200 || r.status > 299) throw Error(http_err(r.status, r.body));
  platform::JsonRead read = platform::read_json_checked(r.body);
  if (read.number_overflow) throw Error(unreadable());
  if (read.value.is_discarded() || read.too_deep)
    throw Error(std::string(name()) + " returned invalid JSON");
  // The move is explicit because a member of a local object is not moved implicitly on return.
  return std::move(read.value);
}

std::string Api::http_err(long status, std::string_view body) const {
  std::string out = std::string(name()) + " API error " + std::to_string(status);
  if (!body.empty())
    out += ": " + platform::unicode::valid_utf8(platform::unicode::substr(body, 0, 160));
  return secrets::redact(out);
}

std::string Api::unreadable() const {
  return std::string(name()) + " returned an answer that cannot be read";
}

// The token is cached for the lifetime the caller gives; the answer's own expiry is not read. Any
// refusal or malformed answer ends in the same Error, and nothing is stored, so the next call
// signs in again.
std::string Api::oauth(std::string_view endpoint, std::string_view client_id,
                       std::string_view client_secret, const Pairs& extra, std::int64_t lifetime_s,
                       bool force) const {
  const std::string key = token_key();
  if (force)
    mem_del(key);
  else if (auto cached = mem_get(key))
    return *cached;

  Pairs form{{"grant_type", "client_credentials"}};
  form.insert(form.end(), extra.begin(), extra.end());
  http::Request request;
  request.method = "POST";
  request.url = u(endpoint);
  request.basic = std::make_pair(std::string(client_id), std::string(client_secret));
  request.form(form);
  Reply r = send(std::move(request));

  nlohmann::json body = platform::read_json(r.body);
  if (r.status >= 200 && r.status <= 299 && body.is_object()) {
    auto token = body.find("access_token");
    if (token != body.end() && token->is_string()) {
      std::string value = token->get<std::string>();
      secrets::remember(value);
      mem_put(key, value, lifetime_s);
      return value;
    }
  }
  throw Error("Failed to obtain " + std::string(name()) + " access token");
}

// Fails with an Error if the chosen provider is unknown or the site has no credentials for it. The
// Api it returns caches its answers in the database.
Api make_api(const db::DbPtr& db, std::int64_t site_id,
             const std::optional<std::string>& provider) {
  json site = load_site(*db, site_id);
  const std::string key = chosen_provider(site, provider);
  auto parsed = Provider::parse(key);
  if (!parsed) throw Error("Unsupported affiliate provider: " + key);
  const std::string missing =
      "No " + std::string(parsed->label()) + " credentials configured for this site.";
  auto creds = configured_credentials(site, *parsed);
  if (!creds) throw Error(missing);
  return Api::create(key, *creds).with_db(db);
}

// ---- request spacing ----

namespace {

struct Throttle {
  std::mutex mu;
  // For each key, the instants at which requests were let through, oldest first; a queue never
  // grows beyond the caller's max.
  std::map<std::string, std::deque<platform::time::TimePoint>> queues;
};

Throttle& throttle_table() {
  static Throttle t;
  return t;
}

}  // namespace

// Blocks until fewer than max requests fall within the window. With max 1 and a window of 1000 ms,
// a call 300 ms after the last one sleeps 705 ms, then finds the old entry expired and goes ahead.
// max must be at least 1, since the wait is measured from the oldest entry.
void throttle(const std::string& key, std::size_t max, std::chrono::milliseconds window) {
  auto& t = throttle_table();
  for (;;) {
    std::chrono::milliseconds wait{0};
    {
      std::lock_guard lk(t.mu);
      auto& q = t.queues[key];
      auto now = platform::time::now();
      // If the clock is set back, an entry lies in the future; its age then counts as zero, so a
      // wait never exceeds the window plus the margin.
      auto age = [&](platform::time::TimePoint at) {
        return std::max(now - at, platform::time::TimePoint::duration::zero());
      };
      while (!q.empty() && age(q.front()) >= window) q.pop_front();
      if (q.size() < max) {
        q.push_back(now);
        return;
      }
      wait = std::chrono::ceil<std::chrono::milliseconds>(window - age(q.front())) +
             std::chrono::milliseconds(5);
    }
    // Sleeps without the mutex, so other keys are not held up. Another waiter may take the free
    // place meanwhile, hence the new check on each pass.
    platform::runtime::sleep(wait);
  }
}

// ---- the memory table ----

namespace {

// Entries in order of use, most recent first, found by key; a min-heap of expiry instants finds
// the expired ones without walking the table. A heap item whose key was replaced or dropped
// since is stale and skipped.
struct Mem {
  struct Node {
    std::string key;
    std::int64_t expires;
    std::string text;
  };
  using Item = std::pair<std::int64_t, std::string>;  // (expiry, key)

  std::mutex mu;
  std::list<Node> order;
  // The views point at the keys inside the list nodes, which stay in place when the list is
  // reordered. An index entry must therefore be erased before its node.
  std::unordered_map<std::string_view, std::list<Node>::iterator> index;
  std::vector<Item> heap;
  // Key and text bytes of the entries in the list; the heap's copies of the keys are not counted.
  std::size_t bytes = 0;

  // The reversed comparison makes the standard heap functions keep the earliest expiry at the
  // front.
  static bool later(const Item& a, const Item& b) { return a.first > b.first; }

  void drop(std::list<Node>::iterator it) {
    bytes -= it->key.size() + it->text.size();
    index.erase(it->key);
    order.erase(it);
  }
  void drop_expired(std::int64_t now) {
    while (!heap.empty() && heap.front().first <= now) {
      std::pop_heap(heap.begin(), heap.end(), later);
      auto [expires, key] = std::move(heap.back());
      heap.pop_back();
      auto it = index.find(key);
      // The expiry must match as well as the key: if a key was put again with a later expiry, its
      // old heap item must not remove the new entry.
      if (it != index.end() && it->second->expires == expires) drop(it->second);
    }
  }
  // Stale items pile up when keys are replaced in a small table: rebuilt after as many puts as
  // the table holds, so a put stays O(log n) amortised.
  void compact() {
    // With 10 live entries, the heap is rebuilt once it holds more than 84 items.
    if (heap.size() <= 2 * index.size() + 64) return;
    heap.clear();
    for (const Node& n : order) heap.emplace_back(n.expires, n.key);
    std::make_heap(heap.begin(), heap.end(), later);
  }
};

Mem& mem() {
  static Mem m;
  return m;
}

}  // namespace

// An entry counts as expired from its expiry second on. It is not removed here, only withheld; a
// hit moves it to the front, which protects it from eviction.
std::optional<std::string> mem_get(const std::string& key) {
  auto& m = mem();
  std::int64_t now = now_seconds();
  std::lock_guard lk(m.mu);
  auto it = m.index.find(key);
  if (it == m.index.end() || it->second->expires <= now) return std::nullopt;
  m.order.splice(m.order.begin(), m.order, it->second);
  return it->second->text;
}

void mem_put(const std::string& key, std::string text, std::int64_t lifetime_s) {
  auto& m = mem();
  std::int64_t now = now_seconds();
  std::lock_guard lk(m.mu);
  // Up to 500 entries, expired ones may stay, since mem_get does not return them.
  if (m.index.size() > 500) m.drop_expired(now);
  // The old entry goes first: emplace would not replace its index entry, and its bytes would be
  // counted twice.
  if (auto it = m.index.find(key); it != m.index.end()) m.drop(it->second);
  m.order.push_front({key, now + lifetime_s, std::move(text)});
  Mem::Node& node = m.order.front();
  // The index must view the node's own key, not the parameter, which may be gone after the call.
  m.index.emplace(node.key, m.order.begin());
  m.bytes += node.key.size() + node.text.size();
  m.heap.emplace_back(node.expires, node.key);
  std::push_heap(m.heap.begin(), m.heap.end(), Mem::later);
  // Valid entries beyond the bound go too, the least recently used first; never the new one.
  while (m.order.size() > 1 && (m.order.size() > kMemMaxEntries || m.bytes > kMemMaxBytes))
    m.drop(std::prev(m.order.end()));
  m.compact();
}

// The heap item stays behind as a stale one, to be skipped or cleared by a later put.
void mem_del(const std::string& key) {
  auto& m = mem();
  std::lock_guard lk(m.mu);
  if (auto it = m.index.find(key); it != m.index.end()) m.drop(it->second);
}

// Includes expired entries that no put has removed yet.
std::size_t mem_size() {
  auto& m = mem();
  std::lock_guard lk(m.mu);
  return m.index.size();
}

void mem_clear() {
  auto& m = mem();
  std::lock_guard lk(m.mu);
  // Cleared before the list, whose keys it views.
  m.index.clear();
  m.order.clear();
  m.heap.clear();
  m.bytes = 0;
}

// ---- the response cache ----

namespace detail {
namespace {

struct MemoEntry {
  // The value is held as a void pointer, so its type is recorded to keep it from being read back
  // as another.
  std::type_index type;
  std::string text;
  std::shared_ptr<const void> value;
};

struct Memo {
  std::mutex mu;
  std::unordered_map<std::string, MemoEntry> entries;
};

Memo& memo() {
  static Memo m;
  return m;
}

}  // namespace

// A hit needs the same text as well as the same key and type, so a value made from an older cached
// text is not returned once that text has changed.
std::shared_ptr<const void> memo_find(const std::string& key, std::type_index type,
                                      const std::string& text) {
  auto& m = memo();
  std::lock_guard lk(m.mu);
  auto it = m.entries.find(key);
  if (it == m.entries.end() || it->second.type != type || it->second.text != text) return nullptr;
  return it->second.value;
}

void memo_store(const std::string& key, std::type_index type, std::string text,
                std::shared_ptr<const void> value) {
  auto& m = memo();
  std::lock_guard lk(m.mu);
  // A new key arriving at 16 entries empties the table, while replacing an existing key does not.
  // Values already handed out survive, as their shared pointers keep them alive.
  if (m.entries.size() >= 16 && !m.entries.count(key)) m.entries.clear();  // a bound, not an LRU
  // Operator [] is no option here, because std::type_index has no default constructor.
  m.entries.insert_or_assign(key, MemoEntry{type, std::move(text), std::move(value)});
}

}  // namespace detail

namespace {
// The number of the next use of the database cache.
constexpr const char* kNextUse = "(SELECT COALESCE(MAX(used_at),0)+1 FROM aff_cache)";
}  // namespace

// Without a database the text comes from the memory table. With one, an expired row, a value that
// is not text and any database error all count as a miss, so a broken cache costs a request but
// does not fail the caller.
std::optional<std::string> Api::cache_text(std::string_view kind, std::string_view key) const {
  if (!db_) return mem_get(scope_ + "|" + std::string(kind) + "|" + std::string(key));
  try {
    auto lk = db_->lock();
    db::Cursor cur(lk.conn(),
                   "SELECT value FROM aff_cache WHERE scope=?1 AND kind=?2 AND ckey=?3 AND "
                   "expires_at>?4",
                   {scope_, kind, key, now_seconds()});
    if (cur.step() != db::Cursor::Step::row) return std::nullopt;
    if (cur.type(0) != db::Cursor::Type::text) return std::nullopt;
    std::string text = cur.text(0);
    try {
      // Marks the row as the latest used: if the highest number is 41, it gets 42. A failure here
      // is ignored, since the text has already been read.
      lk->run(std::string("UPDATE aff_cache SET used_at=") + kNextUse +
                  " WHERE scope=?1 AND kind=?2 AND ckey=?3",
              {scope_, kind, key});
    } catch (const std::exception&) {
    }
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void Api::cache_store(std::string_view kind, std::string_view key, const std::string& text,
                      std::int64_t lifetime_s) const {
  if (!db_) {
    // The key must be composed exactly as in cache_text, or the entry would not be found again.
    mem_put(scope_ + "|" + std::string(kind) + "|" + std::string(key), text, lifetime_s);
    return;
  }
  try {
    auto lk = db_->lock();
    try {
      // Has its own try block, so that a failed cleanup does not prevent the new row from being
      // stored.
      lk->run("DELETE FROM aff_cache WHERE expires_at<?1", {now_seconds()});
    } catch (const std::exception&) {
    }
    // The new row takes the next use number, and the statement after it trims by that number. Were
    // the window 100 and the highest number 250, rows at 150 and below would go.
    lk->run(std::string("INSERT OR REPLACE INTO aff_cache (scope,kind,ckey,value,expires_at,"
                        "used_at) VALUES (?1,?2,?3,?4,?5,") +
                kNextUse + ")",
            {scope_, kind, key, text, now_seconds() + lifetime_s});
    // Every use takes the next number, so the rows below the window are the least recently
    // used; both statements walk the index on used_at.
    lk->run("DELETE FROM aff_cache WHERE used_at <= (SELECT MAX(used_at) FROM aff_cache) - ?1",
            {kDbCacheWindow});
  } catch (const std::exception&) {
  }
}

}  // namespace affiliate

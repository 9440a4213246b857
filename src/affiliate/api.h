#pragma once
// The client of one affiliate network with one set of credentials: address mapping, sending with
// the shared error texts, OAuth tokens, request spacing and the response cache.
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "affiliate/provider.h"
#include "affiliate/records.h"
#include "platform/error.h"
#include "platform/http.h"
#include "store/db.h"

namespace affiliate {

using Pairs = platform::http::Pairs;

// "{key}:" and the first 16 hex digits of SHA-256 over the credentials' sorted compact JSON and
// "|": equal credentials share tokens, cache and spacing; any change moves to a new scope.
std::string scope_of(Provider provider, const nlohmann::json& credentials);

struct Reply {
  long status = 0;
  std::string body;
  std::vector<std::string> cookies;  // "name=value" of each Set-Cookie, attributes dropped
};

class Api {
 public:
  // Throws "Unsupported affiliate provider: {key}" for an unknown key. No database: answers are
  // cached in memory.
  static Api create(std::string_view provider_key, const nlohmann::json& credentials);
  // The same client caching its answers in the database instead.
  Api with_db(db::DbPtr db) const;

  Provider provider() const { return provider_; }
  const std::string& scope() const { return scope_; }
  const nlohmann::json& credentials() const { return credentials_; }
  const db::DbPtr& db() const { return db_; }
  std::string_view name() const { return provider_.label(); }

  // A credential as trimmed text; "" when absent or blank.
  std::string c(std::string_view field) const;
  // Where a network address is really sent: the QUILLORY_ENDPOINTS base of the provider's key.
  std::string u(std::string_view url) const;

  // Sends with a total time-out; any status is a Reply. "{name} request failed: ..." when no
  // answer arrives.
  Reply send_full(platform::http::Request request, int timeout_seconds) const;
  // send_full with 20 seconds.
  Reply send(platform::http::Request request) const;
  // send, then a non-2xx status is http_err, a body that is not JSON "{name} returned invalid
  // JSON" and one with a number out of range unreadable().
  nlohmann::json json(platform::http::Request request) const;
  // "{name} API error {status}", then ": " and the first 160 characters of a non-empty body
  // (made valid UTF-8).
  std::string http_err(long status, std::string_view body) const;
  // "{name} returned an answer that cannot be read": an answer that parsed but does not read
  // (a number out of range, a member of the wrong kind).
  std::string unreadable() const;
  // A client-credentials token with basic authentication, cached in memory under
  // "{scope}|token"; `force` drops the cached one first.
  std::string oauth(std::string_view endpoint, std::string_view client_id,
                    std::string_view client_secret, const Pairs& extra, std::int64_t lifetime_s,
                    bool force) const;

  // The response cache: the database with a handle, the memory table without. Misses (and any
  // failure) give none; writes never fail. The database keeps the rows used within the last
  // kDbCacheWindow reads and writes of the cache; older ones go at the next write.
  template <class T>
  std::optional<T> cache_get(std::string_view kind, std::string_view key) const;
  template <class T>
  void cache_put(std::string_view kind, std::string_view key, const T& record,
                 std::int64_t lifetime_s) const;

  std::string token_key() const { return scope_ + "|token"; }

 private:
  std::optional<std::string> cache_text(std::string_view kind, std::string_view key) const;
  void cache_store(std::string_view kind, std::string_view key, const std::string& text,
                   std::int64_t lifetime_s) const;

  Provider provider_{Provider::bolcom};
  std::string scope_;
  nlohmann::json credentials_;
  db::DbPtr db_;
};

// The client of a site's network: `provider` when given and not empty, else the site's
// masterfeed, else bolcom; refuses a network whose required credentials are not all set.
Api make_api(const db::DbPtr& db, std::int64_t site_id, const std::optional<std::string>& provider);

// Waits (through platform::runtime::sleep) until a request under `key` keeps within `max`
// requests per sliding `window`, then records it.
void throttle(const std::string& key, std::size_t max, std::chrono::milliseconds window);

// The process-wide memory table of tokens and of the answers of clients without a database.
// Past 500 entries a put first drops the expired ones; past these bounds it drops valid ones
// too, the least recently used (read or written) first.
inline constexpr std::size_t kMemMaxEntries = 50'000;
inline constexpr std::size_t kMemMaxBytes = std::size_t{64} << 20;
inline constexpr std::int64_t kDbCacheWindow = 50'000;
std::optional<std::string> mem_get(const std::string& key);
void mem_put(const std::string& key, std::string text, std::int64_t lifetime_s);
void mem_del(const std::string& key);
// For tests: the number of entries, and a reset.
std::size_t mem_size();
void mem_clear();

// Seconds since 1970 by the program's clock.
std::int64_t now_seconds();

namespace detail {
// Large cached values read back often (a downloaded feed) keep their parsed form beside the
// text it came from; it is served only while the stored text is still exactly that text.
inline constexpr std::size_t kMemoMinBytes = 64 * 1024;
std::shared_ptr<const void> memo_find(const std::string& key, std::type_index type,
                                      const std::string& text);
void memo_store(const std::string& key, std::type_index type, std::string text,
                std::shared_ptr<const void> value);
}  // namespace detail

template <class T>
std::optional<T> Api::cache_get(std::string_view kind, std::string_view key) const {
  auto text = cache_text(kind, key);
  if (!text) return std::nullopt;
  if (text->size() < detail::kMemoMinBytes) return read<T>(*text);
  const std::string memo_key =
      std::string(db_ ? "db|" : "mem|") + scope_ + "|" + std::string(kind) + "|" + std::string(key);
  if (auto hit = detail::memo_find(memo_key, typeid(T), *text))
    return *static_cast<const T*>(hit.get());
  auto value = read<T>(*text);
  if (value)
    detail::memo_store(memo_key, typeid(T), std::move(*text), std::make_shared<const T>(*value));
  return value;
}

template <class T>
void Api::cache_put(std::string_view kind, std::string_view key, const T& record,
                    std::int64_t lifetime_s) const {
  std::string text;
  try {
    text = write(record);
  } catch (const std::exception&) {
    return;
  }
  cache_store(kind, key, text, lifetime_s);
}

}  // namespace affiliate

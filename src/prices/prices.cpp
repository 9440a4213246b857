#include "prices/prices.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <variant>

#include "affiliate/api.h"
#include "affiliate/operations.h"
#include "affiliate/provider.h"
#include "affiliate/values.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/time.h"
#include "platform/unicode.h"
#include "publishing/receiver.h"
#include "publishing/sign.h"
#include "store/records.h"

using json = nlohmann::json;
namespace http = platform::http;
namespace unicode = platform::unicode;

namespace prices {
namespace {

// A stored price: a number as it is, a trimmed decimal text, anything else 0.
double old_price(const json& entry) {
  if (!entry.is_object()) return 0;
  auto it = entry.find("price");
  if (it == entry.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (!it->is_string()) return 0;
  std::string t = unicode::trim(it->get_ref<const std::string&>());
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return 0;
  return v;
}

std::int64_t int_or(const json& row, const char* key, std::int64_t fallback) {
  return db::int_member(row, key).value_or(fallback);
}

// A hold of the database lock by the run, timed from taking to releasing it.
class Held {
 public:
  explicit Held(db::Db& db) : lk_(db.lock()), since_(std::chrono::steady_clock::now()) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    const auto held = std::chrono::steady_clock::now() - since_;
    lk_.unlock();
    if (run_seams().held) run_seams().held(held);
  }
  db::Conn* operator->() { return &lk_.conn(); }
  operator db::Conn&() { return lk_.conn(); }

 private:
  db::Db::Lock lk_;
  std::chrono::steady_clock::time_point since_;
};

void log_line(db::Db& db, std::optional<std::int64_t> brief_id, const std::string& message) {
  Held lk(db);
  db::log(lk, brief_id, message);
}

}  // namespace

json PriceRunSummary::to_json() const {
  return {{"updated", updated}, {"failed", failed}, {"skipped", skipped}};
}

bool is_live(const json& article) {
  auto status = db::str_member(article, "status");
  if (!status) return false;
  if (*status == "published") return true;
  if (*status != "scheduled") return false;
  auto at = db::str_member(article, "publish_at");
  if (!at) return false;
  auto when = platform::time::parse_publish_date(*at);
  return when && *when <= platform::time::now();
}

namespace {

// What a site's settings are known by within a run: their stored text as it is.
std::string settings_key(const json& site) {
  const auto settings = site.find("settings");
  if (settings == site.end()) return {};
  return settings->is_string() ? settings->get<std::string>() : settings->dump();
}

}  // namespace

Fetch affiliate_fetcher() {
  // The client of a site's network is built once per run: opening sealed credentials and
  // hashing them into a scope for every EAN cost more than a cached look-up.
  struct Clients {
    std::mutex mu;
    std::map<std::string, std::optional<affiliate::Api>> of;  // provider "\n" site settings
  };
  auto clients = std::make_shared<Clients>();
  auto client_of = [clients](const json& site,
                             const std::string& provider) -> std::optional<affiliate::Api> {
    const std::string key = provider + "\n" + settings_key(site);
    std::lock_guard lk(clients->mu);
    if (auto it = clients->of.find(key); it != clients->of.end()) return it->second;
    std::optional<affiliate::Api> api;
    if (auto creds = affiliate::credentials(site, provider)) {
      api = affiliate::Api::create(provider, *creds);
      for (const std::string& field : api->provider().required())
        if (!affiliate::fs(*creds, field)) api.reset();
    }
    return clients->of.emplace(key, std::move(api)).first->second;
  };
  return [client_of](const json& site, const std::string& provider,
                     const std::string& ean) -> std::optional<Fresh> {
    auto api = client_of(site, provider);
    if (!api) return std::nullopt;
    auto product = affiliate::find_product_by_ean(*api, ean);
    if (!product) return std::nullopt;
    auto hit = product->hit(ean);
    if (!hit.price) return std::nullopt;
    Fresh f;
    f.price = *hit.price;
    f.currency = hit.currency.empty() ? "EUR" : hit.currency;
    if (!hit.url.empty()) f.url = hit.url;
    return f;
  };
}

std::tuple<json, bool, std::vector<HistoryRow>> merge_prices(const json& links,
                                                             const FreshMap& fresh) {
  json out = json::object();
  bool changed = false;
  std::vector<HistoryRow> history;
  if (!links.is_object()) return {out, changed, history};
  for (const auto& [ean, offers] : links.items()) {
    json inner = json::object();
    if (offers.is_object()) {
      for (const auto& [provider, entry] : offers.items()) {
        auto f = fresh.find({ean, provider});
        if (f == fresh.end()) {
          inner[provider] = entry;
          continue;
        }
        const Fresh& now = f->second;
        const double was = old_price(entry);
        history.push_back({ean, provider, now.currency, now.price});
        json next = entry.is_object() ? entry : json::object();
        next["price"] = now.price;
        next["currency"] = now.currency;
        if (now.url) next["url"] = *now.url;
        inner[provider] = std::move(next);
        if (std::fabs(now.price - was) > 0.01) changed = true;
      }
    }
    out[ean] = std::move(inner);
  }
  return {out, changed, history};
}

std::optional<std::string> endpoint(const json& site, const std::string& post_id) {
  std::string base;
  for (const char* key : {"wordpress_url", "domain"}) {
    auto text = db::str_member(site, key);
    if (text && !unicode::trim(*text).empty()) {
      base = unicode::trim(*text);
      break;
    }
  }
  if (base.empty()) return std::nullopt;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.size() < 4 || !base.starts_with("http")) base = "https://" + base;
  return base + "/wp-json/quillory/v1/update-prices/" + affiliate::path_segment(post_id);
}

void push_to_wordpress(const json& site, const std::string& post_id, const json& links) {
  auto url = endpoint(site, post_id);
  if (!url) throw Error("site has no WordPress URL");
  const std::string body = json{{"affiliate_links", links}}.dump();
  const std::string key = db::str_member(site, "api_key").value_or("");
  // The plug-in refuses unsigned writes, and a signature with the empty key proves nothing.
  if (key.empty()) throw Error("the site has no API key");
  http::Request req;
  req.method = "POST";
  req.url = *url;
  req.text(body, "application/json");
  // The post id is signed with the body: the push cannot be replayed onto another post.
  publish::sign_request(req, key, post_id + "." + body);
  req.timeout = std::chrono::seconds(30);
  // The receiver the user configured; the typed domain it falls back to is a typed site.
  auto configured = db::str_member(site, "wordpress_url");
  req.reach = configured && !unicode::trim(*configured).empty() ? http::Reach::service
                                                                : http::Reach::outside;
  // Any 2xx is not enough: a server that is not our plug-in answers those too.
  publish::receive(std::move(req), publish::Exchange::wordpress_prices, "wordpress", post_id);
}

namespace {

// A brief's stored links as SQLite renders them; NULL when its content is not valid JSON. The
// read and the write compare this very text, so a refresh writes only over the links it read.
constexpr const char* kStoredLinks =
    "CASE WHEN json_valid(brief_content) THEN brief_content -> '$.affiliate_links' END";
const std::string kReadBrief = std::string("SELECT id, ") + kStoredLinks +
                               " AS links FROM briefs WHERE id=?1 OR article_id=?2 "
                               "ORDER BY (id=?1) DESC LIMIT 1";
const std::string kWriteLinks =
    std::string(
        "UPDATE briefs SET brief_content=json_set(brief_content,'$.affiliate_links',json(?1)) "
        "WHERE id=?2 AND ") +
    kStoredLinks + " IS ?3";

// One refreshed article's writes and push, between its look-ups and its commit.
struct Refreshed {
  std::int64_t article_id = 0;
  std::int64_t brief_id = 0;
  std::string read;  // the stored links the merge started from
  std::vector<HistoryRow> history;
  json merged;
  std::string merged_text;
  bool push = false;
  json site;
  std::string post_id;
};

// The reads, the look-ups and the merge of one article; skipped when there is nothing to refresh.
std::variant<Outcome, Refreshed> look_up(db::Db& db, const ProvidersOf& providers_of,
                                         const Fetch& fetch, std::int64_t article_id) {
  json links, site;
  std::int64_t brief_id = 0;
  std::string post_id;
  bool pending = false;
  std::string read;
  {
    // Only the columns the refresh uses: the article's text stays on disk, and the brief's
    // links are parsed after the lock is released. One read transaction for the four reads.
    Held lk(db);
    db::Transaction view(lk);
    // A product article's columns come from the price run's index, not from behind its text.
    auto article = db::row(lk,
                           "SELECT brief_id, site_id, wordpress_post_id FROM articles INDEXED BY "
                           "articles_price_run WHERE article_type='product' AND id=?1",
                           {article_id});
    if (!article)
      article = db::row(lk, "SELECT brief_id, site_id, wordpress_post_id FROM articles WHERE id=?1",
                        {article_id});
    if (!article) throw Error("article not found");
    const std::int64_t named = int_or(*article, "brief_id", -1);
    auto brief_row = db::row(lk, kReadBrief, {named, article_id});
    if (!brief_row) return Outcome::skipped;
    auto site_row =
        db::row(lk, "SELECT * FROM sites WHERE id=?1", {int_or(*article, "site_id", 0)});
    if (!site_row) return Outcome::skipped;
    site = std::move(*site_row);
    brief_id = int_or(*brief_row, "id", 0);
    read = db::str_member(*brief_row, "links").value_or("null");
    post_id = db::str_member(*article, "wordpress_post_id").value_or("");
    auto checked =
        db::row(lk, "SELECT push_pending FROM prices_checked WHERE article_id=?1", {article_id});
    pending = checked && int_or(*checked, "push_pending", 0) != 0;
    view.commit();
  }
  try {
    links = platform::read_json_or_throw(read);  // too deep: not merged, so nothing is cut off
  } catch (const std::exception&) {
    return Outcome::skipped;
  }
  if (!links.is_object() || links.empty()) return Outcome::skipped;
  const std::vector<std::string> providers = providers_of(site);
  if (providers.empty()) return Outcome::skipped;

  FreshMap fresh;
  std::size_t asked = 0;
  std::vector<std::string> failures;
  for (const auto& [ean, offers] : links.items()) {
    if (!offers.is_object()) continue;
    for (const auto& [provider, entry] : offers.items()) {
      if (std::find(providers.begin(), providers.end(), provider) == providers.end()) continue;
      ++asked;
      try {
        if (auto f = fetch(site, provider, ean)) fresh[{ean, provider}] = std::move(*f);
      } catch (const std::exception& e) {
        failures.push_back(fmt::format("{}: {}", provider, e.what()));
      }
    }
  }
  // An outage or refused credentials of every network is no check: the article stays due.
  if (asked > 0 && failures.size() == asked)
    throw Error(fmt::format("every price look-up failed: {}", fmt::join(failures, "; ")));

  auto [merged, changed, history] = merge_prices(links, fresh);
  // A push that failed before is sent again with the stored links, moved or not.
  const bool push = (changed || pending) && !post_id.empty();
  Refreshed r;
  r.article_id = article_id;
  r.brief_id = brief_id;
  r.read = std::move(read);
  r.history = std::move(history);
  r.merged_text = merged.dump();
  r.merged = std::move(merged);
  r.push = push;
  r.site = std::move(site);
  r.post_id = std::move(post_id);
  if (run_seams().looked_up) run_seams().looked_up(article_id);
  return r;
}

// The links, history and check mark of one article, inside the caller's transaction; nothing
// when its links are no longer what the refresh read (an edit meanwhile), which answers false.
bool write(Held& lk, const Refreshed& r) {
  if (lk->run(kWriteLinks, {r.merged_text, r.brief_id, r.read}) == 0) return false;
  for (const HistoryRow& h : r.history)
    lk->run(
        "INSERT INTO prices_history (article_id, ean, provider, price, currency) VALUES "
        "(?1,?2,?3,?4,?5)",
        {r.article_id, h.ean, h.provider, h.price, h.currency});
  if (run_seams().after_history) run_seams().after_history(r.article_id);
  lk->run(
      "INSERT INTO prices_checked (article_id, checked_at, push_pending) VALUES (?1, "
      "datetime('now'), ?2) ON CONFLICT(article_id) DO UPDATE SET checked_at=datetime('now'), "
      "push_pending=excluded.push_pending",
      {r.article_id, r.push});
  return true;
}

// The push of a written article, when its prices moved or its last push failed.
Outcome push_prices(db::Db& db, Refreshed& r) {
  if (!r.push) return Outcome::updated;
  try {
    lib::open_site_secrets(r.site);
    push_to_wordpress(r.site, r.post_id, r.merged);
  } catch (const std::exception& e) {
    log_line(db, r.brief_id, std::string("WordPress price update failed: ") + e.what());
    return Outcome::failed;
  }
  {
    Held lk(db);
    lk->run("UPDATE prices_checked SET push_pending=0 WHERE article_id=?1", {r.article_id});
    db::log(lk, r.brief_id, "price update sent to WordPress");
  }
  return Outcome::updated;
}

// The run in progress per store, so that the daily run and "run now" never overlap.
struct RunGate {
  std::mutex mu;
  std::map<const db::Db*, std::shared_future<PriceRunSummary>> running;
};

RunGate& run_gate() {
  static RunGate gate;
  return gate;
}

// The due articles are read in slices of ascending ids, so that no read holds the lock for
// long however many articles the store has.
constexpr std::int64_t kDueSlice = 64;

std::vector<std::int64_t> due_articles(db::Db& db, bool force) {
  std::vector<std::int64_t> ids;
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
  for (;;) {
    std::vector<json> due;
    {
      Held lk(db);
      due = db::rows(lk,
                     "SELECT a.id, a.status, a.publish_at FROM articles a INDEXED BY "
                     "articles_price_run LEFT JOIN "
                     "prices_checked pc ON pc.article_id=a.id\n"
                     "            WHERE a.article_type='product' AND a.status IN "
                     "('published','scheduled') AND COALESCE(a.wordpress_post_id,'')<>''\n"
                     "              AND (?1 OR pc.checked_at IS NULL OR pc.checked_at < "
                     "datetime('now','-30 days') OR pc.push_pending=1) AND a.id>?2 "
                     "ORDER BY a.id LIMIT ?3",
                     {force, after, kDueSlice});
    }
    for (const json& a : due) {
      auto id = db::int_member(a, "id");
      if (!id) continue;
      after = *id;
      if (is_live(a)) ids.push_back(*id);
    }
    if (static_cast<std::int64_t>(due.size()) < kDueSlice) return ids;
  }
}

// Articles with nothing to push are committed together, up to this many or until this long after
// the first of them: a commit per article cost more than its reads and look-ups. An article to
// push is committed at once, with the ones before it, and only then pushed.
constexpr std::size_t kWriteBatch = 16;
constexpr auto kWriteBatchAge = std::chrono::milliseconds(20);

PriceRunSummary run_once(db::Db& db, bool force) {
  const std::vector<std::int64_t> ids = due_articles(db, force);

  const Fetch fetch = affiliate_fetcher();
  // Once per site settings and run: finding the configured networks parses the settings and
  // opens the sealed credentials of every network.
  std::map<std::string, std::vector<std::string>> providers_by_settings;
  const ProvidersOf providers = [&providers_by_settings](const json& site) {
    std::string key = settings_key(site);
    if (auto it = providers_by_settings.find(key); it != providers_by_settings.end())
      return it->second;
    return providers_by_settings.emplace(std::move(key), affiliate::configured_providers(site))
        .first->second;
  };
  PriceRunSummary summary;
  auto count = [&summary](Outcome outcome) {
    switch (outcome) {
      case Outcome::updated:
        ++summary.updated;
        break;
      case Outcome::skipped:
        ++summary.skipped;
        break;
      case Outcome::failed:
        ++summary.failed;
        break;
    }
  };
  auto fail = [&](std::int64_t id, const std::exception& e) {
    ++summary.failed;
    log_line(db, std::nullopt, fmt::format("price update failed for article {}: {}", id, e.what()));
  };
  // An article whose links were edited after they were read is read and refreshed once more,
  // alone; edited again meanwhile, it fails and stays due for the next run.
  auto redo = [&](std::int64_t id) {
    auto looked = look_up(db, providers, fetch, id);
    if (auto* outcome = std::get_if<Outcome>(&looked)) return count(*outcome);
    Refreshed& r = std::get<Refreshed>(looked);
    {
      Held lk(db);
      db::Transaction tx(lk);
      if (!write(lk, r)) throw Error("its links were edited while their prices were looked up");
      tx.commit();
    }
    count(push_prices(db, r));
  };
  std::vector<Refreshed> batch;
  auto batch_since = std::chrono::steady_clock::now();
  // The batch in one transaction; when that fails, each article in one of its own, so a failure
  // undoes only that article's writes. Then the push, which only the last one may need, or the
  // refresh again of an article edited meanwhile, which wrote nothing.
  enum class Wrote { yes, edited, failed };
  auto flush = [&] {
    if (batch.empty()) return;
    std::vector<Wrote> wrote(batch.size(), Wrote::yes);
    try {
      Held lk(db);
      db::Transaction tx(lk);
      for (std::size_t i = 0; i < batch.size(); ++i)
        wrote[i] = write(lk, batch[i]) ? Wrote::yes : Wrote::edited;
      tx.commit();
    } catch (const std::exception&) {
      for (std::size_t i = 0; i < batch.size(); ++i) {
        try {
          Held lk(db);
          db::Transaction tx(lk);
          wrote[i] = write(lk, batch[i]) ? Wrote::yes : Wrote::edited;
          tx.commit();
        } catch (const std::exception& e) {
          wrote[i] = Wrote::failed;
          fail(batch[i].article_id, e);
        }
      }
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (wrote[i] == Wrote::failed) continue;
      try {
        if (wrote[i] == Wrote::edited)
          redo(batch[i].article_id);
        else
          count(push_prices(db, batch[i]));
      } catch (const std::exception& e) {
        fail(batch[i].article_id, e);
      }
    }
    batch.clear();
  };
  auto in_batch = [&batch](const std::variant<Outcome, Refreshed>& looked) {
    const auto* r = std::get_if<Refreshed>(&looked);
    return r && std::any_of(batch.begin(), batch.end(),
                            [r](const Refreshed& b) { return b.brief_id == r->brief_id; });
  };
  for (std::int64_t id : ids) {
    try {
      if (!batch.empty() && std::chrono::steady_clock::now() - batch_since >= kWriteBatchAge)
        flush();
      auto looked = look_up(db, providers, fetch, id);
      // An article of a brief already in the batch reads that brief again once it is written.
      if (in_batch(looked)) {
        flush();
        looked = look_up(db, providers, fetch, id);
      }
      if (auto* outcome = std::get_if<Outcome>(&looked)) {
        count(*outcome);
        continue;
      }
      if (batch.empty()) batch_since = std::chrono::steady_clock::now();
      batch.push_back(std::move(std::get<Refreshed>(looked)));
      if (batch.back().push || batch.size() >= kWriteBatch) flush();
    } catch (const std::exception& e) {
      flush();  // the log keeps the articles' order
      fail(id, e);
    }
  }
  flush();
  return summary;
}

}  // namespace

RunSeams& run_seams() {
  static RunSeams seams;
  return seams;
}

PriceRunSummary update_due_prices(db::Db& db, bool force) {
  RunGate& gate = run_gate();
  std::promise<PriceRunSummary> mine;
  {
    std::unique_lock lk(gate.mu);
    if (auto it = gate.running.find(&db); it != gate.running.end()) {
      std::shared_future<PriceRunSummary> current = it->second;
      lk.unlock();
      if (run_seams().joined) run_seams().joined();
      return current.get();
    }
    gate.running.emplace(&db, mine.get_future().share());
  }
  auto finish = [&] {
    std::lock_guard lk(gate.mu);
    gate.running.erase(&db);
  };
  try {
    PriceRunSummary summary = run_once(db, force);
    finish();
    mine.set_value(summary);
    return summary;
  } catch (...) {
    finish();
    mine.set_exception(std::current_exception());
    throw;
  }
}

std::vector<std::string> clean_list(const std::vector<std::string>& items, std::size_t maximum,
                                    const std::string& label) {
  std::vector<std::string> out;
  for (const std::string& item : items) {
    std::string t = unicode::trim(item);
    if (t.empty()) continue;
    if (unicode::length(t) > 255)
      throw Error(fmt::format("{} must be at most 255 characters", label));
    if (std::find(out.begin(), out.end(), t) != out.end()) continue;
    out.push_back(std::move(t));
  }
  if (out.size() > maximum) throw Error(fmt::format("At most {} {}", maximum, label));
  return out;
}

}  // namespace prices

#pragma once
// The price refresh of published product articles: the due selection, one article's refresh
// from the networks, the merge into the brief's affiliate links and the signed push to the
// site's WordPress plug-in.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/db.h"

namespace prices {

// The current offer of one product on one network.
struct Fresh {
  std::string currency;            // never empty
  std::optional<std::string> url;  // only a non-empty link
  double price = 0;
};

// One observed price for prices_history.
struct HistoryRow {
  std::string ean;
  std::string provider;
  std::string currency;
  double price = 0;
  bool operator==(const HistoryRow&) const = default;
};

struct PriceRunSummary {
  std::uint32_t updated = 0;
  std::uint32_t failed = 0;
  std::uint32_t skipped = 0;
  // The command's answer; the dispatcher's JSON keeps its keys sorted.
  nlohmann::json to_json() const;
};

// What became of one article in a run.
enum class Outcome { updated, skipped, failed };

using FreshMap = std::map<std::pair<std::string, std::string>, Fresh>;  // (EAN, provider)
using ProvidersOf = std::function<std::vector<std::string>(const nlohmann::json& site)>;
// (site row, provider key, EAN) → the current offer, or none when the network has none; throws
// Error with the network's reason when the look-up fails.
using Fetch = std::function<std::optional<Fresh>(
    const nlohmann::json& site, const std::string& provider, const std::string& ean)>;

// Published, or scheduled with a publish_at that reads as a publish date not later than now.
bool is_live(const nlohmann::json& article);
// The fetch of the network clients: credentials of the site, every required field, the
// product by EAN with a price. Missing credentials or product are no offer; a failing network
// throws.
Fetch affiliate_fetcher();
// The links with the fresh offers merged in (price, currency, url when given), whether any
// price moved by more than 0.01, and the history rows in EAN then provider order.
std::tuple<nlohmann::json, bool, std::vector<HistoryRow>> merge_prices(const nlohmann::json& links,
                                                                       const FreshMap& fresh);
// "{base}/wp-json/quillory/v1/update-prices/{post id}": the base is the site's wordpress_url,
// else its domain; none without either. The post id is one percent-encoded path segment.
std::optional<std::string> endpoint(const nlohmann::json& site, const std::string& post_id);
// POSTs {"affiliate_links": links} signed with the site's key; throws Error with the reason when
// the site has no address or key, or does not accept it.
void push_to_wordpress(const nlohmann::json& site, const std::string& post_id,
                       const nlohmann::json& links);
// One run over the due (or, forced, all) live product articles with a remote post id, one
// article after another, and over those whose last push failed. Each article is updated,
// skipped when there is nothing to refresh, or failed (logged) when every look-up, its writes or
// its push failed; its history, links and check mark are written together or not at all, and
// only while its links are still those it read: an article edited meanwhile is refreshed once
// more. The lock is never held across a look-up or a push. Throws Error when the selection fails. A
// call while a run of the same store is in progress waits for that run and answers its result
// instead of starting another.
PriceRunSummary update_due_prices(db::Db& db, bool force);

// Test seams, empty in production: called after an article's look-ups, before its writes and
// without the lock; inside an article's write transaction after its history rows; when a call
// joins the run in progress; and after every hold of the database lock by a run with how long it
// was held.
struct RunSeams {
  std::function<void(std::int64_t article_id)> looked_up;
  std::function<void(std::int64_t article_id)> after_history;
  std::function<void()> joined;
  std::function<void(std::chrono::steady_clock::duration)> held;
};
RunSeams& run_seams();

// Trimmed, blank and repeated entries dropped, each at most 255 characters, at most `maximum`.
std::vector<std::string> clean_list(const std::vector<std::string>& items, std::size_t maximum,
                                    const std::string& label);

}  // namespace prices

/*
 * Looks up one EAN on several networks in parallel and gathers the usable offers into a JSON
 * object keyed by provider. One loop starts the tasks and a second collects them, so results are
 * read in starting order whichever finishes first.
 */
#include "affiliate/links.h"

#include <future>
#include <utility>
#include <vector>

#include "affiliate/api.h"
#include "affiliate/operations.h"
#include "platform/runtime.h"

using json = nlohmann::json;

namespace affiliate {

json find_links(const db::DbPtr& db, std::int64_t site_id, const std::string& ean,
                const std::optional<std::string>& exclude) {
  const json site = load_site(*db, site_id);
  using Outcome = std::optional<Product>;
  std::vector<std::pair<std::string, std::future<Outcome>>> tasks;
  for (const std::string& key : configured_providers(site)) {
    if (exclude && *exclude == key) continue;
    auto creds = credentials(site, key);
    if (!creds) continue;
    std::optional<Api> api;
    try {
      // Building the client sits inside the try so that credentials it rejects cost only this
      // network.
      api = Api::create(key, *creds).with_db(db);
    } catch (const std::exception&) {
      continue;
    }
    // Every look-up starts before the first wait, so the answer takes as long as the slowest.
    tasks.emplace_back(key, platform::runtime::run([api = std::move(*api), ean]() -> Outcome {
                         // The task owns its client and EAN, because the loop's `api` is gone
                         // before the task need have finished.
                         return find_product_by_ean(api, ean);
                       }));
  }
  json out = json::object();
  for (auto& [key, task] : tasks) {
    Outcome product;
    try {
      // Waits for the task and rethrows here whatever it threw.
      product = task.get();
    } catch (const std::exception&) {
      continue;  // a failing network is left out without a word
    }
    if (!product || !product->url || product->url->empty()) continue;
    // An empty currency becomes "EUR", and an unknown price is written as null so the key is still
    // present.
    out[key] = {{"currency", product->currency.empty() ? "EUR" : product->currency},
                {"price", product->price ? json(*product->price) : json(nullptr)},
                {"title", product->title},
                {"url", *product->url}};
  }
  return out;
}

}  // namespace affiliate

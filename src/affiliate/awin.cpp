/*
 * Answers searches and look-ups from downloaded product feeds, scanned in memory. awin_products
 * picks a feed, takes it from the response cache or downloads it, and the search, title and EAN
 * look-ups work on the products it returns. Feed ids come from the feed list, which
 * awin_categories presents as categories.
 */
#include <array>
#include <cstddef>
#include <string_view>

#include "affiliate/feed.h"
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/readers.h"
#include "affiliate/values.h"
#include "platform/json.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {
namespace {

// A product feed may be large; past this, counted after decompression, it is refused.
constexpr std::size_t kMaxFeedBytes = std::size_t{256} << 20;
// Ample for http_err, which shows 160 characters of the body: at most 640 bytes in UTF-8.
constexpr std::size_t kErrorBytes = 4096;

Reply awin_get(const Api& api, const std::string& url, Pairs query, int timeout_seconds) {
  http::Request request;
  request.url = api.u(url);
  // Checked on the mapped address, as that is where the API key in the path is really sent.
  require_private_channel(api, request.url);
  request.query = std::move(query);
  return api.send_full(std::move(request), timeout_seconds);
}

std::string list_url(const Api& api) {
  return std::string(kAwinDataUrl) + "/datafeed/list/apikey/" + path_segment(api.c("api_key"));
}

}  // namespace

std::vector<Category> awin_categories(const Api& api) {
  Reply r = awin_get(api, list_url(api), {}, 20);
  if (r.status < 200 || r.status > 299) throw Error(api.http_err(r.status, r.body));
  return awin_feed_list(r.body);
}

// A missing or empty feed id means the first feed of the list; with no feeds the result is empty.
std::vector<Product> awin_products(const Api& api, const std::optional<std::string>& feed_id) {
  std::string feed = feed_id.value_or("");
  if (feed.empty()) {
    auto feeds = get_categories(api, std::nullopt);
    if (feeds.empty()) return {};
    feed = feeds.front().id;
  }
  if (auto hit = api.cache_get<std::vector<Product>>("feed", feed)) return std::move(*hit);
  http::Request request;
  request.url = api.u(std::string(kAwinDataUrl) + "/datafeed/" + path_segment(feed) + "/apikey/" +
                      path_segment(api.c("api_key")));
  require_private_channel(api, request.url);
  request.query = {{"publisherId", api.c("publisher_id")},
                   {"format", "csv"},
                   {"delimiter", ","},
                   {"compression", "none"}};
  request.service = "Awin";
  request.max_body = kMaxFeedBytes;
  // The feed is read as it arrives, so memory holds the products, never the whole file; the
  // start of the body is kept for the error text of a failed answer.
  AwinFeedReader reader;
  std::string start;
  request.on_data = [&](std::string_view piece) {
    // Pieces of 3000 and 3000 bytes leave 4096 in start: the first whole and 1096 bytes of the
    // second.
    if (start.size() < kErrorBytes) start.append(piece.substr(0, kErrorBytes - start.size()));
    return reader.feed(piece);
  };
  Reply r = api.send_full(std::move(request), 60);
  // Tested before finish(), because the reader is fed the body of a failed answer too.
  if (r.status < 200 || r.status > 299) throw Error(api.http_err(r.status, start));
  auto products = reader.finish();
  // An empty feed is not stored, so the next call downloads it again instead of finding nothing
  // for two hours.
  if (!products.empty()) api.cache_put("feed", feed, products, 7200);
  return products;
}

// Takes the feed by value so that the match can be moved out; the first match in feed order wins.
std::optional<Product> feed_match(std::vector<Product> feed, const std::string& id,
                                  FeedMatch match) {
  for (auto& p : feed)
    if ((p.ean && *p.ean == id) || (match == FeedMatch::ean_or_title && p.title == id))
      return std::move(p);
  return std::nullopt;
}

SearchResult awin_search(const Api& api, const SearchQuery& q) {
  return feed_search(awin_products(api, q.category), q.query, q.page, q.page_size);
}

std::optional<Product> awin_details(const Api& api, const std::string& id) {
  return feed_match(awin_products(api, std::nullopt), id, FeedMatch::ean_or_title);
}

std::optional<Product> awin_by_ean(const Api& api, const std::string& ean) {
  return feed_match(awin_products(api, std::nullopt), ean, FeedMatch::ean);
}

bool awin_validate(const Api& api) {
  Reply r = awin_get(api, list_url(api), {}, 20);
  // Only the status decides; when no answer arrives, send_full throws instead.
  return r.status >= 200 && r.status <= 299;
}

}  // namespace affiliate

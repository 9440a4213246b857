#include <array>

#include "affiliate/feed.h"
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/values.h"
#include "platform/json.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {
namespace {

constexpr std::size_t kMaxFeedProducts = 1000;

std::string header_name(std::string_view cell) {
  return platform::unicode::to_lower(platform::unicode::trim(cell));
}

// The index of the first header cell equal to one of the names, in the order of the names.
std::optional<std::size_t> column(const CsvRow& header,
                                  std::initializer_list<std::string_view> names) {
  for (std::size_t i = 0; i < header.size(); ++i)
    for (auto name : names)
      if (header[i] == name) return i;
  return std::nullopt;
}

std::vector<Category> feed_list_csv(std::string_view body) {
  std::vector<Category> out;
  CsvRow header;
  std::optional<std::size_t> id_col, name_col, count_col;
  bool first = true;
  for_each_csv_row(body, ',', [&](CsvRow& row) {
    if (first) {
      first = false;
      for (auto& cell : row) header.push_back(header_name(cell));
      id_col = column(header, {"id", "feed id", "feedid"});
      name_col = column(header, {"name", "advertiser name", "feed name"});
      count_col = column(header, {"products", "number of products", "no of products"});
      return id_col.has_value();
    }
    if (*id_col >= row.size()) return true;
    std::string id = platform::unicode::trim(row[*id_col]);
    if (id.empty()) return true;
    std::string name = name_col && *name_col < row.size() ? row[*name_col] : "";
    std::optional<json> count;
    if (count_col && *count_col < row.size())
      if (auto n = vu(json(row[*count_col]))) count = json(*n);
    out.push_back(cat(std::move(id), std::move(name), count));
    return true;
  });
  return out;
}

}  // namespace

std::vector<Category> awin_feed_list(std::string_view body) {
  json parsed = platform::read_json(body);
  if (!parsed.is_discarded()) {
    std::vector<Category> out;
    if (!parsed.is_array()) return out;
    for (const auto& feed : parsed)
      out.push_back(cat(fs(feed, {"iFeedId", "feedId", "id"}).value_or(""),
                        fs(feed, {"sFeedName", "feedName", "name"}).value_or(""),
                        first_present(feed, {"iNoOfProducts", "productCount"})));
    return out;
  }
  return feed_list_csv(body);
}

namespace {

Reply awin_get(const Api& api, const std::string& url, Pairs query, int timeout_seconds) {
  http::Request request;
  request.url = api.u(url);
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

std::vector<Product> awin_parse_csv(std::string_view text) {
  // The columns of each field, best first.
  enum Field { ean, title, description, price, currency, image, brand, category, url, kFields };
  static const std::array<std::vector<std::string_view>, kFields> sources = {{
      {"ean", "upc", "isbn"},
      {"product_name", "title"},
      {"description"},
      {"search_price", "price", "rrp_price"},
      {"currency"},
      {"merchant_image_url", "aw_image_url"},
      {"brand_name", "brand"},
      {"merchant_category", "category_name"},
      {"aw_deep_link", "merchant_deep_link"},
  }};
  std::vector<Product> out;
  std::size_t width = 0;
  // Per field, the header positions of its columns (the last column of a repeated name).
  std::array<std::vector<std::size_t>, kFields> columns;
  bool first = true;
  for_each_csv_row(text, ',', [&](CsvRow& row) {
    if (first) {
      first = false;
      width = row.size();
      std::vector<std::string> header;
      for (auto& cell : row) header.push_back(header_name(cell));
      for (std::size_t f = 0; f < kFields; ++f)
        for (auto name : sources[f])
          for (std::size_t i = header.size(); i-- > 0;)
            if (header[i] == name) {
              columns[f].push_back(i);
              break;
            }
      return true;
    }
    if (row.size() != width) return true;
    bool blank = true;
    for (const auto& cell : row)
      if (!platform::unicode::trim(cell).empty()) {
        blank = false;
        break;
      }
    if (blank) return true;
    auto pick = [&](Field f) -> std::optional<std::string> {
      for (auto i : columns[f]) {
        std::string t = platform::unicode::trim(row[i]);
        if (!t.empty()) return t;
      }
      return std::nullopt;
    };
    Product p;
    p.provider = "awin";
    p.ean = pick(ean);
    p.title = pick(title).value_or("");
    p.description = pick(description).value_or("");
    if (auto text_price = pick(price)) p.price = php_float(*text_price);
    p.currency = pick(currency).value_or("EUR");
    p.image_url = pick(image);
    p.brand = pick(brand);
    p.category = pick(category);
    p.url = pick(url);
    out.push_back(std::move(p));
    return out.size() < kMaxFeedProducts;
  });
  return out;
}

std::vector<Product> awin_products(const Api& api, const std::optional<std::string>& feed_id) {
  std::string feed = feed_id.value_or("");
  if (feed.empty()) {
    auto feeds = get_categories(api, std::nullopt);
    if (feeds.empty()) return {};
    feed = feeds.front().id;
  }
  if (auto hit = api.cache_get<std::vector<Product>>("feed", feed)) return std::move(*hit);
  Reply r = awin_get(api,
                     std::string(kAwinDataUrl) + "/datafeed/" + path_segment(feed) + "/apikey/" +
                         path_segment(api.c("api_key")),
                     {{"publisherId", api.c("publisher_id")},
                      {"format", "csv"},
                      {"delimiter", ","},
                      {"compression", "none"}},
                     60);
  if (r.status < 200 || r.status > 299) throw Error(api.http_err(r.status, r.body));
  auto products = awin_parse_csv(r.body);
  if (!products.empty()) api.cache_put("feed", feed, products, 7200);
  return products;
}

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
  return r.status >= 200 && r.status <= 299;
}

}  // namespace affiliate

/*
 * Reads a publisher's Webgains product feed and answers search, detail and EAN lookups from it.
 * The feed is fetched page by page through a cursor, turned into products and cached per campaign,
 * so the lookups share one list and filter it locally. Categories and the credential check use the
 * campaigns endpoint instead. Prices need the most care, since they arrive as numbers, as bare
 * numeric text or as an amount followed by a currency.
 */
#include <charconv>
#include <cmath>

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

constexpr std::size_t kPageItems = 100;
// Bounds the requests when pages come back short; with full pages of 100 the product limit is
// reached first, after ten.
constexpr int kMaxPages = 30;
constexpr std::size_t kMaxProducts = 1000;

http::Request webgains_get(const Api& api, const std::string& url) {
  http::Request request;
  request.url = api.u(url);
  request.sensitive_header("Authorization", "Bearer " + api.c("access_token"));
  request.header("Accept", "application/json");
  return request;
}

// Standard decimal notation with a dot, an optional sign and exponent, nothing else.
bool plain_float(std::string_view s) {
  std::size_t i = decimal_prefix(s);
  // Without digits in front there is no number, so a lone "e5" is refused here. "1e2" passes with
  // one exponent digit, while "1e" and "12abc" fail below.
  if (i == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// A plain number's value. The shared price reader stops at an exponent letter ("1e2" would
// read as 1): with an exponent the whole number is read here, and one out of range is none.
std::optional<double> plain_value(std::string_view s) {
  if (s.find_first_of("eE") == std::string_view::npos) return php_float(s);
  // from_chars takes no leading "+". front() is valid because the text holds at least the exponent
  // letter found above.
  if (s.front() == '+') s.remove_prefix(1);
  double out = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // "1e999" ends here as none, so an infinite price never leaves this function.
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

}  // namespace

Product webgains_normalize(const json& item) {
  Product p;
  p.provider = "webgains";
  const json* code = &first_present(item, {"gtin", "ean"});
  // The code may come as a list, of which the first element counts; an empty list gives null and
  // leaves ean unset.
  if (code->is_array()) code = &first(*code);
  if (auto text = vs(*code); text && !text->empty()) p.ean = text;
  p.title = fs(item, {"title", "name"}).value_or("");
  p.description = fs(item, "description").value_or("");
  p.currency = "EUR";
  const json& price = first_present(item, {"price", "sale_price"});
  if (price.is_string()) {
    const std::string& text = price.get_ref<const std::string&>();
    // The part before the first space is the amount, the part after it the currency: "12.99 EUR"
    // gives 12.99 and "EUR".
    if (auto space = text.find(' '); space != std::string::npos) {
      std::string_view head = std::string_view(text).substr(0, space);
      // "1e2 EUR" is plain and reads as 100; "12,99 EUR" is not, because of the comma, and goes to
      // the tolerant reader, giving 12.99. An unreadable amount becomes 0.0 here, not an unset
      // price.
      p.price = (plain_float(head) ? plain_value(head) : php_float(head)).value_or(0.0);
      p.currency = text.substr(space + 1);
    } else {
      std::string trimmed = platform::unicode::trim(text);
      // Without a currency part the whole text must be a plain number. "12,99" or "12.99EUR"
      // leaves the price unset and the currency at EUR.
      if (!trimmed.empty() && plain_float(trimmed))
        if (auto value = plain_value(trimmed)) {
          p.price = value;
          p.currency = fs(item, "currency").value_or("EUR");
        }
    }
  } else if (price.is_number()) {
    p.price = price.get<double>();
    p.currency = fs(item, "currency").value_or("EUR");
  }
  p.image_url = fs(item, {"image_link", "imageUrl"});
  p.brand = fs(item, "brand");
  p.category = fs(item, {"product_type", "category"});
  p.url = fs(item, {"link", "deepLink"});
  return p;
}

std::vector<Product> webgains_products(const Api& api) {
  const std::string campaign = api.c("campaign_id");
  // A hit avoids the network entirely, so search, details and EAN lookup cost one feed reading
  // between them while the entry lasts.
  if (auto hit = api.cache_get<std::vector<Product>>("feed", campaign)) return std::move(*hit);
  const std::string url = std::string(kWebgainsApiUrl) + "/auth/publishers/" +
                          path_segment(api.c("publisher_id")) + "/campaigns/" +
                          path_segment(campaign) + "/feeds/products";
  std::vector<Product> out;
  std::optional<std::string> cursor;
  for (int pages = 0; pages < kMaxPages;) {
    ++pages;
    http::Request request = webgains_get(api, url);
    request.query = {{"limit", std::to_string(kPageItems)}};
    if (cursor) request.query.emplace_back("search_cursor", *cursor);
    Reply r = api.send_full(std::move(request), 30);
    if (r.status < 200 || r.status > 299) {
      // Only a failure before any product was read is an error for the caller. A later one ends
      // the reading and keeps the products of the earlier pages.
      if (!out.empty()) break;
      throw Error(api.http_err(r.status, r.body));
    }
    json answer = platform::read_json(r.body);
    // An unreadable body becomes null, in which no "data" is found, so it ends the loop like an
    // empty page.
    if (answer.is_discarded()) answer = nullptr;
    const json& data = member(answer, "data");
    if (!data.is_array() || data.empty()) break;
    for (const auto& item : data) {
      if (out.size() >= kMaxProducts) break;
      out.push_back(webgains_normalize(item));
    }
    cursor = fs(member(answer, "meta"), "search_cursor");
    // The cursor is looked for under "meta" first, then at the top level. Assigning it afresh for
    // the page also drops the old one, so a reply without a cursor ends the loop.
    if (!cursor) cursor = fs(answer, "search_cursor");
    if (out.size() >= kMaxProducts || !cursor) break;
  }
  // An empty result is not cached, so the next call asks the network again.
  if (!out.empty()) api.cache_put("feed", campaign, out, 7200);
  return out;
}

std::vector<Category> webgains_categories(const Api& api) {
  json answer = api.json(webgains_get(api, std::string(kWebgainsApiUrl) + "/campaigns"));
  const json& data = member(answer, "data");
  std::vector<Category> out;
  // Without a "data" member the answer itself is taken as the list; if that is no array either,
  // arr makes the loop run zero times.
  for (const auto& item : arr(data.is_null() ? answer : data))
    out.push_back(cat(fs(item, "id").value_or(""), fs(item, "name").value_or(""), std::nullopt));
  return out;
}

SearchResult webgains_search(const Api& api, const SearchQuery& q) {
  return feed_search(webgains_products(api), q.query, q.page, q.page_size);
}

std::optional<Product> webgains_details(const Api& api, const std::string& id) {
  return feed_match(webgains_products(api), id, FeedMatch::ean_or_title);
}

std::optional<Product> webgains_by_ean(const Api& api, const std::string& ean) {
  return feed_match(webgains_products(api), ean, FeedMatch::ean);
}

bool webgains_validate(const Api& api) {
  // The status alone decides, and the body is not parsed. A refused token therefore gives false.
  Reply r = api.send(webgains_get(api, std::string(kWebgainsApiUrl) + "/campaigns"));
  return r.status >= 200 && r.status <= 299;
}

}  // namespace affiliate

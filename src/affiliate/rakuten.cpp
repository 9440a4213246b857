/*
 * Asks the Rakuten API for products, with search and both lookups going through one request
 * function that gets a token, sends the query and hands the XML to the parser. Credential
 * validation stops at the token step.
 */
#include <charconv>

#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/values.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {

std::string rakuten_token(const Api& api, bool force) {
  const std::string sid = api.c("sid");
  return api.oauth(kRakutenTokenUrl, sid, api.c("api_token"), {{"scope", sid}}, 3300, force);
}

SearchResult rakuten_search(const Api& api, const Pairs& query) {
  std::string token = rakuten_token(api, false);
  http::Request request;
  request.url = api.u(kRakutenSearchUrl);
  request.query = query;
  request.sensitive_header("Authorization", "Bearer " + token);
  // At most 50 items are asked for, a few hundred KB: the default limit is ample.
  request.max_body = http::kDefaultMaxBody;
  Reply r = api.send(std::move(request));
  // Error answers are refused before parsing, since rakuten_parse could read an error page as an
  // empty result.
  if (r.status < 200 || r.status > 299) throw Error(api.http_err(r.status, r.body));
  // An answer holds no more items than asked for; any beyond are not read.
  std::size_t max_items = std::size_t(-1);
  // Without a "max" pair, or with one that is not a number, the limit stays at the largest size_t,
  // which means no limit.
  for (const auto& [name, value] : query)
    if (name == "max") std::from_chars(value.data(), value.data() + value.size(), max_items);
  return rakuten_parse(r.body, max_items);
}

// A page size of 100 is cut to 50, so page 2 then starts after 50 items, not 100.
SearchResult rakuten_network_search(const Api& api, const SearchQuery& q) {
  Pairs query{{"keyword", q.query},
              {"max", std::to_string(std::min<std::uint32_t>(q.page_size, 50))},
              {"pagenumber", std::to_string(q.page)},
              {"mid", api.c("sid")}};
  if (q.category) query.emplace_back("cat", *q.category);
  return rakuten_search(api, query);
}

// The id is sent as a keyword and the first hit is taken without comparing its id.
std::optional<Product> rakuten_details(const Api& api, const std::string& id) {
  auto result = rakuten_search(api, {{"keyword", id}, {"mid", api.c("sid")}, {"max", "1"}});
  if (result.products.empty()) return std::nullopt;
  return std::move(result.products.front());
}

std::optional<Product> rakuten_by_ean(const Api& api, const std::string& ean) {
  auto result = rakuten_search(api, {{"upc", ean}, {"mid", api.c("sid")}, {"max", "1"}});
  if (result.products.empty()) return std::nullopt;
  return std::move(result.products.front());
}

bool rakuten_validate(const Api& api) {
  // A failure shows as an exception, which validate_inner turns into false; reaching the return is
  // the proof.
  rakuten_token(api, true);
  return true;
}

}  // namespace affiliate

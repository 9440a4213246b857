/*
 * Searches the CJ product catalogue over GraphQL. Search, details, EAN look-up and validation all
 * go through cj_graphql, which sends the text built by cj_query and hands a successful answer to
 * cj_parse; that raises the errors reported in the body and maps each entry with cj_normalize.
 */
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/values.h"
#include "platform/json.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {

std::string cj_query(std::string_view company_id, std::string_view keywords, std::uint32_t limit,
                     std::uint64_t offset) {
  // dump() escapes quotes, backslashes and control characters and leaves the rest as it is.
  auto literal = [](std::string_view s) {
    // The search text becomes a quoted literal, so 6" pan is sent as "6\" pan" and cannot end the
    // string early. Invalid UTF-8 is replaced, as dump() would otherwise throw.
    return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
  };
  return "{ shoppingProducts(companyId: " + literal(company_id) + ", keywords: [" +
         literal(keywords) + "], limit: " + std::to_string(limit) +
         ", offset: " + std::to_string(offset) +
         ") { totalCount resultList { id title description brand link imageLink gtin "
         "advertiserName price { amount currency } salePrice { amount currency } } } }";
}

SearchResult cj_graphql(const Api& api, std::string_view keywords, std::uint32_t limit,
                        std::uint64_t offset) {
  http::Request request;
  request.method = "POST";
  request.url = api.u(kCjQueryUrl);
  request.sensitive_header("Authorization", "Bearer " + api.c("personal_access_token"));
  // The query is itself a JSON string member, so its quotes are escaped once more here.
  request.json(json{{"query", cj_query(api.c("company_id"), keywords, limit, offset)}});
  Reply r = api.send(std::move(request));
  if (r.status < 200 || r.status > 299) throw Error(api.http_err(r.status, r.body));
  return cj_parse(r.body);
}

SearchResult cj_parse(std::string_view body) {
  // The parser's own message is the library's, not one for a user.
  platform::JsonRead read = platform::read_json_checked(body);
  if (read.number_overflow) throw Error("CJ Affiliate returned an answer that cannot be read");
  if (read.value.is_discarded() || read.too_deep) throw Error("CJ Affiliate returned invalid JSON");
  const json& answer = read.value;
  // GraphQL can report errors in an answer with a success status, so the body is examined as well.
  // Only the first error's message is shown.
  const json& message = member(first(member(answer, "errors")), "message");
  if (message.is_string()) throw Error("CJ Affiliate API error: " + message.get<std::string>());
  const json& products = at(answer, {"data", "shoppingProducts"});
  const json& list = member(products, "resultList");
  SearchResult out;
  for (const auto& entry : arr(list)) {
    Product p = cj_normalize(entry);
    if (!p.title.empty()) out.products.push_back(std::move(p));
  }
  // The fallback counts the list as received, including entries dropped for lack of a title: 3
  // entries with one untitled give 2 products and a total of 3.
  out.total = vu(member(products, "totalCount")).value_or(list.is_array() ? list.size() : 0);
  return out;
}

namespace {

struct Amount {
  std::optional<double> amount;
  std::optional<std::string> currency;
};

// Accepts an object with amount and currency or a bare number or text, which carries no currency;
// other kinds leave both empty.
Amount amount_of(const json& v) {
  if (v.is_object()) return {number_of(member(v, "amount")), fs(v, "currency")};
  if (v.is_string() || v.is_number()) return {number_of(v), std::nullopt};
  return {};
}

}  // namespace

Product cj_normalize(const json& entry) {
  Product p;
  p.provider = "cj";
  p.ean = fs(entry, {"gtin", "upc", "ean"});
  p.title = fs(entry, {"title", "name"}).value_or("");
  p.description = fs(entry, "description").value_or("");
  Amount regular = amount_of(member(entry, "price"));
  Amount sale = amount_of(member(entry, "salePrice"));
  // A sale price of 0 or none means no sale. A sale without currency takes the regular one: 50 GBP
  // with a sale amount of 40 becomes 40 GBP, and USD is the last resort.
  if (sale.amount && *sale.amount > 0) {
    p.price = sale.amount;
    p.currency = sale.currency.value_or(regular.currency.value_or("USD"));
  } else {
    p.price = regular.amount;
    p.currency = regular.currency.value_or("USD");
  }
  p.image_url = fs(entry, "imageLink");
  p.brand = fs(entry, "brand");
  p.category = fs(entry, {"productType", "googleProductCategory"});
  p.url = fs(entry, "link");
  return p;
}

SearchResult cj_search(const Api& api, const SearchQuery& q) {
  const std::uint32_t limit = std::min<std::uint32_t>(q.page_size, 1000);
  // Pages count from 1: page 3 with a limit of 20 starts at offset 40. The page is widened first
  // so that the product is computed in 64 bits.
  return cj_graphql(api, q.query, limit, (static_cast<std::uint64_t>(q.page) - 1) * limit);
}

std::optional<Product> cj_details(const Api& api, const std::string& id) {
  // The id is sent as a keyword and the first result is taken without comparing its id.
  auto result = cj_graphql(api, id, 1, 0);
  if (result.products.empty()) return std::nullopt;
  return std::move(result.products.front());
}

std::optional<Product> cj_by_ean(const Api& api, const std::string& ean) {
  const std::string wanted = platform::unicode::trim(ean);
  // A keyword search may return other products, so up to 25 are compared by EAN. The loop's
  // reference to the products member keeps the whole temporary result alive.
  for (auto& p : cj_graphql(api, ean, 25, 0).products)
    if (p.ean && platform::unicode::trim(*p.ean) == wanted) return std::move(p);
  return std::nullopt;
}

bool cj_validate(const Api& api) {
  // Any result will do, even an empty one; a refusal arrives as an exception.
  cj_graphql(api, "test", 1, 0);
  return true;
}

}  // namespace affiliate

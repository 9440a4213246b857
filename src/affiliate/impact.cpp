/*
 * Queries catalogues and their items below one account and converts the JSON answers into Category
 * and Product records. Each request is prepared by impact_get, and list answers are unwrapped by
 * `entries` before conversion. Search converts a whole page, while the id and EAN look-ups share
 * impact_first and differ only in the query they pass. No state is held here; the account data
 * comes from the Api on each call.
 */
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/values.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {

http::Request impact_get(const Api& api, std::string_view path, const Pairs& query) {
  // The account id serves twice, as a segment of the path and as the user name of the basic
  // authentication, so both must come from the same value.
  const std::string sid = api.c("account_sid");
  http::Request request;
  request.url = api.u(std::string(kImpactApiUrl) + path_segment(sid) + "/" + std::string(path));
  request.basic = std::make_pair(sid, api.c("auth_token"));
  request.header("Accept", "application/json");
  request.query = query;
  return request;
}

namespace {

// The entries of an answer: the list member when present and not null, else the answer.
const json& entries(const json& answer, std::string_view list) {
  const json& m = member(answer, list);
  return m.is_null() ? answer : m;
}

// The amount of the first of the members that is present and not null.
std::optional<double> amount(const json& entry, std::initializer_list<std::string_view> keys) {
  return number_of(first_present(entry, keys));
}

}  // namespace

Product impact_normalize(const json& entry) {
  Product p;
  p.provider = "impact";
  p.ean = fs(entry, {"Gtin", "Upc"});
  p.title = fs(entry, {"Name", "Title"}).value_or("");
  p.description = fs(entry, "Description").value_or("");
  // The order decides: with a CurrentPrice of 8 and an OriginalPrice of 10, the 8 is read. A null
  // CurrentPrice lets the next name take over.
  p.price = amount(entry, {"CurrentPrice", "OriginalPrice", "Price"});
  p.currency = fs(entry, "Currency").value_or("USD");
  p.image_url = fs(entry, {"ImageUrl", "OriginalImageUrl"});
  p.brand = fs(entry, {"Manufacturer", "Brand"});
  p.category = fs(entry, {"Category", "Labels"});
  p.url = fs(entry, {"Url", "TrackingLink", "CatalogItemUrl"});
  return p;
}

std::optional<Product> impact_first(const Api& api, const Pairs& query) {
  json answer = api.json(impact_get(api, "Catalogs/ItemSearch", query));
  // `item` points into `answer`, so the parsed answer is kept in a local variable until
  // impact_normalize has built its own Product.
  const json& item = first(entries(answer, "Items"));
  if (item.is_null()) return std::nullopt;
  return impact_normalize(item);
}

std::vector<Category> impact_categories(const Api& api) {
  json answer = api.json(impact_get(api, "Catalogs", {}));
  std::vector<Category> out;
  for (const auto& item : arr(entries(answer, "Catalogs"))) {
    // The count may come under either name. When neither is there, nullopt is passed on instead of
    // a JSON null, which keeps "not stated" apart from a stated zero.
    const json& count = first_present(item, {"NumberOfItems", "ItemCount"});
    out.push_back(cat(fs(item, {"Id", "CatalogId"}).value_or(""),
                      fs(item, {"Name", "CatalogName"}).value_or(""),
                      count.is_null() ? std::nullopt : std::optional<json>(count)));
  }
  return out;
}

SearchResult impact_search(const Api& api, const SearchQuery& q) {
  Pairs query{{"Keyword", q.query},
              {"PageSize", std::to_string(std::min<std::uint32_t>(q.page_size, 100))},
              {"Page", std::to_string(q.page)}};
  // Restricts the search to one catalogue, using the same id that impact_categories hands out. The
  // page size above is capped, so 250 is sent as 100.
  if (q.category) query.emplace_back("CatalogId", *q.category);
  json answer = api.json(impact_get(api, "Catalogs/ItemSearch", query));
  SearchResult out;
  for (const auto& item : arr(entries(answer, "Items")))
    out.products.push_back(impact_normalize(item));
  // The total is read from the answer itself, beside the list and not inside it. If neither name
  // yields a number, the count of products on this page is used.
  const json& total = first_present(answer, {"@total", "TotalCount"});
  out.total = vu(total).value_or(out.products.size());
  return out;
}

std::optional<Product> impact_details(const Api& api, const std::string& id) {
  return impact_first(api, {{"Keyword", id}, {"PageSize", "1"}});
}

std::optional<Product> impact_by_ean(const Api& api, const std::string& ean) {
  return impact_first(api, {{"Gtin", ean}, {"PageSize", "1"}});
}

bool impact_validate(const Api& api) {
  // Any status from 200 to 299 counts as success; the catalogue list in the body is not looked at.
  Reply r = api.send(impact_get(api, "Catalogs", {}));
  return r.status >= 200 && r.status <= 299;
}

}  // namespace affiliate

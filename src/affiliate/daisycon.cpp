/*
 * Turns product look-ups into HTTP GETs below one publisher's account and converts the JSON
 * answers into Product and Category records. Requests are built by daisycon_get, sent through the
 * Api and, where products come back, converted by daisycon_normalize. The look-ups by id and by
 * EAN differ only in their query and share daisycon_first. Nothing is kept between calls;
 * credentials are read from the Api each time.
 */
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/values.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {

http::Request daisycon_get(const Api& api, std::string_view path, const Pairs& query) {
  http::Request request;
  // The publisher id goes through path_segment because it is a single part of the path, while
  // `path` is appended as given, so the slash in "productfeeds/products" stays a separator.
  request.url = api.u(std::string(kDaisyconApiUrl) + path_segment(api.c("publisher_id")) + "/" +
                      std::string(path));
  request.basic = std::make_pair(api.c("username"), api.c("password"));
  request.header("Accept", "application/json");
  request.query = query;
  return request;
}

Product daisycon_normalize(const json& entry) {
  Product p;
  p.provider = "daisycon";
  p.ean = fs(entry, {"ean", "EAN"});
  p.title = fs(entry, {"title", "name"}).value_or("");
  p.description = fs(entry, {"description_short", "description"}).value_or("");
  // Where several names are listed their order is the preference, so "price" is tried before
  // "sale_price".
  p.price = number_of(first_present(entry, {"price", "sale_price"}));
  p.currency = fs(entry, "currency").value_or("EUR");
  p.image_url = fs(entry, {"image_default", "image_url", "image_large"});
  p.brand = fs(entry, "brand");
  p.category = fs(entry, {"category", "category_name"});
  p.url = fs(entry, {"link", "deeplink", "url"});
  return p;
}

namespace {

// The result refers into `answer` and copies nothing, so the caller must keep the answer in a
// variable while using it. A missing or null "data" gives the whole answer back.
const json& data_or_answer(const json& answer) {
  const json& data = member(answer, "data");
  return data.is_null() ? answer : data;
}

// "media_id" goes along only when the credential is set.
void add_media(const Api& api, Pairs& query) {
  if (auto media = fs(api.credentials(), "media_id")) query.emplace_back("media_id", *media);
}

}  // namespace

std::optional<Product> daisycon_first(const Api& api, const Pairs& query) {
  json answer = api.json(daisycon_get(api, "productfeeds/products", query));
  const json& item = first(data_or_answer(answer));
  if (item.is_null()) return std::nullopt;
  return daisycon_normalize(item);
}

std::vector<Category> daisycon_categories(const Api& api) {
  json answer = api.json(daisycon_get(api, "productfeeds", {{"per_page", "100"}}));
  std::vector<Category> out;
  for (const auto& item : arr(answer))
    out.push_back(cat(fs(item, "id").value_or(""), fs(item, {"name", "program_name"}).value_or(""),
                      member(item, "total_products")));
  return out;
}

SearchResult daisycon_search(const Api& api, const SearchQuery& q) {
  Pairs query{{"search", q.query},
              {"page", std::to_string(q.page)},
              {"per_page", std::to_string(std::min<std::uint32_t>(q.page_size, 100))}};
  // The query is complete only after this and the category step, so both must come before the
  // request is built. A page_size of 250 has already been cut to 100 above.
  add_media(api, query);
  if (q.category) query.emplace_back("productfeed_id", *q.category);
  json answer = api.json(daisycon_get(api, "productfeeds/products", query));
  SearchResult out;
  for (const auto& item : arr(data_or_answer(answer)))
    out.products.push_back(daisycon_normalize(item));
  // Without a readable "total", the number of products on this page stands in for it.
  out.total = vu(member(answer, "total")).value_or(out.products.size());
  return out;
}

std::optional<Product> daisycon_details(const Api& api, const std::string& id) {
  Pairs query{{"product_id", id}, {"per_page", "1"}};
  add_media(api, query);
  return daisycon_first(api, query);
}

std::optional<Product> daisycon_by_ean(const Api& api, const std::string& ean) {
  Pairs query{{"ean", ean}, {"per_page", "1"}};
  add_media(api, query);
  return daisycon_first(api, query);
}

bool daisycon_validate(const Api& api) {
  // Uses send and looks at the status alone, so the body is not converted; 204 passes and 401 does
  // not.
  Reply r = api.send(daisycon_get(api, "productfeeds", {{"page", "1"}, {"per_page", "1"}}));
  return r.status >= 200 && r.status <= 299;
}

}  // namespace affiliate

/*
 * Searches the Bol.com catalogue and turns its JSON into the shared product records. Search and
 * details go through bol_get, which spaces the requests, attaches the token and sorts out the
 * status; bol_normalize then maps each product. Validation only asks for a token and leaves the
 * catalogue alone.
 */
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/values.h"
#include "platform/json.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {

std::string bol_token(const Api& api, bool force) {
  // The token is reused for 270 seconds; force drops the cached one and fetches another.
  return api.oauth(kBolTokenUrl, api.c("client_id"), api.c("client_secret"), {}, 270, force);
}

// Runs at most twice. A first 401 loops with retried set, which forces a new token in case the
// cached one was no longer accepted; a second 401 ends in http_err. A 404 or a body that is not
// JSON gives none, which callers treat as nothing found.
std::optional<json> bol_get(const Api& api, const std::string& url, const Pairs& query) {
  for (bool retried = false;; retried = true) {
    // Inside the loop, so the retry counts towards the 9 requests per second as well. The key
    // holds the scope, so clients with equal credentials share the limit.
    throttle("bol:" + api.scope(), 9, std::chrono::seconds(1));
    std::string token = bol_token(api, retried);
    http::Request request;
    request.url = api.u(url);
    request.query = query;
    request.sensitive_header("Authorization", "Bearer " + token);
    request.header("Accept", "application/json");
    request.header("Accept-Language", "nl");
    Reply r = api.send(std::move(request));
    if (r.status == 401 && !retried) continue;
    if (r.status == 404) return std::nullopt;
    if (r.status == 429) throw Error("Bol.com API rate limit exceeded. Please try again later.");
    if (r.status < 200 || r.status > 299) throw Error(api.http_err(r.status, r.body));
    json body = platform::read_json(r.body);
    if (body.is_discarded()) return std::nullopt;
    return body;
  }
}

Product bol_normalize(const json& item) {
  Product p;
  p.ean = fs(item, {"ean", "EAN"});
  p.title = fs(item, {"title", "name"}).value_or("");
  p.description = fs(item, {"shortDescription", "description"}).value_or("");
  p.currency = "EUR";
  p.provider = "bolcom";

  const json& offer = first(member(item, "offers"));
  const json* price = &first_present(offer, {"price"});
  // The price may sit on the offer itself or under bestOffer, and be a plain value or an object:
  // {"price": {"value": 12.5}} gives 12.5.
  if (price->is_null()) price = &at(offer, {"bestOffer", "price"});
  if (price->is_object()) price = &first_present(*price, {"value", "amount"});
  p.price = number_of(*price);

  for (const auto& image : arr(member(item, "images"))) {
    const json& type = member(image, "type");
    // A PRIMARY image replaces whatever was chosen before it; others only fill a gap. With A,
    // PRIMARY B and C the result is B.
    if (type.is_string() && type.get_ref<const std::string&>() == "PRIMARY")
      p.image_url = fs(image, {"url", "uri"});
    else if (!p.image_url)
      p.image_url = fs(image, {"url", "uri"});
  }

  const json& rating = member(item, "rating");
  if (rating.is_object() && !rating.empty()) {
    p.rating = number_of(first_present(rating, {"average", "averageRating"}));
    p.rating_count = vu(first_present(rating, {"count", "totalReviews"}));
  }
  p.brand = fs(item, {"brand", "manufacturer"});
  p.category = fs(item, {"category", "categoryName"});
  p.url = fs(item, {"url", "productUrl"});
  return p;
}

namespace {

json refinement_value(const json& v) {
  json out = json::object();
  // Count and id keep the JSON type they arrived with; only the label is made text.
  out["count"] = first_present(v, {"count", "productCount"});
  out["id"] = first_present(v, {"id", "value"});
  out["label"] = fs(v, {"label", "name"}).value_or("");
  return out;
}

json refinement_group(const json& g) {
  json out = json::object();
  // Type and label stand in for each other: a group with just the name "Merk" gets "Merk" as both,
  // and one with none of these members gets "unknown" as both.
  std::string type = fs(g, {"type", "name"}).value_or("unknown");
  out["label"] = fs(g, {"label", "name"}).value_or(type);
  out["type"] = type;
  json values = json::array();
  for (const auto& v : arr(first_present(g, {"values", "entries"})))
    values.push_back(refinement_value(v));
  out["values"] = std::move(values);
  return out;
}

}  // namespace

SearchResult bol_search(const Api& api, const SearchQuery& q) {
  Pairs query{{"search-term", q.query},
              {"include-image", "true"},
              {"include-offer", "true"},
              {"include-rating", "true"},
              {"include-relevant-refinements", "true"},
              {"country-code", "NL"},
              {"page", std::to_string(q.page)},
              {"page-size", std::to_string(std::min<std::uint32_t>(q.page_size, 20))}};
  if (q.category) query.emplace_back("category-id", *q.category);
  SearchResult out;
  auto answer = bol_get(api, std::string(kBolCatalogUrl) + "/search", query);
  if (!answer) return out;
  for (const auto& item : arr(member(*answer, "products")))
    out.products.push_back(bol_normalize(item));
  // Without a usable total, the number of products on this page is reported.
  out.total = vu(member(*answer, "totalResultSize")).value_or(out.products.size());
  for (const auto& g : arr(member(*answer, "refinements")))
    out.refinements.push_back(refinement_group(g));
  return out;
}

std::optional<Product> bol_details(const Api& api, const std::string& id) {
  auto answer =
      bol_get(api, std::string(kBolCatalogUrl) + "/" + path_segment(id),
              {{"include-image", "true"}, {"include-offer", "true"}, {"include-rating", "true"}});
  if (!answer) return std::nullopt;
  Product p = bol_normalize(*answer);
  // An answer with neither title nor EAN identifies no product and counts as not found.
  if (p.title.empty() && !p.ean) return std::nullopt;
  return p;
}

bool bol_validate(const Api& api) {
  // Forced, because a cached token would say nothing about the credentials now. Failure is an
  // exception from oauth, so false is not returned.
  bol_token(api, true);
  return true;
}

}  // namespace affiliate

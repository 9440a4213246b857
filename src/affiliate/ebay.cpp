/*
 * Searches and fetches items over a JSON API with a bearer token, and converts them into Product
 * records. Requests go through ebay_get, which first obtains the token and then adds the
 * marketplace and campaign headers from the credentials. Search and EAN look-up read the
 * "itemSummaries" list, while the details call treats the whole answer as one item. Validation
 * sends no catalogue request and only signs in.
 */
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/values.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {

std::string ebay_token(const Api& api, bool force) {
  return api.oauth(kEbayTokenUrl, api.c("client_id"), api.c("client_secret"),
                   {{"scope", kEbayScope}}, 7000, force);
}

// The match is exact and case-sensitive: "ebay.co.uk" gives "EBAY_GB", while an empty or unlisted
// name gives "EBAY_US".
std::string ebay_marketplace_code(std::string_view marketplace) {
  static const std::pair<std::string_view, std::string_view> codes[] = {
      {"ebay.nl", "EBAY_NL"}, {"ebay.de", "EBAY_DE"},    {"ebay.es", "EBAY_ES"},
      {"ebay.fr", "EBAY_FR"}, {"ebay.co.uk", "EBAY_GB"},
  };
  for (const auto& [id, code] : codes)
    if (id == marketplace) return std::string(code);
  return "EBAY_US";
}

http::Request ebay_get(const Api& api, const std::string& url, const Pairs& query) {
  std::string token = ebay_token(api, false);
  http::Request request;
  request.url = api.u(url);
  request.query = query;
  // The token is set through sensitive_header, apart from the ordinary headers; keep it there if
  // this request is rearranged.
  request.sensitive_header("Authorization", "Bearer " + token);
  request.header("X-EBAY-C-MARKETPLACE-ID",
                 ebay_marketplace_code(fs(api.credentials(), "marketplace").value_or("")));
  request.header("Accept", "application/json");
  // Only with the partner campaign named do answers carry the affiliate item address.
  if (auto campaign = fs(api.credentials(), "campaign_id"))
    request.header("X-EBAY-C-ENDUSERCTX", "affiliateCampaignId=" + *campaign);
  return request;
}

Product ebay_normalize(const json& item) {
  Product p;
  p.provider = "ebay";
  p.ean = fs(item, {"gtin", "epid"});
  p.title = fs(item, "title").value_or("");
  p.description = fs(item, {"shortDescription", "description"}).value_or("");
  const json& price = member(item, "price");
  p.currency = "USD";
  // A missing or empty price object leaves the price unset, but an object without a readable
  // "value" gives 0.0, so the two cases stay distinguishable. The "USD" set above remains unless
  // the object names a non-empty currency.
  if (price.is_object() && !price.empty()) {
    const json& value = member(price, "value");
    if (value.is_string())
      p.price = php_float(value.get_ref<const std::string&>()).value_or(0.0);
    else if (value.is_number())
      p.price = value.get<double>();
    else
      p.price = 0.0;
    const json& currency = member(price, "currency");
    if (currency.is_string() && !currency.get_ref<const std::string&>().empty())
      p.currency = currency.get<std::string>();
  }
  p.image_url = fs(member(item, "image"), "imageUrl");
  // The thumbnails are consulted only when the main image has no address, and then just the first
  // of them.
  if (!p.image_url) p.image_url = fs(first(member(item, "thumbnailImages")), "imageUrl");
  p.brand = fs(item, "brand");
  p.category = fs(first(member(item, "categories")), "categoryName");
  if (!p.category) p.category = fs(item, "categoryPath");
  // The affiliate address comes first so that it wins over the plain item address when an answer
  // carries both.
  p.url = fs(item, {"itemAffiliateWebUrl", "itemWebUrl", "itemHref"});
  return p;
}

SearchResult ebay_search(const Api& api, const SearchQuery& q) {
  const std::uint32_t limit = std::min<std::uint32_t>(q.page_size, 50);
  // The service takes an offset, not a page number. Pages count from 1: page 3 with a page_size of
  // 80 has its limit cut to 50 and starts at (3 - 1) * 50 = 100. The cut limit must be used here
  // too, or pages would skip items. Widening before the multiplication keeps large page numbers
  // from wrapping at 32 bits.
  const std::uint64_t offset = (static_cast<std::uint64_t>(q.page) - 1) * limit;
  Pairs query{{"q", q.query},
              {"limit", std::to_string(limit)},
              {"offset", std::to_string(offset)},
              {"filter", "buyingOptions:{FIXED_PRICE}"},
              {"fieldgroups", "EXTENDED"}};
  if (q.category) query.emplace_back("category_ids", *q.category);
  json answer =
      api.json(ebay_get(api, std::string(kEbayBrowseUrl) + "/item_summary/search", query));
  SearchResult out;
  for (const auto& item : arr(member(answer, "itemSummaries")))
    out.products.push_back(ebay_normalize(item));
  out.total = vu(member(answer, "total")).value_or(out.products.size());
  return out;
}

std::optional<Product> ebay_details(const Api& api, const std::string& id) {
  json answer =
      api.json(ebay_get(api, std::string(kEbayBrowseUrl) + "/item/" + path_segment(id), {}));
  Product p = ebay_normalize(answer);
  // ebay_normalize turns a missing title into an empty one, so an answer that describes no titled
  // item is reported as no product.
  if (p.title.empty()) return std::nullopt;
  return p;
}

std::optional<Product> ebay_by_ean(const Api& api, const std::string& ean) {
  json answer = api.json(ebay_get(api, std::string(kEbayBrowseUrl) + "/item_summary/search",
                                  {{"gtin", ean}, {"limit", "1"}}));
  // `item` refers into `answer`, which therefore has to stay a named variable until the conversion
  // is done.
  const json& item = first(member(answer, "itemSummaries"));
  if (item.is_null()) return std::nullopt;
  return ebay_normalize(item);
}

bool ebay_validate(const Api& api) {
  // The token itself is not needed. True is returned whenever this call returns, so a failed
  // sign-in can reach the caller only as an exception.
  ebay_token(api, true);
  return true;
}

}  // namespace affiliate

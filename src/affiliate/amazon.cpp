/*
 * Signs in to the Amazon Creators API, posts catalogue operations to it and turns the answers into
 * Product and SearchResult values. Searches and lookups build a body with PascalCase names;
 * amazon_request sends it in camelCase and gives the answer back in PascalCase, so
 * amazon_normalize reads one style of name. The credential version, given or derived from the
 * storefront, decides the token endpoint, how the credentials travel and the form of the
 * Authorization header. Tokens are kept in the shared memory table under the Api's token key.
 * Refused requests throw Error, while a successful answer that is not JSON becomes an empty
 * optional or an empty result.
 */
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/values.h"
#include "platform/json.h"
#include "platform/secrets.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace http = platform::http;
namespace unicode = platform::unicode;

namespace affiliate {
namespace {

// Replaces the first character of a text by its upper- or lower-case form.
std::string recase_first(std::string_view s, bool upper) {
  if (s.empty()) return {};
  // The decoded length tells how many bytes the first character takes, so a multi-byte letter is
  // recased whole. Only that character changes: "ItemInfo" becomes "itemInfo".
  auto first = unicode::decode(s, 0);
  std::string head(s.substr(0, first.len));
  if (first.len == 1) {
    char c = head[0];
    // The cast to unsigned char is needed because toupper and tolower are undefined for negative
    // values.
    head[0] = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                    : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else {
    head = upper ? unicode::to_upper(head) : unicode::to_lower(head);
  }
  return head + std::string(s.substr(first.len));
}

// Walks objects and arrays recursively and rebuilds them with recased member names; strings,
// numbers and other values are copied unchanged. Two names that differ only in the case of their
// first letter end up as one member, and the later one visited wins.
json rename_members(const json& v, bool upper) {
  if (v.is_object()) {
    json out = json::object();
    for (const auto& [k, child] : v.items())
      out[recase_first(k, upper)] = rename_members(child, upper);
    return out;
  }
  if (v.is_array()) {
    json out = json::array();
    for (const auto& child : v) out.push_back(rename_members(child, upper));
    return out;
  }
  return v;
}

// The storefronts whose accounts default to the North American credential version.
bool north_american(std::string_view marketplace) {
  return marketplace == "amazon.ca" || marketplace == "amazon.com" ||
         marketplace == "amazon.com.mx" || marketplace == "amazon.com.br";
}

// Returns the cached token unless force is set. Forcing drops the cached entry before signing in,
// so a failed sign-in leaves no old token behind.
std::string amazon_token(const Api& api, bool force) {
  const std::string key = api.token_key();
  if (force)
    mem_del(key);
  else if (auto cached = mem_get(key))
    return *cached;

  const std::string version = amazon_version(api);
  const AmazonSignIn sign_in = amazon_sign_in(version);
  Pairs form{{"grant_type", "client_credentials"}, {"scope", sign_in.scope}};
  http::Request request;
  request.method = "POST";
  request.url = api.u(sign_in.endpoint);
  // The version decides where the id and secret go: into the form for version 3, into basic
  // authentication for the others.
  if (sign_in.credentials_in_form) {
    form.emplace_back("client_id", api.c("client_id"));
    form.emplace_back("client_secret", api.c("client_secret"));
  } else {
    request.basic = std::make_pair(api.c("client_id"), api.c("client_secret"));
  }
  request.form(form);
  Reply r = api.send(std::move(request));

  json body = platform::read_json(r.body);
  if (body.is_discarded()) body = nullptr;
  const json& token = member(body, "access_token");
  if (r.status < 200 || r.status > 299 || !token.is_string()) {
    std::string message = "Failed to obtain Amazon Creators API access token";
    // The description is tried before the bare error code, and the first non-empty text is the one
    // appended.
    for (const char* k : {"error_description", "error"}) {
      const json& m = member(body, k);
      if (m.is_string() && !m.get_ref<const std::string&>().empty()) {
        message += ": " + m.get<std::string>();
        break;
      }
    }
    // The network's text may echo the credentials it was sent, so it is redacted before it leaves.
    throw Error(secrets::redact(message));
  }
  // Used when the answer gives no usable expires_in; it equals what 3600 would yield below.
  std::int64_t lifetime = 3480;
  // A token is dropped 120 seconds before it expires, so 3600 gives 3480 and 181 gives 61. At 180
  // or less the lifetime is set to 60. The cap of 2^40 keeps the later addition to the current
  // time from overflowing.
  if (auto expires = vu(member(body, "expires_in")))
    lifetime = *expires > 180 ? static_cast<std::int64_t>(
                                    std::min<std::uint64_t>(*expires - 120, std::uint64_t(1) << 40))
                              : 60;
  std::string value = token.get<std::string>();
  // Registered before the token is used, so that redact() can recognise it in later error texts.
  secrets::remember(value);
  mem_put(key, value, lifetime);
  return value;
}

// Looks for a top-level message, then for the message of the first entry in errors. Failing both,
// it quotes the start of the raw answer, which need not be JSON.
std::string error_message(const std::string& text) {
  json body = platform::read_json(text);
  if (auto m = fs(body, "message")) return *m;
  const json& e = member(first(member(body, "errors")), "message");
  if (e.is_string()) return e.get<std::string>();
  return unicode::valid_utf8(unicode::substr(text, 0, 160));
}

}  // namespace

// Starts from the European endpoint and the slash form of the scope, and lets a table match
// replace them. Version "2.2" has no entry and keeps both, with basic authentication; "3.2" gets
// the UK endpoint, the double-colon scope and credentials in the form.
AmazonSignIn amazon_sign_in(std::string_view version) {
  static const std::pair<std::string_view, const char*> endpoints[] = {
      {"2.1", kAmazonTokenNorthAmerica}, {"2.3", kAmazonTokenFarEast}, {"3.1", kAmazonTokenUs},
      {"3.2", kAmazonTokenUk},           {"3.3", kAmazonTokenJp},
  };
  AmazonSignIn s;
  s.endpoint = kAmazonTokenEurope;
  s.scope = "creatorsapi/default";
  for (const auto& [v, endpoint] : endpoints)
    if (v == version) {
      s.endpoint = endpoint;
      if (v[0] == '3') s.scope = "creatorsapi::default";
    }
  s.credentials_in_form = !version.empty() && version[0] == '3';
  return s;
}

std::string amazon_marketplace(const Api& api) {
  return fs(api.credentials(), "marketplace").value_or("amazon.nl");
}

// Without a configured version the storefront decides: amazon.com gives "2.1", the default
// amazon.nl gives "2.2". A given "v3.1" is reduced to "3.1", because later checks look at the
// first character for the major version.
std::string amazon_version(const Api& api) {
  auto given = fs(api.credentials(), "credential_version");
  if (!given) return north_american(amazon_marketplace(api)) ? "2.1" : "2.2";
  std::string_view v = *given;
  while (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  return std::string(v);
}

// Holds the members that product searches and lookups share. The marketplace is absent because
// amazon_request sets it on every body.
json amazon_body(const Api& api, const std::vector<std::string>& resources) {
  json body = json::object();
  body["PartnerTag"] = api.c("partner_tag");
  body["Resources"] = resources;
  return body;
}

std::optional<json> amazon_request(const Api& api, std::string_view operation, json body) {
  // Waits here until a second has passed since the last request with the same credentials. The 401
  // retry below does not pass through it again.
  throttle("amazon:" + api.scope(), 1, std::chrono::seconds(1));
  const std::string marketplace = "www." + amazon_marketplace(api);
  const std::string version = amazon_version(api);

  body["Marketplace"] = marketplace;
  // Resource names are values, which the renaming of members leaves alone, so they are recased one
  // by one.
  json& resources = body["Resources"];
  if (resources.is_array())
    for (auto& r : resources)
      if (r.is_string()) r = camel_resource(r.get_ref<const std::string&>());
  // Has to run before the renaming, while the member still has its PascalCase name.
  body.erase("PartnerType");
  // Serialised once, outside the loop, so a retry sends the same text.
  const std::string text = pascalize_inverse(body).dump();
  const std::string url =
      api.u(std::string(kAmazonApiUrl) + "/catalog/v1/" + recase_first(operation, false));

  // Runs at most twice. A 401 on the first attempt may mean a stale cached token, so the second
  // forces a new sign-in; a second 401 falls through to the error at the end.
  for (int attempt = 1;; ++attempt) {
    std::string token = amazon_token(api, attempt == 2);
    http::Request request;
    request.method = "POST";
    request.url = url;
    std::string auth = "Bearer " + token;
    // Version 2 credentials name their version after the token, as in "Bearer abc, Version 2.1".
    // Version 3 sends the token alone.
    if (version.empty() || version[0] != '3') auth += ", Version " + version;
    request.sensitive_header("Authorization", auth);
    request.header("x-marketplace", marketplace);
    request.header("Content-Type", "application/json");
    request.text(text, "application/json");
    Reply r = api.send(std::move(request));
    if (r.status == 401 && attempt == 1) continue;
    if (r.status == 429) throw Error("Amazon API rate limit exceeded. Please try again later.");
    if (r.status >= 200 && r.status <= 299) {
      json parsed = platform::read_json(r.body);
      if (parsed.is_discarded()) return std::nullopt;
      return pascalize(parsed);
    }
    throw Error(secrets::redact("Amazon Creators API error " + std::to_string(r.status) + ": " +
                                error_message(r.body)));
  }
}

json pascalize(const json& v) {
  return rename_members(v, true);
}
json pascalize_inverse(const json& v) {
  return rename_members(v, false);
}

// Lowers the first letter of each dotted part: "ItemInfo.ByLineInfo" becomes
// "itemInfo.byLineInfo".
std::string camel_resource(std::string_view name) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    auto dot = name.find('.', start);
    // For the last part dot is npos, and the oversized count makes substr stop at the end of the
    // name.
    out += recase_first(name.substr(start, dot - start), false);
    if (dot == std::string_view::npos) break;
    out += '.';
    start = dot + 1;
  }
  return out;
}

// Expects an item whose names pascalize() has already recased. Each field is filled on its own, so
// an item lacking a branch still yields a product.
Product amazon_normalize(const json& item) {
  Product p;
  p.provider = "amazon";
  const json& info = member(item, "ItemInfo");
  const json& ean = first(at(info, {"ExternalIds", "EANs", "DisplayValues"}));
  if (ean.is_string()) p.ean = ean.get<std::string>();
  const json& title = at(info, {"Title", "DisplayValue"});
  if (title.is_string()) p.title = title.get<std::string>();

  const json& features = at(info, {"Features", "DisplayValues"});
  std::vector<std::string> parts;
  // Only the first two features are considered; one that is not text is left out and no third
  // takes its place.
  if (features.is_array())
    for (std::size_t i = 0; i < features.size() && i < 2; ++i)
      if (auto t = vs(features[i])) parts.push_back(*t);
  for (std::size_t i = 0; i < parts.size(); ++i) p.description += (i ? " " : "") + parts[i];

  // A pointer, since the source of the price may change. The newer listing counts only if its
  // Price holds a Money object; otherwise the price is read from the older Offers branch.
  const json* price = &member(first(at(item, {"OffersV2", "Listings"})), "Price");
  if (member(*price, "Money").is_object())
    price = &member(*price, "Money");
  else
    price = &member(first(at(item, {"Offers", "Listings"})), "Price");
  p.price = number_of(member(*price, "Amount"));
  p.currency = fs(*price, "Currency").value_or("EUR");

  // Both spellings can occur after pascalize(): it turns "url" into "Url" but leaves "URL" as it
  // is.
  const json& large = at(item, {"Images", "Primary", "Large"});
  if (member(large, "URL").is_string())
    p.image_url = member(large, "URL").get<std::string>();
  else if (member(large, "Url").is_string())
    p.image_url = member(large, "Url").get<std::string>();

  p.rating = number_of(at(item, {"CustomerReviews", "StarRating", "Value"}));
  p.rating_count = vu(at(item, {"CustomerReviews", "Count"}));
  p.brand = fs(at(info, {"ByLineInfo", "Brand"}), "DisplayValue");
  if (!p.brand) p.brand = fs(at(info, {"ByLineInfo", "Manufacturer"}), "DisplayValue");
  p.category = fs(at(info, {"Classifications", "Binding"}), "DisplayValue");
  p.url = fs(item, "DetailPageURL");
  return p;
}

namespace {

const std::vector<std::string> kDetailResources = {
    "ItemInfo.Title",          "ItemInfo.ByLineInfo",   "ItemInfo.Classifications",
    "ItemInfo.Features",       "ItemInfo.ExternalIds",  "Images.Primary.Large",
    "OffersV2.Listings.Price", "CustomerReviews.Count", "CustomerReviews.StarRating"};

// Works on a copy, so that detail lookups do not request the browse nodes too.
std::vector<std::string> search_resources() {
  auto out = kDetailResources;
  out.push_back("BrowseNodeInfo.BrowseNodes");
  return out;
}

}  // namespace

SearchResult amazon_search(const Api& api, const SearchQuery& q) {
  json body = amazon_body(api, search_resources());
  body["Keywords"] = q.query;
  body["SearchIndex"] = q.category.value_or("All");
  // A page holds at most 10 items, so a page_size of 25 asks for 10.
  body["ItemCount"] = std::min<std::uint32_t>(q.page_size, 10);
  body["ItemPage"] = q.page;
  SearchResult out;
  auto answer = amazon_request(api, "SearchItems", std::move(body));
  if (!answer) return out;
  const json& result = member(*answer, "SearchResult");
  if (result.is_null()) return out;
  for (const auto& item : arr(member(result, "Items")))
    out.products.push_back(amazon_normalize(item));
  // Without a reported total, the number of products on this page stands in.
  out.total = vu(member(result, "TotalResultCount")).value_or(out.products.size());
  const json& indexes = at(result, {"SearchRefinements", "SearchIndex"});
  if (indexes.is_array() && !indexes.empty()) {
    json values = json::array();
    for (const auto& v : indexes)
      values.push_back({{"count", nullptr},
                        {"id", fs(v, "Id").value_or("")},
                        {"label", fs(v, "DisplayName").value_or("")}});
    out.refinements.push_back(
        {{"label", "Category"}, {"type", "SearchIndex"}, {"values", std::move(values)}});
  }
  return out;
}

std::optional<Product> amazon_details(const Api& api, const std::string& id) {
  json body = amazon_body(api, kDetailResources);
  body["ItemIds"] = json::array({id});
  auto answer = amazon_request(api, "GetItems", std::move(body));
  if (!answer) return std::nullopt;
  const json& item = first(at(*answer, {"ItemsResult", "Items"}));
  if (item.is_null()) return std::nullopt;
  return amazon_normalize(item);
}

// A keyword search can return other products, so each item's own EAN is compared with the wanted
// one, ignoring surrounding blanks, and the first match is returned. ItemInfo.ExternalIds must
// stay among the resources, as amazon_normalize takes the EAN from it.
std::optional<Product> amazon_by_ean(const Api& api, const std::string& ean) {
  json body = amazon_body(
      api, {"ItemInfo.Title", "ItemInfo.ByLineInfo", "ItemInfo.ExternalIds", "Images.Primary.Large",
            "OffersV2.Listings.Price", "CustomerReviews.Count", "CustomerReviews.StarRating"});
  body["Keywords"] = ean;
  body["SearchIndex"] = "All";
  body["ItemCount"] = 10;
  auto answer = amazon_request(api, "SearchItems", std::move(body));
  if (!answer) return std::nullopt;
  const std::string wanted = unicode::trim(ean);
  for (const auto& item : arr(at(*answer, {"SearchResult", "Items"}))) {
    Product p = amazon_normalize(item);
    if (p.ean && unicode::trim(*p.ean) == wanted) return p;
  }
  return std::nullopt;
}

// Runs a minimal search. Rejected credentials surface as the Error thrown by amazon_request, not
// as false; false means a successful status with an answer that is not JSON.
bool amazon_validate(const Api& api) {
  json body = {{"ItemCount", 1},
               {"Keywords", "test"},
               {"PartnerTag", api.c("partner_tag")},
               {"Resources", json::array({"ItemInfo.Title"})},
               {"SearchIndex", "All"}};
  return amazon_request(api, "SearchItems", std::move(body)).has_value();
}

}  // namespace affiliate

#pragma once
// The network clients: sign-in, requests and conversion into Product, one file per network, and
// the addresses they use (mapped through Api::u, so tests reach stubs).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "affiliate/api.h"
#include "affiliate/readers.h"
#include "affiliate/xml.h"

namespace affiliate {

// Where the networks live: every address below passes through Api::u, which sends a network's
// requests to the QUILLORY_ENDPOINTS base of its key when one is set.
inline constexpr const char* kBolTokenUrl = "https://login.bol.com/token";
inline constexpr const char* kBolCatalogUrl = "https://api.bol.com/marketing/catalog/v1/products";
inline constexpr const char* kAmazonApiUrl = "https://creatorsapi.amazon";
inline constexpr const char* kAmazonTokenNorthAmerica =
    "https://creatorsapi.auth.us-east-1.amazoncognito.com/oauth2/token";
inline constexpr const char* kAmazonTokenFarEast =
    "https://creatorsapi.auth.us-west-2.amazoncognito.com/oauth2/token";
inline constexpr const char* kAmazonTokenEurope =
    "https://creatorsapi.auth.eu-south-2.amazoncognito.com/oauth2/token";
inline constexpr const char* kAmazonTokenUs = "https://api.amazon.com/auth/o2/token";
inline constexpr const char* kAmazonTokenUk = "https://api.amazon.co.uk/auth/o2/token";
inline constexpr const char* kAmazonTokenJp = "https://api.amazon.co.jp/auth/o2/token";
inline constexpr const char* kEbayTokenUrl = "https://api.ebay.com/identity/v1/oauth2/token";
inline constexpr const char* kEbayScope = "https://api.ebay.com/oauth/api_scope";
inline constexpr const char* kEbayBrowseUrl = "https://api.ebay.com/buy/browse/v1";
inline constexpr const char* kRakutenTokenUrl = "https://api.linksynergy.com/token";
inline constexpr const char* kRakutenSearchUrl = "https://api.linksynergy.com/productsearch/1.0";
inline constexpr const char* kCjQueryUrl = "https://ads.api.cj.com/query";
inline constexpr const char* kImpactApiUrl = "https://api.impact.com/Mediapartners/";
inline constexpr const char* kDaisyconApiUrl = "https://services.daisycon.com/publishers/";
// Also the namespace of the SOAP service, wherever its requests are sent.
inline constexpr const char* kTradeTrackerUrl = "https://ws.tradetracker.com/soap/affiliate";
inline constexpr const char* kAwinDataUrl = "https://productdata.awin.com";
inline constexpr const char* kWebgainsApiUrl = "https://platform-api.webgains.com";

// A credential that travels in a body or a path, which the HTTP client cannot see: a mapped
// address that is plain http on a non-loopback host is refused before anything is sent.
void require_private_channel(const Api& api, const std::string& url);

// ---- bolcom ----

std::string bol_token(const Api& api, bool force);
// One spaced, authorised GET; none for a 404 or a successful answer that is not JSON. A 401
// renews the token once.
std::optional<nlohmann::json> bol_get(const Api& api, const std::string& url, const Pairs& query);
Product bol_normalize(const nlohmann::json& item);

// ---- amazon ----

// The token endpoint, the form's "scope" and whether the credentials go into the form, for a
// credential version.
struct AmazonSignIn {
  std::string endpoint;
  std::string scope;
  bool credentials_in_form = false;
};
AmazonSignIn amazon_sign_in(std::string_view version);
// The credential version in use: `credential_version` trimmed, leading "v"s dropped, else the
// marketplace's default.
std::string amazon_version(const Api& api);
// The marketplace identifier ("amazon.nl" when none is set).
std::string amazon_marketplace(const Api& api);

nlohmann::json amazon_body(const Api& api, const std::vector<std::string>& resources);
// One catalogue operation ("SearchItems", "GetItems"); the answer in Pascal-case naming. None
// for a successful answer that is not JSON; a 429 is an error, so it never reads as no items.
std::optional<nlohmann::json> amazon_request(const Api& api, std::string_view operation,
                                             nlohmann::json body);
nlohmann::json pascalize(const nlohmann::json& v);
nlohmann::json pascalize_inverse(const nlohmann::json& v);
std::string camel_resource(std::string_view name);
Product amazon_normalize(const nlohmann::json& item);

// ---- ebay ----

std::string ebay_token(const Api& api, bool force);
std::string ebay_marketplace_code(std::string_view marketplace);
// Signs in and prepares the GET; the caller sends it with Api::json_request.
platform::http::Request ebay_get(const Api& api, const std::string& url, const Pairs& query);
Product ebay_normalize(const nlohmann::json& item);

// ---- rakuten ----

std::string rakuten_token(const Api& api, bool force);
// One authorised product search; the answer read with rakuten_parse.
SearchResult rakuten_search(const Api& api, const Pairs& query);

// ---- cj ----

// The one shopping-products query, keywords and company id written as JSON string literals.
std::string cj_query(std::string_view company_id, std::string_view keywords, std::uint32_t limit,
                     std::uint64_t offset);
SearchResult cj_graphql(const Api& api, std::string_view keywords, std::uint32_t limit,
                        std::uint64_t offset);
// Throws "CJ Affiliate returned invalid JSON: ..." and "CJ Affiliate API error: ...".
SearchResult cj_parse(std::string_view body);
Product cj_normalize(const nlohmann::json& entry);

// ---- impact, daisycon ----

// One GET below the publisher's account, with basic authentication.
platform::http::Request impact_get(const Api& api, std::string_view path, const Pairs& query);
platform::http::Request daisycon_get(const Api& api, std::string_view path, const Pairs& query);
// The first catalogue entry of one request; none when the answer holds none.
std::optional<Product> impact_first(const Api& api, const Pairs& query);
std::optional<Product> daisycon_first(const Api& api, const Pairs& query);
Product impact_normalize(const nlohmann::json& entry);
Product daisycon_normalize(const nlohmann::json& entry);

// ---- tradetracker ----

enum class SoapType { integer, string, boolean };
// One parameter element; the value is inserted as given (escape it first).
std::string tt_param(SoapType type, std::string_view name, std::string_view value);
// The login cookie of a fresh sign-in; "TradeTracker: {fault}" when refused.
std::string tt_auth(const Api& api);
// One RPC/encoded SOAP call; a fault (whatever the status) is "TradeTracker: {fault}".
Reply tt_call(const Api& api, const std::optional<std::string>& cookie, std::string_view operation,
              std::string_view params);
std::string tt_envelope(std::string_view operation, std::string_view params);
std::string tt_product_params(const Api& api, const Pairs& filter,
                              const std::optional<std::string>& feed_id);

// ---- awin ----

// The products of one feed (the first of the feed list when none is given), downloaded or from
// the feed cache; at most 1000.
std::vector<Product> awin_products(const Api& api, const std::optional<std::string>& feed_id);

// ---- webgains ----

// The campaign's feed, page by page (100 items, at most 30 pages and 1000 products), or from
// the feed cache. A failing later page keeps what came before; a transport error drops it.
std::vector<Product> webgains_products(const Api& api);
Product webgains_normalize(const nlohmann::json& item);

}  // namespace affiliate

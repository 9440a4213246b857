/*
 * Speaks SOAP to the TradeTracker web service and turns its answers into products and categories.
 * Each lookup logs in first, takes the session cookies from that answer and sends them with the
 * one data call that follows; no session is kept between lookups. Requests are assembled as text
 * from typed parameters, so values are escaped before they go in. Failures travel as exceptions,
 * while an empty result means that nothing matched.
 */
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/values.h"
#include "platform/strings.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {

// The scheme is lowered first so that HTTP in capitals is caught as well. Plain http passes only
// for a loopback host.
void require_private_channel(const Api& api, const std::string& url) {
  auto parsed = http::parse_url(url);
  if (!parsed) return;  // send() reports the address itself
  if (platform::unicode::to_lower(parsed->scheme) == "http" &&
      !http::is_loopback_host(parsed->host))
    throw Error(std::string(api.name()) +
                " request failed: Refusing to send credentials over plain http to " + parsed->host);
}

// The value goes in as it is, so callers escape it first. Integer, limit and 10 give a limit
// element of type xsd:int holding 10. The reserve counts the name twice for the opening and
// closing tags, and its 40 covers the fixed text, at most 28 characters.
std::string tt_param(SoapType type, std::string_view name, std::string_view value) {
  const char* xsd = type == SoapType::integer  ? "xsd:int"
                    : type == SoapType::string ? "xsd:string"
                                               : "xsd:boolean";
  std::string out;
  out.reserve(name.size() * 2 + value.size() + 40);
  out.append("<").append(name).append(" xsi:type=\"").append(xsd).append("\">");
  out.append(value).append("</").append(name).append(">");
  return out;
}

// The parameters must already be finished XML, as they are pasted in unescaped.
std::string tt_envelope(std::string_view operation, std::string_view params) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:ns1=\"";
  out += kTradeTrackerUrl;
  out +=
      "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body><ns1:";
  out.append(operation).append(">").append(params).append("</ns1:").append(operation);
  out += "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  return out;
}

// Checks the channel before any credentials are put into the request. A 2xx answer is returned
// without reading its body, so callers still have to pass it through tt_items to notice a fault.
Reply tt_call(const Api& api, const std::optional<std::string>& cookie, std::string_view operation,
              std::string_view params) {
  http::Request request;
  request.method = "POST";
  request.url = api.u(kTradeTrackerUrl);
  require_private_channel(api, request.url);
  request.text(tt_envelope(operation, params), "text/xml; charset=utf-8");
  request.header("SOAPAction",
                 "\"" + std::string(kTradeTrackerUrl) + "#" + std::string(operation) + "\"");
  if (cookie && !cookie->empty()) request.sensitive_header("Cookie", *cookie);
  Reply r = api.send_full(std::move(request), 30);
  if (r.status >= 200 && r.status <= 299) return r;
  // Called for its exception alone: a fault text says more than a status code. When the body reads
  // without error, the status becomes the message below.
  tt_items(r.body);  // a fault or unreadable XML is the error
  throw Error(api.http_err(r.status, ""));
}

std::string tt_auth(const Api& api) {
  const std::string params =
      tt_param(SoapType::integer, "customerID", xml_esc(api.c("customer_id"))) +
      tt_param(SoapType::string, "passphrase", xml_esc(api.c("passphrase"))) +
      tt_param(SoapType::boolean, "sandbox", "false") +
      tt_param(SoapType::boolean, "demo", "false");
  Reply r = tt_call(api, std::nullopt, "authenticate", params);
  // The items are dropped; reading them makes a login fault inside a 2xx answer throw before its
  // cookies are used.
  tt_items(r.body);
  return platform::strings::join(r.cookies, "; ");
}

// Only offset, limit and the feed ID are sent as integers; other filters, productID included, go
// as strings. The feed ID is left out when none is given, which leaves the query without a feed
// restriction.
std::string tt_product_params(const Api& api, const Pairs& filter,
                              const std::optional<std::string>& feed_id) {
  std::string options;
  for (const auto& [name, value] : filter)
    options += tt_param(name == "offset" || name == "limit" ? SoapType::integer : SoapType::string,
                        name, xml_esc(value));
  if (feed_id) options += tt_param(SoapType::integer, "feedID", xml_esc(*feed_id));
  return tt_param(SoapType::integer, "affiliateSiteID", xml_esc(api.c("affiliate_site_id"))) +
         "<options xsi:type=\"ns1:FeedProductFilter\">" + options + "</options>";
}

namespace {

// Two requests per call, login then query, so calling this in a loop logs in each time.
std::vector<json> feed_products(const Api& api, const Pairs& filter,
                                const std::optional<std::string>& feed_id) {
  std::string cookie = tt_auth(api);
  Reply r = tt_call(api, cookie, "getFeedProducts", tt_product_params(api, filter, feed_id));
  return tt_items(r.body);
}

}  // namespace

std::vector<Category> tt_categories(const Api& api) {
  std::string cookie = tt_auth(api);
  Reply r =
      tt_call(api, cookie, "getFeeds",
              tt_param(SoapType::integer, "affiliateSiteID", xml_esc(api.c("affiliate_site_id"))));
  std::vector<Category> out;
  for (const auto& item : tt_items(r.body)) {
    auto count = vu(member(item, "productCount"));
    out.push_back(cat(fs(item, "ID").value_or(""), fs(item, "name").value_or(""),
                      count ? std::optional<json>(*count) : std::nullopt));
  }
  return out;
}

SearchResult tt_search(const Api& api, const SearchQuery& q) {
  // Pages count from 1: page 3 of 20 starts at offset 40. Page 0 would wrap around, so callers
  // must not pass it. The cast keeps the multiplication in 64 bits.
  const std::uint64_t offset = (static_cast<std::uint64_t>(q.page) - 1) * q.page_size;
  SearchResult out;
  for (const auto& item : feed_products(api,
                                        {{"q", q.query},
                                         {"limit", std::to_string(q.page_size)},
                                         {"offset", std::to_string(offset)}},
                                        q.category))
    out.products.push_back(tt_normalize(item));
  // Counts the items up to the end of this page, not the whole result: page 3 of 20 with 5 items
  // gives 45.
  out.total = offset + out.products.size();
  return out;
}

// Takes the first item without comparing its ID to the one asked for.
std::optional<Product> tt_details(const Api& api, const std::string& id) {
  auto items = feed_products(api, {{"productID", id}, {"limit", "1"}}, std::nullopt);
  if (items.empty()) return std::nullopt;
  return tt_normalize(items.front());
}

// The EAN is sent as a search text, which can match other products, so up to ten candidates are
// compared exactly. An item without an EAN never matches, nor does one that differs by a leading
// zero.
std::optional<Product> tt_by_ean(const Api& api, const std::string& ean) {
  for (const auto& item : feed_products(api, {{"q", ean}, {"limit", "10"}}, std::nullopt))
    if (tt_additional(item, "EAN") == ean) return tt_normalize(item);
  return std::nullopt;
}

// Never returns false; rejected credentials surface as the exception from the login.
bool tt_validate(const Api& api) {
  tt_auth(api);
  return true;
}

}  // namespace affiliate

#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate/values.h"
#include "platform/strings.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace affiliate {

void require_private_channel(const Api& api, const std::string& url) {
  auto parsed = http::parse_url(url);
  if (!parsed) return;  // send() reports the address itself
  if (platform::unicode::to_lower(parsed->scheme) == "http" &&
      !http::is_loopback_host(parsed->host))
    throw Error(std::string(api.name()) +
                " request failed: Refusing to send credentials over plain http to " + parsed->host);
}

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
  tt_items(r.body);
  return platform::strings::join(r.cookies, "; ");
}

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

std::vector<json> tt_items(std::string_view body) {
  Node root = parse_xml(body);
  if (const Node* fault = root.find("Fault")) {
    std::string message = "SOAP fault";
    for (const auto& c : fault->children)
      if (c.name == "faultstring") {
        message = platform::unicode::trim(c.text);
        break;
      }
    throw Error("TradeTracker: " + message);
  }
  const Node* soap_body = root.find("Body");
  if (!soap_body || soap_body->children.empty()) return {};
  const Node& response = soap_body->children.front();
  if (response.children.empty()) return {};
  const Node& value = response.children.front();
  if (value.children.empty()) return {};
  bool all_items = true;
  for (const auto& c : value.children) all_items = all_items && c.name == "item";
  if (!all_items) return {node_value(value)};
  std::vector<json> out;
  out.reserve(value.children.size());
  for (const auto& c : value.children) out.push_back(node_value(c));
  return out;
}

std::optional<std::string> tt_additional(const json& item, std::string_view name) {
  const json& additional = member(item, "additional");
  std::vector<json> list;
  if (additional.is_array())
    list = arr(additional);
  else if (additional.is_object())
    list.push_back(additional);
  const std::string wanted = platform::strings::ascii_lower(name);
  for (const auto& entry : list) {
    const json& n = member(entry, "name");
    if (n.is_string() && platform::strings::ascii_lower(n.get<std::string>()) == wanted)
      return vs(member(entry, "value"));
  }
  return std::nullopt;
}

Product tt_normalize(const json& item) {
  Product p;
  p.provider = "tradetracker";
  auto extra_ean = tt_additional(item, "EAN");
  p.ean = extra_ean && !extra_ean->empty() ? extra_ean : fs(item, {"EAN", "ean", "identifier"});
  p.title = fs(item, {"name", "title"}).value_or("");
  p.description = fs(item, "description").value_or("");
  p.price = number_of(member(item, "price"));
  p.currency = fs(item, "currency").value_or("EUR");
  p.image_url = fs(item, {"imageURL", "image"});
  auto extra_brand = tt_additional(item, "brand");
  p.brand = extra_brand && !extra_brand->empty() ? extra_brand : fs(item, "brand");
  const json& categories = member(item, "categories");
  if (categories.is_array() && !categories.empty())
    p.category = fs(categories.front(), "name");
  else
    p.category = fs(item, "categoryName");
  p.url = fs(item, {"productURL", "URL", "url"});
  return p;
}

namespace {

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
  const std::uint64_t offset = (static_cast<std::uint64_t>(q.page) - 1) * q.page_size;
  SearchResult out;
  for (const auto& item : feed_products(api,
                                        {{"q", q.query},
                                         {"limit", std::to_string(q.page_size)},
                                         {"offset", std::to_string(offset)}},
                                        q.category))
    out.products.push_back(tt_normalize(item));
  out.total = offset + out.products.size();
  return out;
}

std::optional<Product> tt_details(const Api& api, const std::string& id) {
  auto items = feed_products(api, {{"productID", id}, {"limit", "1"}}, std::nullopt);
  if (items.empty()) return std::nullopt;
  return tt_normalize(items.front());
}

std::optional<Product> tt_by_ean(const Api& api, const std::string& ean) {
  for (const auto& item : feed_products(api, {{"q", ean}, {"limit", "10"}}, std::nullopt))
    if (tt_additional(item, "EAN") == ean) return tt_normalize(item);
  return std::nullopt;
}

bool tt_validate(const Api& api) {
  tt_auth(api);
  return true;
}

}  // namespace affiliate

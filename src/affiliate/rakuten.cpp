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
  Reply r = api.send(std::move(request));
  if (r.status < 200 || r.status > 299) throw Error(api.http_err(r.status, r.body));
  return rakuten_parse(r.body);
}

namespace {

const Node* child(const Node& node, std::string_view name) {
  for (const auto& c : node.children)
    if (c.name == name) return &c;
  return nullptr;
}

std::string text_of(const Node* node) {
  return node ? platform::unicode::trim(node->text) : std::string();
}

std::optional<std::string> first_text(const Node& node,
                                      std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    std::string t = text_of(child(node, name));
    if (!t.empty()) return t;
  }
  return std::nullopt;
}

// Digits with an optional "+", nothing trimmed; anything else is 0.
std::uint64_t strict_count(const std::string& text) {
  if (text != platform::unicode::trim(text)) return 0;
  return vu(json(text)).value_or(0);
}

}  // namespace

SearchResult rakuten_parse(std::string_view xml) {
  SearchResult out;
  Node root;
  try {
    root = parse_xml(xml);
  } catch (const std::exception&) {
    return out;
  }
  for (const auto& [name, value] : root.attrs)
    if (name == "TotalMatches") {
      out.total = strict_count(value);
      break;
    }
  for (const auto& c : root.children)
    if (c.name == "item") out.products.push_back(rakuten_item(c));
  return out;
}

Product rakuten_item(const Node& item) {
  Product p;
  p.provider = "rakuten";
  p.currency = "USD";
  p.ean = first_text(item, {"upccode", "upc"});
  p.title = first_text(item, {"productname", "linkname"}).value_or("");
  if (const Node* d = child(item, "description")) {
    const Node* part = child(*d, "short");
    if (!part) part = child(*d, "long");
    p.description = text_of(part ? part : d);
  }
  const Node* price = child(item, "price");
  if (!price) price = child(item, "saleprice");
  if (price) {
    p.price = php_float(text_of(price)).value_or(0.0);
    for (const auto& [name, value] : price->attrs)
      if (name == "currency") {
        p.currency = value;
        break;
      }
  }
  p.image_url = first_text(item, {"imageurl"});
  p.brand = first_text(item, {"manufacturer", "brand"});
  if (const Node* c = child(item, "category")) {
    const Node* primary = child(*c, "primary");
    std::string t = text_of(primary ? primary : c);
    if (!t.empty()) p.category = t;
  }
  p.url = first_text(item, {"linkurl", "buyurl"});
  return p;
}

SearchResult rakuten_network_search(const Api& api, const SearchQuery& q) {
  Pairs query{{"keyword", q.query},
              {"max", std::to_string(std::min<std::uint32_t>(q.page_size, 50))},
              {"pagenumber", std::to_string(q.page)},
              {"mid", api.c("sid")}};
  if (q.category) query.emplace_back("cat", *q.category);
  return rakuten_search(api, query);
}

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
  rakuten_token(api, true);
  return true;
}

}  // namespace affiliate

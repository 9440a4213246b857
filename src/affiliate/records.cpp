/*
 * Turns products, categories and search results into ordered JSON and reads them back. A read
 * takes two steps: the strict parser yields either a value or a discarded one, then a converter
 * checks the members and builds the record. Inside a converter the member readers share one flag,
 * which they only ever clear, so a single bad member refuses the record at the end. Lists and
 * search results reuse the single-record converters and fail as a whole when one item fails.
 */
#include "affiliate/records.h"

#include <set>

#include "platform/json.h"

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace affiliate {
namespace {

// An absent value becomes an explicit null, so the member still appears in the output.
template <class T>
ojson opt(const std::optional<T>& v) {
  return v ? ojson(*v) : ojson(nullptr);
}

ojson number(const std::optional<double>& v) {
  // nlohmann writes a non-finite number as null, and a whole one with ".0".
  return v ? ojson(*v) : ojson(nullptr);
}

// The text parsed with every object checked for a repeated member; discarded when it has one,
// is nested too deep or is not JSON.
json parse_strict(std::string_view text) {
  // One set of names per open object, innermost last. The same name may appear at different
  // levels: an object a that holds its own member a passes, while two members a side by side do
  // not.
  std::vector<std::set<std::string>> keys;
  bool bad = false;
  json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    // Returning false only drops values; the parser still runs to the end of the text. The flag
    // therefore has to outlive the callback and decide the result below.
    if (bad) return false;
    if (depth > platform::kMaxJsonDepth) {
      bad = true;
      return false;
    }
    switch (event) {
      case json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case json::parse_event_t::key:
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) bad = true;
        break;
      default:
        break;
    }
    return true;
  };
  // The last argument turns exceptions off, so a syntax error also comes back as a discarded
  // value.
  json out = json::parse(text.begin(), text.end(), check, false);
  if (bad || out.is_discarded()) return json(json::value_t::discarded);
  return out;
}

// A missing member and a null both read as none and leave the flag alone; only a value of another
// type clears it.
std::optional<std::string> opt_text(const json& obj, const char* key, bool& ok) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<std::string>();
}

// Null counts as a wrong type here, but an empty string is accepted. The empty text returned on
// failure is a filler: callers must look at the flag before using it.
std::string req_text(const json& obj, const char* key, bool& ok) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) {
    ok = false;
    return {};
  }
  return it->get<std::string>();
}

// Integers are accepted too and become doubles, so 12 reads as 12.0.
std::optional<double> opt_number(const json& obj, const char* key, bool& ok) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<double>();
}

// A JSON integer that is not negative.
std::optional<std::uint64_t> whole(const json& v) {
  // The parser stores non-negative integers as unsigned; the signed branch serves values built in
  // code from signed numbers. A float such as 3.0 is refused even though it is whole.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

// Fills the gaps a refresh cannot work with: an absent or empty EAN becomes the one looked up, an
// absent URL becomes empty text and an empty currency becomes EUR.
ProductHit Product::hit(std::string_view looked_up) const {
  ProductHit h;
  h.price = price;
  h.rating = rating;
  h.ean = ean && !ean->empty() ? *ean : std::string(looked_up);
  h.title = title;
  h.url = url.value_or("");
  h.currency = currency.empty() ? "EUR" : currency;
  h.image_url = image_url;
  h.brand = brand;
  h.category = category;
  // Capped before narrowing: 5000000000 becomes 4294967295, where a bare cast would wrap to
  // 705032704.
  if (rating_count)
    h.rating_count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(*rating_count, std::numeric_limits<std::uint32_t>::max()));
  return h;
}

ojson to_ordered(const Product& p) {
  ojson o = ojson::object();
  o["ean"] = opt(p.ean);
  o["title"] = p.title;
  o["description"] = p.description;
  o["price"] = number(p.price);
  o["currency"] = p.currency;
  o["image_url"] = opt(p.image_url);
  o["rating"] = number(p.rating);
  o["rating_count"] = opt(p.rating_count);
  o["brand"] = opt(p.brand);
  o["category"] = opt(p.category);
  o["url"] = opt(p.url);
  o["provider"] = p.provider;
  return o;
}

ojson to_ordered(const Category& c) {
  ojson o = ojson::object();
  o["id"] = c.id;
  o["name"] = c.name;
  o["has_children"] = c.has_children;
  // The count may be any JSON value, so it is carried over through its text into the ordered type.
  // Members of an object inside it come out sorted by name, the order the unordered type keeps.
  o["product_count"] = c.product_count ? ojson::parse(c.product_count->dump()) : ojson(nullptr);
  return o;
}

ojson to_ordered(const SearchResult& r) {
  ojson o = ojson::object();
  o["products"] = to_ordered(r.products);
  o["total"] = r.total;
  auto refinements = ojson::array();
  for (const auto& v : r.refinements) refinements.push_back(ojson::parse(v.dump()));
  o["refinements"] = std::move(refinements);
  return o;
}

// Reads on after a bad member and decides once at the end. Members it does not know are ignored.
std::optional<Product> product_from(const json& v) {
  if (!v.is_object()) return std::nullopt;
  bool ok = true;
  Product p;
  p.ean = opt_text(v, "ean", ok);
  p.title = req_text(v, "title", ok);
  p.description = req_text(v, "description", ok);
  p.price = opt_number(v, "price", ok);
  p.currency = req_text(v, "currency", ok);
  p.image_url = opt_text(v, "image_url", ok);
  p.rating = opt_number(v, "rating", ok);
  // Read by hand because the count must be a whole number: -1 or 4.5 clears the flag, while null
  // or absence leaves it empty. The conjunction keeps an earlier failure from being overwritten.
  if (auto it = v.find("rating_count"); it != v.end() && !it->is_null()) {
    p.rating_count = whole(*it);
    ok = ok && p.rating_count.has_value();
  }
  p.brand = opt_text(v, "brand", ok);
  p.category = opt_text(v, "category", ok);
  p.url = opt_text(v, "url", ok);
  p.provider = req_text(v, "provider", ok);
  if (!ok) return std::nullopt;
  return p;
}

std::optional<Category> category_from(const json& v) {
  if (!v.is_object()) return std::nullopt;
  bool ok = true;
  Category c;
  c.id = req_text(v, "id", ok);
  c.name = req_text(v, "name", ok);
  auto hc = v.find("has_children");
  if (hc == v.end() || !hc->is_boolean()) return std::nullopt;
  c.has_children = hc->get<bool>();
  // Kept as it came, whatever its type.
  if (auto it = v.find("product_count"); it != v.end() && !it->is_null()) c.product_count = *it;
  if (!ok) return std::nullopt;
  return c;
}

// Products, total and refinements must all be present, even when empty. Refinements are copied
// without looking inside them.
std::optional<SearchResult> search_result_from(const json& v) {
  if (!v.is_object()) return std::nullopt;
  auto products = v.find("products");
  auto total = v.find("total");
  auto refinements = v.find("refinements");
  if (products == v.end() || !products->is_array() || total == v.end() || refinements == v.end() ||
      !refinements->is_array())
    return std::nullopt;
  SearchResult r;
  auto count = whole(*total);
  if (!count) return std::nullopt;
  r.total = *count;
  r.products.reserve(products->size());
  for (const auto& item : *products) {
    auto p = product_from(item);
    if (!p) return std::nullopt;
    r.products.push_back(std::move(*p));
  }
  r.refinements.assign(refinements->begin(), refinements->end());
  return r;
}

namespace {
// All or nothing: one refused item refuses the list, while an empty array gives an empty list
// rather than none.
template <class T, class F>
std::optional<std::vector<T>> list_from(const json& v, F&& one) {
  if (!v.is_array()) return std::nullopt;
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto r = one(item);
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return out;
}
}  // namespace

// No check for a failed parse is needed here or in the other readers: a discarded value is neither
// an object nor an array, so the converters return none for it.
template <>
std::optional<Product> read<Product>(std::string_view text) {
  return product_from(parse_strict(text));
}
template <>
std::optional<Category> read<Category>(std::string_view text) {
  return category_from(parse_strict(text));
}
template <>
std::optional<SearchResult> read<SearchResult>(std::string_view text) {
  return search_result_from(parse_strict(text));
}
template <>
std::optional<std::vector<Product>> read<std::vector<Product>>(std::string_view text) {
  return list_from<Product>(parse_strict(text), product_from);
}
template <>
std::optional<std::vector<Category>> read<std::vector<Category>>(std::string_view text) {
  return list_from<Category>(parse_strict(text), category_from);
}

}  // namespace affiliate

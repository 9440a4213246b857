/*
 * Turns the raw answers of Rakuten, TradeTracker and Awin into products, categories or JSON
 * values. The two XML readers receive events from a single scan, track their place by depth and
 * state flags, and build just the subtrees they need, so the whole document is never held as a
 * tree. The Awin feed reader takes CSV in pieces: its first row fixes the columns, later rows
 * become products, and finish() hands them over, so it comes last and once. Small helpers shared
 * by the parsers pick the first non-blank text among several possible names.
 */
#include "affiliate/readers.h"

#include <array>

#include "affiliate/feed.h"
#include "affiliate/values.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/strings.h"
#include "platform/unicode.h"

using json = nlohmann::json;

namespace affiliate {

// ---- rakuten ----

namespace {

// Looks at direct children alone and returns the first with exactly this name. The pointer is
// valid as long as the node is.
const Node* child(const Node& node, std::string_view name) {
  for (const auto& c : node.children)
    if (c.name == name) return &c;
  return nullptr;
}

std::string text_of(const Node* node) {
  return node ? platform::unicode::trim(node->text) : std::string();
}

// The order of the names is the order of preference, and blank elements are passed over: an empty
// "upccode" lets "upc" supply the text.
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
  // Tested before the conversion, so padded text such as " 12" gives 0 whatever vu makes of
  // blanks.
  if (text != platform::unicode::trim(text)) return 0;
  return vu(json(text)).value_or(0);
}

}  // namespace

SearchResult rakuten_parse(std::string_view xml, std::size_t max_items) {
  // One pass: the root's total, and each direct "item" built alone and dropped once read.
  struct Reader : XmlEvents {
    std::size_t max_items;
    explicit Reader(std::size_t max) : max_items(max) {}
    SearchResult out;
    NodeBuilder item;
    int root = 0;  // 0 before the first top-level element, 1 inside it, 2 after it
    void open(const Tag& tag, std::size_t depth) override {
      // While an item is being built, every event belongs to it, so an element inside it that is
      // also named "item" does not start a second one.
      if (item.building()) return item.open(tag);
      if (depth == 0 && root == 0) {
        root = 1;
        for (const auto& [name, value] : read_attributes(tag.rest))
          if (name == "TotalMatches") {
            out.total = strict_count(value);
            break;
          }
      } else if (depth == 1 && root == 1 && tag.name == "item" && out.products.size() < max_items) {
        // Once max_items products are held, further items are no longer built, though the scan
        // runs on to the end. A limit of 0 still yields the total.
        item.open(tag);
      }
    }
    void text(std::string_view run, bool cdata, std::size_t) override {
      if (item.building()) item.text(run, cdata);
    }
    void close(std::size_t depth) override {
      if (item.building()) {
        // True when the tag that closes is the item itself; closing tags of its inner elements
        // merely return to their parent.
        if (item.close()) out.products.push_back(rakuten_item(item.done()));
      } else if (depth == 0 && root == 1) {
        root = 2;
      }
    }
  } reader(max_items);
  try {
    // Broken XML gives an empty result and drops the items already read. Excessive depth must
    // still reach the caller, so its handler stands before the general one; handlers are tried in
    // order.
    scan_xml(xml, reader);
  } catch (const XmlTooDeep&) {
    throw;
  } catch (const std::exception&) {
    return {};
  }
  return std::move(reader.out);
}

Product rakuten_item(const Node& item) {
  Product p;
  p.provider = "rakuten";
  // The default, replaced below when the price element has a currency attribute.
  p.currency = "USD";
  p.ean = first_text(item, {"upccode", "upc"});
  p.title = first_text(item, {"productname", "linkname"}).value_or("");
  if (const Node* d = child(item, "description")) {
    // The choice goes by presence, not by content: "short", then "long", then the description's
    // own text. An empty "short" therefore gives an empty description.
    const Node* part = child(*d, "short");
    if (!part) part = child(*d, "long");
    p.description = text_of(part ? part : d);
  }
  const Node* price = child(item, "price");
  // The sale price is used when there is no price element at all. With <price
  // currency="GBP">12.50</price> the product gets 12.5 and GBP, and a saleprice beside it is
  // ignored.
  if (!price) price = child(item, "saleprice");
  if (price) {
    // An element whose text is no number gives 0, whereas a missing element leaves the price
    // untouched.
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

// ---- tradetracker ----

namespace {

constexpr std::size_t kNone = std::size_t(-1);  // the depth of an element that is not open

}  // namespace

// With an envelope at depth 0, Body is at 1, the response at 2, the returned value at 3 and its
// children at 4. If all the children are named "item", each becomes one result; otherwise they are
// joined into a single object. A value without children gives an empty list.
std::vector<json> tt_items(std::string_view body) {
  // One pass over the answer, within its first top-level element: the first "Fault" and the
  // text of its first "faultstring", and the first "Body" with the children of its first
  // child's first child (the returned value), each converted as soon as it is complete.
  struct Reader : XmlEvents {
    int root = 0;  // 0 before the first top-level element, 1 inside it, 2 after it
    // kNone + 1 wraps round to 0, so each test for "one level below" first checks that the outer
    // element is open; otherwise an element at depth 0 would match.
    std::size_t fault = kNone, faultstring = kNone, body = kNone, response = kNone,
                value = kNone;  // depth of each while it is open
    bool fault_seen = false, faultstring_seen = false, body_seen = false, response_seen = false,
         value_seen = false;
    std::string message;
    NodeBuilder child;
    std::vector<std::pair<std::string, json>> values;
    bool all_items = true;

    void open(const Tag& tag, std::size_t depth) override {
      if (depth == 0) {
        if (root != 0) return;
        root = 1;
      } else if (root != 1) {
        return;
      }
      const bool in_child = child.building();
      if (in_child) child.open(tag);
      // Looked for before the return below, so a Fault is noticed even inside a value that is
      // being built.
      if (!fault_seen && tag.name == "Fault") {
        fault_seen = true;
        fault = depth;
        values.clear();  // the answer is the fault: no item is needed
      } else if (fault != kNone && depth == fault + 1 && !faultstring_seen &&
                 tag.name == "faultstring") {
        faultstring_seen = true;
        faultstring = depth;
      }
      if (in_child || fault_seen) return;
      if (!body_seen && tag.name == "Body") {
        body_seen = true;
        body = depth;
      } else if (body != kNone && depth == body + 1 && !response_seen) {
        response_seen = true;
        response = depth;
      } else if (response != kNone && depth == response + 1 && !value_seen) {
        value_seen = true;
        value = depth;
      } else if (value != kNone && depth == value + 1) {
        // One child with another name is enough to make the whole value a single object.
        all_items = all_items && tag.name == "item";
        child.open(tag);
      }
    }
    void text(std::string_view run, bool cdata, std::size_t depth) override {
      if (root != 1) return;
      if (depth == faultstring) {
        // CDATA is literal text, while in ordinary text entities such as &amp; have to be decoded.
        if (cdata)
          message.append(run);
        else
          decode_entities_into(message, run);
      }
      if (child.building()) child.text(run, cdata);
    }
    void close(std::size_t depth) override {
      if (root != 1) return;
      if (depth == 0) root = 2;
      // child.close() comes before the fault test, so the builder keeps step with the closing tags
      // even when its result is no longer wanted.
      if (child.building() && child.close() && !fault_seen) {
        Node& done = child.done();
        // The name is taken out first, because the next line gives the node away.
        std::string name = std::move(done.name);
        values.emplace_back(std::move(name), node_value(std::move(done)));
      }
      // The depths are cleared but the seen flags stay set, so a second Body or a later sibling of
      // the response is not read.
      for (auto* open : {&fault, &faultstring, &body, &response, &value})
        if (*open == depth) *open = kNone;
    }
  } reader;
  // Scan errors go to the caller here, unlike in rakuten_parse, which turns most of them into an
  // empty result.
  scan_xml(body, reader);
  if (reader.fault_seen) {
    // Invalid bytes are dealt with before trimming; a fault without any text is still reported, as
    // "SOAP fault".
    std::string message = platform::unicode::trim(platform::unicode::valid_utf8(reader.message));
    throw Error("TradeTracker: " + (message.empty() ? "SOAP fault" : message));
  }
  std::vector<json> out;
  if (reader.values.empty()) return out;
  if (!reader.all_items) {
    json value = json::object();
    auto& members = value.get_ref<json::object_t&>();
    for (auto& [name, v] : reader.values) add_child_value(members, name, std::move(v));
    out.push_back(std::move(value));
    return out;
  }
  out.reserve(reader.values.size());
  for (auto& entry : reader.values) out.push_back(std::move(entry.second));
  return out;
}

// Accepts a list of entries or one bare entry object. Names are compared without regard to ASCII
// case, so "EAN" finds "ean". The first entry with the name decides, even if its value does not
// read as text.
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
  // The additional entry wins when it holds text; an empty one falls back to the item's own
  // members.
  p.ean = extra_ean && !extra_ean->empty() ? extra_ean : fs(item, {"EAN", "ean", "identifier"});
  p.title = fs(item, {"name", "title"}).value_or("");
  p.description = fs(item, "description").value_or("");
  p.price = number_of(member(item, "price"));
  p.currency = fs(item, "currency").value_or("EUR");
  p.image_url = fs(item, {"imageURL", "image"});
  auto extra_brand = tt_additional(item, "brand");
  p.brand = extra_brand && !extra_brand->empty() ? extra_brand : fs(item, "brand");
  const json& categories = member(item, "categories");
  // The first category alone is used, and an empty list counts as no list, which leads to
  // categoryName.
  if (categories.is_array() && !categories.empty())
    p.category = fs(categories.front(), "name");
  else
    p.category = fs(item, "categoryName");
  p.url = fs(item, {"productURL", "URL", "url"});
  return p;
}

// ---- awin ----

namespace {

constexpr std::size_t kMaxFeedProducts = 1000;
// A product row larger than this is no product anyone wrote; it is skipped unread.
constexpr std::size_t kMaxFeedRowBytes = std::size_t{1} << 20;

// Makes header matching ignore case and outer blanks: " Feed ID " becomes "feed id".
std::string header_name(std::string_view cell) {
  return platform::unicode::to_lower(platform::unicode::trim(cell));
}

// The index of the first header cell equal to one of the names, in the order of the names.
std::optional<std::size_t> column(const CsvRow& header,
                                  std::initializer_list<std::string_view> names) {
  // The leftmost header cell that matches any of the names wins: for the names "id", "feed id" and
  // "feedid", the header "feedid,id" gives 0.
  for (std::size_t i = 0; i < header.size(); ++i)
    for (auto name : names)
      if (header[i] == name) return i;
  return std::nullopt;
}

std::vector<Category> feed_list_csv(std::string_view body) {
  std::vector<Category> out;
  CsvRow header;
  std::optional<std::size_t> id_col, name_col, count_col;
  bool first = true;
  for_each_csv_row(body, ',', [&](CsvRow& row) {
    if (first) {
      first = false;
      for (auto& cell : row) header.push_back(header_name(cell));
      id_col = column(header, {"id", "feed id", "feedid"});
      name_col = column(header, {"name", "advertiser name", "feed name"});
      count_col = column(header, {"products", "number of products", "no of products"});
      // Without an id column no row is usable, so false ends the reading and the list stays empty.
      return id_col.has_value();
    }
    // A row too short to reach the id column is skipped; one too short for the name or count keeps
    // its id and goes without them.
    if (*id_col >= row.size()) return true;
    std::string id = platform::unicode::valid_utf8(platform::unicode::trim(row[*id_col]));
    if (id.empty()) return true;
    std::string name =
        name_col && *name_col < row.size() ? platform::unicode::valid_utf8(row[*name_col]) : "";
    std::optional<json> count;
    if (count_col && *count_col < row.size())
      if (auto n = vu(json(row[*count_col]))) count = json(*n);
    out.push_back(cat(std::move(id), std::move(name), count));
    return true;
  });
  return out;
}

}  // namespace

// JSON is tried first, and CSV when the body does not parse as JSON. Valid JSON that is not an
// array gives an empty list and is not tried as CSV.
std::vector<Category> awin_feed_list(std::string_view body) {
  json parsed = platform::read_json(body);
  if (!parsed.is_discarded()) {
    std::vector<Category> out;
    if (!parsed.is_array()) return out;
    for (const auto& feed : parsed)
      out.push_back(cat(fs(feed, {"iFeedId", "feedId", "id"}).value_or(""),
                        fs(feed, {"sFeedName", "feedName", "name"}).value_or(""),
                        first_present(feed, {"iNoOfProducts", "productCount"})));
    return out;
  }
  return feed_list_csv(body);
}

namespace {
// The columns of each field, best first.
enum AwinField { ean, title, description, price, currency, image, brand, category, url, kFields };
// Indexed by AwinField, so the rows must follow the order of that enum; kFields is its count.
const std::array<std::vector<std::string_view>, kFields> kAwinSources = {{
    {"ean", "upc", "isbn"},
    {"product_name", "title"},
    {"description"},
    {"search_price", "price", "rrp_price"},
    {"currency"},
    {"merchant_image_url", "aw_image_url"},
    {"brand_name", "brand"},
    {"merchant_category", "category_name"},
    {"aw_deep_link", "merchant_deep_link"},
}};
}  // namespace

// The callback holds this object's address, so the reader must stay where it is while it is being
// fed.
AwinFeedReader::AwinFeedReader()
    : columns_(kFields),
      csv_(
          ',', [this](CsvRow& row) { return take(row); }, kMaxFeedRowBytes) {}

bool AwinFeedReader::feed(std::string_view piece) {
  return csv_.feed(piece);
}

std::vector<Product> AwinFeedReader::finish() {
  // Runs before the products are moved out, because it may still deliver a last row to take().
  csv_.finish();
  return std::move(out_);
}

// Receives one CSV row at a time. The return value says whether to go on: skipped rows return
// true, and the row that fills the product limit returns false.
bool AwinFeedReader::take(CsvRow& row) {
  if (first_) {
    first_ = false;
    width_ = row.size();
    std::vector<std::string> header;
    for (auto& cell : row) header.push_back(header_name(cell));
    // Per field, the header positions of its columns (the last column of a repeated name).
    for (std::size_t f = 0; f < kFields; ++f)
      for (auto name : kAwinSources[f])
        for (std::size_t i = header.size(); i-- > 0;)
          if (header[i] == name) {
            // Positions are stored in order of preference: the header "title,price,product_name"
            // gives the title field 2 and then 0, so product_name is tried first.
            columns_[f].push_back(i);
            break;
          }
    return true;
  }
  // A row of another width has shifted or missing cells and is skipped. This also keeps the stored
  // positions within the row.
  if (row.size() != width_) return true;
  bool blank = true;
  for (const auto& cell : row)
    if (!platform::unicode::trim(cell).empty()) {
      blank = false;
      break;
    }
  if (blank) return true;
  // The fallback works per row: a blank product_name cell lets the title cell of the same row fill
  // in.
  auto pick = [&](AwinField f) -> std::optional<std::string> {
    for (auto i : columns_[f]) {
      std::string t = platform::unicode::trim(row[i]);
      if (!t.empty()) return platform::unicode::valid_utf8(t);
    }
    return std::nullopt;
  };
  Product p;
  p.provider = "awin";
  p.ean = pick(ean);
  p.title = pick(title).value_or("");
  p.description = pick(description).value_or("");
  // With no price text in any column the price is left unset rather than 0.
  if (auto text_price = pick(price)) p.price = php_float(*text_price);
  p.currency = pick(currency).value_or("EUR");
  p.image_url = pick(image);
  p.brand = pick(brand);
  p.category = pick(category);
  p.url = pick(url);
  out_.push_back(std::move(p));
  // Counts kept products, not rows read: the 1000th is still stored, and then reading stops.
  return out_.size() < kMaxFeedProducts;
}

std::vector<Product> awin_parse_csv(std::string_view text) {
  AwinFeedReader reader;
  // The result can be ignored, since finish() follows whether or not the limit was reached.
  reader.feed(text);
  return reader.finish();
}

}  // namespace affiliate

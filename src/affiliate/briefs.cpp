/*
 * Turns products picked in a catalogue into pending briefs. insert_briefs first runs check over
 * the whole input, which yields one Validated per brief, and only then opens a transaction that
 * writes the briefs and registers their keywords. create_briefs wraps this with the provider check
 * before it and the publish schedule after it. The order matters: a bad brief is reported before
 * anything is written, and the schedule is planned once the new rows are committed.
 */
#include "affiliate/briefs.h"

#include <fmt/format.h>

#include <limits>

#include "affiliate/provider.h"
#include "affiliate/values.h"
#include "planning/schedule.h"
#include "planning/topics.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace unicode = platform::unicode;

namespace affiliate {
namespace {

// One brief after checking. Products and links start as an empty array and object, so a brief
// without links stores {} and not null.
struct Validated {
  std::string title;
  std::string focus_keyword;
  std::vector<std::string> secondary;
  json products = json::array();
  std::optional<std::int64_t> category;
  std::optional<std::string> instructions;
  json links = json::object();
};

// Being noreturn, it lets check use its optionals straight after a failed test. n is the brief's
// position counted from 1.
[[noreturn]] void fail(std::size_t n, std::string_view what) {
  throw Error(fmt::format("Brief {}: {}", n, what));
}

// A signed 64-bit decimal integer: optional sign, one or more digits, nothing else.
std::optional<std::int64_t> parse_i64(const std::string& text) {
  // On an empty string text[0] is the terminating null, so i is 0 and equals the size; a lone "-"
  // gives 1 and equals it too. Both yield none.
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  // Needed because stoll alone would skip leading white space and stop quietly at the first other
  // character: "12a" would read as 12.
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  try {
    std::size_t used = 0;
    long long v = std::stoll(text, &used, 10);
    if (used != text.size()) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;  // out of range
  }
}

// Builds the stored form of a product. Currency and price are always present, null when unusable
// (a price of -1 becomes null), while the other optional members are left out when they have no
// value.
json product_entry(const json& p, const std::string& ean, const std::string& title,
                   const std::string& url) {
  json e = {{"ean", ean}, {"title", title}, {"url", url}};
  for (const char* key : {"brand", "category", "image_url", "provider"})
    if (auto v = fs(p, key)) e[key] = *v;
  auto currency = fs(p, "currency");
  e["currency"] = currency ? json(unicode::substr(*currency, 0, 10)) : json(nullptr);
  auto price = number_of(member(p, "price"));
  e["price"] = price && *price >= 0 ? json(*price) : json(nullptr);
  for (const char* key : {"rating", "rating_count"})
    if (auto v = number_of(member(p, key))) e[key] = *v;
  return e;
}

// Throws at the first rule broken, so one message is reported per import. Text limits count
// characters, not bytes.
Validated check(db::Conn& c, std::int64_t site_id, std::size_t n, const json& b) {
  Validated v;
  auto title = fs(b, "title");
  if (!title) fail(n, "title is required.");
  auto focus = fs(b, "focus_keyword");
  if (!focus) fail(n, "focus keyword is required.");
  if (unicode::length(*title) > 500 || unicode::length(*focus) > 255)
    fail(n, "title or focus keyword too long.");
  v.title = *title;
  v.focus_keyword = *focus;
  for (const json& k : arr(member(b, "secondary_keywords"))) {
    auto text = vs(k);
    if (!text) continue;
    std::string t = unicode::trim(*text);
    if (t.empty()) continue;
    if (unicode::length(t) > 255) fail(n, "at most 20 secondary keywords of 255 characters.");
    v.secondary.push_back(std::move(t));
  }
  // Counted after the loop, so entries skipped as blank do not use up the limit: 22 entries of
  // which 3 are blank make 19 and pass.
  if (v.secondary.size() > 20) fail(n, "at most 20 secondary keywords of 255 characters.");
  const json& products = member(b, "products");
  if (!products.is_array() || products.empty()) fail(n, "add at least one product.");
  for (const json& p : products) {
    auto ean = fs(p, "ean");
    if (!ean || unicode::length(*ean) > 50)
      fail(n, "every product needs an EAN (max 50 characters).");
    auto ptitle = fs(p, "title");
    if (!ptitle || unicode::length(*ptitle) > 500) fail(n, "every product needs a title.");
    auto url = fs(p, "url");
    if (!url || !valid_product_url(*url))
      fail(n, fmt::format("product '{}' needs a valid URL.", *ptitle));
    v.products.push_back(product_entry(p, *ean, *ptitle, *url));
  }
  if (auto cat = fs(b, "blog_category_id")) {
    auto id = parse_i64(*cat);
    if (!id) fail(n, "invalid blog category.");
    // The site is part of the condition, so a category that belongs to another site is refused
    // like one that does not exist.
    auto count = db::row(c, "SELECT COUNT(*) AS n FROM categories WHERE id=?1 AND site_id=?2",
                         {*id, site_id});
    if (!count || (*count)["n"].get<std::int64_t>() == 0)
      fail(n, "blog category does not exist for this site.");
    v.category = *id;
  }
  if (auto wi = fs(b, "writing_instructions")) {
    if (unicode::length(*wi) > 2000) fail(n, "writing instructions too long (max 2000).");
    v.instructions = *wi;
  }
  const json& links = member(b, "affiliate_links");
  // Links of another kind, or an empty object, are not an error; the default {} stays.
  if (links.is_object() && !links.empty()) v.links = links;
  return v;
}

}  // namespace

bool valid_product_url(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
  if (url.size() <= 8 || url.size() > 2000) return false;
  for (std::size_t i = 0; i < url.size();) {
    // Steps by code point rather than byte, so that white space beyond ASCII, such as a no-break
    // space, can be recognised.
    auto d = unicode::decode(url, i);
    if (unicode::is_whitespace(d.cp)) return false;
    i += d.len;
  }
  return true;
}

std::vector<std::int64_t> insert_briefs(db::Conn& c, std::int64_t site_id,
                                        const std::string& provider,
                                        const std::vector<json>& briefs) {
  if (briefs.empty()) throw Error("Add at least one brief.");
  if (briefs.size() > 50) throw Error("At most 50 briefs per import.");
  std::vector<Validated> checked;
  checked.reserve(briefs.size());
  for (std::size_t i = 0; i < briefs.size(); ++i)
    checked.push_back(check(c, site_id, i + 1, briefs[i]));

  std::vector<std::int64_t> ids;
  // Opened after all checks have passed; leaving before commit() drops every brief of the import.
  db::Transaction tx(c);
  for (const Validated& v : checked) {
    json names = json::array();
    for (const json& p : v.products) names.push_back(p["title"]);
    // The product list is stored twice, under bol_products and products; a change to its form must
    // reach both.
    const json content = {
        {"affiliate_links", v.links},
        {"blog_category_id", v.category ? json(*v.category) : json(nullptr)},
        {"bol_products", v.products},
        {"masterfeed_provider", provider},
        {"product_names", std::move(names)},
        {"products", v.products},
        {"search_intent", "commercial"},
        {"source", "affiliate_import"},
        {"writing_instructions", v.instructions ? json(*v.instructions) : json(nullptr)}};
    c.run(
        "INSERT INTO briefs (site_id, topic_id, cluster_id, title, focus_keyword, "
        "secondary_keywords, article_type, content_intent, brief_content, status) VALUES "
        "(?1,NULL,NULL,?2,?3,?4,'product','commercial',?5,'pending')",
        {site_id, v.title, v.focus_keyword, json(v.secondary).dump(), content.dump()});
    // Read before the keywords are registered, since their own inserts could change the last id.
    const std::int64_t id = c.last_insert_id();
    // A failed registration undoes the whole import, like any other statement of it.
    constexpr auto raise = topics::OnFailure::raise;
    topics::register_keyword(c, site_id, v.focus_keyword, "focus", id, std::nullopt, raise);
    for (const std::string& k : v.secondary)
      topics::register_keyword(c, site_id, k, "secondary", id, std::nullopt, raise);
    ids.push_back(id);
  }
  tx.commit();
  return ids;
}

json create_briefs(db::Db& db, std::int64_t site_id, const std::optional<std::string>& provider,
                   const std::vector<json>& briefs) {
  const json site = load_site(db, site_id);
  const std::string key = chosen_provider(site, provider);
  auto parsed = Provider::parse(key);
  // An unknown provider key and missing credentials give the same message.
  if (!parsed || !configured_credentials(site, *parsed))
    throw Error("No credentials configured for this provider.");
  std::vector<std::int64_t> ids;
  {
    // The block ends the lock before plan_schedule, which is given the database and not the locked
    // connection. The import is committed by then, so an error in planning does not undo it.
    auto lk = db.lock();
    ids = insert_briefs(lk, site_id, key, briefs);
  }
  topics::plan_schedule(db, site_id);
  return {{"created", ids.size()}, {"ids", ids}};
}

}  // namespace affiliate

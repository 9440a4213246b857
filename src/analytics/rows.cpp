/*
 * Turns GA4 and Search Console answers into typed records and finds the article a page path
 * belongs to. The parsers are lenient: a metric of the wrong type counts as zero, and an answer
 * without a rows array gives an empty result. Search Console addresses pass through path_of, so
 * that both sources can be joined on path and date. The article lookup exists twice, as single
 * queries in match_article and as an in-memory index in ArticleMatcher. Both must give the same
 * answers, so a change to the order of attempts or to the matching rule belongs in both.
 */
#include "analytics/rows.h"

#include <cmath>
#include <limits>

#include "platform/http.h"
#include "platform/json.h"
#include "platform/numbers.h"
#include "platform/strings.h"
#include "platform/time.h"

using json = nlohmann::json;

namespace analytics {
namespace {

// Casting NaN or a double outside the int64 range is undefined in C++, so those cases are settled
// first: NaN gives 0, the others the nearest limit. The upper literal becomes 2^63 as a double,
// one more than the maximum, hence >= and not >. In range the fraction is dropped: 2.9 gives 2,
// -2.9 gives -2.
std::int64_t toward_zero(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// GA4 sends metric values as JSON strings.
std::optional<double> number_text(const json& v) {
  if (!v.is_string()) return std::nullopt;
  return platform::numbers::parse_f64(v.get_ref<const std::string&>());
}

using platform::member;

// The null is static because a reference to it is returned. The bounds check is needed: operator[]
// on a const json array does not check the index itself.
const json& element(const json& arr, std::size_t i) {
  static const json null;
  return arr.is_array() && i < arr.size() ? arr[i] : null;
}

std::string text_or_empty(const json& v) {
  return v.is_string() ? v.get<std::string>() : "";
}

double number_or_zero(const json& v) {
  return v.is_number() ? v.get<double>() : 0.0;
}

std::int64_t int_of_number(const json& v) {
  return v.is_number() ? toward_zero(v.get<double>()) : 0;
}

// "20240307" -> "2024-03-07"; nothing unless eight digits of a real day.
std::optional<std::string> ga_date(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() != 8) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::string ymd = s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
  // Adding zero days serves as the calendar check: "20240230" passes the digit test but names no
  // day.
  if (!platform::time::add_days_to_date(ymd, 0)) return std::nullopt;
  return ymd;
}

const json& rows_of(const json& answer) {
  return member(answer, "rows");
}

// A fraction as a percentage with two decimals: round(x × 100 × 100) ÷ 100.
double percent2(double fraction) {
  // 0.45678 becomes 4567.8, rounds to 4568 and gives 45.68.
  return std::round(fraction * 100 * 100) / 100;
}

}  // namespace

double round2(double x) {
  return std::round(x * 100) / 100;
}
double round1(double x) {
  return std::round(x * 10) / 10;
}

std::vector<GaRow> parse_ga_rows(const json& answer) {
  std::vector<GaRow> out;
  const json& rows = rows_of(answer);
  if (!rows.is_array()) return out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    const json& dims = member(r, "dimensionValues");
    // Dimensions and metrics are read by position, in the order fetch_ga4 names them; a change of
    // order there must be made here too. A row without a valid date is dropped, as the date is
    // part of the key it would be stored under.
    auto date = ga_date(member(element(dims, 0), "value"));
    if (!date) continue;
    const json& m = member(r, "metricValues");
    auto metric = [&](std::size_t i) { return number_text(member(element(m, i), "value")); };
    auto as_int = [&](std::size_t i) { return toward_zero(metric(i).value_or(0.0)); };
    GaRow g;
    g.date = std::move(*date);
    g.page_path = text_or_empty(member(element(dims, 1), "value"));
    g.pageviews = as_int(0);
    g.sessions = as_int(1);
    g.users = as_int(2);
    g.avg_session_duration = round2(metric(3).value_or(0.0));
    g.bounce_rate = percent2(metric(4).value_or(0.0));
    g.conversions = as_int(5);
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<ScRow> parse_sc_metrics(const json& answer) {
  std::vector<ScRow> out;
  const json& rows = rows_of(answer);
  if (!rows.is_array()) return out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    const json& keys = member(r, "keys");
    ScRow s;
    // Addresses that differ only in their host give the same path, so the result may hold several
    // records for one page and day; write_rows lets the last one win.
    s.page_path = path_of(text_or_empty(element(keys, 0)));
    s.date = text_or_empty(element(keys, 1));
    s.clicks = int_of_number(member(r, "clicks"));
    s.impressions = int_of_number(member(r, "impressions"));
    s.position = round2(number_or_zero(member(r, "position")));
    s.ctr = percent2(number_or_zero(member(r, "ctr")));
    out.push_back(std::move(s));
  }
  return out;
}

QueryLists parse_sc_queries(const json& answer) {
  QueryLists out;
  const json& rows = rows_of(answer);
  if (!rows.is_array()) return out;
  for (const auto& r : rows) {
    const json& keys = member(r, "keys");
    json entry = json::object();
    entry["query"] = element(keys, 1);
    entry["clicks"] = int_of_number(member(r, "clicks"));
    entry["impressions"] = int_of_number(member(r, "impressions"));
    entry["position"] = round2(number_or_zero(member(r, "position")));
    entry["ctr"] = percent2(number_or_zero(member(r, "ctr")));
    // The first entry of a path creates its array and later ones are appended, so addresses that
    // reduce to one path share a list.
    auto [it, fresh] = out.try_emplace(path_of(text_or_empty(element(keys, 0))), json::array());
    it->second.push_back(std::move(entry));
  }
  return out;
}

std::string path_of(std::string_view address) {
  // A full address without a path is the site's root. A bare path is cut at its query or fragment,
  // "/a?x=1" to "/a"; any other text falls through to "/".
  if (auto url = platform::http::parse_url(address)) return url->path.empty() ? "/" : url->path;
  if (!address.empty() && address.front() == '/')
    return std::string(address.substr(0, address.find_first_of("?#")));
  return "/";
}

std::optional<std::int64_t> match_article(db::Conn& c, std::int64_t site_id,
                                          std::string_view page_path) {
  // "/blog/my-post/" is trimmed to "blog/my-post", tried as a slug, then as "my-post", then as
  // part of an address. A path of slashes alone stops here; its pattern would otherwise be "%%",
  // which fits every address.
  std::size_t b = page_path.find_first_not_of('/');
  if (b == std::string_view::npos) return std::nullopt;
  std::size_t e = page_path.find_last_not_of('/');
  const std::string trimmed(page_path.substr(b, e - b + 1));
  // A failing statement gives no id, so the next attempt still runs.
  auto first = [&](const char* sql, const std::string& value) -> std::optional<std::int64_t> {
    try {
      if (auto r = db::row(c, sql, {site_id, value})) return db::int_member(*r, "id");
    } catch (const std::exception&) {
    }
    return std::nullopt;
  };
  constexpr const char* kBySlug =
      "SELECT id FROM articles WHERE site_id=?1 AND slug=?2 ORDER BY id LIMIT 1";
  if (auto id = first(kBySlug, trimmed)) return id;
  const auto slash = trimmed.rfind('/');
  if (auto id = first(kBySlug, slash == std::string::npos ? trimmed : trimmed.substr(slash + 1)))
    return id;
  // Escaped, so that "%" or "_" in a visitor's path cannot match another page's address.
  return first(
      "SELECT id FROM articles WHERE site_id=?1 AND wordpress_url<>'' AND wordpress_url LIKE ?2 "
      "ESCAPE '\\' ORDER BY id LIMIT 1",
      "%" + db::like_literal(trimmed) + "%");
}

namespace {

using platform::strings::ascii_lower;

// Patterns longer than this are an error in SQLite (MAX_LIKE_PATTERN_LENGTH), so no match.
constexpr std::size_t kMaxLikePattern = 50000;

}  // namespace

ArticleMatcher::ArticleMatcher(db::Conn& c, std::int64_t site_id) : c_(c), site_id_(site_id) {
  try {
    db::Cursor rows(c, "SELECT id, slug, wordpress_url FROM articles WHERE site_id=?1 ORDER BY id",
                    {site_id});
    while (rows.next()) {
      const std::int64_t id = rows.integer(0);
      // Rows come in id order and try_emplace keeps the first, so a slug used twice belongs to the
      // lowest id, as with ORDER BY id LIMIT 1 in match_article.
      if (!rows.is_null(1)) by_slug_.try_emplace(rows.text(1), id);
      if (!rows.is_null(2)) {
        std::string url = rows.text(2);
        if (!url.empty()) addresses_.push_back({id, ascii_lower(url)});
      }
    }
    loaded_ = true;
  } catch (const std::exception&) {
    // A read that breaks off halfway would leave a partial index with wrong misses. It is emptied,
    // and loaded_ stays false, which sends match to the queries.
    by_slug_.clear();
    addresses_.clear();
  }
}

std::optional<std::int64_t> ArticleMatcher::match(std::string_view page_path) const {
  if (!loaded_) return match_article(c_, site_id_, page_path);
  std::size_t b = page_path.find_first_not_of('/');
  if (b == std::string_view::npos) return std::nullopt;
  const std::string trimmed(page_path.substr(b, page_path.find_last_not_of('/') - b + 1));
  if (auto it = by_slug_.find(trimmed); it != by_slug_.end()) return it->second;
  const auto slash = trimmed.rfind('/');
  if (slash != std::string::npos)
    if (auto it = by_slug_.find(trimmed.substr(slash + 1)); it != by_slug_.end()) return it->second;
  // The escaped pattern of match_article matches the path literally, with ASCII letters in
  // either case: a search in the lower-cased addresses.
  if (db::like_literal(trimmed).size() + 2 > kMaxLikePattern) return std::nullopt;
  const std::string needle = ascii_lower(trimmed);
  // The addresses are in id order, so the first hit is the one the LIKE query would return.
  for (const auto& a : addresses_)
    if (a.lower.find(needle) != std::string::npos) return a.id;
  return std::nullopt;
}

}  // namespace analytics

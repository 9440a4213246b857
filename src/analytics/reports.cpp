/*
 * Answers the analytics commands of a site: the overview, the article and cluster reports, the
 * connection status, and the changes to ROI settings and connection. The overview reads the metric
 * rows of two adjoining windows in one pass and adds them up in C++ with the arithmetic and order
 * of SQLite's aggregates; the other reports leave the adding to SQL. Windows start at a date from
 * day_str and have no upper end. The ROI figures take their prices from the site settings through
 * roi_config. Both writing commands load, change and save the settings under one lock, then
 * announce the change once the lock's block has ended.
 */
#include "analytics/reports.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "analytics/connection.h"
#include "analytics/google.h"
#include "analytics/rows.h"
#include "platform/json.h"
#include "platform/numbers.h"
#include "platform/secrets.h"
#include "platform/time.h"
#include "platform/unicode.h"

using json = nlohmann::json;

namespace analytics {
namespace {

// COALESCE makes an empty window give 0 instead of NULL. NULLIF keeps a position of 0 out of the
// average: 4, 0 and 8 average to 6, not 4. Totals computes the same columns in C++, so the two
// must change together.
constexpr const char* kTotals =
    "COALESCE(SUM(pageviews),0) AS total_pageviews, COALESCE(SUM(sessions),0) AS "
    "total_sessions, COALESCE(SUM(users),0) AS total_users, COALESCE(AVG(bounce_rate),0) AS "
    "avg_bounce_rate, COALESCE(SUM(clicks),0) AS total_clicks, COALESCE(SUM(impressions),0) AS "
    "total_impressions, COALESCE(AVG(NULLIF(avg_position,0)),0) AS avg_position, "
    "COALESCE(SUM(conversions),0) AS total_conversions";

// Statements of the reports: a failure ends the report with the database's own message.
std::vector<json> q(db::Conn& c, const std::string& sql, const db::Params& params) {
  try {
    return db::rows(c, sql, params);
  } catch (const std::exception& e) {
    throw Error(qerr(e));
  }
}

// Callers that look up one record notice a missing row by the missing member in the empty object.
json first_or_empty(std::vector<json> rows) {
  return rows.empty() ? json::object() : std::move(rows.front());
}

// Only 7, 30 and 90 pass; any other number, like no number, gives the fallback, so 14 with a
// fallback of 30 becomes 30. This also keeps the value small enough for the int cast in day_str.
std::int64_t window(std::optional<std::int64_t> days, std::int64_t fallback) {
  return days && (*days == 7 || *days == 30 || *days == 90) ? *days : fallback;
}

// Touches numbers only, so a null stays null and "no position" does not turn into 0.
void round_member(json& obj, const char* key, double (*round)(double)) {
  auto it = obj.find(key);
  if (it != obj.end() && it->is_number()) *it = round(it->get<double>());
}

void round_summary(json& s) {
  round_member(s, "avg_bounce_rate", round2);
  round_member(s, "avg_position", round2);
}

std::int64_t int_or_zero(const json& obj, const char* key) {
  return db::int_member(obj, key).value_or(0);
}

// A float that is not finite is written as null.
json finite(double v) {
  return std::isfinite(v) ? json(v) : json(nullptr);
}

// The settings may hold a number or its text, so 12.5 and "12.5" both count. A missing member,
// another type or unreadable text gives the fallback, while a stored 0 is kept as 0.
double amount(const json& roi, const char* key, double fallback) {
  auto it = roi.find(key);
  if (it == roi.end()) return fallback;
  if (it->is_number()) return it->get<double>();
  if (it->is_string())
    return platform::numbers::parse_f64(it->get_ref<const std::string&>()).value_or(fallback);
  return fallback;
}

// The filter becomes part of the SQL text, so it must be a fixed clause with placeholders; the
// values are bound as parameters.
std::string summary_sql(const char* filter) {
  return fmt::format("SELECT {} FROM analytics_metrics WHERE {}", kTotals, filter);
}

// A value as SQLite's aggregates give it: NULL, an integer or a double.
struct Num {
  // Tells which of the two fields below holds the value: i for integer, r for real, neither for
  // null.
  enum class Kind { null, integer, real } kind = Kind::null;
  std::int64_t i = 0;
  double r = 0;
  json to_json() const {
    return kind == Kind::integer ? json(i) : kind == Kind::real ? finite(r) : json(nullptr);
  }
};

// SQLite's order of two such values: NULL first, then numbers by value; an integer against a
// double is compared in long double, as SQLite does.
int compare(const Num& a, const Num& b) {
  using K = Num::Kind;
  // Each side counts 1 if it has a value, so null against 5 gives 0 - 1 = -1 and null against null
  // gives 0.
  if (a.kind == K::null || b.kind == K::null) return (a.kind != K::null) - (b.kind != K::null);
  // Integers are compared as integers because a double cannot tell neighbouring values apart above
  // 2^53.
  if (a.kind == K::integer && b.kind == K::integer) return (a.i > b.i) - (a.i < b.i);
  const long double x = a.kind == K::integer ? static_cast<long double>(a.i) : a.r;
  const long double y = b.kind == K::integer ? static_cast<long double>(b.i) : b.r;
  return (x > y) - (x < y);
}

// A numeric column of a metric row as the aggregates see it. A text or blob (the sync never
// writes one) adds the number SQLite reads from it and compares above every number.
struct Cell {
  using Type = db::Cursor::Type;
  // Decides which field to read: i for an integer, r for any other type but null.
  Type type = Type::null;
  std::int64_t i = 0;
  double r = 0;
  // An integer 0, a real 0.0 and a null fail; a text passes whatever number is read from it, since
  // SQLite never finds a text equal to a number.
  bool nonzero() const {  // what NULLIF(x,0) keeps
    return type == Type::integer ? i != 0 : type != Type::null && (type != Type::real || r != 0);
  }
  // Differs from nonzero() for negative numbers: -1 passes there and fails here.
  bool positive() const {  // x IS NOT NULL AND x>0
    return type == Type::integer ? i > 0 : type != Type::null && (type != Type::real || r > 0);
  }
};

// The type is fetched before the value, as SQLite leaves a column's type undefined once its value
// has been converted.
Cell cell(const db::Cursor& cur, int col) {
  Cell v;
  v.type = cur.type(col);
  if (v.type == Cell::Type::integer)
    v.i = cur.integer(col);
  else if (v.type != Cell::Type::null)
    v.r = cur.real(col);
  return v;
}

// SUM and AVG as SQLite adds them, so the figures stay those of plain SQL aggregates: integers
// add exactly (an overflow fails the report) until the first other value; beside that a double
// adds every value in row order, which AVG divides and SUM returns once a non-integer came in.
struct Sum {
  // Runs over every non-null value, integers included, so an average or a late switch to floating
  // point needs no second pass.
  double real = 0;
  // The exact integer total counts only while approx is false; n counts the non-null values and is
  // the divisor of the average.
  std::int64_t whole = 0, n = 0;
  // approx means that sum() must answer with real; overflow means that it must throw.
  bool approx = false, overflow = false;
  // With 1, 2.5 and 3, whole stops at 1 when approx is set and real reaches 6.5, which sum()
  // returns. Nulls change nothing, not even the count.
  void add(const Cell& v) {
    if (v.type == Cell::Type::null) return;
    ++n;
    if (v.type == Cell::Type::integer) {
      real += static_cast<double>(v.i);
      // The flags are tested first, so integers that come after a non-integer can no longer
      // overflow. The builtin stores a wrapped total on overflow, and setting both flags keeps
      // that total from being used.
      if (!approx && !overflow && __builtin_add_overflow(whole, v.i, &whole))
        approx = overflow = true;
    } else {
      real += v.r;
      approx = true;
    }
  }
  Num sum() const {
    // No values means null, not 0; whoever wants 0 passes the result through coalesce0.
    if (n == 0) return {};
    if (overflow) throw Error("integer overflow");
    // The kind follows the input: 2 and 3 give the integer 5, while 2 and 3.0 give the real 5.0.
    return approx ? Num{Num::Kind::real, 0, real} : Num{Num::Kind::integer, whole, 0};
  }
  // Divides the floating total, so an integer overflow that makes sum() throw does not stop the
  // average.
  Num avg() const {
    return n == 0 ? Num{} : Num{Num::Kind::real, 0, real / static_cast<double>(n)};
  }
};

// Does the work of COALESCE(x,0) for the summaries. The trend and the top lists call to_json
// directly and keep their nulls.
json coalesce0(const Num& v) {
  return v.kind == Num::Kind::null ? json(0) : v.to_json();
}

// The columns of one metric row that the overview aggregates.
struct MetricRow {
  std::string date, page;
  // The article id is a Cell too, because its type decides whether the row belongs to an article
  // at all.
  Cell article, pageviews, sessions, users, bounce, clicks, impressions, position, conversions;
};

// The eight totals of a summary.
struct Totals {
  Sum pageviews, sessions, users, bounce, clicks, impressions, position, conversions;
  void add(const MetricRow& m) {
    pageviews.add(m.pageviews);
    sessions.add(m.sessions);
    users.add(m.users);
    bounce.add(m.bounce);
    clicks.add(m.clicks);
    impressions.add(m.impressions);
    // Mirrors the NULLIF in kTotals: a zero position adds neither to the total nor to the count.
    if (m.position.nonzero()) position.add(m.position);
    conversions.add(m.conversions);
  }
  // The keys are the column names of kTotals, so summaries built here and by SQL have the same
  // shape.
  json object() const {
    return {{"total_pageviews", coalesce0(pageviews.sum())},
            {"total_sessions", coalesce0(sessions.sum())},
            {"total_users", coalesce0(users.sum())},
            {"avg_bounce_rate", coalesce0(bounce.avg())},
            {"total_clicks", coalesce0(clicks.sum())},
            {"total_impressions", coalesce0(impressions.sum())},
            {"avg_position", coalesce0(position.avg())},
            {"total_conversions", coalesce0(conversions.sum())}};
  }
};

// One date of the trend.
struct Day {
  std::string date;
  Sum pageviews, sessions, users, clicks, impressions;
};

// What one article or page adds up over the current window.
struct Group {
  Sum pageviews, sessions, clicks, impressions;
  Sum position;  // AVG(NULLIF(avg_position,0))
  Sum ranked;    // AVG(avg_position) over the rows with a position above 0
  void add(const MetricRow& m) {
    pageviews.add(m.pageviews);
    sessions.add(m.sessions);
    clicks.add(m.clicks);
    impressions.add(m.impressions);
    // A position of 3 goes into both sums, 0 or null into neither, and a negative one into the
    // first alone.
    if (m.position.nonzero()) position.add(m.position);
    if (m.position.positive()) ranked.add(m.position);
  }
};

// Everything the overview aggregates, from one pass over the rows of both windows.
struct Windows {
  Totals current, previous;
  std::vector<Day> days;
  // Neither map has a dependable order, so analytics_overview sorts the ids and paths before it
  // builds a list; otherwise the order of ties would be arbitrary.
  std::unordered_map<std::int64_t, Group> articles;
  std::unordered_map<std::string, Group> pages;
  std::unordered_map<std::int64_t, Sum> previous_ranked;  // by article id
};

// The rows come oldest date first and by id within a date: the order in which the report's
// plain statements add them (grouped statements keep it within a group), so every floating sum
// comes out bit for bit the same.
Windows scan_windows(db::Conn& c, std::int64_t site_id, const std::string& w,
                     const std::string& p) {
  Windows out;
  out.articles.reserve(1024);
  out.pages.reserve(1024);
  try {
    db::Cursor cur(c,
                   "SELECT date, article_id, page_path, pageviews, sessions, users, bounce_rate, "
                   "clicks, impressions, avg_position, conversions FROM analytics_metrics WHERE "
                   "site_id=?1 AND date>=?2 ORDER BY date, id",
                   {site_id, p});
    // One object serves all rows. Each of its fields is assigned anew in the loop, which a new
    // column must be as well, or the previous row's value would carry over.
    MetricRow m;
    while (cur.next()) {
      m.date = cur.text(0);
      m.article = cell(cur, 1);
      m.page = cur.text(2);
      m.pageviews = cell(cur, 3);
      m.sessions = cell(cur, 4);
      m.users = cell(cur, 5);
      m.bounce = cell(cur, 6);
      m.clicks = cell(cur, 7);
      m.impressions = cell(cur, 8);
      m.position = cell(cur, 9);
      m.conversions = cell(cur, 10);
      // Only an integer id can name an article (and is kept in the previous positions' map).
      const bool article = m.article.type == Cell::Type::integer;
      // Dates are compared as text, which is time order for year-month-day strings. With 30 days,
      // a row 45 days old is in the previous window and one exactly 30 days old is in the current
      // one.
      if (m.date < w) {
        out.previous.add(m);
        // Takes only positions above 0, like Group::ranked for the current window, so that
        // position_changes compares two averages made by the same rule.
        if (article && m.position.positive()) out.previous_ranked[m.article.i].add(m.position);
        continue;
      }
      out.current.add(m);
      // Sorted rows put equal dates side by side, so a look at the last Day is enough. Without
      // that order a date could appear twice. The reference below is taken after the push, which
      // may move the elements.
      if (out.days.empty() || out.days.back().date != m.date) out.days.push_back(Day{m.date});
      Day& d = out.days.back();
      d.pageviews.add(m.pageviews);
      d.sessions.add(m.sessions);
      d.users.add(m.users);
      d.clicks.add(m.clicks);
      d.impressions.add(m.impressions);
      // Each current row counts for its page, whether or not it names an article, so the page
      // totals can exceed those of the articles.
      out.pages[m.page].add(m);
      if (article) out.articles[m.article.i].add(m);
    }
  } catch (const std::exception& e) {
    // The cursor is opened here and not through q(), so this function turns the failure into an
    // Error itself.
    throw Error(qerr(e));
  }
  return out;
}

// ORDER BY key DESC LIMIT n over groups in the order GROUP BY gives them: a stable sort, largest
// first, then the first `limit`.
void top(std::vector<std::pair<Num, json>>& rows, std::size_t limit) {
  // Null is the lowest value and so comes last: 5, null, 9, 5 becomes 9, 5, 5, null. The two fives
  // keep their incoming order, which the caller must therefore have set.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return compare(a.first, b.first) > 0; });
  if (rows.size() > limit) rows.resize(limit);
}

// Drops the sort keys, so it can only follow top(). Taking the rows by value lets the JSON be
// moved out.
std::vector<json> values(std::vector<std::pair<Num, json>> rows) {
  std::vector<json> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(std::move(r.second));
  return out;
}

// The change is previous minus current, so a positive number means a move towards the top: from
// 8.0 to 5.5 gives 2.5. Articles with no earlier position stay in the list with null for both
// fields.
json position_changes(const std::vector<json>& current,
                      const std::unordered_map<std::int64_t, double>& previous) {
  std::vector<std::pair<double, json>> entries;
  entries.reserve(current.size());
  for (const auto& r : current) {
    const std::int64_t id = int_or_zero(r, "article_id");
    auto cp = r.find("current_position");
    const double cur = cp != r.end() && cp->is_number() ? cp->get<double>() : 0.0;
    json e = {{"article_id", id},
              {"title", r.value("title", json(nullptr))},
              {"slug", r.value("slug", json(nullptr))},
              {"current_position", round1(cur)},
              {"previous_position", nullptr},
              {"change", nullptr}};
    // Minus infinity sorts articles without an earlier position below each real change, while
    // their change in the answer remains null.
    double key = -std::numeric_limits<double>::infinity();
    if (auto it = previous.find(id); it != previous.end()) {
      e["previous_position"] = round1(it->second);
      // Rounded from the exact positions, so it can differ slightly from the difference between
      // the two rounded positions shown.
      key = round1(it->second - cur);
      e["change"] = key;
    }
    entries.emplace_back(key, std::move(e));
  }
  // Largest gains come first, then losses, then articles with nothing to compare. Ties keep the
  // order of `current`, and the cut to 20 below drops entries from the end.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  json out = json::array();
  for (std::size_t i = 0; i < entries.size() && i < 20; ++i)
    out.push_back(std::move(entries[i].second));
  return out;
}

// Writes a JSON array for json_each, so one bound parameter carries any number of ids: 7 and 12
// give "[7,12]". An empty list gives "[]", which matches no row.
std::string id_list(const std::vector<std::int64_t>& ids) {
  std::string out = "[";
  for (std::int64_t id : ids) {
    if (out.size() > 1) out += ',';
    out += std::to_string(id);
  }
  return out + "]";
}

}  // namespace

// Counts back from today in UTC and falls back to today if the date cannot be computed. The
// callers here pass 180 at most, twice the longest window.
std::string day_str(std::int64_t days) {
  const std::string today = platform::time::utc_date(platform::time::now());
  return platform::time::add_days_to_date(today, -static_cast<int>(days)).value_or(today);
}

// Works in place and leaves a null position null, as round_member skips what is not a number.
void round_cols(std::vector<json>& rows) {
  for (auto& r : rows) round_member(r, "avg_position", round1);
}

std::string qerr(const std::exception& e) {
  return e.what();
}

// Scans the metrics once for both windows and builds every list from that result. Further
// statements fetch only article data and pick by quality score, through the same read view.
json analytics_overview(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::int64_t days = window(a.opt_integer("days"), 30);
  auto view = ctx.db->read();
  db::Conn& c = view;
  const std::string w = day_str(days), p = day_str(2 * days);
  const Windows win = scan_windows(c, site_id, w, p);

  json summary = win.current.object();
  round_summary(summary);
  json prev = win.previous.object();

  // Holds a date only if rows exist for it, so gaps are not filled. A figure whose values are all
  // null on that date stays null instead of 0.
  std::vector<json> trend;
  trend.reserve(win.days.size());
  for (const Day& d : win.days)
    trend.push_back({{"date", d.date},
                     {"pageviews", d.pageviews.sum().to_json()},
                     {"sessions", d.sessions.sum().to_json()},
                     {"users", d.users.sum().to_json()},
                     {"clicks", d.clicks.sum().to_json()},
                     {"impressions", d.impressions.sum().to_json()}});

  // The articles the rows name, as the join finds them, by id as GROUP BY article_id takes them.
  std::vector<std::int64_t> ids;
  ids.reserve(win.articles.size());
  for (const auto& [id, g] : win.articles) ids.push_back(id);
  // The map gave the ids in no fixed order; the backward walk below relies on them being
  // ascending.
  std::sort(ids.begin(), ids.end());
  std::unordered_map<std::int64_t, json> known;
  // One statement fetches all the articles. An id whose article no longer exists gets no entry in
  // `known`, and the loop below skips it, as an inner join would.
  for (auto& r : q(c,
                   "SELECT id, title, quality_score, slug FROM articles WHERE id IN (SELECT value "
                   "FROM json_each(?1))",
                   {id_list(ids)}))
    known.emplace(int_or_zero(r, "id"), std::move(r));

  std::vector<std::pair<Num, json>> top_articles;
  std::vector<json> current;
  std::vector<std::int64_t> quiet;  // under 50 pageviews
  // GROUP BY takes the direction of a one-term ORDER BY: with "ORDER BY ... DESC" the groups come
  // by article id (or page path) from the largest, and ties keep that order.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    const std::int64_t id = *it;
    const Group& g = win.articles.at(id);
    auto art = known.find(id);
    if (art == known.end()) continue;
    const json& r = art->second;
    const Num pageviews = g.pageviews.sum();
    top_articles.emplace_back(pageviews, json{{"article_id", id},
                                              {"title", r.at("title")},
                                              {"quality_score", r.at("quality_score")},
                                              {"slug", r.at("slug")},
                                              {"total_pageviews", pageviews.to_json()},
                                              {"total_sessions", g.sessions.sum().to_json()},
                                              {"total_clicks", g.clicks.sum().to_json()},
                                              {"total_impressions", g.impressions.sum().to_json()},
                                              {"avg_position", g.position.avg().to_json()}});
    // Null compares below 50, so it needs its own test to stay out, just as a SQL comparison would
    // drop it. An article with 49 pageviews is quiet, one with 50 is not.
    if (compare(pageviews, Num{Num::Kind::integer, 50, 0}) < 0 && pageviews.kind != Num::Kind::null)
      quiet.push_back(id);
    if (g.ranked.n > 0)  // no ORDER BY there: its groups come from the smallest id
      current.push_back({{"article_id", id},
                         {"title", r.at("title")},
                         {"slug", r.at("slug")},
                         {"current_position", g.ranked.avg().to_json()}});
  }
  // The loop went from the largest id down; turned round, ties in position_changes show the
  // smaller id first.
  std::reverse(current.begin(), current.end());
  // Sorting and cutting need the keys, so this comes before values(). Rounding follows last and
  // touches only the rows that are kept.
  top(top_articles, 20);
  auto top_article_rows = values(std::move(top_articles));
  round_cols(top_article_rows);

  // Pointers avoid copying the groups. They stay valid because `win` is const and outlives them.
  std::vector<const std::pair<const std::string, Group>*> pages;
  pages.reserve(win.pages.size());
  for (const auto& pg : win.pages) pages.push_back(&pg);
  // Compares paths byte by byte, like SQLite's default text order, from the largest down. This
  // settles the order of pages with equal pageviews.
  std::sort(pages.begin(), pages.end(), [](auto x, auto y) { return x->first > y->first; });
  std::vector<std::pair<Num, json>> top_pages;
  top_pages.reserve(pages.size());
  for (const auto* pg : pages) {
    const Group& g = pg->second;
    const Num pageviews = g.pageviews.sum();
    top_pages.emplace_back(pageviews, json{{"page_path", pg->first},
                                           {"total_pageviews", pageviews.to_json()},
                                           {"total_sessions", g.sessions.sum().to_json()},
                                           {"total_clicks", g.clicks.sum().to_json()},
                                           {"total_impressions", g.impressions.sum().to_json()},
                                           {"avg_position", g.position.avg().to_json()}});
  }
  top(top_pages, 20);
  auto top_page_rows = values(std::move(top_pages));
  round_cols(top_page_rows);

  // The database compares and orders the quality scores; ties keep the group order.
  std::vector<json> under;
  // Picks articles with a good score but little traffic: 72 with 12 pageviews qualifies, 59 does
  // not, and a null score fails the comparison.
  for (const auto& r : q(c,
                         "SELECT id FROM articles WHERE id IN (SELECT value FROM json_each(?1)) "
                         "AND quality_score>=60 ORDER BY quality_score DESC, id DESC LIMIT 10",
                         {id_list(quiet)})) {
    const std::int64_t id = int_or_zero(r, "id");
    // Neither at() can miss: `quiet` holds only ids that were found both in `known` and in
    // win.articles.
    const json& art = known.at(id);
    const Group& g = win.articles.at(id);
    under.push_back({{"article_id", id},
                     {"title", art.at("title")},
                     {"quality_score", art.at("quality_score")},
                     {"slug", art.at("slug")},
                     {"total_pageviews", g.pageviews.sum().to_json()},
                     {"total_clicks", g.clicks.sum().to_json()},
                     {"avg_position", g.position.avg().to_json()}});
  }
  round_cols(under);

  std::unordered_map<std::int64_t, double> previous;
  for (const auto& [id, s] : win.previous_ranked) {
    const json v = s.avg().to_json();
    // An average that came out null or not finite is left out, so its article counts as having no
    // earlier position.
    if (v.is_number()) previous[id] = v.get<double>();
  }
  json changes = position_changes(current, previous);

  return {{"days", days},
          {"summary", std::move(summary)},
          {"prev_summary", std::move(prev)},
          {"daily_trend", std::move(trend)},
          {"top_articles", std::move(top_article_rows)},
          {"top_pages", std::move(top_page_rows)},
          {"underperforming", std::move(under)},
          {"position_changes", std::move(changes)}};
}

// Needs the rows newest date first, as analytics_article reads them, because the first row seen
// for a page decides which later ones count. Clicks and impressions are added per query text,
// position and ctr are averaged, and the 50 queries with the most clicks remain.
json aggregate_queries(const std::vector<json>& daily) {
  struct Q {
    std::int64_t clicks = 0, impressions = 0;
    std::vector<double> positions, ctrs;
  };
  std::unordered_map<std::string, Q> merged;
  // Remembers the order in which queries first appear, which the map loses and which decides ties
  // in clicks.
  std::vector<std::string> order;
  // The unsigned test comes first because nlohmann also reports unsigned values as integers, and
  // one above INT64_MAX would not fit. Such a value, like a float or a text, counts as 0.
  auto whole = [](const json& e, const char* key) -> std::int64_t {
    auto it = e.find(key);
    if (it == e.end()) return 0;
    if (it->is_number_unsigned())
      return it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)
                 ? static_cast<std::int64_t>(it->get<std::uint64_t>())
                 : 0;
    return it->is_number_integer() ? it->get<std::int64_t>() : 0;
  };
  auto num = [](const json& e, const char* key) {
    auto it = e.find(key);
    return it != e.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  // Every date row of a page carries the query list of the seven-day window it was synced in,
  // so a page's list counts once per seven days (the newest row's), not once per row.
  std::unordered_map<std::string, std::string> next_window;  // page path -> latest date to count
  for (const auto& row : daily) {
    const std::string date = db::str_member(row, "date").value_or("");
    auto [next, first] = next_window.try_emplace(db::str_member(row, "page_path").value_or(""));
    // The first row of a page always counts; a later one counts once its date is no newer than the
    // stored limit.
    if (!first && date > next->second) continue;
    // With daily rows from the 20th back, the 20th counts and sets the limit to the 13th; the 19th
    // to the 14th are skipped and the 13th counts next. The limit is set before the list is
    // checked, so a row without a usable list still uses up its seven days.
    next->second = platform::time::add_days_to_date(date, -7).value_or("");
    auto sq = row.find("search_queries");
    if (sq == row.end() || !sq->is_string()) continue;
    json list = platform::read_json(sq->get_ref<const std::string&>());
    if (!list.is_array()) continue;
    for (const auto& e : list) {
      if (!e.is_object()) continue;
      auto qt = e.find("query");
      if (qt == e.end() || !qt->is_string() || qt->get_ref<const std::string&>().empty()) continue;
      const std::string& text = qt->get_ref<const std::string&>();
      auto [it, fresh] = merged.try_emplace(text);
      if (fresh) order.push_back(text);
      Q& acc = it->second;
      acc.clicks += whole(e, "clicks");
      acc.impressions += whole(e, "impressions");
      acc.positions.push_back(num(e, "position"));
      acc.ctrs.push_back(num(e, "ctr"));
    }
  }
  // Each list entry weighs the same, whatever its impressions: positions 2 and 4 give 3.
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
  };
  std::vector<std::pair<std::int64_t, json>> pairs;
  pairs.reserve(order.size());
  for (const auto& text : order) {
    // The entry always exists, since a text enters `order` only when it has just been added to
    // `merged`.
    const Q& acc = merged[text];
    pairs.emplace_back(acc.clicks, json{{"query", text},
                                        {"clicks", acc.clicks},
                                        {"impressions", acc.impressions},
                                        {"position", round1(mean(acc.positions))},
                                        {"ctr", round2(mean(acc.ctrs))}});
  }
  // Being stable, the sort leaves queries with equal clicks in the order they were first seen.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  json out = json::array();
  for (std::size_t i = 0; i < pairs.size() && i < 50; ++i)
    out.push_back(std::move(pairs[i].second));
  return out;
}

json analytics_article(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t article_id = a.integer("articleId");
  const std::int64_t days = window(a.opt_integer("days"), 90);
  auto view = ctx.db->read();
  db::Conn& c = view;
  const std::string w = day_str(days);
  json article = first_or_empty(
      q(c,
        "SELECT a.id, a.site_id, a.title, a.slug, a.wordpress_url, a.quality_score, "
        "a.article_type, a.content_intent, a.cluster_id, cl.name AS cluster_name FROM articles a "
        "LEFT JOIN clusters cl ON cl.id=a.cluster_id WHERE a.id=?1",
        {article_id}));
  // No row gave an empty object, so the missing id is the sign of an unknown article, and no
  // metrics are read for it.
  if (!article.contains("id")) throw Error("article not found");
  json summary = first_or_empty(q(c, summary_sql("article_id=?1 AND date>=?2"), {article_id, w}));
  round_summary(summary);
  auto daily = q(c,
                 "SELECT * FROM analytics_metrics WHERE article_id=?1 AND date>=?2 ORDER BY date "
                 "DESC",
                 {article_id, w});
  // Must run before the loop below, which removes the raw query lists from the daily rows to keep
  // them out of the answer.
  json queries = aggregate_queries(daily);
  for (auto& r : daily) r.erase("search_queries");
  return {{"article", std::move(article)},
          {"days", days},
          {"summary", std::move(summary)},
          {"daily", std::move(daily)},
          {"queries", std::move(queries)}};
}

// Each member falls back on its own, so a site without roi_config gets 25 per conversion, 0.05 per
// article, 0.2 per pillar and EUR. Settings that are no object are treated the same way.
RoiConfig roi_config(const json& settings) {
  json roi = json::object();
  if (settings.is_object()) {
    auto it = settings.find("roi_config");
    if (it != settings.end() && it->is_object()) roi = *it;
  }
  RoiConfig r;
  r.conversion_value = amount(roi, "conversion_value", 25.0);
  r.cost_per_article = amount(roi, "cost_per_article", 0.05);
  r.cost_per_pillar = amount(roi, "cost_per_pillar", 0.2);
  std::string currency = platform::text_member(roi, "currency");
  r.currency = currency.empty() ? "EUR" : currency;
  return r;
}

// Revenue counts the conversions within the window, whereas cost covers every article in the
// cluster. With the default prices, 10 articles of which 1 is a pillar and 2 conversions give
// revenue 50, cost 9 * 0.05 + 0.2 = 0.65 and an ROI of 7592.3 percent.
json cluster_roi_inner(db::Conn& c, std::int64_t cluster_id, std::int64_t days,
                       const RoiConfig& roi) {
  const std::string w = day_str(days);
  auto types = q(c, "SELECT article_type FROM articles WHERE cluster_id=?1", {cluster_id});
  const auto n = static_cast<std::int64_t>(types.size());
  const auto p =
      static_cast<std::int64_t>(std::count_if(types.begin(), types.end(), [](const json& r) {
        // Only the exact text "pillar" takes the pillar price; a missing or different type is
        // charged as a plain article.
        return db::str_member(r, "article_type") == std::optional<std::string>("pillar");
      }));
  json sums = first_or_empty(
      q(c,
        "SELECT COALESCE(SUM(m.pageviews),0) AS pv, COALESCE(SUM(m.sessions),0) AS se, "
        "COALESCE(SUM(m.clicks),0) AS cl, COALESCE(SUM(m.impressions),0) AS im, "
        "COALESCE(SUM(m.conversions),0) AS co\n"
        "        FROM analytics_metrics m WHERE m.article_id IN (SELECT id FROM articles WHERE "
        "cluster_id=?1) AND m.date>=?2",
        {cluster_id, w}));
  const std::int64_t pv = int_or_zero(sums, "pv"), co = int_or_zero(sums, "co");
  const double revenue = static_cast<double>(co) * roi.conversion_value;
  const double cost = roi.cost_per_article * static_cast<double>(n - p) +
                      roi.cost_per_pillar * static_cast<double>(p);
  double roi_pct = 0;
  // A cost of 0 leaves the figure at 0, since there is nothing to divide by. Multiplying by 10
  // before rounding keeps one decimal.
  if (cost > 0) roi_pct = std::round((revenue - cost) / cost * 100 * 10) / 10;
  return {{"pageviews", pv},
          {"sessions", int_or_zero(sums, "se")},
          {"clicks", int_or_zero(sums, "cl")},
          {"impressions", int_or_zero(sums, "im")},
          {"conversions", co},
          {"revenue", finite(round2(revenue))},
          {"cost", finite(round2(cost))},
          {"roi_percentage", finite(roi_pct)},
          {"currency", roi.currency},
          {"article_count", n},
          {"has_data", pv > 0}};
}

// Loads the prices once and applies them to each cluster, so all figures share one currency.
// Clusters without articles or metrics are listed too, with zeros.
json analytics_cluster_roi(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::int64_t days = window(a.opt_integer("days"), 30);
  auto view = ctx.db->read();
  db::Conn& c = view;
  const RoiConfig roi = roi_config(load_settings(c, site_id));
  std::vector<json> list;
  // The order by name matters beyond this loop: the stable sort below keeps it for clusters that
  // tie.
  for (const auto& r :
       q(c, "SELECT id, name FROM clusters WHERE site_id=?1 ORDER BY name", {site_id})) {
    const std::int64_t id = int_or_zero(r, "id");
    json figures = cluster_roi_inner(c, id, days, roi);
    figures["cluster_id"] = id;
    figures["name"] = r.value("name", json(nullptr));
    list.push_back(std::move(figures));
  }
  // Revenue, then pageviews, both larger first; what has no number ranks last.
  std::stable_sort(list.begin(), list.end(), [](const json& x, const json& y) {
    // Revenue is null where finite() refused it, so number against null is settled before any
    // values are compared. With equal revenue, 300 pageviews come before 120.
    const json &rx = x["revenue"], &ry = y["revenue"];
    if (rx.is_number() != ry.is_number()) return rx.is_number();
    if (rx.is_number() && rx.get<double>() != ry.get<double>())
      return rx.get<double>() > ry.get<double>();
    auto px = db::int_member(x, "pageviews"), py = db::int_member(y, "pageviews");
    if (px.has_value() != py.has_value()) return px.has_value();
    // After the line above, both counts are present or both absent. Two absent ones must give
    // false, as a sort needs a strict order.
    return px && *px > *py;
  });
  return {{"days", days}, {"currency", roi.currency}, {"clusters", std::move(list)}};
}

json analytics_cluster_detail(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t cluster_id = a.integer("clusterId");
  const std::int64_t days = window(a.opt_integer("days"), 30);
  const std::string w = day_str(days);
  auto view = ctx.db->read();
  db::Conn& c = view;
  json cluster =
      first_or_empty(q(c, "SELECT id, site_id, name FROM clusters WHERE id=?1", {cluster_id}));
  // The cluster row comes first because its site_id leads to the settings that hold the prices. An
  // unknown cluster yields no site_id and ends the report here.
  auto site_id = db::int_member(cluster, "site_id");
  if (!site_id) throw Error("cluster not found");
  const RoiConfig roi = roi_config(load_settings(c, *site_id));
  json figures = cluster_roi_inner(c, cluster_id, days, roi);
  // Articles without an intent form one group whose intent is null. Only articles with metric rows
  // in the window are counted.
  auto intents =
      q(c,
        "SELECT a.content_intent AS intent, COUNT(DISTINCT m.article_id) AS post_count, "
        "COALESCE(SUM(m.pageviews),0) AS pageviews, COALESCE(SUM(m.clicks),0) AS clicks,\n"
        "        COALESCE(SUM(m.impressions),0) AS impressions, COALESCE(SUM(m.conversions),0) AS "
        "conversions FROM analytics_metrics m JOIN articles a ON a.id=m.article_id\n"
        "        WHERE a.cluster_id=?1 AND m.date>=?2 GROUP BY a.content_intent",
        {cluster_id, w});
  for (auto& r : intents) {
    // Uses the same conversion value as the cluster figures, so apart from rounding the groups add
    // up to the cluster's revenue.
    r["revenue"] =
        finite(round2(static_cast<double>(int_or_zero(r, "conversions")) * roi.conversion_value));
    r["currency"] = roi.currency;
  }
  // Articles with no metric rows in the window are missing here, although the ROI cost counts
  // them. The average has no COALESCE, so an article without a position keeps null.
  auto posts =
      q(c,
        "SELECT m.article_id, a.title, a.content_intent, a.article_type, "
        "COALESCE(SUM(m.pageviews),0) AS total_pageviews, COALESCE(SUM(m.clicks),0) AS "
        "total_clicks,\n"
        "        COALESCE(SUM(m.conversions),0) AS total_conversions, "
        "AVG(NULLIF(m.avg_position,0)) AS avg_position FROM analytics_metrics m JOIN articles a "
        "ON a.id=m.article_id\n"
        "        WHERE a.cluster_id=?1 AND m.date>=?2 GROUP BY m.article_id ORDER BY "
        "SUM(m.pageviews) DESC",
        {cluster_id, w});
  round_cols(posts);
  return {{"cluster", std::move(cluster)},
          {"days", days},
          {"roi", std::move(figures)},
          {"intents", std::move(intents)},
          {"posts", std::move(posts)}};
}

json analytics_set_roi_config(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  auto positive = [&](const char* key) {
    // The comparison is also false for NaN, so that is stored as 0 just like a negative number. A
    // stored 0 is respected by roi_config and not replaced by the default.
    const double v = a.number(key);
    return v > 0 ? v : 0.0;
  };
  const double conversion = positive("conversionValue");
  const double article = positive("costPerArticle");
  const double pillar = positive("costPerPillar");
  // " usd " is stored as "USD", and blanks alone become EUR.
  std::string currency = platform::unicode::trim(a.text("currency"));
  currency = currency.empty() ? "EUR" : platform::unicode::to_upper(currency);
  {
    // Loading and saving share one lock, because a change saved by another writer in between would
    // be overwritten. Only the roi_config member is replaced; the rest of the settings goes back
    // as loaded.
    auto lk = ctx.db->lock();
    json settings = load_settings(lk, site_id);
    settings["roi_config"] = {{"conversion_value", conversion},
                              {"cost_per_article", article},
                              {"cost_per_pillar", pillar},
                              {"currency", currency}};
    save_settings(lk, site_id, settings);
  }
  // Stands outside the block above, so the lock object is already gone when the change is
  // announced.
  command::changed(ctx.app);
  return nullptr;
}

// Reports what is stored, without calling Google. Trouble with the key file or the row count
// weakens the answer to null or 0 instead of ending it.
json analytics_status(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  auto view = ctx.db->read();
  json settings = load_settings(view, site_id);
  json g = settings.value("ga4", json(nullptr));
  // Gives null for a missing member or a missing connection, so the answer has the same keys in
  // each case.
  auto copy = [&](const char* key) {
    return g.is_object() ? g.value(key, json(nullptr)) : json(nullptr);
  };
  const std::string credentials = platform::text_member(g, "credentials");
  // Looks only at whether both texts are present. A key that cannot be opened still shows as
  // connected, with a null email as the hint.
  const bool connected = !credentials.empty() && !platform::text_member(g, "property_id").empty();
  json email = nullptr;
  try {
    // The key is opened just to read the account's email; neither the key nor its stored form goes
    // into the answer.
    email = parse_creds(secrets::open(credentials)).client_email;
  } catch (const std::exception&) {
    email = nullptr;
  }
  const RoiConfig roi = roi_config(settings);
  std::int64_t count = 0;
  try {
    if (auto r = db::row(view, "SELECT COUNT(*) AS n FROM analytics_metrics WHERE site_id=?1",
                         {site_id}))
      count = int_or_zero(*r, "n");
  } catch (const std::exception&) {
    count = 0;
  }
  return {{"connected", connected},
          {"service_account_email", email},
          {"property_id", copy("property_id")},
          {"search_console_url", copy("search_console_url")},
          {"connected_at", copy("connected_at")},
          {"last_synced_at", copy("last_synced_at")},
          {"sync_status", copy("sync_status")},
          {"last_sync", copy("last_sync")},
          {"last_error", copy("last_error")},
          {"metric_rows", count},
          {"has_data", count > 0},
          {"roi_config",
           {{"conversion_value", roi.conversion_value},
            {"cost_per_article", roi.cost_per_article},
            {"cost_per_pillar", roi.cost_per_pillar},
            {"currency", roi.currency}}}};
}

// Removes the connection settings only, so the synced metric rows and the ROI prices stay. Erasing
// an absent member does nothing, so disconnecting twice works as well.
json analytics_disconnect(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  {
    // Held from load to save for the same reason as in analytics_set_roi_config: a change made in
    // between would be lost.
    auto lk = ctx.db->lock();
    json settings = load_settings(lk, site_id);
    settings.erase("ga4");
    save_settings(lk, site_id, settings);
  }
  command::changed(ctx.app);
  return nullptr;
}

}  // namespace analytics

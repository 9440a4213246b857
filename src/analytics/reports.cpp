#include "analytics/reports.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "analytics/connection.h"
#include "analytics/google.h"
#include "analytics/rows.h"
#include "lifecycle/numbers.h"
#include "platform/json.h"
#include "platform/secrets.h"
#include "platform/time.h"
#include "platform/unicode.h"

using json = nlohmann::json;

namespace analytics {
namespace {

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

json first_or_empty(std::vector<json> rows) {
  return rows.empty() ? json::object() : std::move(rows.front());
}

std::int64_t window(std::optional<std::int64_t> days, std::int64_t fallback) {
  return days && (*days == 7 || *days == 30 || *days == 90) ? *days : fallback;
}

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

double amount(const json& roi, const char* key, double fallback) {
  auto it = roi.find(key);
  if (it == roi.end()) return fallback;
  if (it->is_number()) return it->get<double>();
  if (it->is_string())
    return lifecycle::parse_f64(it->get_ref<const std::string&>()).value_or(fallback);
  return fallback;
}

std::string summary_sql(const char* filter) {
  return fmt::format("SELECT {} FROM analytics_metrics WHERE {}", kTotals, filter);
}

json position_changes(db::Conn& c, std::int64_t site_id, const std::string& w,
                      const std::string& p) {
  auto current = q(c,
                   "SELECT m.article_id, a.title, a.slug, AVG(m.avg_position) AS current_position "
                   "FROM analytics_metrics m JOIN articles a ON a.id=m.article_id\n"
                   "        WHERE m.site_id=?1 AND m.date>=?2 AND m.avg_position IS NOT NULL AND "
                   "m.avg_position>0 GROUP BY m.article_id",
                   {site_id, w});
  std::unordered_map<std::int64_t, double> previous;
  for (const auto& r : q(c,
                         "SELECT article_id, AVG(avg_position) AS prev_position FROM "
                         "analytics_metrics WHERE site_id=?1 AND date>=?2 AND date<?3 AND "
                         "article_id IS NOT NULL AND avg_position IS NOT NULL AND avg_position>0 "
                         "GROUP BY article_id",
                         {site_id, p, w})) {
    auto id = db::int_member(r, "article_id");
    auto it = r.find("prev_position");
    if (id && it != r.end() && it->is_number()) previous[*id] = it->get<double>();
  }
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
    double key = -std::numeric_limits<double>::infinity();
    if (auto it = previous.find(id); it != previous.end()) {
      e["previous_position"] = round1(it->second);
      key = round1(it->second - cur);
      e["change"] = key;
    }
    entries.emplace_back(key, std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  json out = json::array();
  for (std::size_t i = 0; i < entries.size() && i < 20; ++i)
    out.push_back(std::move(entries[i].second));
  return out;
}

}  // namespace

std::string day_str(std::int64_t days) {
  const std::string today = platform::time::utc_date(platform::time::now());
  return platform::time::add_days_to_date(today, -static_cast<int>(days)).value_or(today);
}

void round_cols(std::vector<json>& rows) {
  for (auto& r : rows) round_member(r, "avg_position", round1);
}

std::string qerr(const std::exception& e) {
  return e.what();
}

json analytics_overview(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::int64_t days = window(a.opt_integer("days"), 30);
  auto view = ctx.db->read();
  db::Conn& c = view;
  const std::string w = day_str(days), p = day_str(2 * days);

  json summary = first_or_empty(q(c, summary_sql("site_id=?1 AND date>=?2"), {site_id, w}));
  round_summary(summary);
  json prev =
      first_or_empty(q(c, summary_sql("site_id=?1 AND date>=?2 AND date<?3"), {site_id, p, w}));
  auto trend = q(c,
                 "SELECT date, SUM(pageviews) AS pageviews, SUM(sessions) AS sessions, SUM(users) "
                 "AS users, SUM(clicks) AS clicks, SUM(impressions) AS impressions FROM "
                 "analytics_metrics WHERE site_id=?1 AND date>=?2 GROUP BY date ORDER BY date",
                 {site_id, w});
  auto top_articles =
      q(c,
        "SELECT m.article_id, a.title, a.quality_score, a.slug, SUM(m.pageviews) AS "
        "total_pageviews, SUM(m.sessions) AS total_sessions, SUM(m.clicks) AS total_clicks, "
        "SUM(m.impressions) AS total_impressions, AVG(NULLIF(m.avg_position,0)) AS avg_position\n"
        "        FROM analytics_metrics m JOIN articles a ON a.id=m.article_id WHERE m.site_id=?1 "
        "AND m.date>=?2 GROUP BY m.article_id ORDER BY SUM(m.pageviews) DESC LIMIT 20",
        {site_id, w});
  round_cols(top_articles);
  auto top_pages =
      q(c,
        "SELECT page_path, SUM(pageviews) AS total_pageviews, SUM(sessions) AS total_sessions, "
        "SUM(clicks) AS total_clicks, SUM(impressions) AS total_impressions, "
        "AVG(NULLIF(avg_position,0)) AS avg_position\n"
        "        FROM analytics_metrics WHERE site_id=?1 AND date>=?2 GROUP BY page_path ORDER BY "
        "SUM(pageviews) DESC LIMIT 20",
        {site_id, w});
  round_cols(top_pages);
  auto under =
      q(c,
        "SELECT m.article_id, a.title, a.quality_score, a.slug, SUM(m.pageviews) AS "
        "total_pageviews, SUM(m.clicks) AS total_clicks, AVG(NULLIF(m.avg_position,0)) AS "
        "avg_position\n"
        "        FROM analytics_metrics m JOIN articles a ON a.id=m.article_id WHERE m.site_id=?1 "
        "AND m.date>=?2 AND a.quality_score>=60 GROUP BY m.article_id HAVING SUM(m.pageviews)<50 "
        "ORDER BY a.quality_score DESC LIMIT 10",
        {site_id, w});
  round_cols(under);
  json changes = position_changes(c, site_id, w, p);

  return {{"days", days},
          {"summary", std::move(summary)},
          {"prev_summary", std::move(prev)},
          {"daily_trend", std::move(trend)},
          {"top_articles", std::move(top_articles)},
          {"top_pages", std::move(top_pages)},
          {"underperforming", std::move(under)},
          {"position_changes", std::move(changes)}};
}

json aggregate_queries(const std::vector<json>& daily) {
  struct Q {
    std::int64_t clicks = 0, impressions = 0;
    std::vector<double> positions, ctrs;
  };
  std::unordered_map<std::string, Q> merged;
  std::vector<std::string> order;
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
    if (!first && date > next->second) continue;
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
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
  };
  std::vector<std::pair<std::int64_t, json>> pairs;
  pairs.reserve(order.size());
  for (const auto& text : order) {
    const Q& acc = merged[text];
    pairs.emplace_back(acc.clicks, json{{"query", text},
                                        {"clicks", acc.clicks},
                                        {"impressions", acc.impressions},
                                        {"position", round1(mean(acc.positions))},
                                        {"ctr", round2(mean(acc.ctrs))}});
  }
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
  if (!article.contains("id")) throw Error("article not found");
  json summary = first_or_empty(q(c, summary_sql("article_id=?1 AND date>=?2"), {article_id, w}));
  round_summary(summary);
  auto daily = q(c,
                 "SELECT * FROM analytics_metrics WHERE article_id=?1 AND date>=?2 ORDER BY date "
                 "DESC",
                 {article_id, w});
  json queries = aggregate_queries(daily);
  for (auto& r : daily) r.erase("search_queries");
  return {{"article", std::move(article)},
          {"days", days},
          {"summary", std::move(summary)},
          {"daily", std::move(daily)},
          {"queries", std::move(queries)}};
}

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

json cluster_roi_inner(db::Conn& c, std::int64_t cluster_id, std::int64_t days,
                       const RoiConfig& roi) {
  const std::string w = day_str(days);
  auto types = q(c, "SELECT article_type FROM articles WHERE cluster_id=?1", {cluster_id});
  const auto n = static_cast<std::int64_t>(types.size());
  const auto p =
      static_cast<std::int64_t>(std::count_if(types.begin(), types.end(), [](const json& r) {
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

json analytics_cluster_roi(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::int64_t days = window(a.opt_integer("days"), 30);
  auto view = ctx.db->read();
  db::Conn& c = view;
  const RoiConfig roi = roi_config(load_settings(c, site_id));
  std::vector<json> list;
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
    const json &rx = x["revenue"], &ry = y["revenue"];
    if (rx.is_number() != ry.is_number()) return rx.is_number();
    if (rx.is_number() && rx.get<double>() != ry.get<double>())
      return rx.get<double>() > ry.get<double>();
    auto px = db::int_member(x, "pageviews"), py = db::int_member(y, "pageviews");
    if (px.has_value() != py.has_value()) return px.has_value();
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
  auto site_id = db::int_member(cluster, "site_id");
  if (!site_id) throw Error("cluster not found");
  const RoiConfig roi = roi_config(load_settings(c, *site_id));
  json figures = cluster_roi_inner(c, cluster_id, days, roi);
  auto intents =
      q(c,
        "SELECT a.content_intent AS intent, COUNT(DISTINCT m.article_id) AS post_count, "
        "COALESCE(SUM(m.pageviews),0) AS pageviews, COALESCE(SUM(m.clicks),0) AS clicks,\n"
        "        COALESCE(SUM(m.impressions),0) AS impressions, COALESCE(SUM(m.conversions),0) AS "
        "conversions FROM analytics_metrics m JOIN articles a ON a.id=m.article_id\n"
        "        WHERE a.cluster_id=?1 AND m.date>=?2 GROUP BY a.content_intent",
        {cluster_id, w});
  for (auto& r : intents) {
    r["revenue"] =
        finite(round2(static_cast<double>(int_or_zero(r, "conversions")) * roi.conversion_value));
    r["currency"] = roi.currency;
  }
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
    const double v = a.number(key);
    return v > 0 ? v : 0.0;
  };
  const double conversion = positive("conversionValue");
  const double article = positive("costPerArticle");
  const double pillar = positive("costPerPillar");
  std::string currency = platform::unicode::trim(a.text("currency"));
  currency = currency.empty() ? "EUR" : platform::unicode::to_upper(currency);
  {
    auto lk = ctx.db->lock();
    json settings = load_settings(lk, site_id);
    settings["roi_config"] = {{"conversion_value", conversion},
                              {"cost_per_article", article},
                              {"cost_per_pillar", pillar},
                              {"currency", currency}};
    save_settings(lk, site_id, settings);
  }
  command::changed(ctx.app);
  return nullptr;
}

json analytics_status(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  auto view = ctx.db->read();
  json settings = load_settings(view, site_id);
  json g = settings.value("ga4", json(nullptr));
  auto copy = [&](const char* key) {
    return g.is_object() ? g.value(key, json(nullptr)) : json(nullptr);
  };
  const std::string credentials = platform::text_member(g, "credentials");
  const bool connected = !credentials.empty() && !platform::text_member(g, "property_id").empty();
  json email = nullptr;
  try {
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

json analytics_disconnect(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  {
    auto lk = ctx.db->lock();
    json settings = load_settings(lk, site_id);
    settings.erase("ga4");
    save_settings(lk, site_id, settings);
  }
  command::changed(ctx.app);
  return nullptr;
}

}  // namespace analytics

#include "analytics/reports.h"

#include <cmath>
#include <future>
#include <map>

#include "analytics/rows.h"
#include "analytics_fixture.h"
#include "platform/secrets.h"

namespace analyticstest {
namespace {

// Reports over seeded metric rows; the clock stands at 2024-03-10 01:00 UTC.
class Reports : public AnalyticsTest {
 protected:
  std::int64_t article(std::int64_t site, const json& cols = json::object()) {
    json row = {{"title", "T"}, {"slug", "s"}};
    for (auto& [k, v] : cols.items()) row[k] = v;
    std::string names = "site_id", marks = "?1";
    db::Params p{site};
    for (auto& [k, v] : row.items()) {
      names += "," + k;
      p.push_back(db::Param::from_json(v));
      marks += ",?" + std::to_string(p.size());
    }
    exec("INSERT INTO articles (" + names + ") VALUES (" + marks + ")", p);
    return query("SELECT MAX(id) AS id FROM articles")[0]["id"];
  }
  std::int64_t cluster(std::int64_t site, const std::string& name) {
    exec("INSERT INTO clusters (site_id, name, slug) VALUES (?1, ?2, ?2)", {site, name});
    return query("SELECT MAX(id) AS id FROM clusters")[0]["id"];
  }
  // One metric row; `cols` overrides the zero defaults.
  void metric(std::int64_t site, const std::string& date, const std::string& path,
              const json& cols = json::object()) {
    std::string names = "site_id,date,page_path", marks = "?1,?2,?3";
    db::Params p{site, date, path};
    for (auto& [k, v] : cols.items()) {
      names += "," + k;
      p.push_back(db::Param::from_json(v));
      marks += ",?" + std::to_string(p.size());
    }
    exec("INSERT INTO analytics_metrics (" + names + ") VALUES (" + marks + ")", p);
  }
  json overview(std::int64_t site, json days = nullptr) {
    return ok("analytics_overview", {{"siteId", site}, {"days", days}});
  }
  json overview_by_statements(std::int64_t site, int days);
};

TEST_F(Reports, OverviewOfAnEmptySiteAndTheWindowLength) {
  auto site = make_site();
  json o = overview(site);
  EXPECT_EQ(
      o["summary"].dump(),
      R"({"avg_bounce_rate":0.0,"avg_position":0.0,"total_clicks":0,"total_conversions":0,"total_impressions":0,"total_pageviews":0,"total_sessions":0,"total_users":0})");
  EXPECT_EQ(
      o["prev_summary"].dump(),
      R"({"avg_bounce_rate":0,"avg_position":0,"total_clicks":0,"total_conversions":0,"total_impressions":0,"total_pageviews":0,"total_sessions":0,"total_users":0})");
  for (const char* list :
       {"daily_trend", "top_articles", "top_pages", "underperforming", "position_changes"})
    EXPECT_EQ(o[list], json::array()) << list;
  struct Days {
    json asked;
    int overview, article;
  };
  const std::vector<Days> days = {{7, 7, 7},    {30, 30, 30}, {90, 90, 90},     {0, 30, 90},
                                  {14, 30, 90}, {-7, 30, 90}, {nullptr, 30, 90}};
  auto a = article(site);
  for (const auto& d : days) {
    EXPECT_EQ(overview(site, d.asked)["days"], d.overview) << d.asked;
    EXPECT_EQ(ok("analytics_article", {{"articleId", a}, {"days", d.asked}})["days"], d.article)
        << d.asked;
  }
}

TEST_F(Reports, OverviewWindowsTotalsAndLists) {
  auto site = make_site();
  auto other = make_site("Other");
  auto a = article(site, {{"title", "A"}, {"slug", "a"}, {"quality_score", 60}});
  auto b = article(site, {{"title", "B"}, {"slug", "b"}, {"quality_score", 59.9}});
  auto c = article(site, {{"title", "C"}, {"slug", "c"}, {"quality_score", 80}});
  article(site, {{"title", "D"}, {"quality_score", 90}});  // no rows: never listed
  // Current 7-day window: 2024-03-03 up to today and later dates.
  metric(site, "2024-03-03", "/a",
         {{"article_id", a},
          {"pageviews", 49},
          {"bounce_rate", 41.236},
          {"avg_position", 7.46},
          {"clicks", 2}});
  metric(site, "2024-03-11", "/b", {{"article_id", b}, {"pageviews", 10}, {"bounce_rate", 0}});
  metric(site, "2024-03-05", "/c",
         {{"article_id", c}, {"pageviews", 50}, {"bounce_rate", 0}, {"avg_position", 0}});
  metric(site, "2024-03-05", "/orphan",
         {{"pageviews", 100}, {"sessions", 3}, {"bounce_rate", 123.708}});
  // Previous window: 2024-02-25 to 2024-03-02.
  metric(site, "2024-03-02", "/a", {{"article_id", a}, {"pageviews", 1000}, {"avg_position", 9.0}});
  metric(site, "2024-02-25", "/a", {{"article_id", a}, {"pageviews", 1}});
  metric(site, "2024-02-24", "/a", {{"article_id", a}, {"pageviews", 7}});
  metric(other, "2024-03-05", "/a", {{"pageviews", 500}});

  json o = overview(site, 7);
  EXPECT_EQ(o["summary"]["total_pageviews"], 209);
  EXPECT_EQ(o["summary"]["total_sessions"], 3);
  EXPECT_EQ(o["summary"]["avg_bounce_rate"], 41.24);  // over every row of the window
  EXPECT_EQ(o["summary"]["avg_position"], 7.46);      // zero positions are left out
  EXPECT_EQ(o["prev_summary"]["total_pageviews"], 1001);
  EXPECT_EQ(o["prev_summary"]["avg_position"], 9.0);
  EXPECT_EQ(o["daily_trend"].size(), 3u);
  EXPECT_EQ(o["daily_trend"][0]["date"], "2024-03-03");
  EXPECT_EQ(o["daily_trend"][1]["pageviews"], 150);
  ASSERT_EQ(o["top_articles"].size(), 3u);  // the orphan page is no article
  EXPECT_EQ(o["top_articles"][0]["article_id"], c);
  EXPECT_EQ(o["top_articles"][0]["avg_position"], nullptr);
  EXPECT_EQ(o["top_articles"][1]["avg_position"], 7.5);
  EXPECT_EQ(o["top_pages"][0]["page_path"], "/orphan");
  ASSERT_EQ(o["underperforming"].size(), 1u);
  EXPECT_EQ(o["underperforming"][0]["article_id"], a);
  ASSERT_EQ(o["position_changes"].size(), 1u);
  EXPECT_EQ(o["position_changes"][0], json({{"article_id", a},
                                            {"title", "A"},
                                            {"slug", "a"},
                                            {"current_position", 7.5},
                                            {"previous_position", 9.0},
                                            {"change", 1.5}}));
}

TEST_F(Reports, PositionChangesSortWithNullsLast) {
  auto site = make_site();
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 25; ++i) ids.push_back(article(site, {{"title", "A" + std::to_string(i)}}));
  // The first articles have no previous position; the last two have one.
  for (int i = 0; i < 25; ++i)
    metric(site, "2024-03-05", "/p" + std::to_string(i),
           {{"article_id", ids[i]}, {"avg_position", 5.0}});
  metric(site, "2024-03-01", "/p23", {{"article_id", ids[23]}, {"avg_position", 3.0}});
  metric(site, "2024-03-01", "/p24", {{"article_id", ids[24]}, {"avg_position", 8.0}});
  json changes = overview(site, 7)["position_changes"];
  ASSERT_EQ(changes.size(), 20u);
  EXPECT_EQ(changes[0]["article_id"], ids[24]);
  EXPECT_EQ(changes[0]["change"], 3.0);
  EXPECT_EQ(changes[1]["article_id"], ids[23]);
  EXPECT_EQ(changes[1]["change"], -2.0);
  EXPECT_EQ(changes[2]["change"], nullptr);
  EXPECT_EQ(changes[2]["previous_position"], nullptr);
}

// The overview as its plain statements compute it (each list by its own GROUP BY and ORDER BY),
// to hold the report's answers to theirs.
json Reports::overview_by_statements(std::int64_t site, int days) {
  const std::string w = analytics::day_str(days), p = analytics::day_str(2 * days);
  const std::string totals =
      "COALESCE(SUM(pageviews),0) AS total_pageviews, COALESCE(SUM(sessions),0) AS "
      "total_sessions, COALESCE(SUM(users),0) AS total_users, COALESCE(AVG(bounce_rate),0) AS "
      "avg_bounce_rate, COALESCE(SUM(clicks),0) AS total_clicks, COALESCE(SUM(impressions),0) AS "
      "total_impressions, COALESCE(AVG(NULLIF(avg_position,0)),0) AS avg_position, "
      "COALESCE(SUM(conversions),0) AS total_conversions";
  auto q = [&](const std::string& sql, const db::Params& params) { return query(sql, params); };
  json summary =
      q("SELECT " + totals + " FROM analytics_metrics WHERE site_id=?1 AND date>=?2", {site, w})[0];
  for (const char* k : {"avg_bounce_rate", "avg_position"})
    if (summary[k].is_number()) summary[k] = analytics::round2(summary[k].get<double>());
  json prev =
      q("SELECT " + totals + " FROM analytics_metrics WHERE site_id=?1 AND date>=?2 AND date<?3",
        {site, p, w})[0];
  auto trend =
      q("SELECT date, SUM(pageviews) AS pageviews, SUM(sessions) AS sessions, SUM(users) AS users, "
        "SUM(clicks) AS clicks, SUM(impressions) AS impressions FROM analytics_metrics WHERE "
        "site_id=?1 AND date>=?2 GROUP BY date ORDER BY date",
        {site, w});
  auto top_articles =
      q("SELECT m.article_id, a.title, a.quality_score, a.slug, SUM(m.pageviews) AS "
        "total_pageviews, SUM(m.sessions) AS total_sessions, SUM(m.clicks) AS total_clicks, "
        "SUM(m.impressions) AS total_impressions, AVG(NULLIF(m.avg_position,0)) AS avg_position "
        "FROM analytics_metrics m JOIN articles a ON a.id=m.article_id WHERE m.site_id=?1 AND "
        "m.date>=?2 GROUP BY m.article_id ORDER BY SUM(m.pageviews) DESC LIMIT 20",
        {site, w});
  auto top_pages =
      q("SELECT page_path, SUM(pageviews) AS total_pageviews, SUM(sessions) AS total_sessions, "
        "SUM(clicks) AS total_clicks, SUM(impressions) AS total_impressions, "
        "AVG(NULLIF(avg_position,0)) AS avg_position FROM analytics_metrics WHERE site_id=?1 AND "
        "date>=?2 GROUP BY page_path ORDER BY SUM(pageviews) DESC LIMIT 20",
        {site, w});
  auto under =
      q("SELECT m.article_id, a.title, a.quality_score, a.slug, SUM(m.pageviews) AS "
        "total_pageviews, SUM(m.clicks) AS total_clicks, AVG(NULLIF(m.avg_position,0)) AS "
        "avg_position FROM analytics_metrics m JOIN articles a ON a.id=m.article_id WHERE "
        "m.site_id=?1 AND m.date>=?2 AND a.quality_score>=60 GROUP BY m.article_id HAVING "
        "SUM(m.pageviews)<50 ORDER BY a.quality_score DESC LIMIT 10",
        {site, w});
  for (auto* list : {&top_articles, &top_pages, &under}) analytics::round_cols(*list);
  auto current =
      q("SELECT m.article_id, a.title, a.slug, AVG(m.avg_position) AS current_position FROM "
        "analytics_metrics m JOIN articles a ON a.id=m.article_id WHERE m.site_id=?1 AND "
        "m.date>=?2 AND m.avg_position IS NOT NULL AND m.avg_position>0 GROUP BY m.article_id",
        {site, w});
  std::map<std::int64_t, double> previous;
  for (const auto& r :
       q("SELECT article_id, AVG(avg_position) AS prev_position FROM analytics_metrics WHERE "
         "site_id=?1 AND date>=?2 AND date<?3 AND article_id IS NOT NULL AND avg_position IS NOT "
         "NULL AND avg_position>0 GROUP BY article_id",
         {site, p, w}))
    if (r["article_id"].is_number_integer() && r["prev_position"].is_number())
      previous[r["article_id"].get<std::int64_t>()] = r["prev_position"].get<double>();
  std::vector<std::pair<double, json>> changes;
  for (const auto& r : current) {
    const double cur = r["current_position"].is_number() ? r["current_position"].get<double>() : 0;
    json e = {{"article_id", r["article_id"]},
              {"title", r["title"]},
              {"slug", r["slug"]},
              {"current_position", analytics::round1(cur)},
              {"previous_position", nullptr},
              {"change", nullptr}};
    double key = -INFINITY;
    if (auto it = previous.find(r["article_id"].get<std::int64_t>()); it != previous.end()) {
      e["previous_position"] = analytics::round1(it->second);
      e["change"] = key = analytics::round1(it->second - cur);
    }
    changes.emplace_back(key, e);
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  json position_changes = json::array();
  for (std::size_t i = 0; i < changes.size() && i < 20; ++i)
    position_changes.push_back(changes[i].second);
  return {{"days", days},
          {"summary", summary},
          {"prev_summary", prev},
          {"daily_trend", trend},
          {"top_articles", top_articles},
          {"top_pages", top_pages},
          {"underperforming", under},
          {"position_changes", position_changes}};
}

// Rows made to catch a changed answer: pageview sums that tie across articles and pages,
// floating values whose sums depend on the order they are added in, zero, negative and missing
// positions, pages of no article or of a deleted one, tied and missing quality scores; then
// values the sync never writes (a fractional pageview count, a text position).
TEST_F(Reports, OverviewAnswersAsItsStatements) {
  auto site = make_site();
  auto other = make_site("Other");
  std::vector<std::int64_t> ids;
  const json scores = {70, 70, 60, 59.9, nullptr, 85.5, 70, 99};
  for (int i = 0; i < 24; ++i)
    ids.push_back(article(site, {{"title", "A" + std::to_string(i)},
                                 {"slug", "a" + std::to_string(i)},
                                 {"quality_score", scores[i % scores.size()]}}));
  std::uint32_t seed = 7;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const json positions = {0.1, 0.2, 0.3, 1e16, 1.0, -1e16, 0, -2.5, nullptr, 7.46, 3.0};
  for (int d = 0; d < 75; ++d) {
    const std::string date = *platform::time::add_days_to_date("2024-03-12", -d);
    for (int k = 0; k < 6; ++k) {
      const int page = static_cast<int>(next(30));
      json cols = {{"pageviews", next(4)},
                   {"sessions", next(3)},
                   {"users", next(3)},
                   {"clicks", next(3)},
                   {"impressions", next(50)},
                   {"conversions", next(2)},
                   {"bounce_rate", 0.1 * next(997) + 1.0 / 3},
                   {"avg_position", positions[next(positions.size())]}};
      if (page < 26) cols["article_id"] = page < 24 ? ids[page] : 9000 + page;
      metric(site, date, "/p" + std::to_string(page) + "-" + std::to_string(k), cols);
    }
  }
  metric(other, "2024-03-05", "/p1", {{"article_id", ids[1]}, {"pageviews", 900}});
  auto same = [&](const std::string& what) {
    for (int days : {7, 30, 90})
      EXPECT_EQ(overview(site, days).dump(), overview_by_statements(site, days).dump())
          << what << ", " << days << " days";
  };
  same("sync's values");
  metric(site, "2024-03-08", "/odd-a", {{"article_id", ids[2]}, {"pageviews", 2.5}});
  metric(site, "2024-03-08", "/odd-b", {{"article_id", ids[3]}, {"avg_position", "n/a"}});
  metric(site, "2024-02-20", "/odd-b", {{"article_id", ids[3]}, {"avg_position", "4.5x"}});
  same("odd values");
}

TEST_F(Reports, OverviewFailsOnAnOverflowingSum) {
  auto site = make_site();
  auto a = article(site);
  metric(site, "2024-03-05", "/a", {{"article_id", a}, {"clicks", INT64_MAX}});
  metric(site, "2024-03-06", "/a", {{"article_id", a}, {"clicks", 1}});
  EXPECT_EQ(fails("analytics_overview", {{"siteId", site}, {"days", 7}}), "integer overflow");
  // A page that adds up past the range on its own fails it too, while the site's total does not.
  exec("DELETE FROM analytics_metrics");
  metric(site, "2024-03-05", "/a", {{"pageviews", -INT64_MAX}});
  metric(site, "2024-03-06", "/b", {{"pageviews", INT64_MAX}});
  metric(site, "2024-03-07", "/b", {{"pageviews", 1}});
  EXPECT_EQ(fails("analytics_overview", {{"siteId", site}, {"days", 7}}), "integer overflow");
}

TEST_F(Reports, ArticleReportMergesQueries) {
  auto site = make_site();
  EXPECT_EQ(fails("analytics_article", {{"articleId", 404}}), "article not found");
  auto a = article(site, {{"title", "Chairs"}, {"slug", "chairs"}});
  auto list = [](json entries) { return entries.dump(); };
  metric(site, "2024-03-09", "/chairs",
         {{"article_id", a},
          {"pageviews", 3},
          {"avg_session_duration", 12.5},
          {"search_queries",
           list(json::parse(R"([{"query":"chairs","clicks":4,"position":3.0,"ctr":10.0},
        {"query":"Chairs","clicks":2.0,"position":1,"ctr":1},{"query":"","clicks":9},{"query":5}])"))}});
  metric(
      site, "2024-03-08", "/chairs/amp/",
      {{"article_id", a},
       {"pageviews", 2},
       {"search_queries",
        list(json::parse(
            R"([{"query":"chairs","clicks":0,"position":5.0,"ctr":0.0},{"query":"tables"}])"))}});
  metric(site, "2024-03-07", "/chairs/", {{"article_id", a}, {"search_queries", "not json"}});
  metric(site, "2024-03-06", "/stoelen/",
         {{"article_id", a},
          {"search_queries",
           list(json::parse(
               R"([{"query":"chairs","clicks":2,"impressions":7,"position":4.6,"ctr":4.75}])"))}});
  // A page's rows within seven days of its newest one carry (a version of) the same window's
  // list: counted once. An older row's list is another window's.
  metric(site, "2024-03-05", "/chairs",
         {{"article_id", a},
          {"search_queries", list(json::parse(R"([{"query":"chairs","clicks":100}])"))}});
  metric(site, "2024-03-02", "/chairs",
         {{"article_id", a},
          {"search_queries", list(json::parse(R"([{"query":"older","clicks":1}])"))}});
  metric(site, "2023-01-01", "/chairs", {{"article_id", a}, {"pageviews", 1000}});

  json r = ok("analytics_article", {{"articleId", a}});
  EXPECT_EQ(r["days"], 90);
  EXPECT_EQ(r["article"]["cluster_name"], nullptr);
  EXPECT_EQ(r["article"]["cluster_id"], nullptr);
  EXPECT_EQ(r["summary"]["total_pageviews"], 5);
  ASSERT_EQ(r["daily"].size(), 6u);
  EXPECT_EQ(r["daily"][0]["date"], "2024-03-09");
  EXPECT_EQ(r["daily"][0]["avg_session_duration"], 12.5);
  EXPECT_FALSE(r["daily"][0].contains("search_queries"));
  EXPECT_EQ(r["daily"][0].size(), 17u);
  EXPECT_EQ(r["queries"], json::parse(R"([
    {"query":"chairs","clicks":6,"impressions":7,"position":4.2,"ctr":4.92},
    {"query":"older","clicks":1,"impressions":0,"position":0.0,"ctr":0.0},
    {"query":"Chairs","clicks":0,"impressions":0,"position":1.0,"ctr":1.0},
    {"query":"tables","clicks":0,"impressions":0,"position":0.0,"ctr":0.0}])"));

  // Equal clicks keep first-seen order; only 50 of 60 queries come back.
  auto b = article(site);
  json many = json::array();
  for (int i = 0; i < 60; ++i) many.push_back({{"query", "q" + std::to_string(i)}, {"clicks", 1}});
  metric(site, "2024-03-09", "/many", {{"article_id", b}, {"search_queries", many.dump()}});
  json qs = ok("analytics_article", {{"articleId", b}, {"days", 7}})["queries"];
  ASSERT_EQ(qs.size(), 50u);
  EXPECT_EQ(qs[0]["query"], "q0");
  EXPECT_EQ(qs[49]["query"], "q49");
}

TEST_F(Reports, ClusterRoi) {
  auto site = make_site();
  EXPECT_EQ(ok("analytics_cluster_roi", {{"siteId", site}}),
            json({{"days", 30}, {"currency", "EUR"}, {"clusters", json::array()}}));
  EXPECT_EQ(fails("analytics_cluster_roi", {{"siteId", 999}}), "site not found");
  auto earning = cluster(site, "b-earning");
  auto costly = cluster(site, "c-costly");
  auto empty = cluster(site, "a-empty");
  auto upper = cluster(site, "B-upper");
  std::int64_t first = 0;
  for (int i = 0; i < 6; ++i) {
    auto id = article(site, {{"cluster_id", earning},
                             {"article_type", i == 0 ? "pillar" : "cluster"},
                             {"content_intent", i < 3 ? "informational" : "commercial"}});
    if (i == 0) first = id;
  }
  metric(site, "2024-03-05", "/x",
         {{"article_id", first}, {"pageviews", 10}, {"conversions", 4}, {"avg_position", 3.0}});
  metric(site, "2024-03-06", "/x",
         {{"article_id", first}, {"pageviews", 5}, {"avg_position", 3.5}});
  metric(site, "2024-01-01", "/x", {{"article_id", first}, {"conversions", 100}});
  for (const char* type : {"Pillar", "pillar "})
    article(site, {{"cluster_id", costly}, {"article_type", type}});
  auto c_art = article(site, {{"cluster_id", costly}});
  metric(site, "2024-03-05", "/c", {{"article_id", c_art}, {"pageviews", 3}});
  auto u_art = article(site, {{"cluster_id", upper}});
  metric(site, "2024-03-05", "/u", {{"article_id", u_art}, {"pageviews", 3}});

  json r = ok("analytics_cluster_roi", {{"siteId", site}, {"days", 14}});
  EXPECT_EQ(r["days"], 30);
  std::vector<std::string> order;
  for (auto& c : r["clusters"]) order.push_back(c["name"]);
  // Revenue first, then pageviews; ties in name order, upper case before lower case.
  EXPECT_EQ(order, (std::vector<std::string>{"b-earning", "B-upper", "c-costly", "a-empty"}));
  EXPECT_EQ(
      r["clusters"][0],
      json::parse(
          R"({"article_count":6,"clicks":0,"cluster_id":)" + std::to_string(earning) +
          R"(,"conversions":4,"cost":0.45,"currency":"EUR","has_data":true,"impressions":0,"name":"b-earning",
      "pageviews":15,"revenue":100.0,"roi_percentage":22122.2,"sessions":0})"));
  EXPECT_EQ(r["clusters"][2]["cost"], 0.15);  // three article rates: case and blanks count
  EXPECT_EQ(r["clusters"][2]["roi_percentage"], -100.0);
  EXPECT_EQ(r["clusters"][2]["revenue"], 0.0);
  EXPECT_EQ(r["clusters"][3]["article_count"], 0);
  EXPECT_EQ(r["clusters"][3]["cost"], 0.0);
  EXPECT_EQ(r["clusters"][3]["roi_percentage"], 0.0);
  EXPECT_EQ(r["clusters"][3]["has_data"], false);

  EXPECT_EQ(fails("analytics_cluster_detail", {{"clusterId", 999}}), "cluster not found");
  json d = ok("analytics_cluster_detail", {{"clusterId", earning}, {"days", 7}});
  EXPECT_EQ(d["cluster"], json({{"id", earning}, {"site_id", site}, {"name", "b-earning"}}));
  EXPECT_EQ(d["days"], 7);
  EXPECT_EQ(d["roi"]["revenue"], 100.0);
  EXPECT_EQ(d["intents"],
            json::parse(R"([{"clicks":0,"conversions":4,"currency":"EUR","impressions":0,
      "intent":"informational","pageviews":15,"post_count":1,"revenue":100.0}])"));
  ASSERT_EQ(d["posts"].size(), 1u);
  EXPECT_EQ(d["posts"][0]["avg_position"], 3.3);
  EXPECT_EQ(d["posts"][0]["total_conversions"], 4);
  json e = ok("analytics_cluster_detail", {{"clusterId", empty}});
  EXPECT_EQ(e["intents"], json::array());
  EXPECT_EQ(e["posts"], json::array());
  EXPECT_EQ(e["roi"]["pageviews"], 0);
}

TEST_F(Reports, RoiSettingsReadAndSaved) {
  struct Case {
    json stored;
    double conversion;
    std::string currency;
  };
  const std::vector<Case> cases = {
      {{{"conversion_value", "12.5"}}, 12.5, "EUR"},
      {{{"conversion_value", "12,5"}, {"currency", ""}}, 25.0, "EUR"},
      {{{"conversion_value", " 12.5"}, {"currency", 3}}, 25.0, "EUR"},
      {{{"conversion_value", true}}, 25.0, "EUR"},
      {{{"conversion_value", -3}, {"currency", "usd"}}, -3.0, "usd"},
      {"not an object", 25.0, "EUR"},
  };
  for (const auto& c : cases) {
    auto r = analytics::roi_config(json{{"roi_config", c.stored}});
    EXPECT_EQ(r.conversion_value, c.conversion) << c.stored;
    EXPECT_EQ(r.currency, c.currency) << c.stored;
    EXPECT_EQ(r.cost_per_article, 0.05);
    EXPECT_EQ(r.cost_per_pillar, 0.2);
  }

  auto site = make_site();
  put_settings(site, json{{"ga4", {{"property_id", "1"}}}, {"roi_config", {{"old", 1}}}});
  ok("analytics_set_roi_config", {{"siteId", site},
                                  {"conversionValue", -5},
                                  {"costPerArticle", 0},
                                  {"costPerPillar", 0.3},
                                  {"currency", "  usd\t"}});
  EXPECT_EQ(events(), 1);
  json s = settings(site);
  EXPECT_EQ(
      s["roi_config"].dump(),
      R"({"conversion_value":0.0,"cost_per_article":0.0,"cost_per_pillar":0.3,"currency":"USD"})");
  EXPECT_EQ(s["ga4"]["property_id"], "1");
  ok("analytics_set_roi_config", {{"siteId", site},
                                  {"conversionValue", 25},
                                  {"costPerArticle", 1},
                                  {"costPerPillar", 1},
                                  {"currency", " "}});
  EXPECT_EQ(
      settings(site)["roi_config"].dump(),
      R"({"conversion_value":25.0,"cost_per_article":1.0,"cost_per_pillar":1.0,"currency":"EUR"})");
  EXPECT_EQ(fails("analytics_set_roi_config", {{"siteId", 999},
                                               {"conversionValue", 1},
                                               {"costPerArticle", 1},
                                               {"costPerPillar", 1},
                                               {"currency", "x"}}),
            "site not found");
  EXPECT_EQ(events(), 2);
}

TEST_F(Reports, StatusAndDisconnect) {
  auto site = make_site();
  metric(site, "2020-01-01", "/old");
  json st = ok("analytics_status", {{"siteId", site}});
  EXPECT_EQ(st, json::parse(R"({"connected":false,"service_account_email":null,"property_id":null,
      "search_console_url":null,"connected_at":null,"last_synced_at":null,"sync_status":null,
      "last_sync":null,"last_error":null,"metric_rows":1,"has_data":true,
      "roi_config":{"conversion_value":25.0,"cost_per_article":0.05,"cost_per_pillar":0.2,"currency":"EUR"}})"));

  const std::string key = key_file("me@x.test");
  struct Case {
    std::string name;
    json ga4;
    bool connected;
    json email;
  };
  const std::vector<Case> cases = {
      {"no property",
       {{"credentials", secrets::seal(key)}, {"property_id", ""}},
       false,
       "me@x.test"},
      {"credentials not json",
       {{"credentials", secrets::seal("{nope")}, {"property_id", "1"}},
       true,
       nullptr},
      {"numeric property",
       {{"credentials", secrets::seal(key)}, {"property_id", 5}},
       false,
       "me@x.test"},
      {"connected",
       {{"credentials", secrets::seal(key)}, {"property_id", "1"}, {"sync_status", "ok"}},
       true,
       "me@x.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_settings(site, json{{"ga4", c.ga4}, {"roi_config", {{"currency", "GBP"}}}});
    st = ok("analytics_status", {{"siteId", site}});
    EXPECT_EQ(st["connected"], c.connected);
    EXPECT_EQ(st["service_account_email"], c.email);
    EXPECT_EQ(st["property_id"], c.ga4["property_id"]);
    EXPECT_EQ(st.dump().find("PRIVATE"), std::string::npos);
    EXPECT_EQ(st.dump().find("enc:v1"), std::string::npos);
  }
  EXPECT_EQ(st["sync_status"], "ok");

  ok("analytics_disconnect", {{"siteId", site}});
  st = ok("analytics_status", {{"siteId", site}});
  EXPECT_EQ(st["connected"], false);
  EXPECT_EQ(st["sync_status"], nullptr);
  EXPECT_EQ(st["metric_rows"], 1);
  EXPECT_EQ(st["roi_config"]["currency"], "GBP");
  ok("analytics_disconnect", {{"siteId", site}});  // never connected: still fine
  EXPECT_EQ(events(), 2);
  EXPECT_EQ(fails("analytics_status", {{"siteId", 999}}), "site not found");
  EXPECT_EQ(fails("analytics_disconnect", {{"siteId", 999}}), "site not found");
}

// The reports read one view on a reader of their own: a writer that holds the lock (a sync's
// write phase) does not keep them waiting.
TEST_F(Reports, ReportsAnswerWhileTheWriterHoldsTheLock) {
  auto site = make_site();
  auto cl = cluster(site, "c");
  auto a = article(site, {{"cluster_id", cl}, {"quality_score", 70}});
  metric(site, "2024-03-05", "/s", {{"article_id", a}, {"pageviews", 7}});
  const std::vector<std::pair<std::string, json>> reports = {
      {"analytics_overview", {{"siteId", site}, {"days", 7}}},
      {"analytics_article", {{"articleId", a}}},
      {"analytics_cluster_roi", {{"siteId", site}}},
      {"analytics_cluster_detail", {{"clusterId", cl}}},
      {"analytics_status", {{"siteId", site}}}};
  auto writer = db_->lock();
  for (const auto& [name, args] : reports) {
    auto answer =
        std::async(std::launch::async, [&, name = name, args = args] { return call(name, args); });
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      writer.unlock();  // lets the waiting report end before the test does
      FAIL() << name << " waited for the writer's lock";
    }
    auto got = answer.get();
    EXPECT_TRUE(got.ok) << name << ": " << got.value.dump();
    // The view holds what was committed before it began.
    const char* seen = name == "analytics_status" ? "\"metric_rows\":1" : "7";
    EXPECT_NE(got.value.dump().find(seen), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace analyticstest

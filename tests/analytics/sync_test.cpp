#include "analytics/sync.h"

#include <cstdlib>

#include "analytics/connection.h"
#include "analytics_fixture.h"
#include "lifecycle/scheduler.h"
#include "platform/runtime.h"
#include "platform/secrets.h"

namespace analyticstest {
namespace {

using analytics::Google;

json ga_metric_row(const std::string& date, const std::string& path, int pv) {
  json dims = json::array({json{{"value", date}}, json{{"value", path}}});
  json m = json::array();
  for (const std::string& v :
       std::vector<std::string>{std::to_string(pv), "2", "1", "83.125", "0.4567", "1"})
    m.push_back({{"value", v}});
  return {{"dimensionValues", dims}, {"metricValues", m}};
}

class Sync : public AnalyticsTest {
 protected:
  std::int64_t connected_site(json sc_url = nullptr, const std::string& domain = "") {
    auto site = make_site();
    exec("UPDATE sites SET domain=?1 WHERE id=?2", {domain, site});
    json ga4 = {{"credentials", secrets::seal(key_file())},
                {"property_id", "123"},
                {"search_console_url", sc_url},
                {"connected_at", "2024-03-01T00:00:00+00:00"}};
    put_settings(site, json{{"ga4", ga4}, {"roi_config", {{"currency", "USD"}}}});
    return site;
  }
  std::int64_t article(std::int64_t site, const std::string& slug) {
    exec("INSERT INTO articles (site_id, title, slug) VALUES (?1,'t',?2)", {site, slug});
    return query("SELECT MAX(id) AS id FROM articles")[0]["id"];
  }
  json sync(std::int64_t site) {
    auto lk_free = analytics::sync_site(*db_, Google::standard(), site);
    return lk_free;
  }
  json metrics(const std::string& path, const std::string& date) {
    auto r = query("SELECT * FROM analytics_metrics WHERE page_path=?1 AND date=?2", {path, date});
    return r.empty() ? json(nullptr) : r[0];
  }
};

// GA4 rows merged with the Search Console rows of the same page and day, Search Console-only
// rows, the query lists and article matching, stored as the reports read them.
TEST_F(Sync, StoresMergedRowsAndTheSummary) {
  GoogleStub g;
  auto site = connected_site("sc-domain:d.test");
  auto chairs = article(site, "garden-chairs");
  g.server.reply("POST", "/v1beta/properties/123:runReport", 200,
                 json{{"rows",
                       {ga_metric_row("20240307", "/blog/garden-chairs/", 12),
                        ga_metric_row("20240308", "/blog/garden-chairs/", 5),
                        ga_metric_row("20240308", "/tables", 7)}}}
                     .dump());
  g.server.on("POST", "/webmasters/v3/sites/*", [](const testsupport::RecordedRequest& r) {
    json body = r.json();
    if (body["dimensions"][1] == "date")
      return testsupport::StubReply{200, R"({"rows":[
        {"keys":["https://d.test/blog/garden-chairs/","2024-03-07"],"clicks":3,"impressions":40,"ctr":0.0523,"position":7.345},
        {"keys":["https://d.test/tables/","2024-03-08"],"clicks":1,"impressions":9,"ctr":0.1,"position":2},
        {"keys":["https://d.test/tables/","2024-03-08"],"clicks":2,"impressions":10,"ctr":0.2,"position":3}]})"};
    return testsupport::StubReply{200, R"({"rows":[
        {"keys":["https://d.test/blog/garden-chairs/","garden chairs"],"clicks":2,"impressions":30,"ctr":0.0667,"position":6.5}]})"};
  });

  // The local date is still 2024-03-09 here; the window follows the UTC date.
  const char* tz = std::getenv("TZ");
  const std::optional<std::string> saved_tz = tz ? std::optional<std::string>(tz) : std::nullopt;
  ::setenv("TZ", "QQQ5", 1);
  ::tzset();
  json summary = sync(site);
  if (saved_tz)
    ::setenv("TZ", saved_tz->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(summary, json::parse(R"({"ga4_rows":3,"matched":2,"sc_error":null,"sc_rows":3,
    "sc_status":"ok","sc_url_configured":"sc-domain:d.test","sc_url_used":"sc-domain:d.test","upserted":5})"));

  // The requests: two sign-ins, the 7-day report, the two queries of the first candidate.
  EXPECT_EQ(g.to("POST", "/token").size(), 2u);
  auto report = g.to("POST", "/v1beta/properties/123:runReport").at(0);
  EXPECT_EQ(
      report.body,
      R"({"dateRanges":[{"endDate":"2024-03-09","startDate":"2024-03-03"}],"dimensions":[{"name":"date"},{"name":"pagePath"}],"limit":"10000","metrics":[{"name":"screenPageViews"},{"name":"sessions"},{"name":"totalUsers"},{"name":"averageSessionDuration"},{"name":"bounceRate"},{"name":"conversions"}]})");
  auto sc = g.server.requests();
  EXPECT_EQ(
      sc[sc.size() - 2].body,
      R"({"dimensions":["page","date"],"endDate":"2024-03-09","rowLimit":10000,"startDate":"2024-03-03"})");
  EXPECT_EQ(
      sc.back().body,
      R"({"dimensions":["page","query"],"endDate":"2024-03-09","rowLimit":5000,"startDate":"2024-03-03"})");
  EXPECT_EQ(sc.back().target, "/webmasters/v3/sites/sc-domain%3Ad.test/searchAnalytics/query");

  const std::string list =
      R"([{"clicks":2,"ctr":6.67,"impressions":30,"position":6.5,"query":"garden chairs"}])";
  json merged = metrics("/blog/garden-chairs/", "2024-03-07");
  EXPECT_EQ(merged["article_id"], chairs);
  EXPECT_EQ(merged["pageviews"], 12);
  EXPECT_EQ(merged["sessions"], 2);
  EXPECT_EQ(merged["avg_session_duration"], 83.13);
  EXPECT_EQ(merged["bounce_rate"], 45.67);
  EXPECT_EQ(merged["clicks"], 3);
  EXPECT_EQ(merged["impressions"], 40);
  EXPECT_EQ(merged["avg_position"], 7.35);
  EXPECT_EQ(merged["ctr"], 5.23);
  EXPECT_EQ(merged["search_queries"], list);
  json ga_only = metrics("/blog/garden-chairs/", "2024-03-08");
  EXPECT_EQ(ga_only["clicks"], 0);
  EXPECT_EQ(ga_only["avg_position"], nullptr);
  EXPECT_EQ(ga_only["ctr"], nullptr);
  EXPECT_EQ(ga_only["search_queries"], list);  // the whole window's list on every date row
  // "/tables" (GA4) and "/tables/" (Search Console) are two pages; the later SC row stands.
  EXPECT_EQ(metrics("/tables", "2024-03-08")["clicks"], 0);
  json sc_only = metrics("/tables/", "2024-03-08");
  EXPECT_EQ(sc_only["pageviews"], 0);
  EXPECT_EQ(sc_only["clicks"], 2);
  EXPECT_EQ(sc_only["ctr"], 20.0);
  EXPECT_EQ(sc_only["search_queries"], nullptr);
  EXPECT_EQ(sc_only["article_id"], nullptr);

  json ga4 = settings(site)["ga4"];
  EXPECT_EQ(ga4["sync_status"], "ok");
  EXPECT_EQ(ga4["last_synced_at"], "2024-03-10T01:00:00+00:00");
  EXPECT_EQ(ga4["last_sync"], summary);
  EXPECT_EQ(ga4["last_error"], nullptr);
  EXPECT_EQ(ga4["property_id"], "123");
  EXPECT_EQ(settings(site)["roi_config"]["currency"], "USD");
  EXPECT_EQ(logs().back(), "Analytics sync (site " + std::to_string(site) + "): " + summary.dump());

  // Synced again while Search Console fails: the SC columns of GA4 rows are cleared, SC-only
  // rows keep theirs.
  g.server.reply("POST", "/webmasters/v3/sites/*", 500, R"({"error":{"message":"down"}})");
  json again = sync(site);
  EXPECT_EQ(again["sc_status"], "failed");
  EXPECT_EQ(again["sc_error"], "Google API error (500): down");
  EXPECT_EQ(again["sc_rows"], 0);
  EXPECT_EQ(again["sc_url_used"], nullptr);
  merged = metrics("/blog/garden-chairs/", "2024-03-07");
  EXPECT_EQ(merged["clicks"], 0);
  EXPECT_EQ(merged["impressions"], 0);
  EXPECT_EQ(merged["avg_position"], nullptr);
  EXPECT_EQ(merged["search_queries"], nullptr);
  EXPECT_EQ(metrics("/tables/", "2024-03-08")["clicks"], 2);
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM analytics_metrics")[0]["n"], 4);
}

TEST_F(Sync, SearchConsoleCandidates) {
  GoogleStub g;
  g.server.reply("POST", "/v1beta/properties/123:runReport", 200,
                 json{{"rows", {ga_metric_row("20240307", "/a", 1)}}}.dump());
  struct Case {
    std::string name;
    json sc_url;
    std::string domain;
    std::function<testsupport::StubReply(const testsupport::RecordedRequest&)> answer;
    json expect;  // members of the summary
    std::vector<std::string> tried;
  };
  auto ok_empty = [](const testsupport::RecordedRequest&) {
    return testsupport::StubReply{200, "{}"};
  };
  auto fail_all = [](const testsupport::RecordedRequest& r) {
    return testsupport::StubReply{403, json{{"error", {{"message", "no " + r.target}}}}.dump()};
  };
  // Query 1 of the first candidate answers, its query 2 fails; the second candidate answers.
  auto second = [n = std::make_shared<int>(0)](const testsupport::RecordedRequest&) {
    return ++*n == 2
               ? testsupport::StubReply{400, R"({"error":"bad"})"}
               : testsupport::StubReply{
                     200, R"({"rows":[{"keys":["https://d.test/a","2024-03-07"],"clicks":1}]})"};
  };
  const std::string q = "/searchAnalytics/query";
  const std::vector<Case> cases = {
      {"nothing to try",
       nullptr,
       "",
       ok_empty,
       {{"sc_status", "not_configured"},
        {"sc_url_configured", "auto:none"},
        {"sc_url_used", nullptr},
        {"sc_error", nullptr},
        {"sc_rows", 0}},
       {}},
      {"first answers empty",
       nullptr,
       "d.test",
       ok_empty,
       {{"sc_status", "empty"},
        {"sc_url_configured", "auto:d.test"},
        {"sc_url_used", "sc-domain:d.test"}},
       {"sc-domain%3Ad.test", "sc-domain%3Ad.test"}},
      {"second answers",
       "d.test",
       "ignored.test",
       second,
       {{"sc_status", "ok"},
        {"sc_url_configured", "d.test"},
        {"sc_url_used", "https://d.test/"},
        {"sc_error", nullptr},
        {"sc_rows", 1}},
       {"sc-domain%3Ad.test", "sc-domain%3Ad.test", "https%3A%2F%2Fd.test%2F",
        "https%3A%2F%2Fd.test%2F"}},
      {"every candidate fails",
       "https://d.test",
       "",
       fail_all,
       {{"sc_status", "failed"},
        {"sc_url_used", nullptr},
        {"sc_rows", 0},
        {"sc_error", "Google API error (403): no /webmasters/v3/sites/sc-domain%3Ad.test" + q}},
       {"https%3A%2F%2Fd.test%2F", "sc-domain%3Ad.test"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto site = connected_site(c.sc_url, c.domain);
    g.server.on("POST", "/webmasters/v3/sites/*", c.answer);
    const auto before = g.sc_targets().size();
    json summary = sync(site);
    for (const auto& [k, v] : c.expect.items()) EXPECT_EQ(summary[k], v) << k;
    auto targets = g.sc_targets();
    std::vector<std::string> tried;
    for (auto i = before; i < targets.size(); ++i)
      tried.push_back(targets[i].substr(21, targets[i].size() - 21 - q.size()));
    EXPECT_EQ(tried, c.tried);
  }
  // Without a property no Search Console token was asked for: 2 + 2 + 2 + 1 sign-ins.
  EXPECT_EQ(g.to("POST", "/token").size(), 7u);
}

TEST_F(Sync, ManualSyncAndFailures) {
  GoogleStub g;
  auto site = connected_site();
  auto bare = make_site("Bare");
  EXPECT_EQ(fails("analytics_sync", {{"siteId", bare}}), "GA4 is not connected for this site.");
  EXPECT_EQ(fails("analytics_sync", {{"siteId", 999}}), "site not found");
  EXPECT_EQ(events(), 0);
  EXPECT_EQ(settings(bare), json::object());

  g.server.reply("POST", "/v1beta/properties/123:runReport", 403,
                 R"({"error":{"message":"denied"}})");
  EXPECT_EQ(ok("analytics_sync", {{"siteId", site}}), nullptr);
  platform::runtime::wait_idle();
  json ga4 = settings(site)["ga4"];
  EXPECT_EQ(ga4["sync_status"], "failed");
  EXPECT_EQ(ga4["last_error"], "Google API error (403): denied");
  EXPECT_FALSE(ga4.contains("last_synced_at"));
  EXPECT_EQ(logs().back(), "Analytics sync failed (site " + std::to_string(site) +
                               "): Google API error (403): denied");
  EXPECT_EQ(events(), 2);  // "running", then the end
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM analytics_metrics")[0]["n"], 0);

  // After a disconnect a failure writes no ga4 keys (and still logs); a success writes its
  // status keys into a fresh ga4 object that stays disconnected.
  ok("analytics_disconnect", {{"siteId", site}});
  analytics::record_failure(*db_, site, "late");
  EXPECT_FALSE(settings(site).contains("ga4"));
  EXPECT_EQ(logs().back(), "Analytics sync failed (site " + std::to_string(site) + "): late");
}

// A refused row is passed over; a refused COMMIT rolls back and fails the sync, and the
// connection is not left inside a transaction.
TEST_F(Sync, FailingStatements) {
  GoogleStub g;
  auto site = connected_site();
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON analytics_metrics WHEN NEW.page_path='/bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  g.server.reply(
      "POST", "/v1beta/properties/123:runReport", 200,
      json{{"rows", {ga_metric_row("20240307", "/bad", 1), ga_metric_row("20240307", "/good", 2)}}}
          .dump());
  json summary = sync(site);
  EXPECT_EQ(summary["ga4_rows"], 2);
  EXPECT_EQ(summary["upserted"], 1);
  EXPECT_EQ(query("SELECT page_path FROM analytics_metrics")[0]["page_path"], "/good");

  exec(
      "CREATE TABLE late_check (site_id INTEGER REFERENCES sites(id) DEFERRABLE INITIALLY "
      "DEFERRED)");
  exec(
      "CREATE TRIGGER late AFTER INSERT ON analytics_metrics WHEN NEW.page_path='/late' "
      "BEGIN INSERT INTO late_check VALUES (99999); END");
  g.server.reply(
      "POST", "/v1beta/properties/123:runReport", 200,
      json{{"rows", {ga_metric_row("20240308", "/good", 5), ga_metric_row("20240308", "/late", 1)}}}
          .dump());
  EXPECT_EQ(ok("analytics_sync", {{"siteId", site}}), nullptr);
  platform::runtime::wait_idle();
  json ga4 = settings(site)["ga4"];
  EXPECT_EQ(ga4["sync_status"], "failed");
  EXPECT_EQ(ga4["last_error"], "FOREIGN KEY constraint failed");
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM analytics_metrics")[0]["n"], 1);
  // Later writes are committed on their own.
  EXPECT_EQ(logs().back(), "Analytics sync failed (site " + std::to_string(site) +
                               "): FOREIGN KEY constraint failed");
  {
    auto lk = db_->lock();
    EXPECT_TRUE(sqlite3_get_autocommit(lk.conn().handle()));
  }
}

TEST_F(Sync, DisconnectDuringSyncLeavesOnlyStatusKeys) {
  GoogleStub g;
  auto site = connected_site();
  // The disconnect lands while the report is being fetched.
  g.server.on("POST", "/v1beta/properties/123:runReport", [&](const testsupport::RecordedRequest&) {
    exec("UPDATE sites SET settings='{}' WHERE id=?1", {site});
    return testsupport::StubReply{200, "{}"};
  });
  sync(site);
  json ga4 = settings(site)["ga4"];
  EXPECT_EQ(ga4.size(), 4u) << ga4.dump();
  EXPECT_EQ(ga4["sync_status"], "ok");
  EXPECT_EQ(ok("analytics_status", {{"siteId", site}})["connected"], false);
}

// The daily job: due after more than 72000 s, or with no usable time; never for a time ahead.
TEST_F(Sync, DailyJobSyncsDueSites) {
  GoogleStub g;
  using namespace std::chrono_literals;
  const auto now = test_now();
  struct Case {
    std::string name;
    json last;
    bool due;
  };
  const std::vector<Case> cases = {
      {"exactly 72000 s", platform::time::rfc3339(now - 72000s), false},
      {"one more second", platform::time::rfc3339(now - 72001s), true},
      {"never synced", nullptr, true},
      {"not a time", "yesterday", true},
      {"not text", 5, true},
      {"ahead of the clock", platform::time::rfc3339(now + 3600s), false},
  };
  std::map<std::int64_t, const Case*> by_site;
  for (const auto& c : cases) {
    auto site = connected_site();
    json s = settings(site);
    if (!c.last.is_null()) s["ga4"]["last_synced_at"] = c.last;
    put_settings(site, s);
    by_site[site] = &c;
  }
  auto inactive = connected_site();
  exec("UPDATE sites SET is_active=0 WHERE id=?1", {inactive});
  make_site("Not connected");
  exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('daily_jobs_date', '2000-01-01')");

  lifecycle::queue_tick(app_, db_);
  for (const auto& [site, c] : by_site) {
    SCOPED_TRACE(c->name);
    json ga4 = settings(site)["ga4"];
    EXPECT_EQ(ga4.value("sync_status", ""), c->due ? "ok" : "");
  }
  EXPECT_FALSE(settings(inactive)["ga4"].contains("sync_status"));
  EXPECT_EQ(g.to("POST", "/v1beta/properties/123:runReport").size(), 4u);
}

}  // namespace
}  // namespace analyticstest

/*
 * Runs the analytics sync against a stubbed Google server and checks what it leaves in the
 * database. Most tests connect a site, set the stub's replies, sync, and then read the metric
 * rows, the site's ga4 settings, the log and the recorded requests. Some call the sync directly
 * and get its summary back; others start it by command or through the scheduler, and after a
 * command they wait for the runtime to go idle before reading the outcome. The fixture's clock
 * fixes the date window, so the dates in replies and expectations depend on it.
 */
#include "analytics/sync.h"

#include <algorithm>
#include <cstdlib>

#include "analytics/connection.h"
#include "analytics_fixture.h"
#include "lifecycle/scheduler.h"
#include "platform/runtime.h"
#include "platform/secrets.h"

namespace analyticstest {
namespace {

using analytics::Google;

// Only the page views vary. The other figures are fixed, so each row is expected to store 2
// sessions, a duration of 83.13 and a bounce rate of 45.67.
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
  // With a null sc_url and an empty domain the sync has no Search Console property to try. The
  // roi_config entry is a neighbour of ga4 that a sync must leave alone.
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
  // Calls the sync in place, without the command, so the summary is ready on return.
  json sync(std::int64_t site) {
    auto lk_free = analytics::sync_site(*db_, Google::standard(), site);
    return lk_free;
  }
  // The five Search Console columns of a stored row.
  static json sc_columns(const json& row) {
    // The row is const, so [] cannot add a missing key: pass a stored row with all five columns,
    // not the null that metrics() gives when it finds none.
    json out = json::object();
    for (const char* k : {"clicks", "impressions", "avg_position", "ctr", "search_queries"})
      out[k] = row[k];
    return out;
  }
  // Gives null when no row is stored. Indexing that null also yields null, so a nullptr
  // expectation alone does not show that the row exists; pair it with a check on a figure.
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
  // Both Search Console queries go to the same address, and only the second dimension, date or
  // query, tells them apart.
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
  // The value is copied because the setenv below may invalidate the pointer from getenv. QQQ5 is
  // five hours behind UTC, so 01:00 UTC on 10 March is still 20:00 on 9 March locally. A window
  // built from the local date would end on 8 March, not 9 March.
  const std::optional<std::string> saved_tz = tz ? std::optional<std::string>(tz) : std::nullopt;
  ::setenv("TZ", "QQQ5", 1);
  ::tzset();
  json summary = sync(site);
  if (saved_tz)
    ::setenv("TZ", saved_tz->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  // The five upserts are three GA4 rows and two writes for "/tables/", which land on one stored
  // row. Only the two garden-chairs GA4 rows match an article.
  EXPECT_EQ(summary, json::parse(R"({"ga4_rows":3,"matched":2,"sc_error":null,"sc_rows":3,
    "sc_status":"ok","sc_url_configured":"sc-domain:d.test","sc_url_used":"sc-domain:d.test","upserted":5})"));

  // The requests: two sign-ins, the 7-day report, the two queries of the first candidate.
  EXPECT_EQ(g.to("POST", "/token").size(), 2u);
  auto report = g.to("POST", "/v1beta/properties/123:runReport").at(0);
  EXPECT_EQ(
      report.body,
      R"({"dateRanges":[{"endDate":"2024-03-09","startDate":"2024-03-03"}],"dimensions":[{"name":"date"},{"name":"pagePath"}],"limit":"10000","metrics":[{"name":"screenPageViews"},{"name":"sessions"},{"name":"totalUsers"},{"name":"averageSessionDuration"},{"name":"bounceRate"},{"name":"conversions"}]})");
  // The Search Console queries come last, dates before queries, so they are read from the end of
  // the list.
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
  const json stored_sc = {{"clicks", 3},
                          {"impressions", 40},
                          {"avg_position", 7.35},
                          {"ctr", 5.23},
                          {"search_queries", list}};
  // Without Search Console data the counts are 0 but the averages are null, so a missing position
  // is not mistaken for a real one.
  const json no_sc = {{"clicks", 0},
                      {"impressions", 0},
                      {"avg_position", nullptr},
                      {"ctr", nullptr},
                      {"search_queries", nullptr}};
  EXPECT_EQ(sc_columns(merged), stored_sc);
  json ga_only = metrics("/blog/garden-chairs/", "2024-03-08");
  EXPECT_EQ(ga_only["clicks"], 0);
  EXPECT_EQ(ga_only["avg_position"], nullptr);
  EXPECT_EQ(ga_only["ctr"], nullptr);
  EXPECT_EQ(ga_only["search_queries"], list);  // the whole window's list on every date row
  // "/tables" (GA4) and "/tables/" (Search Console) are two pages; the later SC row stands.
  EXPECT_EQ(metrics("/tables", "2024-03-08")["clicks"], 0);
  // The duplicate rows with 1 and 2 clicks leave 2, not 3: the later one replaces the earlier. The
  // query list is null because the query answer has no entry for this page.
  json sc_only = metrics("/tables/", "2024-03-08");
  EXPECT_EQ(sc_only["pageviews"], 0);
  EXPECT_EQ(sc_only["clicks"], 2);
  EXPECT_EQ(sc_only["ctr"], 20.0);
  EXPECT_EQ(sc_only["search_queries"], nullptr);
  EXPECT_EQ(sc_only["article_id"], nullptr);

  // The outcome is merged into the ga4 settings: the property stays, and so does the entry beside
  // ga4.
  json ga4 = settings(site)["ga4"];
  EXPECT_EQ(ga4["sync_status"], "ok");
  EXPECT_EQ(ga4["last_synced_at"], "2024-03-10T01:00:00+00:00");
  EXPECT_EQ(ga4["last_sync"], summary);
  EXPECT_EQ(ga4["last_error"], nullptr);
  EXPECT_EQ(ga4["property_id"], "123");
  EXPECT_EQ(settings(site)["roi_config"]["currency"], "USD");
  EXPECT_EQ(logs().back(), "Analytics sync (site " + std::to_string(site) + "): " + summary.dump());

  // Synced again while Search Console fails: GA4 rows get their new GA4 figures and keep the
  // Search Console figures stored before; a new row has none.
  g.server.reply("POST", "/v1beta/properties/123:runReport", 200,
                 json{{"rows",
                       {ga_metric_row("20240307", "/blog/garden-chairs/", 20),
                        ga_metric_row("20240309", "/new", 4)}}}
                     .dump());
  g.server.reply("POST", "/webmasters/v3/sites/*", 500, R"({"error":{"message":"down"}})");
  // A Search Console failure does not fail the sync. The GA4 rows are still written and the error
  // is reported only in the summary.
  json again = sync(site);
  EXPECT_EQ(again["sc_status"], "failed");
  EXPECT_EQ(again["sc_error"], "Google API error (500): down");
  EXPECT_EQ(again["sc_rows"], 0);
  EXPECT_EQ(again["sc_url_used"], nullptr);
  EXPECT_EQ(again["upserted"], 2);
  merged = metrics("/blog/garden-chairs/", "2024-03-07");
  EXPECT_EQ(merged["pageviews"], 20);
  EXPECT_EQ(merged["article_id"], chairs);
  EXPECT_EQ(sc_columns(merged), stored_sc);
  json fresh = metrics("/new", "2024-03-09");
  EXPECT_EQ(fresh["pageviews"], 4);
  EXPECT_EQ(sc_columns(fresh), no_sc);
  // Rows absent from the new answers stay as stored, since a sync does not clear the window first.
  EXPECT_EQ(metrics("/tables/", "2024-03-08")["clicks"], 2);

  // Without a Search Console property GA4 rows carry no Search Console figures, as before.
  json s = settings(site);
  s["ga4"]["search_console_url"] = nullptr;
  put_settings(site, s);
  // The domain is empty too, so nothing can be tried. Here the old Search Console figures are
  // cleared, whereas after a failed request they are kept.
  EXPECT_EQ(sync(site)["sc_status"], "not_configured");
  EXPECT_EQ(sc_columns(metrics("/blog/garden-chairs/", "2024-03-07")), no_sc);
  // The five rows are garden-chairs on two days, "/tables", "/tables/" and "/new"; the repeated
  // syncs rewrote rows in place.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM analytics_metrics")[0]["n"], 5);
}

// Search Console may know a site as a domain property or as an address, so the sync tries both
// forms in turn. Each case gives the setting, the stub's behaviour, the expected summary members
// and the requests in order.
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
  // A candidate that answers is asked twice, one that fails on its first query only once. An empty
  // answer counts as success and ends the search. A bare domain is tried as sc-domain first, a
  // full address as given first, and when all fail the error is that of the last one tried.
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
    // The stub is shared by all cases and keeps its earlier requests, so only those after this
    // count belong to the current one.
    const auto before = g.sc_targets().size();
    json summary = sync(site);
    for (const auto& [k, v] : c.expect.items()) EXPECT_EQ(summary[k], v) << k;
    auto targets = g.sc_targets();
    std::vector<std::string> tried;
    // 21 is the length of "/webmasters/v3/sites/". Cutting that and the query suffix leaves the
    // encoded property name.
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
  // Both refusals come before any work starts, so there is no event and the settings stay empty.
  EXPECT_EQ(fails("analytics_sync", {{"siteId", bare}}), "GA4 is not connected for this site.");
  EXPECT_EQ(fails("analytics_sync", {{"siteId", 999}}), "site not found");
  EXPECT_EQ(events(), 0);
  EXPECT_EQ(settings(bare), json::object());

  g.server.reply("POST", "/v1beta/properties/123:runReport", 403,
                 R"({"error":{"message":"denied"}})");
  // The command returns null at once even though the sync will fail; the failure shows only in the
  // settings and the log, once the runtime is idle.
  EXPECT_EQ(ok("analytics_sync", {{"siteId", site}}), nullptr);
  platform::runtime::wait_idle();
  json ga4 = settings(site)["ga4"];
  EXPECT_EQ(ga4["sync_status"], "failed");
  EXPECT_EQ(ga4["last_error"], "Google API error (403): denied");
  // A failed sync must not set the time of the last success, from which the daily job works out
  // what is due.
  EXPECT_FALSE(ga4.contains("last_synced_at"));
  EXPECT_EQ(logs().back(), "Analytics sync failed (site " + std::to_string(site) +
                               "): Google API error (403): denied");
  EXPECT_EQ(events(), 2);  // "running", then the end
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM analytics_metrics")[0]["n"], 0);

  // After a disconnect a failure writes no ga4 keys (and still logs).
  ok("analytics_disconnect", {{"siteId", site}});
  // Called directly to stand for a failure that arrives after the connection is gone.
  analytics::record_failure(*db_, site, "late");
  EXPECT_FALSE(settings(site).contains("ga4"));
  EXPECT_EQ(logs().back(), "Analytics sync failed (site " + std::to_string(site) + "): late");
}

// A refused row is passed over; a refused COMMIT rolls back and fails the sync, and the
// connection is not left inside a transaction.
TEST_F(Sync, FailingStatements) {
  GoogleStub g;
  auto site = connected_site();
  // RAISE(ABORT) undoes only the refused statement and leaves the transaction open, so the "/good"
  // row can still be committed.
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

  // A deferred foreign key is checked at COMMIT, not at the insert. The trigger below adds a site
  // id that does not exist, so each row goes in without error and the COMMIT itself is refused.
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
  EXPECT_EQ(ga4["last_error"], "This refers to an entry that does not exist");
  // The one row left is "/good" from the first sync. The "/good" row for 8 March was rolled back
  // together with "/late".
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM analytics_metrics")[0]["n"], 1);
  // Later writes are committed on their own.
  EXPECT_EQ(logs().back(), "Analytics sync failed (site " + std::to_string(site) +
                               "): This refers to an entry that does not exist");
  {
    auto lk = db_->lock();
    // SQLite reports autocommit as on only outside a transaction, so this shows that the rollback
    // really ended it.
    EXPECT_TRUE(sqlite3_get_autocommit(lk.conn().handle()));
  }
}

// A sync writes its outcome only into the connection it started with: not after a disconnect,
// not into a connection to another property made meanwhile.
TEST_F(Sync, ConnectionChangedDuringSyncGetsNoOutcome) {
  GoogleStub g;
  auto site = connected_site();
  // Runs inside the stub's report handler, that is, after the sync has started with its connection
  // and before it has its answer. The handler holds it by reference, so each part below sets a new
  // action before it syncs.
  std::function<void()> meanwhile;
  g.server.on("POST", "/v1beta/properties/123:runReport", [&](const testsupport::RecordedRequest&) {
    meanwhile();
    return testsupport::StubReply{200, json{{"rows", {ga_metric_row("20240307", "/a", 1)}}}.dump()};
  });

  meanwhile = [&] { ok("analytics_disconnect", {{"siteId", site}}); };
  // The metric rows are stored and the success is logged even though the connection has gone; only
  // the outcome in the settings is withheld.
  EXPECT_EQ(sync(site)["upserted"], 1);
  EXPECT_FALSE(settings(site).contains("ga4"));
  json status = ok("analytics_status", {{"siteId", site}});
  EXPECT_EQ(status["connected"], false);
  EXPECT_EQ(status["sync_status"], nullptr);
  EXPECT_EQ(logs().back().rfind("Analytics sync (site ", 0), 0u);

  const json other = {{"credentials", secrets::seal(key_file())},
                      {"property_id", "456"},
                      {"search_console_url", nullptr},
                      {"connected_at", "2024-03-10T00:30:00+00:00"}};
  auto site2 = connected_site();
  meanwhile = [&] { put_settings(site2, json{{"ga4", other}}); };
  sync(site2);
  // Comparing the whole object shows that no status, time or summary was added to the new
  // connection.
  EXPECT_EQ(settings(site2)["ga4"], other);

  // The same connection made again (same key file and property) takes the outcome.
  auto site3 = connected_site();
  // The credentials are sealed anew and the connection time stays the same; this must still count
  // as the connection the sync began with.
  meanwhile = [&] {
    json s = settings(site3);
    s["ga4"]["credentials"] = secrets::seal(key_file());
    put_settings(site3, s);
  };
  json summary = sync(site3);
  EXPECT_EQ(settings(site3)["ga4"]["last_sync"], summary);
  EXPECT_EQ(settings(site3)["ga4"]["sync_status"], "ok");
}

// A sync never stays "running": an outcome that cannot be saved fails the sync, and a program
// stopped during a sync finds it failed at the next start.
TEST_F(Sync, NoSyncStaysRunning) {
  auto site = connected_site();
  {
    GoogleStub g;
    // Refuses only a save that contains the status "ok", so the "running" and "failed" states can
    // still be written. The pattern relies on the settings being stored as JSON without spaces.
    exec(
        "CREATE TRIGGER refuse_ok BEFORE UPDATE OF settings ON sites WHEN NEW.settings LIKE "
        "'%\"sync_status\":\"ok\"%' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    EXPECT_EQ(ok("analytics_sync", {{"siteId", site}}), nullptr);
    platform::runtime::wait_idle();
    json ga4 = settings(site)["ga4"];
    EXPECT_EQ(ga4["sync_status"], "failed");
    EXPECT_EQ(ga4["last_error"], "disk I/O error");
    exec("DROP TRIGGER refuse_ok");
  }

  // Held in an optional so that the stub can be stopped before the test ends.
  std::optional<GoogleStub> g(std::in_place);
  // The report hangs until the stub stops: the sync is at work when the program stops.
  g->server.reply(
      "POST", "/v1beta/properties/123:runReport",
      testsupport::StubReply{200, "{}", "application/json", {}, std::chrono::minutes(5)});
  EXPECT_EQ(ok("analytics_sync", {{"siteId", site}}), nullptr);
  // The two requests are the sign-in and the report. Once both have arrived the sync is waiting
  // for its answer, so "running" can be read without a race.
  ASSERT_TRUE(g->server.wait_for_requests(2, std::chrono::seconds(60)));
  EXPECT_EQ(settings(site)["ga4"]["sync_status"], "running");

  auto broken = make_site("Broken");
  // Cut-off JSON in one site's settings must not stop the startup repair of the others, and its
  // text must stay as it was.
  exec("UPDATE sites SET settings='{\"ga4\":' WHERE id=?1", {broken});
  auto restarted = testsupport::open_layers(app_);  // the next start's setup, on the same file
  {
    auto lk = restarted->lock();
    json ga4 = analytics::load_settings(lk, site)["ga4"];
    EXPECT_EQ(ga4["sync_status"], "failed");
    EXPECT_EQ(ga4["last_error"],
              "Interrupted because the app was closed. Press the button to try again.");
    EXPECT_EQ(ga4["property_id"], "123");
    // Only the state of the sync changes: the connection still loads, so the user can sync again
    // without reconnecting.
    EXPECT_TRUE(analytics::load_cfg(lk, site).has_value());
    EXPECT_EQ(db::row(lk, "SELECT settings FROM sites WHERE id=?1", {broken})->at("settings"),
              "{\"ga4\":");
  }
  // Stopping the stub ends the hanging request. Waiting for idle first could take the full five
  // minutes of the stubbed delay.
  g.reset();
  platform::runtime::wait_idle();
}

// The article report's query figures are Search Console's, however many date rows the sync
// stored; a visitor path with "%" or "_" matches no other page's article.
TEST_F(Sync, ReportsMatchSearchConsole) {
  GoogleStub g;
  auto site = connected_site("sc-domain:d.test");
  // This article has an address and receives no visits. An unescaped "%" from the path "/%/" would
  // match that address and credit it with 50 views a day.
  auto first = article(site, "first");
  exec("UPDATE articles SET wordpress_url='https://d.test/first/' WHERE id=?1", {first});
  auto chairs = article(site, "garden-chairs");
  // Both pages on every day of the asked window.
  g.server.on("POST", "/v1beta/properties/123:runReport",
              [](const testsupport::RecordedRequest& r) {
                // The days are built from the requested start, so the reply follows the window
                // when the clock moves. The dashes are removed to give GA4's form, such as
                // 20240303.
                const std::string start = r.json()["dateRanges"][0]["startDate"];
                json rows = json::array();
                for (int d = 0; d < 7; ++d) {
                  std::string day = *platform::time::add_days_to_date(start, d);
                  day.erase(std::remove(day.begin(), day.end(), '-'), day.end());
                  rows.push_back(ga_metric_row(day, "/garden-chairs/", 10));
                  rows.push_back(ga_metric_row(day, "/%/", 50));
                }
                return testsupport::StubReply{200, json{{"rows", rows}}.dump()};
              });
  g.server.on("POST", "/webmasters/v3/sites/*", [](const testsupport::RecordedRequest& r) {
    // No figures per date are given, so the clicks in the report can come only from the query
    // lists.
    if (r.json()["dimensions"][1] == "date") return testsupport::StubReply{200, R"({"rows":[]})"};
    return testsupport::StubReply{200, R"({"rows":[
      {"keys":["https://d.test/garden-chairs/","garden chairs"],"clicks":12,"impressions":300,"ctr":0.04,"position":3.5},
      {"keys":["https://d.test/garden-chairs/","chairs"],"clicks":5,"impressions":90,"ctr":0.0556,"position":8}]})"};
  });
  for (int n = 0; n < 2; ++n) {  // a second sync on the same day rewrites the same rows
    json summary = sync(site);
    // Seven days of "/garden-chairs/" match; the seven "/%/" rows match nothing.
    EXPECT_EQ(summary["matched"], 7);
  }
  clock_->set(test_now() + std::chrono::hours(24));  // and one on the next day
  sync(site);

  // Each date row carries the whole window's query list, so adding the lists up over seven days
  // would give 84 clicks instead of 12.
  json queries = ok("analytics_article", {{"articleId", chairs}, {"days", 7}})["queries"];
  EXPECT_EQ(queries, json::parse(R"([
    {"query":"garden chairs","clicks":12,"impressions":300,"position":3.5,"ctr":4.0},
    {"query":"chairs","clicks":5,"impressions":90,"position":8.0,"ctr":5.56}])"));

  // The first window runs from 3 to 9 March and the next day's from 4 to 10 March, which makes
  // eight distinct days.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM analytics_metrics WHERE page_path='/%/' AND "
                  "article_id IS NULL")[0]["n"],
            8);
  json r = ok("analytics_article", {{"articleId", first}, {"days", 7}});
  EXPECT_EQ(r["summary"]["total_pageviews"], 0);
  EXPECT_TRUE(r["daily"].empty());
}

// The daily job: due after more than 72000 s, or with no usable time; never for a time ahead.
TEST_F(Sync, DailyJobSyncsDueSites) {
  GoogleStub g;
  using namespace std::chrono_literals;
  const auto now = test_now();
  struct Case {
    std::string name;
    // Kept as json because the stored value may also be a number or, for null, no key at all.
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
  // Points into cases, which must not change while the map is in use.
  std::map<std::int64_t, const Case*> by_site;
  for (const auto& c : cases) {
    auto site = connected_site();
    json s = settings(site);
    if (!c.last.is_null()) s["ga4"]["last_synced_at"] = c.last;
    put_settings(site, s);
    by_site[site] = &c;
  }
  // It has never synced and so would be due; only the inactive flag keeps it out.
  auto inactive = connected_site();
  exec("UPDATE sites SET is_active=0 WHERE id=?1", {inactive});
  make_site("Not connected");
  // The stored date is set far back so that the tick runs the daily jobs.
  exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('daily_jobs_date', '2000-01-01')");

  lifecycle::queue_tick(app_, db_);
  // The settings are read with no wait in between, so the tick must have finished the syncs when
  // it returns. A site that was passed over has no sync_status key, which reads here as "".
  for (const auto& [site, c] : by_site) {
    SCOPED_TRACE(c->name);
    json ga4 = settings(site)["ga4"];
    EXPECT_EQ(ga4.value("sync_status", ""), c->due ? "ok" : "");
  }
  EXPECT_FALSE(settings(inactive)["ga4"].contains("sync_status"));
  // The four reports belong to the four due cases: one second over, never synced, "yesterday" and
  // the number 5.
  EXPECT_EQ(g.to("POST", "/v1beta/properties/123:runReport").size(), 4u);
}

}  // namespace
}  // namespace analyticstest

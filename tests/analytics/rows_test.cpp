/*
 * Checks how Google Analytics and Search Console answers become typed rows, and how a page path is
 * tied to an article. The parser tests feed hand-built JSON straight to the parse functions, with
 * no database or network. The matching tests store articles through the fixture and then ask two
 * implementations the same question: match_article, which queries SQLite, and ArticleMatcher,
 * built once per site. Both must give the same answer, so a change to one needs the same change in
 * the other.
 */
#include "analytics/rows.h"

#include "analytics_fixture.h"

namespace analyticstest {
namespace {

// Date and path are json rather than strings so that a case can pass null or a number in their
// place.
json ga_row(json date, json path, std::vector<std::string> metrics) {
  json m = json::array();
  for (auto& v : metrics) m.push_back({{"value", v}});
  json dims = json::array({json{{"value", date}}, json{{"value", path}}});
  return {{"dimensionValues", dims}, {"metricValues", m}};
}

TEST(ReportRows, Ga4RowsKeepRealDatesAndConvertMetrics) {
  // Only the first and last rows survive: 30 February, a dashed date and a null date each drop
  // their row. A bad metric costs only its own value: "x" becomes 0, "12.9" is cut to 12, and the
  // share 0.4567 becomes 45.67 percent.
  json answer = {{"rows",
                  {ga_row("20240307", "/a/", {"12.9", "x", "3", "83.125", "0.4567", "1e1"}),
                   ga_row("20240230", "/b/", {"1", "1", "1", "1", "1", "1"}),
                   ga_row("2024-03-07", "/c/", {"1", "1", "1", "1", "1", "1"}),
                   ga_row(nullptr, "/d/", {"1", "1", "1", "1", "1", "1"}),
                   ga_row("20240308", 5, {"-2.5", "99999999999999999999999"})}}};
  auto rows = analytics::parse_ga_rows(answer);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].date, "2024-03-07");
  EXPECT_EQ(rows[0].page_path, "/a/");
  EXPECT_EQ(rows[0].pageviews, 12);
  EXPECT_EQ(rows[0].sessions, 0);
  EXPECT_EQ(rows[0].users, 3);
  EXPECT_DOUBLE_EQ(rows[0].avg_session_duration, 83.13);
  EXPECT_DOUBLE_EQ(rows[0].bounce_rate, 45.67);
  EXPECT_EQ(rows[0].conversions, 10);
  EXPECT_EQ(rows[1].date, "2024-03-08");
  // A path that is not text leaves the row in place with an empty path, unlike a bad date.
  EXPECT_EQ(rows[1].page_path, "");
  EXPECT_EQ(rows[1].pageviews, -2);
  // A number too large for 64 bits stops at the maximum, and metrics absent from the end of the
  // list read as 0.
  EXPECT_EQ(rows[1].sessions, INT64_MAX);
  EXPECT_EQ(rows[1].users, 0);
  EXPECT_TRUE(analytics::parse_ga_rows(json::object()).empty());
}

TEST(ReportRows, SearchConsoleRowsAndQueryLists) {
  json metrics = json::parse(R"({"rows":[
    {"keys":["https://d.test/blog/chairs/?x=1","2024-03-07"],"clicks":3,"impressions":40.7,"ctr":0.0523,"position":7.345},
    {"clicks":1},
    {"keys":["https://d.test/blog/chairs/#top","2024-03-08"],"clicks":"2","position":4.166}]})");
  // Unlike GA4 rows, a row without keys is kept, with path "/" and an empty date. The text "2" is
  // not taken as a number, so clicks is 0.
  auto rows = analytics::parse_sc_metrics(metrics);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].page_path, "/blog/chairs/");
  EXPECT_EQ(rows[0].date, "2024-03-07");
  EXPECT_EQ(rows[0].impressions, 40);
  EXPECT_DOUBLE_EQ(rows[0].ctr, 5.23);
  EXPECT_DOUBLE_EQ(rows[0].position, 7.35);
  EXPECT_EQ(rows[1].page_path, "/");
  EXPECT_EQ(rows[1].date, "");
  EXPECT_EQ(rows[2].clicks, 0);
  EXPECT_DOUBLE_EQ(rows[2].position, 4.17);

  json queries = json::parse(R"({"rows":[
    {"keys":["https://d.test/p?page=2","garden chairs"],"clicks":2,"impressions":10,"ctr":0.2,"position":5},
    {"keys":["https://d.test/p?page=3","chairs"],"clicks":1,"impressions":3,"ctr":0.05,"position":2.5},
    {"keys":["https://d.test/q"]}]})");
  // The addresses with ?page=2 and ?page=3 share the path "/p", so their queries join one list in
  // answer order.
  auto lists = analytics::parse_sc_queries(queries);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists["/p"].dump(),
            R"([{"clicks":2,"ctr":20.0,"impressions":10,"position":5.0,"query":"garden chairs"},)"
            R"({"clicks":1,"ctr":5.0,"impressions":3,"position":2.5,"query":"chairs"}])");
  EXPECT_EQ(lists["/q"].dump(),
            R"([{"clicks":0,"ctr":0.0,"impressions":0,"position":0.0,"query":null}])");
  EXPECT_TRUE(analytics::parse_sc_queries(json::object()).empty());
}

TEST(ReportRows, PathOfAnAddress) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://D.test/blog/chairs/?q=1#x", "/blog/chairs/"},
      {"https://d.test", "/"},
      {"/shop?page=2", "/shop"},
      {"/a#b", "/a"},
      {"", "/"},
      {"shop", "/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(analytics::path_of(in), out) << in;
}

class MatchArticle : public AnalyticsTest {
 protected:
  std::int64_t article(std::int64_t site, const std::string& slug, const std::string& url = "") {
    exec("INSERT INTO articles (site_id, title, slug, wordpress_url) VALUES (?1,'t',?2,?3)",
         {site, slug, url});
    return query("SELECT MAX(id) AS id FROM articles")[0]["id"];
  }
};

TEST_F(MatchArticle, SlugThenLastSegmentThenAddress) {
  auto site = make_site();
  auto other = make_site("Other");
  article(other, "blog/garden-chairs");
  // Two articles share this slug and the first one stored must win. The other site's slug equals
  // the whole path, so it would win if the site were not checked.
  auto chairs1 = article(site, "garden-chairs");
  article(site, "garden-chairs");
  // "/a_b/" would find this address if "_" acted as a wildcard, while "/AXB" must find it whatever
  // the case.
  auto by_url = article(site, "x", "https://d.test/aXb/");
  auto full = article(site, "deep/path");
  auto literal = article(site, "y", "https://d.test/Sale_50/");
  auto lk = db_->lock();
  struct Case {
    std::string path;
    std::optional<std::int64_t> id;
  };
  const std::vector<Case> cases = {
      {"/blog/garden-chairs/", chairs1},
      {"/deep/path/", full},
      {"/AXB", by_url},
      {"/sale_50", literal},
      {"/a_b/", std::nullopt},  // "_" and "%" in a path are taken literally
      {"/%/", std::nullopt},
      {"/a%/", std::nullopt},
      {"/", std::nullopt},
      {"//", std::nullopt},
      {"/nothing/", std::nullopt},
  };
  analytics::ArticleMatcher matcher(lk, site);
  for (const auto& c : cases) {
    EXPECT_EQ(analytics::match_article(lk, site, c.path), c.id) << c.path;
    EXPECT_EQ(matcher.match(c.path), c.id) << c.path;
  }
}

// The sync's in-memory matcher answers as the escaped LIKE of match_article does in SQLite.
TEST_F(MatchArticle, MatcherAgreesWithSqlite) {
  auto site = make_site();
  // SQLite's LIKE ignores case for ASCII letters only, so "/GARDEN" and "/Ü/" exercise different
  // rules. The expected value is whatever match_article returns.
  for (std::string u :
       {"https://d.test/Garden-Chairs/", "HTTPS://D.TEST/Ünï/cödé", "https://d.test/ü/x_y/",
        "https://d.test/100%/", "https://d.test/a\\b/", "https://d.test/ééé", "a%b_c"})
    article(site, "s", u);
  auto lk = db_->lock();
  analytics::ArticleMatcher matcher(lk, site);
  for (std::string path : {"/GARDEN", "/ü/",   "/Ü/",  "/ünï/cödé", "/ÜNÏ",     "/x_y",  "/xzy",
                           "/x%y/",   "/100%", "/1%",  "/%/",       "/_/",      "/a\\b", "/a\\",
                           "/\\",     "/é_é",  "/b_c", "/a_b",      "/d.test/", "/s/",   "/zz/"})
    EXPECT_EQ(matcher.match(path), analytics::match_article(lk, site, path)) << path;
}

}  // namespace
}  // namespace analyticstest

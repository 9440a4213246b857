// Analytics at the sizes a busy site reaches: the sync's write phase (the time the lock is
// held), the reports over a year of rows, and parsing a full GA4 answer.
#include <benchmark/benchmark.h>

#include "analytics/rows.h"
#include "analytics/sync.h"
#include "bench_store.h"
#include "platform/time.h"

using nlohmann::json;

namespace {

// Dates are counted back from today in UTC, so the seeded rows stay inside windows such as the
// last 90 days whenever the benchmark runs; 0 gives today.
std::string days_ago(int n) {
  auto today = platform::time::utc_date(platform::time::now());
  return *platform::time::add_days_to_date(today, -n);
}

// The inserts below write site_id 1 as a literal, which holds because save_site runs first in a
// fresh database. Only one Store may live at a time: the folder name depends on the name and the
// process id, so a second one would delete the first one's files.
struct Store : bench::BenchStore {
  Store() : BenchStore("analytics") {
    call("save_site", {{"site", {{"name", "Bench"}, {"domain", "site.test"}}}});
  }
  // This member hides the free function of the same name, hence the qualified call. The count in
  // params must match the highest ?n in the SQL.
  template <class Fn>
  void bulk(const std::string& sql, std::size_t params, Fn fn) {
    bench::bulk(*db, sql, params, fn);
  }
  // Without clusters cluster_id stays null. With 500, articles 0 and 500 both go to cluster 1, and
  // article 499 to cluster 500.
  void articles(int n, int clusters = 0) {
    bulk(
        "INSERT INTO articles (site_id, title, slug, wordpress_url, quality_score, cluster_id, "
        "article_type) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6)",
        6, [&](auto insert) {
          for (int i = 0; i < n; ++i) {
            std::string slug = "article-" + std::to_string(i);
            insert({"Article " + std::to_string(i), slug, "https://site.test/" + slug + "/",
                    60.0 + i % 40, clusters ? db::Param(1 + i % clusters) : db::Param(nullptr),
                    i % 40 == 0 ? "pillar" : "cluster"});
          }
        });
  }
  // Name and slug share ?1, so one parameter is enough. Ids run from 1 to n in a fresh table,
  // which articles() counts on.
  void clusters(int n) {
    bulk("INSERT INTO clusters (site_id, name, slug) VALUES (1, ?1, ?1)", 1, [&](auto insert) {
      for (int i = 0; i < n; ++i) insert({"cluster " + std::to_string(i)});
    });
  }
  // One row per page and day; page i belongs to article i + 1.
  void metrics(int pages, int days, const std::string& queries = "") {
    // ?4 fills pageviews, sessions and users alike, so nine parameters cover twelve columns
    // besides the site.
    bulk(
        "INSERT INTO analytics_metrics (site_id, article_id, date, page_path, pageviews, "
        "sessions, users, bounce_rate, clicks, impressions, avg_position, conversions, "
        "search_queries) VALUES (1, ?1, ?2, ?3, ?4, ?4, ?4, 40.5, ?5, ?6, ?7, ?8, ?9)",
        9, [&](auto insert) {
          // Days form the outer loop so that each date is worked out once, not once per page.
          for (int d = 0; d < days; ++d) {
            const std::string date = days_ago(d);
            for (int p = 0; p < pages; ++p)
              insert({p + 1, date, "/article-" + std::to_string(p) + "/", 10 + (p * 7 + d) % 90,
                      p % 13, 100 + p % 50, 1.0 + (p + d) % 30, (p + d) % 3,
                      queries.empty() ? db::Param(nullptr) : db::Param(queries)});
          }
        });
  }
};

// 10,000 GA4 rows over 1,500 paths (300 of them articles) for a site of 5,000 articles.
void BM_SyncWritePhase(benchmark::State& state) {
  Store s;
  s.articles(5000);
  std::vector<analytics::GaRow> ga;
  // 10,000 rows over 1,500 paths reach back seven days, the last of them with 1,000 rows; no date
  // and path pair occurs twice.
  for (int i = 0; ga.size() < 10000; ++i) {
    const int p = i % 1500;
    analytics::GaRow r;
    r.date = days_ago(1 + i / 1500);
    // The highest article number is 299 * 16 = 4784, within the 5,000 seeded. The /blog/ prefix is
    // not in the stored article URL; only the last segment equals the slug.
    r.page_path = p < 300 ? "/blog/article-" + std::to_string(p * 16) + "/"
                          : "/tag/topic-" + std::to_string(p) + "/";
    r.pageviews = 10 + i % 50;
    r.bounce_rate = 45.67;
    ga.push_back(std::move(r));
  }
  analytics::ScData sc;
  // Every third path gets ten queries, 500 paths in all. Indexing ga by p works because its first
  // 1,500 rows hold paths 0 to 1499 in order.
  for (int p = 0; p < 1500; p += 3) {
    json list = json::array();
    for (int q = 0; q < 10; ++q)
      list.push_back({{"query", "query " + std::to_string(q)},
                      {"clicks", q},
                      {"impressions", 10},
                      {"position", 4.5},
                      {"ctr", 2.5}});
    sc.queries[ga[p].page_path] = list;
  }
  for (auto _ : state) {
    // Taking the lock is part of the timed round, and it is released when the round ends. All
    // rounds write the same rows.
    auto lk = s.db->lock();
    auto counts = analytics::write_rows(lk, 1, ga, &sc);
    benchmark::DoNotOptimize(counts);
  }
}
BENCHMARK(BM_SyncWritePhase)->Unit(benchmark::kMillisecond);

void BM_Overview90Days(benchmark::State& state) {
  Store s;
  s.articles(2000);
  // 730,000 rows, of which a 90-day window covers about 180,000, so the cost of passing over older
  // rows shows too.
  s.metrics(2000, 365);
  for (auto _ : state)
    benchmark::DoNotOptimize(s.call("analytics_overview", {{"siteId", 1}, {"days", 90}}));
}
BENCHMARK(BM_Overview90Days)->Unit(benchmark::kMillisecond);

void BM_ArticleReport(benchmark::State& state) {
  Store s;
  s.articles(1);
  json list = json::array();
  for (int q = 0; q < 500; ++q)
    list.push_back({{"query", "search query " + std::to_string(q)},
                    {"clicks", q % 7},
                    {"impressions", 40},
                    {"position", 3.25},
                    {"ctr", 1.5}});
  // Each of the 90 days stores the same 500 queries: 45,000 entries, but only 500 different texts.
  s.metrics(1, 90, list.dump());
  for (auto _ : state)
    benchmark::DoNotOptimize(s.call("analytics_article", {{"articleId", 1}, {"days", 90}}));
}
BENCHMARK(BM_ArticleReport)->Unit(benchmark::kMillisecond);

// 500 clusters, 20,000 articles, 200,000 metric rows.
void BM_ClusterRoi(benchmark::State& state) {
  Store s;
  s.clusters(500);
  s.articles(20000, 500);
  // Ten days all fall inside the 30-day window, with 40 articles to a cluster.
  s.metrics(20000, 10);
  for (auto _ : state)
    benchmark::DoNotOptimize(s.call("analytics_cluster_roi", {{"siteId", 1}, {"days", 30}}));
}
BENCHMARK(BM_ClusterRoi)->Unit(benchmark::kMillisecond);

void BM_ParseGaRows(benchmark::State& state) {
  json rows = json::array();
  for (int i = 0; i < 10000; ++i) {
    json m = json::array();
    // Numbers are strings, as GA4 sends them. The answer has no metric headers, so only the
    // position tells the six values apart.
    for (const char* v : {"123", "45", "40", "83.125", "0.4567", "2"}) m.push_back({{"value", v}});
    rows.push_back(
        {{"dimensionValues", json::array({json{{"value", "20240307"}},
                                          json{{"value", "/page-" + std::to_string(i) + "/"}}})},
         {"metricValues", m}});
  }
  const json answer = {{"rows", rows}};
  for (auto _ : state) benchmark::DoNotOptimize(analytics::parse_ga_rows(answer));
}
BENCHMARK(BM_ParseGaRows)->Unit(benchmark::kMillisecond);

}  // namespace

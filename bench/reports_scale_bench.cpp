// The reports at a real user's scale: the analytics overview and cluster ROI over a year of
// metric rows of 1,000 articles with their search queries, and the learning dashboard over
// 10,000 lessons (with their embeddings), 100,000 articles and 300,000 usage rows. Beside each
// time: the slowest `get_settings` answered by another thread while the report ran, and for the
// dashboard the resident memory before, right after and 5 s after it, and the time of one more
// dashboard after those 5 s.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "bench_store.h"
#include "platform/time.h"

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

double resident_mb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::string days_ago(int n) {
  auto today = platform::time::utc_date(platform::time::now());
  return *platform::time::add_days_to_date(today, -n);
}

// Calls get_settings in a loop on its own thread; keeps the slowest answer.
struct SettingsProbe {
  bench::BenchStore& store;
  std::atomic<bool> stop{false};
  std::atomic<long long> slowest_us{0};
  std::atomic<long long> calls{0};
  std::thread thread;
  explicit SettingsProbe(bench::BenchStore& s) : store(s) {
    thread = std::thread([this] {
      while (!stop) {
        auto t0 = Clock::now();
        store.call("get_settings", json::object());
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
        if (us > slowest_us) slowest_us = us;
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~SettingsProbe() {
    stop = true;
    thread.join();
  }
  void report(benchmark::State& state) {
    state.counters["get_settings_max_ms"] = static_cast<double>(slowest_us.load()) / 1000.0;
    state.counters["get_settings_calls"] = static_cast<double>(calls.load());
  }
};

// 1,000 articles in 100 clusters, one metric row per article and day for 365 days, each row
// with the page's list of 10 search queries, as the sync stores it.
struct AnalyticsStore : bench::BenchStore {
  AnalyticsStore() : BenchStore("reports-analytics") {
    call("save_site", {{"site", {{"name", "Bench"}, {"domain", "site.test"}}}});
    bench::bulk(*db, "INSERT INTO clusters (site_id, name, slug) VALUES (1, ?1, ?1)", 1,
                [](auto ins) {
                  for (int i = 0; i < 100; ++i) ins({"cluster " + std::to_string(i)});
                });
    bench::bulk(
        *db,
        "INSERT INTO articles (site_id, title, slug, wordpress_url, quality_score, cluster_id, "
        "article_type) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6)",
        6, [](auto ins) {
          for (int i = 0; i < 1000; ++i) {
            std::string slug = "article-" + std::to_string(i);
            ins({"Article " + std::to_string(i), slug, "https://site.test/" + slug + "/",
                 55.0 + i % 45, 1 + i % 100, i % 10 == 0 ? "pillar" : "cluster"});
          }
        });
    std::vector<std::string> lists;
    for (int p = 0; p < 1000; ++p) {
      json list = json::array();
      for (int q = 0; q < 10; ++q)
        list.push_back({{"query", "how to choose article " + std::to_string(p) + " query " +
                                      std::to_string(q)},
                        {"clicks", (p + q) % 9},
                        {"impressions", 40 + q},
                        {"position", 3.25 + q},
                        {"ctr", 1.5}});
      lists.push_back(list.dump());
    }
    bench::bulk(
        *db,
        "INSERT INTO analytics_metrics (site_id, article_id, date, page_path, pageviews, "
        "sessions, users, avg_session_duration, bounce_rate, conversions, clicks, impressions, "
        "avg_position, ctr, search_queries) VALUES (1, ?1, ?2, ?3, ?4, ?4, ?4, 61.5, 40.5, ?5, "
        "?6, ?7, ?8, 2.5, ?9)",
        9, [&](auto ins) {
          for (int d = 0; d < 365; ++d) {
            const std::string date = days_ago(d);
            for (int p = 0; p < 1000; ++p)
              ins({p + 1, date, "/article-" + std::to_string(p) + "/", 10 + (p * 7 + d) % 90,
                   (p + d) % 3, p % 13, 100 + p % 50, 1.0 + (p + d) % 30, lists[p]});
          }
        });
  }
};

AnalyticsStore& analytics_store() {
  static AnalyticsStore s;
  return s;
}

void BM_AnalyticsOverview90Days(benchmark::State& state) {
  auto& s = analytics_store();
  SettingsProbe probe(s);
  for (auto _ : state)
    benchmark::DoNotOptimize(s.call("analytics_overview", {{"siteId", 1}, {"days", 90}}));
  probe.report(state);
}
BENCHMARK(BM_AnalyticsOverview90Days)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_AnalyticsClusterRoi(benchmark::State& state) {
  auto& s = analytics_store();
  SettingsProbe probe(s);
  for (auto _ : state)
    benchmark::DoNotOptimize(s.call("analytics_cluster_roi", {{"siteId", 1}, {"days", 90}}));
  probe.report(state);
}
BENCHMARK(BM_AnalyticsClusterRoi)->Unit(benchmark::kMillisecond)->MinTime(3);

// The sync's write phase: one day of 1,000 pages written again (the upserts of a daily sync,
// whose rows exist), in one transaction, as the cost of the report indexes on writing.
void BM_SyncUpsertDay(benchmark::State& state) {
  auto& s = analytics_store();
  std::string list;
  {
    auto lk = s.db->lock();
    list = db::rows(lk, "SELECT search_queries FROM analytics_metrics LIMIT 1")[0]["search_queries"]
               .get<std::string>();
  }
  int round = 0;
  for (auto _ : state) {
    ++round;
    bench::bulk(
        *s.db,
        "INSERT INTO analytics_metrics (site_id, page_path, date, article_id, pageviews, "
        "sessions, users, avg_session_duration, bounce_rate, conversions, clicks, impressions, "
        "avg_position, ctr, search_queries) VALUES (1,?1,?2,?3,?4,?4,?4,60.0,41.5,?5,?6,?7,?8,"
        "2.5,?9) ON CONFLICT(site_id, page_path, date) DO UPDATE SET "
        "article_id=excluded.article_id, pageviews=excluded.pageviews, "
        "sessions=excluded.sessions, users=excluded.users, "
        "avg_session_duration=excluded.avg_session_duration, "
        "bounce_rate=excluded.bounce_rate, conversions=excluded.conversions, "
        "clicks=excluded.clicks, impressions=excluded.impressions, "
        "avg_position=excluded.avg_position, ctr=excluded.ctr, "
        "search_queries=excluded.search_queries, updated_at=datetime('now')",
        9, [&](auto ins) {
          const std::string date = days_ago(1 + round % 7);
          for (int p = 0; p < 1000; ++p)
            ins({"/article-" + std::to_string(p) + "/", date, p + 1, 20 + (p + round) % 50,
                 round % 3, p % 11, 90 + p % 40, 2.0 + (p + round) % 20, list});
        });
  }
}
BENCHMARK(BM_SyncUpsertDay)->Unit(benchmark::kMillisecond);

// 10,000 lessons with 1536-float embeddings, 100,000 scored articles over two years, 300,000
// usage rows. Filled once, then opened again so the dashboard starts from a cold store.
struct LearningStore {
  std::filesystem::path dir;
  std::int64_t site = 0;
  LearningStore() {
    bench::BenchStore fill("reports-learning");
    {
      auto lk = fill.db->lock();
      lk->run("INSERT INTO sites (name, language) VALUES ('Bench', 'en')");
      site = lk->last_insert_id();
    }
    std::mt19937 rng(5);
    std::normal_distribution<float> nd;
    bench::bulk(
        *fill.db,
        "INSERT INTO lessons (site_id, language, rule, rationale, status, enabled, used_n, "
        "score_sum, embedding) VALUES (?1, 'en', ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        8, [&](auto ins) {
          std::vector<float> v(1536);
          for (int i = 1; i <= 10000; ++i) {
            for (auto& x : v) x = nd(rng);
            std::vector<std::uint8_t> bytes(v.size() * sizeof(float));
            std::memcpy(bytes.data(), v.data(), bytes.size());
            ins({site, "Rule " + std::to_string(i) + ": keep paragraphs short and concrete.",
                 "Seen in failed readability checks.", i % 5 ? "active" : "candidate",
                 i % 9 ? 1 : 0, i % 40, (i % 40) * 71.5, db::Blob{std::move(bytes)}});
          }
        });
    auto lk = fill.db->lock();
    db::Transaction tx(lk.conn());
    lk->run(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000) "
        "INSERT INTO articles (site_id, title, quality_score, created_at) SELECT ?1, 'A' || i, "
        "50 + (i % 50), datetime('2024-01-01', '+' || (i / 137) || ' days') FROM n",
        {site});
    lk->run(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<299999) "
        "INSERT OR IGNORE INTO lesson_usage (article_id, lesson_id) SELECT 1 + (i / 3), "
        "1 + ((i * 7919) % 10000) FROM n WHERE (i / 3) % 10 <> 0");
    lk->run(
        "INSERT INTO prompt_history (site_id, old_text, new_text, applied_at) VALUES (?1, '', "
        "'x', '2024-03-01 00:00:00')",
        {site});
    tx.commit();
    dir = std::filesystem::temp_directory_path() /
          ("quillory-reports-learning-kept-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    lk->run("VACUUM INTO ?1", {(dir / "quillory.db").string()});
  }
  ~LearningStore() { std::filesystem::remove_all(dir); }
};

LearningStore& learning_store() {
  static LearningStore s;
  return s;
}

void BM_LearningOverview10k(benchmark::State& state) {
  auto& l = learning_store();
  // The store as the app opens it, with the fill's memory given back first.
  bench::BenchStore s("reports-learning-open");
  s.db.reset();
  std::filesystem::copy_file(l.dir / "quillory.db", s.dir / "quillory.db",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(s.dir / "quillory.db-wal");
  std::filesystem::remove(s.dir / "quillory.db-shm");
  s.db = db::open_database(s.dir);
  // The fill's memory given back first: the app's first commands set the memory's low mark on a
  // small heap.
  malloc_trim(0);
  s.call("get_settings", json::object());
  const double idle = resident_mb();
  double after = 0;
  {
    SettingsProbe probe(s);
    for (auto _ : state) {
      benchmark::DoNotOptimize(s.call("learning_overview", {{"siteId", l.site}}));
      after = std::max(after, resident_mb());
    }
    probe.report(state);
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));
  state.counters["rss_idle_mb"] = idle;
  state.counters["rss_after_mb"] = after;
  state.counters["rss_after_5s_mb"] = resident_mb();
  // What handing the memory back costs: the next dashboard starts from a cold heap.
  const auto t0 = Clock::now();
  benchmark::DoNotOptimize(s.call("learning_overview", {{"siteId", l.site}}));
  state.counters["next_after_5s_ms"] =
      std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
BENCHMARK(BM_LearningOverview10k)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

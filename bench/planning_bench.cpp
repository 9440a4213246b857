// Content planning on a large store: the publish planner, the planning lists and the planning
// context with a long keyword register (the outdated-year repair: planning_years_bench).
#include <benchmark/benchmark.h>

#include "bench_store.h"
#include "planning/schedule.h"
#include "planning/topics.h"

using nlohmann::json;

namespace {

// A store with one site and the text provider's settings. The SQL and the calls below use the
// literal site id 1, so this site has to be the first one inserted.
struct Store : bench::BenchStore {
  Store() : BenchStore("planning") {
    auto lk = db->lock();
    lk->run("INSERT INTO sites (name) VALUES ('Bench')");
    lk->run("INSERT INTO settings (key, value) VALUES ('openai_api_key', 'sk-bench')");
    lk->run("INSERT INTO settings (key, value) VALUES ('text_provider', 'openai')");
  }
  // Holds the lock for this one statement only; it is free again on return, before a timed call
  // begins.
  void sql(const std::string& text, const db::Params& params = {}) {
    auto lk = db->lock();
    lk->run(text, params);
  }
};

// 1,000 topics in 100 categories, 2,000 clusters, 100,000 briefs and 50,000 articles.
void fill_planning(Store& s) {
  auto lk = s.db->lock();
  // One transaction spans all five inserts, so they commit together instead of one by one.
  db::Transaction tx(lk.conn());
  // Parents come before children because the child rows compute their parents' ids from the row
  // number, counting on ids that start at 1. Topic 250 gets category 1+250%100 = 51. Article i
  // belongs to brief 2i and repeats that brief's cluster formula: article 1500 has brief 3000, and
  // both land in cluster 1001. Only even briefs get a date, from today back to 398 days ago; the
  // odd ones stay NULL. Every fourth brief is published.
  lk->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100) "
      "INSERT INTO categories (site_id, name, slug) SELECT 1, 'Cat '||i, 'cat-'||i FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000) "
      "INSERT INTO topics (site_id, name, category_id) SELECT 1, 'Topic '||i, 1+i%100 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
      "INSERT INTO clusters (site_id, topic_id, name, slug) SELECT 1, 1+i%1000, 'Cluster '||i, "
      "'cluster-'||i FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000) "
      "INSERT INTO briefs (site_id, topic_id, cluster_id, title, focus_keyword, status, "
      "scheduled_at, created_at) SELECT 1, 1+i%1000, 1+i%2000, 'Brief '||i, 'kw '||i, "
      "CASE i%4 WHEN 0 THEN 'published' ELSE 'pending' END, "
      "CASE WHEN i%2=0 THEN date('now', '-'||(i%400)||' days')||'T09:00:00+00:00' END, "
      "datetime('now', '-'||(i%90)||' days') FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50000) "
      "INSERT INTO articles (site_id, brief_id, cluster_id, title, status) SELECT 1, i*2, "
      "1+(i*2)%2000, 'Article '||i, CASE i%3 WHEN 0 THEN 'published' WHEN 1 THEN 'scheduled' "
      "ELSE 'draft' END FROM n;");
  tx.commit();
}

void BM_PlanSchedule10k(benchmark::State& state) {
  Store s;
  s.sql("UPDATE sites SET min_posts_per_day=30, excluded_days='[0]'");
  // Every twentieth brief is a pillar, which makes 500 pillars and 9,500 cluster briefs.
  s.sql(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) "
      "INSERT INTO briefs (site_id, title, focus_keyword, article_type) SELECT 1, 'B '||i, "
      "'kw '||i, CASE WHEN i%20=0 THEN 'pillar' ELSE 'cluster' END FROM n");
  for (auto _ : state) {
    state.PauseTiming();
    // Clears the dates left by the round before, untimed, so that each round plans all 10,000
    // briefs from the same start.
    s.sql("UPDATE briefs SET scheduled_at=NULL");
    state.ResumeTiming();
    topics::plan_schedule(*s.db, 1);
  }
}
BENCHMARK(BM_PlanSchedule10k)->Unit(benchmark::kMillisecond);

// The three planning lists share one large store.
class Lists : public benchmark::Fixture {
 public:
  // The library may call this several times for one benchmark while it settles the iteration
  // count. The check on store keeps the costly fill to a single run.
  void SetUp(const benchmark::State&) override {
    if (store) return;
    store = std::make_unique<Store>();
    fill_planning(*store);
  }
  // Static because each registered benchmark gets its own fixture object; a plain member would be
  // filled again for each.
  static std::unique_ptr<Store> store;
};
std::unique_ptr<Store> Lists::store;

// Runs the command by name with JSON arguments, so building those arguments is part of the time.
BENCHMARK_DEFINE_F(Lists, ListTopics)(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(store->call("list_topics", {{"siteId", 1}}));
}
BENCHMARK_DEFINE_F(Lists, ListClusters)(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(store->call("list_clusters", {{"siteId", 1}}));
}
BENCHMARK_DEFINE_F(Lists, ListAgenda)(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(store->call("list_agenda", {{"siteId", 1}}));
}
// BENCHMARK_DEFINE_F only defines the body; without this registration it would not run.
BENCHMARK_REGISTER_F(Lists, ListTopics)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(Lists, ListClusters)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(Lists, ListAgenda)->Unit(benchmark::kMillisecond);

void BM_LoadCtx50kRegister(benchmark::State& state) {
  Store s;
  s.sql("INSERT INTO topics (site_id, name, keywords) VALUES (1, 'Tenten', '[\"a\",\"b\"]')");
  // Even rows are focus keywords and odd rows secondary ones, 25,000 of each.
  s.sql(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50000) "
      "INSERT INTO keyword_registry (site_id, keyword, type, brief_id) SELECT 1, 'keyword '||i, "
      "CASE i%2 WHEN 0 THEN 'focus' ELSE 'secondary' END, i FROM n");
  for (auto _ : state) benchmark::DoNotOptimize(topics::load_ctx(*s.db, 1));
}
BENCHMARK(BM_LoadCtx50kRegister)->Unit(benchmark::kMillisecond);

}  // namespace

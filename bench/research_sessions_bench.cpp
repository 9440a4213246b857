// Keyword research on large sessions: the session view of 10,000 keywords in 50 clusters (default
// order, a search, a cluster filter), the session list over 500 sessions, and the scoring of
// 10,000 keywords. The view and list go through the command table, so the time includes the
// hold of the store lock.
#include <benchmark/benchmark.h>

#include "bench_store.h"
#include "research/keyword_research.h"

using nlohmann::json;

namespace {

struct Store : bench::BenchStore {
  std::int64_t big = 0;
  Store() : BenchStore("research") {
    auto lk = db->lock();
    db::Transaction tx(lk.conn());
    lk->exec(
        "INSERT INTO sites (name) VALUES ('Bench');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<500) "
        "INSERT INTO kr_sessions (site_id, seeds, status) SELECT 1, '[\"seed '||i||'\"]', "
        "'completed' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50) "
        "INSERT INTO kr_clusters (session_id, site_id, name, avg_opportunity_score) "
        "SELECT 500, 1, 'Cluster '||i, i FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) "
        "INSERT INTO kr_keywords (session_id, site_id, keyword, source, depth, paa_count, "
        "ad_count, has_shopping, serp_weakness_score, intent_score, opportunity_score, "
        "intent_type, cluster_id, status) SELECT 500, 1, 'keyword '||i, 'autosuggest', i%3, "
        "i%5, i%4, i%2, i%100, (i*7)%100, (i*13)%10000/100.0, 'commercial', 1+i%50, "
        "'clustered' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<499) "
        "INSERT INTO kr_keywords (session_id, site_id, keyword) SELECT i, 1, 'kw' FROM n;");
    tx.commit();
    big = 500;
  }
};

Store& store() {
  static Store s;
  return s;
}

void BM_SessionView(benchmark::State& state) {
  auto& s = store();
  const json args[] = {
      {{"id", s.big}}, {{"id", s.big}, {"search", "word 12"}}, {{"id", s.big}, {"clusterId", 7}}};
  const json& a = args[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(s.call("kr_get_session", a));
}
BENCHMARK(BM_SessionView)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ListSessions(benchmark::State& state) {
  auto& s = store();
  for (auto _ : state) benchmark::DoNotOptimize(s.call("kr_list_sessions", json::object()));
}
BENCHMARK(BM_ListSessions)->Unit(benchmark::kMillisecond);

void BM_ScoreSession(benchmark::State& state) {
  auto& s = store();
  for (auto _ : state) {
    auto lk = s.db->lock();
    benchmark::DoNotOptimize(keyword_research::score_session(lk, s.big));
  }
}
BENCHMARK(BM_ScoreSession)->Unit(benchmark::kMillisecond);

}  // namespace

// The learning loop as the data grows: storing a lesson against many stored ones, ranking the
// lessons for one writer prompt, and the dashboard over a large history. Embeddings come from a
// stub on 127.0.0.1 that answers at once; the embedding round trip alone is measured too, so
// the time under the database lock is the difference.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "bench_store.h"
#include "lock_probe.h"
#include "model_services/vectors.h"
#include "refine/optimizer.h"
#include "support/endpoints_env.h"
#include "support/stub_server.h"

namespace {

using json = nlohmann::json;

constexpr std::size_t kDims = 1536;

std::vector<float> random_vector(std::mt19937& rng) {
  std::normal_distribution<float> d;
  std::vector<float> v(kDims);
  for (auto& x : v) x = d(rng);
  return v;
}

// A stub embedding service answering every single text with the same random 1536-dimension
// vector, prepared once so that the stub's own work stays out of the figures.
struct EmbeddingStub {
  testsupport::StubServer server;
  std::optional<testsupport::EndpointsEnv> env;
  std::string body;
  EmbeddingStub() {
    std::mt19937 rng{7};
    body = json{{"data", {{{"index", 0}, {"embedding", random_vector(rng)}}}}}.dump();
    server.on("POST", "/v1/embeddings", [this](const testsupport::RecordedRequest&) {
      return testsupport::StubReply{200, body};
    });
    env.emplace(json{{"base", {{"openai", server.url()}}}}.dump());
  }
};

std::int64_t add_site(db::Db& db) {
  auto lk = db.lock();
  lk->run("INSERT INTO sites (name, language) VALUES ('Bench', 'en')");
  return lk->last_insert_id();
}

// `n` enabled lessons of the site with random embeddings, in one transaction.
void add_lessons(db::Db& db, std::int64_t site, std::size_t n, const std::string& status) {
  std::mt19937 rng(11);
  auto lk = db.lock();
  db::Transaction tx(lk.conn());
  for (std::size_t i = 0; i < n; ++i)
    lk->run(
        "INSERT INTO lessons (site_id, language, rule, status, used_n, score_sum, embedding) "
        "VALUES (?1, 'en', ?2, ?3, ?4, ?5, ?6)",
        {site, "Stored rule number " + std::to_string(i) + " about writing well.", status,
         static_cast<long long>(i % 17), 70.0 * static_cast<double>(i % 17),
         db::Blob{vectors::to_blob(random_vector(rng))}});
  tx.commit();
}

void BM_EmbedRoundTrip(benchmark::State& state) {
  EmbeddingStub stub;
  for (auto _ : state)
    benchmark::DoNotOptimize(vectors::embed_at(stub.server.url(), "sk-bench", {"One rule."}));
}
BENCHMARK(BM_EmbedRoundTrip)->Unit(benchmark::kMillisecond);

// learning_add against 5,000 stored lessons (candidates, so the cap leaves the list alone).
void BM_LearningAdd(benchmark::State& state) {
  EmbeddingStub stub;
  bench::BenchStore store("learning-add");
  const auto site = add_site(*store.db);
  add_lessons(*store.db, site, static_cast<std::size_t>(state.range(0)), "candidate");
  {
    auto lk = store.db->lock();
    lk->run("INSERT INTO settings (key, value) VALUES ('openai_api_key', 'sk-bench')");
  }
  std::int64_t n = 0;
  bench::LockProbe probe(*store.db);
  for (auto _ : state) {
    store.call("learning_add",
               {{"siteId", site}, {"rule", "A brand new rule, number " + std::to_string(n++)}});
    state.PauseTiming();
    auto lk = store.db->lock();
    lk->run("DELETE FROM lessons WHERE id=(SELECT MAX(id) FROM lessons)");
    state.ResumeTiming();
  }
  state.counters["longest_lock_ms"] = probe.longest_ms();
}
BENCHMARK(BM_LearningAdd)->Arg(5000)->Unit(benchmark::kMillisecond);

// The lessons for one writer prompt: 200 candidates ranked by similarity to the brief.
void BM_RetrieveRanked(benchmark::State& state) {
  EmbeddingStub stub;
  bench::BenchStore store("learning-rank");
  const auto site = add_site(*store.db);
  add_lessons(*store.db, site, static_cast<std::size_t>(state.range(0)), "active");
  const std::optional<std::string> key("sk-bench");
  bench::LockProbe probe(*store.db);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        optimizer::retrieve(*store.db, key, site, "en", "", "Best tents - best tents", 6));
  state.counters["longest_lock_ms"] = probe.longest_ms();
}
BENCHMARK(BM_RetrieveRanked)->Arg(200)->Unit(benchmark::kMillisecond);

// The ranking itself, without the database or the network.
void BM_Rank(benchmark::State& state) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<optimizer::Scored> base(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = {d(rng), {static_cast<long>(i), "r"}};
  for (auto _ : state) {
    auto v = base;
    optimizer::rank(v);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_Rank)->Arg(200);

// The dashboard with 10,000 lessons, 100,000 scored articles and 300,000 usage rows.
void BM_LearningOverview(benchmark::State& state) {
  bench::BenchStore store("learning-overview");
  const auto site = add_site(*store.db);
  {
    auto lk = store.db->lock();
    db::Transaction tx(lk.conn());
    lk->run(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) "
        "INSERT INTO lessons (site_id, rule, status, used_n, score_sum) SELECT ?1, 'Rule ' || i, "
        "'active', i % 40, (i % 40) * 71.5 FROM n",
        {site});
    lk->run(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000) "
        "INSERT INTO articles (site_id, title, quality_score, created_at) SELECT ?1, 'A' || i, "
        "50 + (i % 50), datetime('2024-01-01', '+' || (i / 100) || ' hours') FROM n",
        {site});
    lk->run(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<299999) "
        "INSERT OR IGNORE INTO lesson_usage (article_id, lesson_id) SELECT 1 + (i / 3), "
        "1 + ((i * 7919) % 10000) FROM n");
    lk->run(
        "INSERT INTO prompt_history (site_id, old_text, new_text, applied_at) VALUES (?1, '', "
        "'x', '2024-03-01 00:00:00')",
        {site});
    tx.commit();
  }
  bench::LockProbe probe(*store.db);
  for (auto _ : state)
    benchmark::DoNotOptimize(store.call("learning_overview", {{"siteId", site}}));
  state.counters["longest_lock_ms"] = probe.longest_ms();
}
BENCHMARK(BM_LearningOverview)->Unit(benchmark::kMillisecond);

}  // namespace

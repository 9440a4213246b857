// Similarity search over a large reference library: 20,000 chunks of 1,536 dimensions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "lock_probe.h"
#include "model_services/commands.h"
#include "model_services/vectors.h"
#include "platform/secrets.h"
#include "store/open.h"
#include "support/stub_server.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int kDims = 1536;
constexpr int kDocs = 100;
constexpr int kChunksPerDoc = 200;

struct Random {
  std::uint32_t state = 12345;
  float next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;  // [-1, 1)
  }
};

vectors::Vector around(const vectors::Vector& common, float weight, Random& r) {
  vectors::Vector v(kDims);
  for (int i = 0; i < kDims; ++i) v[i] = weight * common[i] + r.next();
  return v;
}

struct Library {
  fs::path dir;
  command::App app;
  db::DbPtr db;
  command::CommandTable table;
  testsupport::StubServer stub;
  std::int64_t site = 0;
  vectors::Vector query;

  Library() {
    dir = fs::temp_directory_path() / ("quillory-library-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    db = db::open_database(dir);
    secrets::init_with_key_file(dir);
    model_services::register_commands(table);

    Random r;
    vectors::Vector common(kDims);
    for (auto& x : common) x = r.next();
    query = around(common, 1.0f, r);
    stub.on("POST", "/v1/embeddings", [this](const testsupport::RecordedRequest&) {
      // With a charset the stub does not brotli-compress its reply, which would cost it more
      // time than the whole search.
      return testsupport::StubReply{200,
                                    json{{"data", {{{"embedding", query}, {"index", 0}}}}}.dump(),
                                    "application/json; charset=utf-8"};
    });

    std::string words;
    for (int i = 0; i < 600; ++i) words += i ? " word" : "word";
    auto lk = db->lock();
    lk->run("INSERT INTO sites (name) VALUES ('Bench')");
    site = lk->last_insert_id();
    lk->run("INSERT INTO settings (key, value) VALUES ('openai_api_key', 'sk-bench')");
    lk->run("INSERT INTO settings (key, value) VALUES ('openai_base_url', ?1)", {stub.url()});
    for (int d = 0; d < kDocs; ++d) {
      vectors::Embedded doc;
      for (int c = 0; c < kChunksPerDoc; ++c) {
        doc.chunks.push_back("chunk " + std::to_string(d * kChunksPerDoc + c) + " " + words);
        doc.vectors.push_back(around(common, 0.5f, r));
      }
      db::Transaction tx(lk);
      // A fifth of the documents are shared by all sites.
      vectors::store_document(lk, d % 5 == 0 ? std::nullopt : std::optional(site),
                              "doc " + std::to_string(d), "style", doc);
      tx.commit();
    }
  }
  ~Library() { fs::remove_all(dir); }
};

Library& library() {
  static Library lib;
  return lib;
}

// The command as the library screen calls it: count, query embedding (stub), ranking, answer.
void BM_LibrarySearch(benchmark::State& state) {
  auto& lib = library();
  auto call = [&] {
    auto a = lib.table.call(command::Ctx{lib.app, lib.db}, "library_search",
                            {{"siteId", lib.site}, {"query", "q"}, {"kind", "style"}});
    if (!a.ok || a.value.size() != 6) state.SkipWithError(a.value.dump().c_str());
    return a;
  };
  call();  // the first search after start reads the library into memory
  bench::LockProbe probe(*lib.db);
  for (auto _ : state) benchmark::DoNotOptimize(call());
  state.counters["chunks"] = kDocs * kChunksPerDoc;
  state.counters["max_lock_wait_ms"] = probe.longest_ms();
}
BENCHMARK(BM_LibrarySearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ranking alone, without the embedding request.
void BM_RankKind(benchmark::State& state) {
  auto& lib = library();
  vectors::rank_kind(lib.db, lib.query, lib.site, 6, "style");
  bench::LockProbe probe(*lib.db);
  for (auto _ : state)
    benchmark::DoNotOptimize(vectors::rank_kind(lib.db, lib.query, lib.site, 6, "style"));
  state.counters["max_lock_wait_ms"] = probe.longest_ms();
}
BENCHMARK(BM_RankKind)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first search on a fresh connection: every chunk is read from the database, under the lock.
void BM_RankKindCold(benchmark::State& state) {
  auto& lib = library();
  auto path = lib.dir / "quillory.db";
  double max_wait = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* h = nullptr;
    sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr);
    auto fresh = std::make_shared<db::Db>(h);
    {
      bench::LockProbe probe(*fresh);
      state.ResumeTiming();
      benchmark::DoNotOptimize(vectors::rank_kind(fresh, lib.query, lib.site, 6, "style"));
      state.PauseTiming();
      max_wait = std::max(max_wait, probe.longest_ms());
    }
    state.ResumeTiming();
  }
  state.counters["max_lock_wait_ms"] = max_wait;
}
BENCHMARK(BM_RankKindCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The query's embedding request alone, against the stub.
void BM_EmbedQueryStub(benchmark::State& state) {
  auto& lib = library();
  for (auto _ : state) benchmark::DoNotOptimize(vectors::embed_at(lib.stub.url(), "sk", {"q"}));
}
BENCHMARK(BM_EmbedQueryStub)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

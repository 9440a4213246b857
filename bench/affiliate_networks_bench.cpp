// The feed networks on large answers: the Awin feed road (a 100 MB CSV served by a stub, read
// into at most 1000 products) with its peak memory, 500 EAN lookups against one cached Awin feed
// of 1000 products, and a 10 MB TradeTracker answer through tt_items and tt_normalize.
#include <benchmark/benchmark.h>

#include <string>

#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_samples.h"
#include "bench_store.h"
#include "peak_memory.h"
#include "support/endpoints_env.h"
#include "support/stub_server.h"

namespace {

const nlohmann::json kAwin = {{"api_key", "bench-key"}, {"publisher_id", "1"}};

struct AwinHost {
  testsupport::StubServer server;
  std::string feed;
  std::unique_ptr<testsupport::EndpointsEnv> env;
  explicit AwinHost(std::size_t bytes) : feed(bench::product_feed(bytes)) {
    server.on("GET", "/datafeed/*", [this](const testsupport::RecordedRequest&) {
      t_untracked = true;  // the stub's copies of the feed are not the client's memory
      // Not a text type, so the stub sends it as it is rather than compressing 100 MB first.
      return testsupport::StubReply{200, feed, "application/octet-stream"};
    });
    env = std::make_unique<testsupport::EndpointsEnv>(
        nlohmann::json{{"base", {{"awin", server.url()}}}}.dump());
  }
};

void BM_AwinFeedRoad100MB(benchmark::State& state) {
  static AwinHost host(100u << 20);
  std::size_t peak = 0;
  int round = 0;
  for (auto _ : state) {
    // A fresh scope every round, so the feed is downloaded and read again.
    auto creds = kAwin;
    creds["publisher_id"] = std::to_string(++round);
    auto api = affiliate::Api::create("awin", creds);
    reset_peak();
    std::size_t before = g_live.load();
    auto products = affiliate::awin_products(api, "1");
    peak = std::max(peak, g_peak.load() - before);
    if (products.size() != 1000) state.SkipWithError("expected 1000 products");
    affiliate::mem_clear();
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["peak_x_body"] = static_cast<double>(peak) / static_cast<double>(host.feed.size());
}
BENCHMARK(BM_AwinFeedRoad100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Awin500EanLookupsOnCachedFeed(benchmark::State& state) {
  static AwinHost host(2u << 20);
  static bench::BenchStore store("affiliate-networks");
  auto api = affiliate::Api::create("awin", kAwin).with_db(store.db);
  if (affiliate::awin_products(api, "1").size() != 1000) state.SkipWithError("feed not cached");
  for (auto _ : state) {
    // Different EANs each time, so the lookup cache does not answer.
    static int salt = 0;
    ++salt;
    for (int i = 0; i < 500; ++i) {
      std::string ean = "8712345" + std::to_string((i * 7 + salt) % 1000);
      benchmark::DoNotOptimize(affiliate::feed_match(affiliate::awin_products(api, "1"), ean,
                                                     affiliate::FeedMatch::ean));
    }
  }
}
BENCHMARK(BM_Awin500EanLookupsOnCachedFeed)->Unit(benchmark::kMillisecond);

void BM_TradeTrackerAnswer10MB(benchmark::State& state) {
  const std::string doc = bench::soap_answer(10u << 20);
  std::size_t products = 0;
  for (auto _ : state) {
    products = 0;
    for (const auto& item : affiliate::tt_items(doc)) {
      benchmark::DoNotOptimize(affiliate::tt_normalize(item));
      ++products;
    }
  }
  state.counters["products"] = static_cast<double>(products);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_TradeTrackerAnswer10MB)->Unit(benchmark::kMillisecond);

}  // namespace

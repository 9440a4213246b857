// The affiliate readers on large answers: a 10 MB SOAP answer through the XML reader and its JSON
// conversion and through tt_items and tt_normalize, a Rakuten answer of 500k items (21 MB) read
// alone and through a search against a stub, a 50 MB product feed through the CSV reader, and a
// cached list of 1000 products read back from the response cache (database and memory). The
// large answers report their peak memory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "affiliate/api.h"
#include "affiliate/feed.h"
#include "affiliate/networks.h"
#include "affiliate/readers.h"
#include "affiliate/xml.h"
#include "affiliate_samples.h"
#include "bench_store.h"
#include "peak_memory.h"
#include "support/endpoints_env.h"
#include "support/stub_server.h"

namespace {

using bench::product_feed;
using bench::soap_answer;

void BM_XmlSoapAnswer(benchmark::State& state) {
  const std::string doc = soap_answer(10 << 20);
  for (auto _ : state) {
    affiliate::Node root = affiliate::parse_xml(doc);
    benchmark::DoNotOptimize(affiliate::node_value(*root.find("feedProducts")));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_XmlSoapAnswer)->Unit(benchmark::kMillisecond);

void BM_XmlSoapAnswerTreeOnly(benchmark::State& state) {
  const std::string doc = soap_answer(10 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(affiliate::parse_xml(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_XmlSoapAnswerTreeOnly)->Unit(benchmark::kMillisecond);

// Peak bytes held during fn beyond those held before it.
template <typename Fn>
std::size_t peak_of(Fn&& fn) {
  reset_peak();
  std::size_t before = g_live.load();
  fn();
  return g_peak.load() - before;
}

void report_peak(benchmark::State& state, std::size_t peak) {
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

void BM_TradeTrackerItems10MB(benchmark::State& state) {
  const std::string doc = soap_answer(10u << 20);
  std::size_t peak = 0, products = 0;
  for (auto _ : state) {
    peak = std::max(peak, peak_of([&] {
                      products = 0;
                      for (const auto& item : affiliate::tt_items(doc)) {
                        benchmark::DoNotOptimize(affiliate::tt_normalize(item));
                        ++products;
                      }
                    }));
  }
  state.counters["products"] = static_cast<double>(products);
  report_peak(state, peak);
}
BENCHMARK(BM_TradeTrackerItems10MB)->Unit(benchmark::kMillisecond);

// A Rakuten answer of 500k items (21 MB), all read or only the 50 a search asks for.
void BM_RakutenParse500kItems(benchmark::State& state) {
  static const std::string doc = bench::rakuten_answer(500'000);
  const auto max_items = static_cast<std::size_t>(state.range(0));
  std::size_t peak = 0, products = 0;
  for (auto _ : state) {
    peak = std::max(peak, peak_of([&] {
                      auto result = affiliate::rakuten_parse(doc, max_items);
                      products = result.products.size();
                      benchmark::DoNotOptimize(result);
                    }));
  }
  state.counters["products"] = static_cast<double>(products);
  state.counters["answer_MB"] = static_cast<double>(doc.size()) / (1024.0 * 1024.0);
  report_peak(state, peak);
}
BENCHMARK(BM_RakutenParse500kItems)->Arg(500'000)->Arg(50)->Unit(benchmark::kMillisecond);

// A search as the affiliate commands make it, against a stub that answers with that many items:
// 500k (21 MB) is past the body limit, 350k (15 MB) within it.
void BM_RakutenSearchRoad(benchmark::State& state) {
  static std::string doc;
  doc = bench::rakuten_answer(static_cast<std::size_t>(state.range(0)));
  testsupport::StubServer server;
  server.on("POST", "/token", [](const testsupport::RecordedRequest&) {
    return testsupport::StubReply{200, R"({"access_token":"t","expires_in":3600})",
                                  "application/json"};
  });
  server.on("GET", "/productsearch/1.0", [](const testsupport::RecordedRequest&) {
    t_untracked = true;  // the stub's copies are not the client's memory
    return testsupport::StubReply{200, doc, "application/octet-stream"};
  });
  testsupport::EndpointsEnv env(nlohmann::json{{"base", {{"rakuten", server.url()}}}}.dump());
  auto api = affiliate::Api::create("rakuten", {{"sid", "1"}, {"api_token", "k"}});
  std::size_t peak = 0;
  std::string outcome;
  for (auto _ : state) {
    peak = std::max(
        peak, peak_of([&] {
          try {
            auto result = affiliate::rakuten_search(api, {{"keyword", "x"}, {"max", "50"}});
            outcome = std::to_string(result.products.size()) + " products";
          } catch (const std::exception& e) {
            outcome = e.what();
          }
        }));
  }
  state.SetLabel(outcome);
  report_peak(state, peak);
}
BENCHMARK(BM_RakutenSearchRoad)->Arg(500'000)->Arg(350'000)->Unit(benchmark::kMillisecond);

void BM_CsvProductFeed(benchmark::State& state) {
  const std::string csv = product_feed(50 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(affiliate::parse_csv(csv, ','));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_CsvProductFeed)->Unit(benchmark::kMillisecond);

std::vector<affiliate::Product> thousand_products() {
  std::vector<affiliate::Product> list;
  for (int i = 0; i < 1000; ++i) {
    affiliate::Product p;
    p.ean = "87123456" + std::to_string(i);
    p.title = "Tunnel tent " + std::to_string(i);
    p.description = "Four-person tunnel tent with porch, two doors and a sewn-in groundsheet.";
    p.price = 149.95;
    p.currency = "EUR";
    p.image_url = "https://img.example/" + std::to_string(i) + ".jpg";
    p.rating = 4.5;
    p.rating_count = 31;
    p.brand = "Vango";
    p.category = "Tents";
    p.url = "https://www.awin1.com/pclick.php?p=" + std::to_string(i);
    p.provider = "awin";
    list.push_back(std::move(p));
  }
  return list;
}

void cache_get_list(benchmark::State& state, bool with_db) {
  bench::BenchStore store("affiliate-cache");
  auto api = affiliate::Api::create("awin", {{"api_key", "k"}, {"publisher_id", "1"}});
  if (with_db) api = api.with_db(store.db);
  api.cache_put("feed", "", thousand_products(), 7200);
  for (auto _ : state) {
    auto list = api.cache_get<std::vector<affiliate::Product>>("feed", "");
    if (!list || list->size() != 1000) state.SkipWithError("cache miss");
    benchmark::DoNotOptimize(list);
  }
}

void BM_CacheGetThousandProductsDb(benchmark::State& state) {
  cache_get_list(state, true);
}
void BM_CacheGetThousandProductsMemory(benchmark::State& state) {
  cache_get_list(state, false);
}
BENCHMARK(BM_CacheGetThousandProductsDb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheGetThousandProductsMemory)->Unit(benchmark::kMillisecond);

}  // namespace

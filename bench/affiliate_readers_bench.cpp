// The affiliate readers on large answers: a 10 MB SOAP answer through the XML reader and its JSON
// conversion, a 50 MB product feed through the CSV reader, and a cached list of 1000 products
// read back from the response cache (database and memory).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "affiliate/api.h"
#include "affiliate/feed.h"
#include "affiliate/xml.h"
#include "affiliate_samples.h"
#include "bench_store.h"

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

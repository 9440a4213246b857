// The affiliate readers on large answers: a 10 MB SOAP answer through the XML reader and its JSON
// conversion, a 50 MB product feed through the CSV reader, and a cached list of 1000 products
// read back from the response cache (database and memory).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "affiliate/api.h"
#include "affiliate/feed.h"
#include "affiliate/xml.h"
#include "bench_store.h"

namespace {

std::string soap_answer(std::size_t bytes) {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:ns1=\"urn:affiliate\"><SOAP-ENV:Body><ns1:getFeedProductsResponse><feedProducts>";
  for (int i = 0; doc.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    doc += "<item xsi:type=\"ns1:FeedProduct\"><identifier>SKU-" + n +
           "</identifier><name>Tunnel tent &amp; groundsheet " + n +
           "</name><price>149.95</price><productURL>https://tc.example/?c=1&amp;m=2&amp;u=%2Fp%2F" +
           n + "</productURL><description><![CDATA[Four-person tent, <b>3 kg</b>, model " + n +
           "]]></description><additional><item><name>EAN</name><value>87123456" + n +
           "</value></item><item><name>brand</name><value>Vango</value></item></additional></item>";
  }
  return doc + "</feedProducts></ns1:getFeedProductsResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string product_feed(std::size_t bytes) {
  std::string csv =
      "aw_deep_link,product_name,aw_product_id,description,search_price,currency,brand_name,ean\n";
  for (int i = 0; csv.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    csv += "https://www.awin1.com/pclick.php?p=" + n + "&a=2&m=3,\"Tent \"\"Explorer\"\" " + n +
           "\"," + n + ",\"Roomy tent, with porch and two doors, for four people\",\"149,95\"," +
           "EUR,Vango,8712345" + n + "\r\n";
  }
  return csv;
}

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

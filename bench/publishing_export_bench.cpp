// The site export over large sites: 5,000 and 10,000 articles of about 30 KB. For the larger
// one also the memory it takes (heap and resident), the resident memory it leaves behind, and
// the longest hold of the writer's lock meanwhile.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>

#include "bench_store.h"
#include "footprint.h"

namespace {

std::string article_html(int i) {
  std::string html;
  while (html.size() < 30000)
    html += "<h2>Section " + std::to_string(i) +
            "</h2><p>Tents keep campers dry when rain falls overnight in the hills; "
            "[INTERNAL_LINK: light tents | light tents] weigh less than a litre of water.</p>";
  return html;
}

// A site of `count` articles, filled through the store.
void fill_site(bench::BenchStore& s, int count) {
  ::setenv("HOME", s.dir.c_str(), 1);
  std::filesystem::create_directories(s.dir / "Downloads");
  s.call("save_site", {{"site", {{"name", "Bench"}}}});
  auto lk = s.db->lock();
  db::Transaction tx(lk);
  for (int i = 0; i < count; ++i)
    lk->run(
        "INSERT INTO articles (site_id, title, slug, content, meta_title, meta_description, "
        "focus_keyword, secondary_keywords, status, quality_score) VALUES "
        "(1,?1,?2,?3,?1,'A \"quoted\" description','tents','[\"a\",\"b\"]','published',87.5)",
        {"Article " + std::to_string(i), "article-" + std::to_string(i), article_html(i)});
  tx.commit();
}

void BM_ExportSiteZip5000(benchmark::State& state) {
  bench::BenchStore s("export");
  fill_site(s, 5000);
  for (auto _ : state) benchmark::DoNotOptimize(s.call("export_site_zip", {{"siteId", 1}}));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ExportSiteZip5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportSiteZip10kx30KB(benchmark::State& state) {
  bench::BenchStore s("export10k");
  fill_site(s, 10000);
  // As in the app, whose first commands set the memory's low mark on a small heap.
  ::malloc_trim(0);
  s.call("get_settings", nlohmann::json::object());
  bench::Footprint footprint(*s.db);
  for (auto _ : state) {
    state.PauseTiming();
    footprint.start();
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.call("export_site_zip", {{"siteId", 1}}));
    state.PauseTiming();
    footprint.stop();
    footprint.wait_for_release();
    state.ResumeTiming();
  }
  footprint.report(state);
}
BENCHMARK(BM_ExportSiteZip10kx30KB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The site export over a large site: 5,000 articles of about 30 KB. The archive is built under
// the database lock, so its time is also how long every other database user waits.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>

#include "bench_store.h"
#include "publishing/extras.h"

namespace {

std::string article_html(int i) {
  std::string html;
  while (html.size() < 30000)
    html += "<h2>Section " + std::to_string(i) +
            "</h2><p>Tents keep campers dry when rain falls overnight in the hills; "
            "[INTERNAL_LINK: light tents | light tents] weigh less than a litre of water.</p>";
  return html;
}

void BM_ExportSiteZip5000(benchmark::State& state) {
  bench::BenchStore s("export");
  ::setenv("HOME", s.dir.c_str(), 1);
  std::filesystem::create_directories(s.dir / "Downloads");
  s.call("save_site", {{"site", {{"name", "Bench"}}}});
  {
    auto lk = s.db->lock();
    db::Transaction tx(lk);
    for (int i = 0; i < 5000; ++i)
      lk->run(
          "INSERT INTO articles (site_id, title, slug, content, meta_title, meta_description, "
          "focus_keyword, secondary_keywords, status, quality_score) VALUES "
          "(1,?1,?2,?3,?1,'A \"quoted\" description','tents','[\"a\",\"b\"]','published',87.5)",
          {"Article " + std::to_string(i), "article-" + std::to_string(i), article_html(i)});
    tx.commit();
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.call("export_site_zip", {{"siteId", 1}}));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ExportSiteZip5000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

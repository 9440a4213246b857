// The outdated-year repair over 5,000 articles of 50 KB: its time, the memory it takes (heap
// and resident) and the longest hold of the writer's lock meanwhile.
#include <benchmark/benchmark.h>

#include "bench_store.h"
#include "footprint.h"
#include "planning/topics.h"

namespace {

// Each round restores the old years untimed, then times and measures one repair.
void BM_FixOutdatedYears5000x50KB(benchmark::State& state) {
  bench::BenchStore s("years");
  std::string body;
  // Whole paragraphs of 56 bytes are added until the limit is reached: 915 of them, 51,240 bytes.
  while (body.size() < 50 * 1024)
    body += "<p>Our picks for 2024 and 2025, tested in the field.</p>";
  {
    auto lk = s.db->lock();
    lk->run("INSERT INTO sites (name) VALUES ('Bench')");
    lk->run(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
        "INSERT INTO articles (site_id, title, content) SELECT 1, 'Best of 2024 #'||i, ?1 FROM n",
        {body});
  }
  bench::Footprint footprint(*s.db);
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto lk = s.db->lock();
      // Puts an outdated year back where the last repair wrote 2026; in the first round there is
      // nothing to replace.
      lk->run(
          "UPDATE articles SET title=replace(title,'2026','2024'), "
          "content=replace(content,'2026','2024')");
    }
    // Comes after the restoring update has released the lock, so the probe does not count that
    // hold.
    footprint.start();
    state.ResumeTiming();
    auto counts = topics::fix_outdated_years(*s.db, 1);
    state.PauseTiming();
    footprint.stop();
    // Every article must change, or the round measured less work than the name promises.
    if (counts["articles"] != 5000) state.SkipWithError("expected 5000 articles changed");
    state.ResumeTiming();
  }
  footprint.report(state);
}
BENCHMARK(BM_FixOutdatedYears5000x50KB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

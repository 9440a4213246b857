// The internal-link repair before a send: the text work on a long article whose targets are
// all missing (every paragraph searched for every phrase), and the target query over a large
// store (it runs under the database lock).
#include <benchmark/benchmark.h>

#include "bench_store.h"
#include "publishing/links.h"

namespace {

// About 100 KB in 300 paragraphs, with tags inside, none holding any target phrase.
std::string long_article() {
  std::string html;
  for (int i = 0; i < 300; ++i) {
    // A paragraph is a little over 200 bytes, so 300 of them make some 63 KB; the comments
    // appended after the loop bring the page to 100,000 bytes without adding paragraphs.
    html += "<p>Paragraph " + std::to_string(i) +
            " about <em>camping</em> in the hills, where the rain falls overnight and the "
            "ground stays wet until noon; campers pack light, sleep warm and wake early to "
            "watch the sun climb over the ridge.</p>\n";
    if (i % 50 == 49) html += "<h2>Section " + std::to_string(i) + "</h2>\n";
  }
  while (html.size() < 100000) html += "<!-- padding -->";
  return html;
}

// Three targets of one focus keyword and ten secondary phrases make 33 phrases. "missing" and
// "absent" occur nowhere in the article, so no search can end early on a hit.
std::vector<links::Target> missing_targets() {
  std::vector<links::Target> out;
  for (int t = 0; t < 3; ++t) {
    links::Target target;
    target.focus_keyword = "missing keyword " + std::to_string(t);
    for (int p = 0; p < 10; ++p)
      target.secondary_keywords.push_back("absent phrase " + std::to_string(t) + " " +
                                          std::to_string(p));
    out.push_back(target);
  }
  return out;
}

void BM_LinkTextWork(benchmark::State& state) {
  const std::string content = long_article();
  const auto targets = missing_targets();
  for (auto _ : state) {
    auto existing = links::existing_links(content, "tents.test");
    benchmark::DoNotOptimize(existing);
    // Each target gets the original content and the result is dropped, so no target works on text
    // changed by the one before.
    for (const auto& t : targets) benchmark::DoNotOptimize(links::insert_by_keyword(content, t));
  }
  state.counters["bytes"] = static_cast<double>(content.size());
}
BENCHMARK(BM_LinkTextWork)->Unit(benchmark::kMillisecond);

void BM_LinkTargetQuery100k(benchmark::State& state) {
  bench::BenchStore s("links");
  // The first site of the new store gets id 1, which the inserts below name directly.
  s.call("save_site", {{"site", {{"name", "Bench"}}}});
  {
    auto lk = s.db->lock();
    db::Transaction tx(lk);
    // i % 2000 puts 50 articles in each cluster, and every third article is published. Cluster 7
    // holds i = 7, 2007, 4007 and so on, of which 17 divide by 3 (2007 is the first), so the query
    // returns 17 rows.
    for (int i = 0; i < 100000; ++i)
      lk->run(
          "INSERT INTO articles (site_id, title, slug, focus_keyword, status, cluster_id) VALUES "
          "(1, ?1, ?1, ?1, ?2, ?3)",
          {"article " + std::to_string(i), i % 3 == 0 ? "published" : "approved", i % 2000});
    tx.commit();
  }
  for (auto _ : state) {
    // Taken anew in each iteration, so the time includes getting the lock as well as reading the
    // rows under it.
    auto lk = s.db->lock();
    benchmark::DoNotOptimize(db::rows(lk,
                                      "SELECT title, slug, focus_keyword, secondary_keywords, "
                                      "content_intent FROM articles WHERE cluster_id=?1 AND "
                                      "status='published' AND focus_keyword != '' AND id != ?2",
                                      {7, 12345}));
  }
}
BENCHMARK(BM_LinkTargetQuery100k)->Unit(benchmark::kMicrosecond);

}  // namespace

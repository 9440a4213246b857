// Commands whose input is a list or a long text, each at 1x, 10x and 100x input: the time per
// call must grow tenfold per step, not a hundredfold.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bench_store.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Each benchmark run builds its own Store, so its site gets id 1 and its briefs are the only ones.
// Two must not be alive together: both would use the same folder, and the second would empty it.
struct Store : bench::BenchStore {
  Store() : BenchStore("scaling") { call("save_site", {{"site", {{"name", "Bench"}}}}); }
  // n pending briefs; their ids.
  json add_briefs(std::int64_t n) {
    // The command takes one text with a brief per line, keyword and title parted by a bar, so the
    // input itself grows with n.
    std::string lines;
    for (std::int64_t i = 0; i < n; ++i) lines += "keyword " + std::to_string(i) + " | Title\n";
    call("add_briefs", {{"siteId", 1},
                        {"lines", lines},
                        {"articleType", "general"},
                        {"contentIntent", "informational"},
                        {"schedule", false}});
    json ids = json::array();
    auto lk = db->lock();
    // This reads every brief in the table, so the list has n ids only when add_briefs is called
    // once per store.
    for (auto& r : db::rows(lk.conn(), "SELECT id FROM briefs ORDER BY id")) ids.push_back(r["id"]);
    return ids;
  }
};

void BM_ResendBriefs(benchmark::State& state) {
  Store s;
  json ids = s.add_briefs(state.range(0));
  // The id list is copied into the arguments inside the timed loop; that cost is linear too and
  // does not bend the curve.
  for (auto _ : state) benchmark::DoNotOptimize(s.call("resend_briefs", {{"ids", ids}}));
  state.SetComplexityN(state.range(0));
}
// The complexity option fits the three sizes to a straight line and reports the error of the fit.
// Faster growth shows as a large error; it does not fail the run.
BENCHMARK(BM_ResendBriefs)
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_AssignTemplate(benchmark::State& state) {
  Store s;
  json ids = s.add_briefs(state.range(0));
  // Every round sends the same template and ids, so later rounds repeat the first one's
  // assignment.
  for (auto _ : state)
    benchmark::DoNotOptimize(
        s.call("assign_template", {{"scope", "brief"}, {"ids", ids}, {"templateId", 1}}));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AssignTemplate)
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One brief for each topic or cluster: each id updates the briefs of that topic or cluster.
void assign_by_group(benchmark::State& state, const char* scope, const char* column) {
  Store s;
  json ids = s.add_briefs(state.range(0));
  {
    // The inner block lets go of the lock before the timed commands use the same database.
    auto lk = s.db->lock();
    // Brief 7 gets topic or cluster 7, so the brief ids double as group ids and each matches one
    // brief. If every id scanned the table, 10,000 ids would visit 100 million rows. The column
    // name is joined in because SQL cannot bind one.
    lk->run(std::string("UPDATE briefs SET ") + column + "=id");
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(
        s.call("assign_template", {{"scope", scope}, {"ids", ids}, {"templateId", 1}}));
  state.SetComplexityN(state.range(0));
}
// The scope and the column must name the same grouping, or the ids would be looked up in a column
// that was never filled.
void BM_AssignTemplateToTopics(benchmark::State& state) {
  assign_by_group(state, "topic", "topic_id");
}
void BM_AssignTemplateToClusters(benchmark::State& state) {
  assign_by_group(state, "cluster", "cluster_id");
}
BENCHMARK(BM_AssignTemplateToTopics)
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssignTemplateToClusters)
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Every step gives the same id, so each needs a fresh numbered one.
void BM_SavePipeline(benchmark::State& state) {
  Store s;
  json steps = json::array();
  // Trying numbers from the start for every duplicate would take about 12.5 million tries at 5,000
  // steps, which is the growth this input brings out.
  for (std::int64_t i = 0; i < state.range(0); ++i)
    steps.push_back({{"id", "clean_html"},
                     {"type", "clean_html"},
                     {"label", "Clean the HTML"},
                     {"enabled", true},
                     {"config", json::object()}});
  for (auto _ : state)
    benchmark::DoNotOptimize(s.call("save_pipeline", {{"kind", "article"}, {"steps", steps}}));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SavePipeline)
    ->Arg(50)
    ->Arg(500)
    ->Arg(5'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// An ordinary article made longer: headings, paragraphs, lists and links repeated n times.
void BM_CheckQuality(benchmark::State& state) {
  Store s;
  std::string content;
  // Each section holds the focus keyword twice, once in the heading and once in the text, so
  // keyword matches grow with the length: 40 at 20 sections, 4,000 at 2,000.
  for (std::int64_t i = 0; i < state.range(0); ++i)
    content += "<h2>Fiets kopen deel " + std::to_string(i) +
               "</h2><p>Een goede fiets kopen begint met weten waar je hem voor gebruikt. "
               "Volgens onderzoek rijdt de helft van de kopers vooral korte stukken, dus "
               "een e-bike is niet altijd nodig. Daarnaast telt het gewicht.</p><ul><li>Let op "
               "de framemaat</li><li>Probeer een proefrit</li></ul><p>Lees ook <a "
               "href=\"/gids\">onze gids</a> en <a href=\"https://example.org/test\">de "
               "test</a>.</p>";
  {
    auto lk = s.db->lock();
    // The first article in a fresh store gets id 1, the id the timed command asks for. Only the
    // content varies with n; title and meta fields stay fixed.
    lk->run(
        "INSERT INTO articles (site_id, title, slug, content, meta_title, meta_description, "
        "focus_keyword) VALUES (1, 'Fiets kopen: de gids', 'fiets-kopen', ?1, 'Fiets kopen', "
        "'Alles over een fiets kopen.', 'fiets kopen')",
        {content});
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.call("check_quality", {{"id", 1}}));
  state.SetComplexityN(state.range(0));
  // With linear work the bytes per second stay level across the three sizes; quadratic work would
  // cut them about tenfold per step.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_CheckQuality)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

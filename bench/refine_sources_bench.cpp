// The source sweep over a long article, the template filler with a long article, and the
// placeholder and fact-marker passes on adversarial input (they must stay linear).
#include <benchmark/benchmark.h>

#include "refine/polish.h"
#include "refine/refine_sources.h"

using json = nlohmann::json;

namespace {

// About 200 KB of paragraphs; a few of the fifty sources are named in them, the rest are not.
const std::string& long_article() {
  // Built once, on the first call; later calls return a reference to the same string. Size is
  // checked before each section, so the text ends slightly past 200 KB with its last section
  // whole.
  static const std::string html = [] {
    std::string out;
    for (int p = 0; out.size() < 200 * 1024; ++p) {
      out += "<h2>Deel " + std::to_string(p) + "</h2><p>";
      for (int i = 0; i < 12; ++i) out += "Dit is een gewone zin over tenten en regen. ";
      // Section 0 names Bron0, section 40 names Bron1, and so on. At roughly 600 bytes a section
      // the text stops after some 340 sections, so Bron0 to Bron8 are mentioned.
      if (p % 40 == 0) out += "Volgens Bron" + std::to_string(p / 40 % 25) + " klopt dit. ";
      out += "<a href=\"https://example.test/" + std::to_string(p) + "\">link</a></p>\n";
    }
    return out;
  }();
  return html;
}

std::vector<json> fifty_sources() {
  std::vector<json> sources;
  // The names follow the "Bron" + number pattern of long_article(), which is what makes some of
  // them match; the article's own links point to another host than these URLs.
  for (int i = 0; i < 50; ++i)
    sources.push_back({{"name", "Bron" + std::to_string(i)},
                       {"url", "https://bron" + std::to_string(i) + ".nl/pagina"},
                       {"claim", "claim"}});
  return sources;
}

void BM_SweepFiftySources200KB(benchmark::State& state) {
  const auto sources = fifty_sources();
  for (auto _ : state) benchmark::DoNotOptimize(refine::sweep_sources(long_article(), sources));
  state.SetBytesProcessed(state.iterations() * long_article().size());
}
BENCHMARK(BM_SweepFiftySources200KB)->Unit(benchmark::kMillisecond);

void BM_FillPolishUser100KB(benchmark::State& state) {
  const std::string article(100 * 1024, 'x');
  const refine::Pairs values = {{"LANG_NAME", "Dutch"},    {"LANG_CODE", "nl"},
                                {"PRONOUN", "je/jij"},     {"FILLER", "eigenlijk"},
                                {"TRANSITIONS", "'toch'"}, {"RHETORICAL", "'Waarom?'"},
                                {"TITLE", "Titel"},        {"FOCUS", "tenten"},
                                {"SECONDARY", "regen"},    {"CONTENT", article}};
  // Only the user template holds the article; a fill that left it out would measure nothing.
  if (refine::fill(refine::polish_user_template(), values).size() < article.size()) {
    state.SkipWithError("the user template no longer takes the article");
    // SkipWithError does not leave the function by itself.
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(refine::fill(refine::polish_user_template(), values));
  // Counts the article's bytes alone, without the template's own text or the short values.
  state.SetBytesProcessed(state.iterations() * article.size());
}
BENCHMARK(BM_FillPolishUser100KB)->Unit(benchmark::kMicrosecond);

void BM_FactMarkersAfterWhiteSpace1MB(benchmark::State& state) {
  // The marker sits between 1 MiB of spaces and 1 MiB of tabs. A pass that rescanned the run from
  // each space would take about 2^39 steps.
  json article = {{"content", std::string(1 << 20, ' ') + "[F1]" + std::string(1 << 20, '\t')}};
  for (auto _ : state) benchmark::DoNotOptimize(refine::verify_inner(article));
  state.SetBytesProcessed(state.iterations() * (2 << 20));
}
BENCHMARK(BM_FactMarkersAfterWhiteSpace1MB)->Unit(benchmark::kMillisecond);

void BM_PlaceholdersUnclosedTags(benchmark::State& state) {
  std::string html;
  // No tag ever gets its '>'. Looking for it to the end from each of the 5,000 openings would read
  // the 1 MiB tail 5,000 times, some 5 GB.
  for (int i = 0; i < 5000; ++i) html += "<source name=\"Bron\" query=\"vraag\"     ";
  html += std::string(1 << 20, ' ');
  for (auto _ : state) benchmark::DoNotOptimize(refine::strip_placeholders(html));
  state.SetBytesProcessed(state.iterations() * html.size());
}
BENCHMARK(BM_PlaceholdersUnclosedTags)->Unit(benchmark::kMillisecond);

void BM_PlaceholdersWhiteSpace1MB(benchmark::State& state) {
  // Both attributes are complete, so the match fails only at the "x" after the white space, where
  // a '>' would have closed the tag.
  std::string html = "<source name=\"a\" query=\"b\"" + std::string(1 << 20, ' ') + "x";
  for (auto _ : state) benchmark::DoNotOptimize(refine::find_placeholders(html));
  state.SetBytesProcessed(state.iterations() * html.size());
}
BENCHMARK(BM_PlaceholdersWhiteSpace1MB)->Unit(benchmark::kMillisecond);

}  // namespace

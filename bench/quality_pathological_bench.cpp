// Hostile article bodies: the time of all seven checks must grow linearly with the length.
// Complexity(oN) fits the measured times; a quadratic step would show as a poor fit and
// times growing fourfold per doubling.
#include <benchmark/benchmark.h>

#include <string>

#include "quality/quality.h"

namespace {

quality::QualityReport run(const std::string& content) {
  quality::PostInput p;
  p.content = content;
  p.focus_keyword = "fiets kopen";
  p.title = "Fiets kopen";
  quality::ToneSettings t;
  t.tone_descriptors = {"expert", "friendly", "professional", "authoritative", "conversational"};
  t.forbidden_words = {"goedkoop"};
  t.preferred_vocabulary = {"fiets"};
  t.formality = "casual";
  return quality::run_all(p, t, 70);
}

template <typename Make>
void hostile(benchmark::State& state, Make make) {
  std::string content = make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(run(content));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

// "<a" repeated without any '>': every one of them opens a tag that never closes.
void BM_UnclosedTags(benchmark::State& state) {
  hostile(state, [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "<a";
    return s;
  });
}
BENCHMARK(BM_UnclosedTags)
    ->RangeMultiplier(2)
    ->Range(12'500, 100'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One paragraph of n bytes without a full stop, comma or line break.
void BM_ParagraphWithoutPunctuation(benchmark::State& state) {
  hostile(state, [](std::size_t n) {
    static const char* kWords[] = {"fiets ", "kopen ",  "volgens ", "Onderzoek ", "daarnaast ",
                                   "HTML ",  "e-bike ", "2025 ",    "je ",        "rijden "};
    std::string s = "<p>";
    for (std::size_t i = 0; s.size() < n; ++i) s += kWords[(i * 7 + i / 3) % 10];
    return s + "</p>";
  });
}
BENCHMARK(BM_ParagraphWithoutPunctuation)
    ->RangeMultiplier(2)
    ->Range(256 << 10, 2 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Other runs a backtracking engine would rescan from every start: digits without a unit,
// letters without a hyphen, headings and paragraphs that never close.
void BM_LongRuns(benchmark::State& state) {
  hostile(state, [](std::size_t n) {
    std::string s;
    while (s.size() < n) {
      s += std::string(4096, '7') + " " + std::string(4096, 'x') + " ";
      s += "<h2 <p volgens moz blijkt uit ";
    }
    return s;
  });
}
BENCHMARK(BM_LongRuns)
    ->RangeMultiplier(2)
    ->Range(256 << 10, 2 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

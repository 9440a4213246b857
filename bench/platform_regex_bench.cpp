// Typical article patterns over a 3,000-word HTML article, and adversarial input that must
// stop at the match limits (no match) instead of running away.
#include <benchmark/benchmark.h>

#include "platform/regex.h"

namespace rx = platform::regex;

namespace {

// The text is built by the first call and kept for the life of the process, so the benchmarks that
// call this read the same bytes and their byte rates can be compared.
const std::string& article() {
  static const std::string html = [] {
    const char* words[] = {"de",       "hond",    "eet",     "graag",  "brokken",    "café",
                           "Ünïcode",  "voeding", "gezonde", "keuze",  "dierenarts", "smaak",
                           "eiwitten", "naïef",   "élève",   "energie"};
    std::string out = "<!DOCTYPE html><h1>Hondenvoer kiezen</h1>\n";
    int w = 0;
    // w runs on across paragraphs and ends the outer loop: at 60 words each, 3,000 words give 50
    // paragraphs, with a heading before every fifth, "Deel 1" to "Deel 10".
    for (int p = 0; w < 3000; ++p) {
      if (p % 5 == 0) out += "<h2>Deel " + std::to_string(p / 5 + 1) + "</h2>\n";
      if (p % 7 == 3) out += "<!-- note\nfor the editor -->\n";
      out += "<p>";
      for (int i = 0; i < 60 && w < 3000; ++i, ++w) {
        if (i == 20) out += "<a href=\"https://example.test/p" + std::to_string(p) + "\">";
        // 7 and 16 share no factor, so 16 words in a row use each entry once, and p shifts the
        // start per paragraph. "gezonde" (8) is followed by entry 15 in a paragraph, never by
        // "voeding" (7), so that phrase comes only from the markers.
        out += words[(w * 7 + p) % 16];
        if (i == 22) out += "</a>";
        if (i == 40) out += " [INTERNAL_LINK: gezonde voeding | gezonde-voeding]";
        out += i % 12 == 11 ? ". " : " ";
      }
      out += "</p>\n";
    }
    return out;
  }();
  return html;
}

void BM_StripTags(benchmark::State& state) {
  // (?s) lets the first alternative cross the newline inside the editor notes; without it, the
  // second would take the note up to its first ">".
  rx::Regex re("(?s)<!--.*?-->|</?[A-Za-z!?][^>]*>");
  for (auto _ : state) benchmark::DoNotOptimize(re.replace_all(article(), ""));
  state.SetBytesProcessed(state.iterations() * article().size());
}
BENCHMARK(BM_StripTags);

void BM_KeywordCountCaseless(benchmark::State& state) {
  rx::Regex re(R"(\bgezonde\s+voeding\b)", rx::icase);
  // One hit per marker, 50 in all: the hyphen in "gezonde-voeding" is not whitespace, so the
  // second half of a marker does not count.
  for (auto _ : state) benchmark::DoNotOptimize(re.count(article()));
  state.SetBytesProcessed(state.iterations() * article().size());
}
BENCHMARK(BM_KeywordCountCaseless);

void BM_SectionsLazyDotAll(benchmark::State& state) {
  // The lookahead stops before the next heading without consuming it, so the next match can start
  // there; $ closes the last section.
  rx::Regex re("<h2[^>]*>(.*?)</h2>(.*?)(?=<h2|$)", rx::dotall | rx::icase);
  for (auto _ : state) benchmark::DoNotOptimize(re.find_all(article()));
  state.SetBytesProcessed(state.iterations() * article().size());
}
BENCHMARK(BM_SectionsLazyDotAll);

void BM_InternalLinkMarkers(benchmark::State& state) {
  // Both groups are lazy, so spaces before the bar or the bracket fall to \s* and $1 is "gezonde
  // voeding" without its trailing space.
  rx::Regex re(R"(\[INTERNAL_LINK:\s*([^|\]]+?)\s*\|\s*([^\]]*?)\s*\])");
  for (auto _ : state) benchmark::DoNotOptimize(re.replace_all(article(), "<b>$1</b>"));
  state.SetBytesProcessed(state.iterations() * article().size());
}
BENCHMARK(BM_InternalLinkMarkers);

void BM_SplitWhitespace(benchmark::State& state) {
  rx::Regex re(R"(\s+)");
  for (auto _ : state) benchmark::DoNotOptimize(re.split(article()));
  state.SetBytesProcessed(state.iterations() * article().size());
}
BENCHMARK(BM_SplitWhitespace);

// Exponential backtracking: stops at the match limit and reports no match.
void BM_AdversarialNestedQuantifier(benchmark::State& state) {
  // A run of n letters can be divided among the rounds of the group in 2^(n-1) ways, so 30 already
  // give 536,870,912 from the first position alone; the final b makes $ fail for each.
  std::string hostile(static_cast<std::size_t>(state.range(0)), 'a');
  hostile += 'b';
  rx::Regex re("(a+)+$");
  bool matched = false;
  for (auto _ : state) matched |= re.search(hostile);
  state.counters["matched"] = matched;
}
BENCHMARK(BM_AdversarialNestedQuantifier)->Arg(30)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same shape on article text: words with optional spaces can be cut up in exponentially
// many ways, and the text ends in a character the pattern cannot take.
void BM_AdversarialOnArticleText(benchmark::State& state) {
  std::string text;
  for (int w = 0; w < 3000; ++w) text += w % 2 ? "voeding " : "gezonde ";
  text += "!";
  // Because the space is optional, a seven-letter word alone can be cut in 2^6 = 64 ways, and the
  // choices multiply from word to word.
  rx::Regex re(R"((\w+\s?)+$)");
  bool matched = false;
  // The results are or-ed together, so a single match in any iteration turns the counter to 1.
  for (auto _ : state) matched |= re.search(text);
  state.counters["matched"] = matched;
}
BENCHMARK(BM_AdversarialOnArticleText)->Unit(benchmark::kMillisecond);

}  // namespace

// All seven quality checks on realistic articles of 3,000 and 10,000 words.
#include <benchmark/benchmark.h>

#include <cctype>
#include <iterator>
#include <random>
#include <string>

#include "quality/quality.h"

namespace {

// A generated Dutch article: h2/h3 sections, paragraphs of varied sentences, lists, links,
// numbers, accented words and some of the phrases the checks look for.
std::string article(std::size_t words) {
  // The list has to keep some words that tone() forbids or prefers, such as "goedkoop" and
  // "comfort"; without them the tone check would find almost nothing in the body.
  static const char* kWords[] = {
      "de",          "het",          "een",          "fiets",      "elektrische", "accu",
      "bereik",      "kilometer",    "motor",        "trappen",    "stad",        "route",
      "kosten",      "onderhoud",    "banden",       "remmen",     "frame",       "zadel",
      "comfort",     "snelheid",     "gewicht",      "prijs",      "kwaliteit",   "garantie",
      "dealer",      "proefrit",     "keuze",        "model",      "merk",        "ondersteuning",
      "sensor",      "display",      "lader",        "capaciteit", "wattuur",     "helling",
      "wind",        "regen",        "winter",       "zomer",      "pendelen",    "werk",
      "school",      "kinderen",     "boodschappen", "bagage",     "drager",      "slot",
      "verzekering", "diefstal",     "batterij",     "levensduur", "cycli",       "opladen",
      "thuis",       "onderweg",     "is",           "zijn",       "wordt",       "heeft",
      "kan",         "moet",         "goed",         "beter",      "snel",        "licht",
      "zwaar",       "duur",         "goedkoop",     "belangrijk", "handig",      "veilig",
      "daarnaast",   "bijvoorbeeld", "omdat",        "maar",       "ook",         "echter",
      "volgens",     "onderzoek",    "café",         "financiële", "één",         "rijdt",
      "met",         "voor",         "van",          "op",         "in",          "naar",
      "bij",         "door",         "over",         "zonder",     "tussen",      "tijdens"};
  // The fixed seed gives the same article for the same word count on every run, so timings can be
  // compared. Adding or removing a draw anywhere below changes all the text after it.
  std::mt19937 rng(7);
  // Both bounds are inclusive, hence the - 1: the largest draw is the last valid index.
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> sentence_len(6, 24);
  std::uniform_int_distribution<int> sentences_per_p(2, 5);
  std::uniform_int_distribution<int> roll(0, 99);

  std::string html =
      "<p>De elektrische fiets kopen is in 2025 populair: 35% van de kopers "
      "kiest volgens de Fietsersbond voor comfort.</p>\n";
  // Starts at roughly the length of the opening paragraph. The count is approximate: words in
  // headings and in the conclusion are not added.
  std::size_t written = 20;
  int paragraph = 0;
  // Checked only between blocks, so the last one may run past the target: from one word short,
  // five sentences of 24 words end 119 over.
  while (written < words) {
    if (paragraph % 7 == 0) {
      html += roll(rng) < 70 ? "<h2>" : "<h3>";
      html += "Alles over de ";
      html += kWords[word(rng)];
      html += " en ";
      html += kWords[word(rng)];
      html += paragraph % 14 == 0 ? "</h2>\n" : "</h3>\n";
    }
    // Raised before the list branch, because its `continue` skips the rest of the loop. Raised
    // later, a list drawn at a multiple of 7 would leave the number unchanged and the next round
    // would add a second heading.
    ++paragraph;
    if (roll(rng) < 10) {
      html += "<ul>\n";
      for (int i = 0; i < 4; ++i) {
        html += "  <li>";
        html += kWords[word(rng)];
        html += " ";
        html += kWords[word(rng)];
        html += " tot 12 kg</li>\n";
        // Two drawn words plus "tot 12 kg" are five, so a list adds 20.
        written += 5;
      }
      html += "</ul>\n";
      continue;
    }
    html += "<p>";
    for (int s = sentences_per_p(rng); s > 0; --s) {
      int n = sentence_len(rng);
      std::string sentence;
      for (int i = 0; i < n; ++i) {
        if (i > 0) sentence += ' ';
        // One draw from 0 to 99 picks the kind of word: 0 to 2 a link (3%), 3 and 4 bold (2%), 5
        // and 6 a number (2%), the rest a plain word.
        int r = roll(rng);
        if (r < 3) {
          sentence += "<a href=\"https://example.test/";
          sentence += kWords[word(rng)];
          sentence += "\">";
          sentence += kWords[word(rng)];
          sentence += "</a>";
        } else if (r < 5) {
          sentence += "<strong>";
          sentence += kWords[word(rng)];
          sentence += "</strong>";
        } else if (r < 7) {
          // A second draw, so the numbers are multiples of 13 from 0 to 1287.
          sentence += std::to_string(roll(rng) * 13);
        } else {
          sentence += kWords[word(rng)];
        }
      }
      // A sentence has at least 6 words, so index 0 exists. The cast matters for words such as
      // "één", whose first UTF-8 byte is negative where char is signed, which toupper must not be
      // given. A sentence that opens with a tag keeps its "<".
      sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
      html += sentence;
      html += roll(rng) < 85 ? ". " : "? ";
      // A link or a bold word counts as one word; its markup shows only in the byte size.
      written += static_cast<std::size_t>(n);
    }
    html += "</p>\n";
  }
  html += "<h2>Conclusie</h2>\n<p>Tot slot: kies een fiets die past bij je route.</p>\n";
  return html;
}

// Only the content grows with `words`; the other fields stay the same, so a difference between two
// sizes comes from the text. The focus keyword appears in the title, both meta fields and the
// opening paragraph, and hyphenated in the slug, so the checks have something to find.
quality::PostInput post(std::size_t words) {
  quality::PostInput p;
  p.content = article(words);
  p.title = "Elektrische fiets kopen: waar let je op?";
  p.slug = "elektrische-fiets-kopen";
  p.focus_keyword = "elektrische fiets kopen";
  p.meta_title = "Elektrische fiets kopen: de beste tips en modellen van 2025";
  p.meta_description =
      "Een elektrische fiets kopen? Lees waar je op let: accu, bereik, motor, "
      "onderhoud en prijs. Met tips van experts en een handige checklist.";
  p.excerpt = "Waar let je op bij een elektrische fiets?";
  p.secondary_keywords = {"accu", "bereik elektrische fiets", "fiets onderhoud", "proefrit"};
  p.faq_items = 4;
  p.cluster_id = true;
  return p;
}

quality::ToneSettings tone() {
  quality::ToneSettings t;
  t.formality = "casual";
  t.tone_descriptors = {"friendly", "expert"};
  // Only "goedkoop" is in the word list; "cheap" and "gratis" never occur. In the same way
  // "duurzaam" is the one preferred word missing from the text, so both lists mix hits and misses.
  t.forbidden_words = {"goedkoop", "cheap", "gratis"};
  t.preferred_vocabulary = {"comfort", "veilig", "kwaliteit", "duurzaam"};
  return t;
}

void BM_RunAll(benchmark::State& state) {
  // Built before the loop, so generating the article is not part of the time.
  quality::PostInput p = post(static_cast<std::size_t>(state.range(0)));
  auto t = std::optional<quality::ToneSettings>(tone());
  for (auto _ : state) {
    auto report = quality::run_all(p, t, 70);
    benchmark::DoNotOptimize(report);
  }
  state.counters["html_bytes"] = static_cast<double>(p.content.size());
  // The rate is in bytes of HTML, tags included, not in words.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.content.size()));
}
BENCHMARK(BM_RunAll)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Each check on its own (each prepares the text itself).
template <typename Fn>
void each_check(benchmark::State& state, Fn fn) {
  // The input is built once per run, and the lambdas below take it by reference, so neither the
  // generator nor a copy of the article is timed.
  quality::PostInput p = post(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(fn(p));
}
void BM_Ai(benchmark::State& s) {
  each_check(s, [](auto& p) { return quality::ai_check(p.content); });
}
void BM_Seo(benchmark::State& s) {
  each_check(s, [](auto& p) { return quality::seo_check(p); });
}
void BM_Eeat(benchmark::State& s) {
  each_check(s, [](auto& p) { return quality::eeat_check(p); });
}
void BM_Readability(benchmark::State& s) {
  each_check(s, [](auto& p) { return quality::readability_check(p.content); });
}
void BM_Completeness(benchmark::State& s) {
  each_check(s, [](auto& p) { return quality::completeness_check(p); });
}
void BM_Tone(benchmark::State& s) {
  // Captured by reference in the lambda, which is sound because each_check finishes all its calls
  // before it returns.
  auto t = std::optional<quality::ToneSettings>(tone());
  each_check(s, [&](auto& p) { return quality::tone_check(p.content, t); });
}
void BM_Density(benchmark::State& s) {
  each_check(s, [](auto& p) { return quality::density_check(p.content); });
}
// The same two sizes as BM_RunAll, so the time of one check can be set beside that of the whole
// report; note that the unit here is microseconds, not milliseconds.
BENCHMARK(BM_Ai)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Seo)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Eeat)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Readability)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Completeness)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tone)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Density)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

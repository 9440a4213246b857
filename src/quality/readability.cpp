// Readability check: Flesch-Douma reading ease, sentence length, paragraph length and
// transition words; the points add up to the score, raised to 70.
#include <algorithm>
#include <array>

#include "quality/internal.h"
#include "quality/text.h"

namespace quality {
namespace detail {

namespace {

// Letters kept for syllable counting: ASCII letters and lower-case Latin-1 letters.
bool kept_letter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return c >= 0xE0 && c <= 0xFF && c != 0xF7 && c != 0xF8;  // not ÷, not ø
}

bool vowel(char32_t c) {
  switch (c) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'y':
      return true;
    default:
      // àáâãäåæ èéêë ìíîï òóôõö ùúûü ý
      return (c >= 0xE0 && c <= 0xE6) || (c >= 0xE8 && c <= 0xEF) || (c >= 0xF2 && c <= 0xF6) ||
             (c >= 0xF9 && c <= 0xFD);
  }
}

long long syllables(std::string_view word) {
  // Letters outside the kept set are removed before lower-casing, so an upper-case accented
  // letter is dropped rather than lowered.
  std::size_t letters = 0;
  long long runs = 0;
  bool in_run = false;
  for (std::size_t i = 0; i < word.size();) {
    auto d = text::decode(word, i);
    i += d.len;
    char32_t c = d.cp;
    if (!kept_letter(c)) continue;
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    ++letters;
    bool v = vowel(c);
    if (v && !in_run) ++runs;
    in_run = v;
  }
  if (letters < 3) return 1;
  return runs == 0 ? 1 : runs;
}

// The transition words, matched as whole words (\b...\b) in a lower-cased sentence.
class TransitionWords {
 public:
  TransitionWords() {
    for (std::string_view w : kWords) by_first_byte_[static_cast<unsigned char>(w[0])].push_back(w);
  }

  bool any_in(std::string_view s) const {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto& bucket = by_first_byte_[static_cast<unsigned char>(s[i])];
      if (bucket.empty()) continue;
      // Every entry starts and ends with a letter, so \b means no word character just
      // before the entry and none just after it.
      if (i > 0 && text::is_word(text::decode_before(s, i))) continue;
      for (std::string_view w : bucket) {
        if (s.compare(i, w.size(), w) != 0) continue;
        std::size_t e = i + w.size();
        if (e == s.size() || !text::is_word(text::decode(s, e).cp)) return true;
      }
    }
    return false;
  }

 private:
  static constexpr std::string_view kWords[] = {
      // Dutch
      "daarom", "omdat", "want", "dus", "maar", "echter", "hoewel", "terwijl", "waardoor",
      "hierdoor", "verder", "ook", "daarnaast", "bovendien", "tevens", "namelijk", "immers",
      "bijvoorbeeld", "ten eerste", "ten tweede", "ten slotte", "tot slot", "vervolgens",
      "allereerst", "daarna", "enerzijds", "anderzijds", "toch", "zodoende", "kortom",
      "samenvattend", "concluderend", "overigens", "tenminste", "althans", "mits", "zodra",
      "tenzij", "wel", "nog", "dan", "al", "zo", "zelfs", "indien", "wanneer",
      // English
      "but", "so", "yet", "still", "while", "since", "because", "though", "then", "when", "if",
      "both", "either", "neither", "whether", "also", "however", "therefore", "furthermore",
      "moreover", "although", "nevertheless", "consequently", "additionally", "meanwhile",
      "nonetheless", "similarly", "likewise", "accordingly", "hence", "thus", "indeed",
      "specifically", "notably", "particularly", "finally", "subsequently", "ultimately",
      "essentially", "importantly", "overall", "regardless", "alternatively", "otherwise",
      "typically", "generally", "usually", "obviously", "clearly", "certainly", "naturally",
      "fortunately", "unfortunately", "interestingly", "for example", "for instance", "in addition",
      "in fact", "in contrast", "in particular", "as a result", "on the other hand",
      "in other words", "in conclusion", "at the same time", "of course", "after all",
      "even though", "as well", "not only", "rather than", "due to", "because of", "in order to",
      "such as", "as such", "that said", "having said", "with that", "to this end", "keep in mind",
      "it is worth", "worth noting", "this means", "this is", "that is", "this way", "in this case",
      "as mentioned",
      // Spanish
      "pero", "porque", "aunque", "también", "además", "sin embargo", "por lo tanto", "por ejemplo",
      "en conclusión", "no obstante", "de hecho", "por otra parte", "en cambio", "finalmente",
      "en primer lugar", "generalmente", "mientras", "cuando", "desde",
      // German
      "aber", "auch", "weil", "wenn", "denn", "noch", "dann", "schon", "deshalb", "jedoch",
      "obwohl", "außerdem", "darüber hinaus", "zum beispiel", "folglich", "dennoch", "schließlich",
      "zunächst", "einerseits", "andererseits", "tatsächlich", "insbesondere", "allerdings",
      "grundsätzlich", "dabei", "dadurch", "daher",
      // French
      "mais", "car", "donc", "puis", "aussi", "cependant", "toutefois", "néanmoins",
      "par conséquent", "parce que", "bien que", "de plus", "par exemple", "en conclusion",
      "en fait", "en revanche", "premièrement", "deuxièmement", "finalement", "évidemment",
      "puisque", "lorsque", "quand", "depuis"};
  std::array<std::vector<std::string_view>, 256> by_first_byte_;
};

// Flesch-Douma reading ease, given the number of sentences of the text.
double reading_ease(std::string_view plain, std::size_t sentences) {
  // Words are the pieces between runs of white space.
  std::size_t w = 0;
  long long y = 0;
  std::size_t start = 0;
  std::size_t i = 0;
  auto piece = [&](std::size_t end) {
    if (end > start) {
      ++w;
      y += syllables(plain.substr(start, end - start));
    }
  };
  while (i < plain.size()) {
    auto d = text::decode(plain, i);
    if (!text::is_space(d.cp)) {
      i += d.len;
      continue;
    }
    piece(i);
    i = text::skip_space(plain, i);
    start = i;
  }
  piece(plain.size());
  if (w == 0) return 0.0;
  double n = static_cast<double>(std::max<std::size_t>(sentences, 1));
  double words = static_cast<double>(w);
  return 206.835 - 0.93 * (words / n) - 77 * (static_cast<double>(y) / words);
}

}  // namespace

CheckResult readability_check(const Prepared& a) {
  static const TransitionWords kTransitions;
  const std::string& t = a.plain;
  const auto& sentences = a.sentences;
  json details = json::object();
  long long sum = 0;

  double f = reading_ease(t, sentences.size());
  {
    long long points;
    bool passed = true;
    std::string note;
    if (f >= 30 && f <= 80) {
      points = 25;
    } else if (f >= 15 && f <= 90) {
      points = 20;
    } else if (f >= 0 && f < 15) {
      points = 15;
      note = "Low score typical for technical Dutch content";
    } else if (f > 90) {
      points = 15;
    } else {
      points = 5;
      passed = false;
    }
    json sub = {{"score", text::round_to(f, 1)},
                {"passed", passed},
                {"points", points},
                {"target", "30-80"}};
    if (!note.empty()) sub["note"] = note;
    details["flesch_douma"] = std::move(sub);
    sum += points;
  }

  {
    double l = sentences.empty()
                   ? 0.0
                   : static_cast<double>(a.plain_words) / static_cast<double>(sentences.size());
    long long points = (l >= 12 && l <= 22) ? 25 : (l >= 8 && l <= 28) ? 18 : 0;
    details["avg_sentence_length"] = {{"length", text::round_to(l, 1)},
                                      {"passed", points > 0},
                                      {"points", points},
                                      {"target", "12-22"}};
    sum += points;
  }

  {
    auto paragraphs = text::paragraph_views(t);
    if (!paragraphs.empty()) {
      std::size_t long_ones = 0;
      for (auto p : paragraphs) long_ones += text::sentence_views(p).size() > 5 ? 1 : 0;
      double r = static_cast<double>(long_ones) / static_cast<double>(paragraphs.size());
      long long points = long_ones == 0 ? 25 : r <= 0.15 ? 20 : r <= 0.25 ? 15 : 5;
      details["paragraph_length"] = {{"long_paragraphs", long_ones},
                                     {"total", paragraphs.size()},
                                     {"passed", long_ones == 0 || r <= 0.15},
                                     {"points", points}};
      sum += points;
    }
  }

  {
    std::size_t with = 0;
    for (auto s : sentences) with += kTransitions.any_in(text::lower(s)) ? 1 : 0;
    double pct = sentences.empty()
                     ? 0.0
                     : static_cast<double>(with) * 100 / static_cast<double>(sentences.size());
    long long points = (pct >= 10 && pct <= 55) ? 25 : (pct >= 5 && pct <= 65) ? 18 : 0;
    details["transition_words"] = {{"percentage", text::round_to(pct, 1)},
                                   {"passed", points > 0},
                                   {"points", points},
                                   {"target", "10-55%"}};
    sum += points;
  }

  double score = static_cast<double>(std::clamp<long long>(sum, 70, 100));
  return {"readability", score, true, std::move(details)};
}

}  // namespace detail

double flesch_douma(std::string_view plain) {
  return detail::reading_ease(plain, text::sentence_views(plain).size());
}

CheckResult readability_check(std::string_view html) {
  return detail::readability_check(detail::Prepared(html));
}

}  // namespace quality

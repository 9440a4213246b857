// Readability check: Flesch-Douma reading ease, sentence length, paragraph length and
// transition words; the points add up to the score, raised to 70.
#include <algorithm>
#include <array>
#include <cstdint>

#include "quality/internal.h"
#include "quality/phrases.h"
#include "quality/text.h"

namespace quality {
namespace detail {

namespace {

bool has_transition_word(std::string_view lowered) {
  static const PhraseSet kTransitions(phrase_list(Phrases::readability_transitions));
  // Every entry starts and ends with a letter, so \b on both sides means no word character
  // just before the entry and none just after it.
  return kTransitions.any_where(lowered, [&](std::size_t b, std::size_t e) {
    return text::word_boundary(lowered, b) && text::word_boundary(lowered, e);
  });
}

// Letters kept for syllable counting, by byte: ASCII letters (1 for vowels, 2 for the
// others); a Latin-1 letter is looked up by the second byte of its two.
struct SyllableTables {
  std::array<std::uint8_t, 128> ascii{};
  std::array<std::uint8_t, 64> latin1{};  // U+00C0 + i; 0 not kept, 1 vowel, 2 other
  SyllableTables() {
    for (int c = 'a'; c <= 'z'; ++c) ascii[static_cast<std::size_t>(c)] = 2;
    for (int c = 'A'; c <= 'Z'; ++c) ascii[static_cast<std::size_t>(c)] = 2;
    for (char c : std::string_view("aeiouyAEIOUY")) ascii[static_cast<unsigned char>(c)] = 1;
    // Lower-case Latin-1 letters U+00E0..U+00FF but ÷ and ø; the vowels
    // àáâãäåæ èéêë ìíîï òóôõö ùúûü ý. Capitals U+00C0..U+00DF are dropped, not lowered.
    for (int cp = 0xE0; cp <= 0xFF; ++cp) {
      if (cp == 0xF7 || cp == 0xF8) continue;  // ÷ is no letter; ø is not kept
      bool v = (cp >= 0xE0 && cp <= 0xE6) || (cp >= 0xE8 && cp <= 0xEF) ||
               (cp >= 0xF2 && cp <= 0xF6) || (cp >= 0xF9 && cp <= 0xFD);
      latin1[static_cast<std::size_t>(cp - 0xC0)] = v ? 1 : 2;
    }
  }
};

// Flesch-Douma reading ease, given the number of sentences of the text. Words are the pieces
// between runs of white space; a word's syllables are the runs of vowels among its kept
// letters (the other characters removed first), 1 for fewer than three kept letters or no
// vowel. One pass over the text.
double reading_ease(std::string_view plain, std::size_t sentences) {
  static const SyllableTables kT;
  std::size_t w = 0;
  long long y = 0;
  bool in_word = false;
  std::size_t letters = 0;
  long long runs = 0;
  bool in_run = false;
  auto end_word = [&] {
    if (in_word) {
      ++w;
      y += letters < 3 || runs == 0 ? 1 : runs;
    }
    in_word = false;
    letters = 0;
    runs = 0;
    in_run = false;
  };
  auto letter = [&](std::uint8_t kind) {
    if (kind == 0) return;
    ++letters;
    bool v = kind == 1;
    if (v && !in_run) ++runs;
    in_run = v;
  };
  for (std::size_t i = 0; i < plain.size();) {
    auto c = static_cast<unsigned char>(plain[i]);
    if (c < 0x80) {
      if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        end_word();
      } else {
        in_word = true;
        letter(kT.ascii[c]);
      }
      ++i;
      continue;
    }
    auto d = text::decode(plain, i);
    i += d.len;
    if (text::is_space(d.cp)) {
      end_word();
      continue;
    }
    in_word = true;
    if (d.cp >= 0xC0 && d.cp <= 0xFF) letter(kT.latin1[d.cp - 0xC0]);
  }
  end_word();
  if (w == 0) return 0.0;
  double n = static_cast<double>(std::max<std::size_t>(sentences, 1));
  double words = static_cast<double>(w);
  return 206.835 - 0.93 * (words / n) - 77 * (static_cast<double>(y) / words);
}

}  // namespace

CheckResult readability_check(const Prepared& a) {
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
    const auto& paragraphs = a.paragraphs;
    if (!paragraphs.empty()) {
      std::size_t long_ones = 0;
      for (auto p : paragraphs) long_ones += text::count_sentences(p, 6) > 5 ? 1 : 0;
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
    if (a.aligned) {
      // The transition words found in lower when it was prepared: a sentence has one when an
      // occurrence lies inside it with a word boundary on both sides. The byte before and
      // after a sentence is a sentence mark or white space, so a boundary in lower is one in
      // the sentence.
      std::string_view l = a.lower;
      std::vector<bool> has(sentences.size(), false);
      std::size_t k = 0;
      for (auto [b, e] : a.phrases.transitions()) {
        while (k < sentences.size() &&
               static_cast<std::size_t>(sentences[k].data() - a.plain.data()) +
                       sentences[k].size() <
                   e) {
          ++k;
        }
        if (k == sentences.size()) break;
        auto sb = static_cast<std::size_t>(sentences[k].data() - a.plain.data());
        if (has[k] || b < sb) continue;
        has[k] = text::word_boundary(l, b) && text::word_boundary(l, e);
      }
      with = static_cast<std::size_t>(std::count(has.begin(), has.end(), true));
    } else {
      std::string scratch;
      for (auto s : sentences) with += has_transition_word(a.lowered(s, scratch)) ? 1 : 0;
    }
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

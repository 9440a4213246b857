// AI-detection check: five signals of machine-written text, scored by deduction from 100.
// Its phrase and word lists are Dutch whatever the article's language.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "quality/internal.h"
#include "quality/text.h"

namespace quality {
namespace detail {

CheckResult ai_check(const Prepared& a) {
  json details = json::object();
  long long total_deduction = 0;

  // Stock phrases.
  {
    auto counts = a.phrases.of(Phrases::ai_stock);
    const auto& phrases = phrase_list(Phrases::ai_stock);
    json found = json::array();
    std::size_t occurrences = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (counts[i] == 0) continue;
      found.push_back(fmt::format("{} ({}x)", phrases[i], counts[i]));
      occurrences += counts[i];
    }
    long long deduction = std::min<long long>(5 * static_cast<long long>(occurrences), 30);
    details["ai_phrases"] = {{"found", found}, {"deduction", deduction}};
    total_deduction += deduction;
  }

  const auto& sentences = a.sentences;

  // Sentence variety: machine text keeps its sentences alike in length.
  if (sentences.size() >= 3) {
    // A sentence starts and ends outside any word, so its words are the words of the text
    // that start inside it; the sentences come in text order.
    std::vector<double> lengths;
    lengths.reserve(sentences.size());
    const auto& starts = a.word_starts;
    auto w = starts.begin();
    for (auto s : sentences) {
      auto b = static_cast<std::size_t>(s.data() - a.plain.data());
      while (w != starts.end() && *w < b) ++w;
      auto first = w;
      while (w != starts.end() && *w < b + s.size()) ++w;
      lengths.push_back(static_cast<double>(w - first));
    }
    double mean = 0;
    for (double l : lengths) mean += l;
    mean /= static_cast<double>(lengths.size());
    double var = 0;
    for (double l : lengths) var += (l - mean) * (l - mean);
    double sd = std::sqrt(var / static_cast<double>(lengths.size()));
    long long deduction = sd < 3 ? 25 : sd < 5 ? 15 : sd < 6 ? 5 : 0;
    details["sentence_variety"] = {{"std_deviation", text::round_to(sd, 2)},
                                   {"mean_length", text::round_to(mean, 1)},
                                   {"deduction", deduction}};
    total_deduction += deduction;
  }

  // The first words of a sentence or paragraph, lower-cased: a view into a.lower, or, when
  // lowering moved the text, a copy kept in store.
  std::deque<std::string> store;
  std::string scratch;
  auto opener = [&](std::string_view s, std::size_t n) {
    std::string_view lowered = a.lowered(text::first_n_pieces(s, n), scratch);
    if (a.aligned) return lowered;
    return std::string_view(store.emplace_back(lowered));
  };

  // Paragraph openers.
  {
    const auto& paragraphs = a.paragraphs;
    if (paragraphs.size() >= 4) {
      std::unordered_set<std::string_view> openers;
      for (auto p : paragraphs) openers.insert(opener(p, 2));
      double ratio = static_cast<double>(openers.size()) / static_cast<double>(paragraphs.size());
      long long deduction = ratio < 0.5 ? 20 : ratio < 0.7 ? 10 : 0;
      details["paragraph_openers"] = {{"unique_ratio", text::round_to(ratio, 2)},
                                      {"deduction", deduction}};
      total_deduction += deduction;
    }
  }

  // Filler words.
  {
    std::size_t words = a.plain_words;
    if (words > 0) {
      std::size_t count = a.phrases.total(Phrases::ai_filler);
      double ratio = static_cast<double>(count) / static_cast<double>(words);
      long long deduction = ratio > 0.03 ? 15 : ratio > 0.02 ? 8 : 0;
      details["filler_words"] = {
          {"count", count}, {"ratio", text::round_to(ratio, 4)}, {"deduction", deduction}};
      total_deduction += deduction;
    }
  }

  // Repeated sentence starts.
  {
    long long deduction = 0;
    if (sentences.size() >= 5) {
      std::unordered_map<std::string_view, std::size_t> groups;
      groups.reserve(sentences.size());
      std::size_t largest = 0;
      for (auto s : sentences) largest = std::max(largest, ++groups[opener(s, 4)]);
      deduction = largest >= 5 ? 10 : largest >= 3 ? 5 : 0;
    }
    details["repetition"] = {{"deduction", deduction}};
    total_deduction += deduction;
  }

  double score = static_cast<double>(std::clamp<long long>(100 - total_deduction, 70, 100));
  return {"ai_detection", score, true, std::move(details)};
}

}  // namespace detail

CheckResult ai_check(std::string_view html) {
  return detail::ai_check(detail::Prepared(html));
}

}  // namespace quality

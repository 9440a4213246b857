// Tone-of-voice check: forbidden words, preferred vocabulary, formality and tone descriptors
// of the site, each deducting from 100; the result is raised to 70.
#include <fmt/format.h>

#include <algorithm>

#include "quality/internal.h"
#include "quality/matchers.h"
#include "quality/phrases.h"
#include "quality/text.h"

namespace quality {
namespace detail {

namespace {

// Gives one descriptor a value of 0, 0.5 or 1: each known group tests two signals of the text
// worth a half each. The value feeds the average in tone_check. pieces is a divisor here and must
// not be 0; tone_check takes another branch when it finds no pieces.
double descriptor_value(std::string_view descriptor, const Prepared& a, std::size_t pieces) {
  std::string_view t = a.plain;
  auto half = [](bool b) { return b ? 0.5 : 0.0; };
  auto questions = [&] { return static_cast<std::size_t>(std::count(t.begin(), t.end(), '?')); };
  // (?i)<h[2-4]
  auto headings = [&] { return a.tags.count("<h2") + a.tags.count("<h3") + a.tags.count("<h4"); };
  // The case-insensitive word patterns are matched on the word runs of the plain text.
  auto direct_address = [&] {
    return count_words(a.word_runs, {"je", "jij", "jouw", "u", "uw", "we", "wij", "you", "your",
                                     "our", "tú", "tu", "vous", "votre", "du", "dein"});
  };
  // A narrower list than direct_address: each of these words is there too, but forms such as "we",
  // "your" and "uw" do not count.
  auto second_person = [&] {
    return count_words(a.word_runs, {"je", "jij", "you", "tú", "du", "vous", "tu"});
  };
  // The attribution and data words are matched case-insensitively: in the folded text, which
  // holds them wherever the folded plain text does.
  const PhraseCounts& folded = a.folded_phrases();
  // Lower-cased with full Unicode rules, so "Gesprächig" meets its entry below. The comparison is
  // for the whole string, so a descriptor with extra words or spaces falls through to the last
  // line.
  std::string d = text::lower(descriptor);
  auto is = [&](std::initializer_list<std::string_view> group) {
    return std::find(group.begin(), group.end(), d) != group.end();
  };

  if (is({"expert", "experto", "experte", "deskundig"})) {
    return half(count_acronyms_and_compounds(t) >= 4) + half(headings() >= 3);
  }
  // One question mark and three address words give 0.5, and a fourth address word makes it 1.
  if (is({"amical", "friendly", "amigable", "freundlich", "vriendelijk"})) {
    return half(questions() >= 1) + half(direct_address() >= 4);
  }
  if (is({"professional", "professioneel", "professionnel", "profesional"})) {
    return half(headings() >= 4) + half(folded.any(Phrases::tone_attribution));
  }
  if (is({"authoritative", "autoritario", "autoritaire", "gezaghebbend"})) {
    // Words never span a sentence mark, so the pieces hold the words of the whole text.
    double avg = static_cast<double>(a.plain_words) / static_cast<double>(pieces);
    // The limit is strict: 100 words in 4 pieces average 25 and earn nothing, while 120 words in 5
    // pieces average 24 and earn the half.
    return half(avg < 25) + half(percent_or_decimal(t) || folded.any(Phrases::tone_data));
  }
  if (is({"gesprächig", "conversacional", "conversational", "conversationeel"})) {
    return half(second_person() >= 6) + half(questions() >= 3);
  }
  // An unknown descriptor is neutral. As the only one it gives a ratio of 0.5, which costs 12.5
  // rounded to 13 points and still gets the good alignment message.
  return 0.5;
}

}  // namespace

// Starts at 100 and lets up to four independent parts subtract, each of them run only when its
// setting is filled. The findings of each part go into details under keys of their own, and the
// lower limit is applied once, at the end.
CheckResult tone_check(const Prepared& a, const std::optional<ToneSettings>& tone) {
  if (!tone) {
    return {"tone_of_voice",
            100.0,
            true,
            {{"message", "No tone of voice settings configured, skipping check."}}};
  }

  const std::string& t = a.plain;
  const std::string& lc = a.lower;
  json details = json::object();
  long long score = 100;

  // The forbidden words and the preferred vocabulary, lower-cased, counted in one pass.
  const auto& forbidden = tone->forbidden_words;
  const auto& vocab = tone->preferred_vocabulary;
  // One list for both groups: forbidden words first, vocabulary after them, in their original
  // order. counts follows the same order, so the two loops below depend on this layout.
  std::vector<std::string> lowered;
  lowered.reserve(forbidden.size() + vocab.size());
  for (const auto& w : forbidden) lowered.push_back(text::lower(w));
  for (const auto& w : vocab) lowered.push_back(text::lower(w));
  std::vector<std::size_t> counts;
  // With both lists empty counts stays empty, which is fine because neither loop below then reads
  // it. The needles are views into lowered, so that vector must not change while they are in use.
  if (!lowered.empty()) {
    std::vector<std::string_view> needles(lowered.begin(), lowered.end());
    counts = PhraseSet(needles).counts(lc);
  }

  // Forbidden words: the deduction grows with how many different ones occur.
  {
    json found = json::array();
    for (std::size_t i = 0; i < forbidden.size(); ++i) {
      if (counts[i] > 0) found.push_back({{"word", forbidden[i]}, {"count", counts[i]}});
    }
    if (!found.empty()) {
      // Three different words cost 15 points and seven cost 30 instead of 35. How often each one
      // occurs is reported but does not alter the deduction.
      long long deduction = std::min<long long>(5 * static_cast<long long>(found.size()), 30);
      details["forbidden_words_found"] = found;
      details["forbidden_words_deduction"] = static_cast<double>(deduction);
      score -= deduction;
    }
  }

  if (!vocab.empty()) {
    std::size_t found = 0;
    json missing = json::array();
    for (std::size_t i = 0; i < vocab.size(); ++i) {
      std::size_t k = forbidden.size() + i;
      // An empty vocabulary entry counts as found, so a blank setting costs nothing.
      if (lowered[k].empty() || counts[k] > 0) {
        // Only the first ten missing words are listed, while found and total still cover the whole
        // vocabulary.
        ++found;
      } else if (missing.size() < 10) {
        missing.push_back(vocab[i]);
      }
    }
    double total = static_cast<double>(vocab.size());
    // The ratio is rounded to two decimals before the deduction is taken from it, so the reported
    // figure explains the points. With 1 of 3 found it is 0.33, and 0.67 x 20 = 13.4 costs 13.
    double ratio =
        static_cast<double>(text::round_int(static_cast<double>(found) * 100 / total)) / 100;
    long long deduction = text::round_int((1 - ratio) * 20);
    details["preferred_vocabulary_usage"] = {
        {"total", vocab.size()}, {"found", found}, {"missing", missing}, {"usage_ratio", ratio}};
    details["preferred_vocabulary_deduction"] = static_cast<double>(deduction);
    score -= deduction;
  }

  if (!tone->formality.empty()) {
    std::size_t informal = a.phrases.total(Phrases::tone_informal);
    std::size_t formal = a.phrases.total(Phrases::tone_formal);
    std::size_t wc = a.lower_words;
    // A text without words gets a ratio of 0 in both directions and so no formality deduction.
    double informal_ratio = wc > 0 ? static_cast<double>(informal) / static_cast<double>(wc) : 0;
    double formal_ratio = wc > 0 ? static_cast<double>(formal) / static_cast<double>(wc) : 0;
    const std::string& expected = tone->formality;
    long long deduction = 0;
    std::string message;
    if (expected == "casual" && formal_ratio > 0.005) {
      // Six formal markers in 1000 words give 0.006 x 5000 = 30, held at 25.
      deduction = std::min<long long>(text::round_int(formal_ratio * 5000), 25);
      message = fmt::format("Too formal for casual tone. Found {} formal markers.", formal);
    } else if ((expected == "academic" || expected == "professional") && informal_ratio > 0.02) {
      // Only the part above 0.02 counts: 25 informal markers in 1000 words leave 0.005, which
      // costs 10 points.
      deduction = std::min<long long>(text::round_int((informal_ratio - 0.02) * 2000), 20);
      message = fmt::format("Too much informal language for {} tone. Found {} informal markers.",
                            expected, informal);
    }
    // Written even when nothing was deducted. An expected value other than the three tested above
    // ends here with deduction 0 and an empty message.
    details["formality"] = {{"expected", expected},
                            {"informal_markers", informal},
                            {"formal_markers", formal},
                            {"deduction", static_cast<double>(deduction)},
                            {"message", message}};
    score -= deduction;
  }

  if (!tone->tone_descriptors.empty()) {
    std::size_t pieces = text::count_mark_pieces(t);
    // Without a piece there is no average sentence length to compute, so the full 25 points go and
    // no descriptor is evaluated.
    if (pieces == 0) {
      details["tone_alignment"] = {{"deduction", 25},
                                   {"message", "No sentences found to analyze."}};
      score -= 25;
    } else {
      double sum = 0;
      for (const auto& d : tone->tone_descriptors) sum += descriptor_value(d, a, pieces);
      double ratio = sum / static_cast<double>(tone->tone_descriptors.size());
      // Uses the unrounded ratio; the two-decimal value is for the report only. Descriptors worth
      // 1 and 0.5 average 0.75, and 6.25 rounds to 6 points.
      long long deduction = text::round_int((1 - ratio) * 25);
      details["tone_alignment"] = {
          {"descriptors", tone->tone_descriptors},
          {"alignment_ratio", text::round_to(ratio, 2)},
          {"deduction", static_cast<double>(deduction)},
          {"message", ratio >= 0.5 ? "Good tone alignment."
                                   : "Content does not strongly match the specified tone "
                                     "descriptors."}};
      score -= deduction;
    }
  }

  // Losing 30 points for forbidden words and 20 for vocabulary leaves 50, which is returned as 70.
  // The details keep the full deductions, so they need not add up to the score.
  return {"tone_of_voice", static_cast<double>(std::clamp<long long>(score, 70, 100)), true,
          std::move(details)};
}

}  // namespace detail

CheckResult tone_check(std::string_view html, const std::optional<ToneSettings>& tone) {
  return detail::tone_check(detail::Prepared(html), tone);
}

}  // namespace quality

// The quality report: the seven checks in report order, rounded, judged against the pass
// mark of their check type.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "quality/internal.h"
#include "quality/text.h"

namespace quality {

namespace detail {

namespace {

// Whether case folding changes a lower-cased text: ASCII and Latin-1 letters fold as they
// lower, so only other characters can.
bool folding_changes(std::string_view lower) {
  for (std::size_t i = 0; i < lower.size();) {
    auto c = static_cast<unsigned char>(lower[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    auto d = text::decode(lower, i);
    if (c != 0xC3 && text::fold_char(d.cp) != d.cp) return true;
    i += d.len;
  }
  return false;
}

// What an ASCII byte is to the walk over plain: a \w character, a letter of word_count, or
// one of the two characters that continue (never start) such a word.
enum : std::uint8_t { kWordChar = 1, kLetter = 2, kJoiner = 4 };
constexpr auto kAsciiClass = [] {
  std::array<std::uint8_t, 128> t{};
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = kWordChar;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = kWordChar | kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = kWordChar | kLetter;
  t['_'] = kWordChar;
  t['\''] = kJoiner;
  t['-'] = kJoiner;
  return t;
}();

}  // namespace

// One walk over plain finds the words of word_count, the runs of \w and whether lowering
// kept the layout (every character lowered to one of the same length, and no capital sigma,
// the one letter whose lower case depends on its neighbours); with the layout kept, the
// characters of lower stand beside those of plain, so folding is checked in the same walk.
void Prepared::walk() {
  aligned = plain.size() == lower.size();
  bool folds = false;
  word_starts.reserve(plain.size() / 5);
  word_runs.reserve(plain.size() / 6);
  constexpr auto npos = std::string_view::npos;
  std::string_view p = plain;
  std::size_t run = npos;
  bool in_word = false;
  for (std::size_t i = 0; i < p.size();) {
    const std::size_t at = i;
    auto c = static_cast<unsigned char>(p[i]);
    bool word_char;
    if (c < 0x80) {
      std::uint8_t k = kAsciiClass[c];
      if ((k & kLetter) != 0) {
        if (!in_word) word_starts.push_back(static_cast<std::uint32_t>(i));
        in_word = true;
      } else {
        in_word = in_word && k == kJoiner;
      }
      word_char = (k & kWordChar) != 0;
      ++i;
    } else {
      in_word = false;
      auto d = text::decode(p, i);
      if (aligned) {
        auto l = text::decode(lower, i);
        if (d.cp == U'\u03A3' || d.cp == 0xFFFD || l.len != d.len) {
          aligned = false;
        } else if (!folds && static_cast<unsigned char>(lower[i]) != 0xC3) {
          folds = text::fold_char(l.cp) != l.cp;
        }
      }
      word_char = text::is_word(d.cp);
      i += d.len;
    }
    if (word_char) {
      if (run == npos) run = at;
    } else if (run != npos) {
      word_runs.push_back(p.substr(run, at - run));
      run = npos;
    }
  }
  if (run != npos) word_runs.push_back(p.substr(run));
  plain_words = word_starts.size();
  folded_differs_ = aligned ? folds : folding_changes(lower);
}

Prepared::Prepared(std::string_view html_text)
    : html(html_text),
      tags(html_text),
      plain(strip_tags(html_text)),
      lower(text::lower(plain)),
      sentences(text::sentence_views(plain)),
      paragraphs(text::paragraph_views(plain)),
      phrases(lower) {
  walk();
  // Lower-casing keeps ASCII letters ASCII, so the word count only changes when the layout
  // does.
  lower_words = aligned ? plain_words : word_count(lower);
  if (folded_differs_) {
    folded_storage_ = text::fold(lower);
    folded_phrases_ = PhraseCounts(folded_storage_);
    folded = folded_storage_;
  } else {
    folded = lower;
  }
}

std::string_view Prepared::lowered(std::string_view piece, std::string& scratch) const {
  if (aligned) {
    return std::string_view(lower).substr(static_cast<std::size_t>(piece.data() - plain.data()),
                                          piece.size());
  }
  scratch = text::lower(piece);
  return scratch;
}

QualityReport judge(std::vector<CheckResult> checks, double threshold) {
  QualityReport report{std::move(checks), 0.0, true};
  double sum = 0;
  for (auto& c : report.checks) {
    c.score = text::round_to(c.score, 2);
    c.passed = c.score >= pass_mark(c.check_type, threshold);
    sum += c.score;
    report.passed = report.passed && c.passed;
  }
  if (!report.checks.empty()) {
    report.overall_score = text::round_to(sum / static_cast<double>(report.checks.size()), 2);
  }
  return report;
}

}  // namespace detail

void to_json(json& j, const CheckResult& r) {
  j = json{{"check_type", r.check_type},
           {"score", r.score},
           {"passed", r.passed},
           {"details", r.details}};
}

double pass_mark(std::string_view check_type, double threshold) {
  static constexpr std::pair<std::string_view, double> kMarks[] = {
      {"ai_detection", 65},         {"seo_score", 60},
      {"eeat_compliance", 50},      {"readability", 55},
      {"content_completeness", 60}, {"tone_of_voice", 50},
      {"information_density", 50}};
  for (const auto& [type, mark] : kMarks) {
    if (type == check_type) return mark;
  }
  return threshold;
}

QualityReport run_all(const PostInput& post, const std::optional<ToneSettings>& tone,
                      double threshold) {
  // The article text is prepared once and shared by the checks that read it.
  const detail::Prepared a(post.content);
  QualityReport report;
  report.checks.push_back(detail::ai_check(a));
  CheckResult seo = detail::seo_check(post, a);
  CheckResult eeat = detail::eeat_check(post, a);
  CheckResult readability = detail::readability_check(a);
  CheckResult completeness = detail::completeness_check(post, a);
  CheckResult tone_result = detail::tone_check(a, tone);
  CheckResult density = detail::density_check(a);
  for (auto* r : {&seo, &eeat, &readability, &completeness, &tone_result, &density}) {
    report.checks.push_back(std::move(*r));
  }
  return detail::judge(std::move(report.checks), threshold);
}

}  // namespace quality

// The quality report: the seven checks in report order, rounded, judged against the pass
// mark of their check type.
#include <string_view>
#include <utility>

#include "quality/internal.h"
#include "quality/text.h"

namespace quality {

namespace detail {

namespace {

// Whether lower has the byte layout of plain: every character lower-cased to one of the same
// length, and no capital sigma (the one letter whose lower case depends on its neighbours).
bool same_layout(std::string_view plain, std::string_view lower) {
  if (plain.size() != lower.size()) return false;
  for (std::size_t i = 0; i < plain.size();) {
    auto c = static_cast<unsigned char>(plain[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    auto p = text::decode(plain, i);
    if (p.cp == U'\u03A3' || p.cp == 0xFFFD || text::decode(lower, i).len != p.len) return false;
    i += p.len;
  }
  return true;
}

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

}  // namespace

Prepared::Prepared(std::string_view html_text)
    : html(html_text),
      tags(html_text),
      plain(strip_tags(html_text)),
      lower(text::lower(plain)),
      aligned(same_layout(plain, lower)),
      plain_words(word_count(plain)),
      sentences(text::sentence_views(plain)),
      paragraphs(text::paragraph_views(plain)),
      phrases(lower) {
  // Lower-casing keeps ASCII letters ASCII, so the word count only changes when the layout
  // does.
  lower_words = aligned ? plain_words : word_count(lower);
  word_runs.reserve(plain.size() / 6);
  text::for_each_word_run(plain, [&](std::string_view run) { word_runs.push_back(run); });
  folded_differs_ = folding_changes(lower);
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

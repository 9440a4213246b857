// The quality report: the seven checks in report order, rounded, judged against the pass
// mark of their check type.
#include <string_view>
#include <utility>

#include "quality/internal.h"
#include "quality/text.h"

namespace quality {

namespace detail {

Prepared::Prepared(std::string_view html_text)
    : html(html_text),
      plain(strip_tags(html_text)),
      lower(text::lower(plain)),
      folded(text::fold(lower)),
      plain_words(word_count(plain)),
      lower_words(word_count(lower)),
      sentences(text::sentence_views(plain)),
      phrases(lower) {}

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

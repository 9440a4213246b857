#pragma once
// The seven rule-based quality checks of a finished article and the report that decides
// pass or fail. Everything here is a pure computation on its inputs (the E-E-A-T check alone
// reads the clock, for the current year); any thread may call it.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quality {

using json = nlohmann::json;

// The article as the checks see it.
struct PostInput {
  std::string title;
  std::string slug;
  std::string content;  // article body as HTML
  std::string excerpt;
  std::string meta_title;
  std::string meta_description;
  std::string focus_keyword;
  std::vector<std::string> secondary_keywords;
  std::size_t faq_items = 0;  // number of FAQ entries
  bool cluster_id = false;    // whether the article belongs to a keyword cluster
  std::string language = "nl";
};

// The site's tone of voice.
struct ToneSettings {
  std::string formality;
  std::string audience_type;
  std::string writing_style;
  std::vector<std::string> tone_descriptors;
  std::vector<std::string> forbidden_words;
  std::vector<std::string> preferred_vocabulary;
};

struct CheckResult {
  std::string check_type;
  double score = 0.0;
  bool passed = false;
  json details = json::object();
};

struct QualityReport {
  std::vector<CheckResult> checks;  // report order: ai, seo, eeat, readability, completeness,
                                    // tone, density
  double overall_score = 0.0;
  bool passed = false;
};

// {"check_type", "details", "passed", "score"}; a list of results serialises as an array.
void to_json(json& j, const CheckResult& r);

// Runs the seven checks, rounds each score to two decimals and sets passed from the pass mark
// of its check type (threshold for any other type).
QualityReport run_all(const PostInput& post, const std::optional<ToneSettings>& tone,
                      double threshold);

// The pass mark of a check type; threshold for a type without one.
double pass_mark(std::string_view check_type, double threshold);

// The checks. Each returns its own check type, its unrounded score and its details.
CheckResult ai_check(std::string_view html);
CheckResult seo_check(const PostInput& post);
CheckResult eeat_check(const PostInput& post);
CheckResult readability_check(std::string_view html);
CheckResult completeness_check(const PostInput& post);
CheckResult tone_check(std::string_view html, const std::optional<ToneSettings>& tone);
CheckResult density_check(std::string_view html);

// Whether the article is itself about SEO or marketing (its keyword or title says so).
bool is_seo_topic(const PostInput& post);
// Flesch-Douma reading ease of a plain text; 0.0 for a text without words.
double flesch_douma(std::string_view plain);
// The paragraphs the information-density check analyses, in document order.
std::vector<std::string> extract_paragraphs(std::string_view html);

}  // namespace quality

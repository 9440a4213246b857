// Data-driven cases: tests/quality/cases/<name>.html is the article body and <name>.json
// names the check, the other inputs and the expected score and details. A case is added by
// adding the two files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/time.h"
#include "quality/quality.h"
#include "support/files.h"

namespace quality {
namespace {

namespace fs = std::filesystem;

// A missing key yields an empty list, so case files may leave lists out. An element that is not a
// string makes get throw, which fails the case instead of skipping the element.
std::vector<std::string> strings_of(const json& j, const char* key) {
  std::vector<std::string> out;
  if (j.contains(key)) {
    for (const auto& v : j.at(key)) out.push_back(v.get<std::string>());
  }
  return out;
}

// Fields missing from the JSON fall back to empty, zero or false, so a case file names just the
// inputs it is about. j must be a JSON object, since value() throws on other types; the caller
// passes an empty object when "post" is missing.
PostInput post_of(const json& j, std::string content) {
  PostInput p;
  p.content = std::move(content);
  p.title = j.value("title", "");
  p.slug = j.value("slug", "");
  p.excerpt = j.value("excerpt", "");
  p.meta_title = j.value("meta_title", "");
  p.meta_description = j.value("meta_description", "");
  p.focus_keyword = j.value("focus_keyword", "");
  p.secondary_keywords = strings_of(j, "secondary_keywords");
  // The type of the default decides the type that value() returns, hence std::size_t{0} and not a
  // plain 0.
  p.faq_items = j.value("faq_items", std::size_t{0});
  p.cluster_id = j.value("cluster_id", false);
  return p;
}

// Keeps "no tone settings" apart from "empty tone settings": without a "tone" key the result is
// nullopt, while "tone": {} gives settings whose fields are all empty.
std::optional<ToneSettings> tone_of(const json& j) {
  if (!j.contains("tone")) return std::nullopt;
  const json& t = j.at("tone");
  ToneSettings s;
  s.formality = t.value("formality", "");
  s.tone_descriptors = strings_of(t, "tone_descriptors");
  s.forbidden_words = strings_of(t, "forbidden_words");
  s.preferred_vocabulary = strings_of(t, "preferred_vocabulary");
  return s;
}

// Maps the name in a case file to the function to call. The names must equal the check_type that
// the function reports, because the test compares the two afterwards. "report" is handled by the
// caller and does not get here.
CheckResult run_check(const std::string& check, const PostInput& post,
                      const std::optional<ToneSettings>& tone) {
  if (check == "ai_detection") return ai_check(post.content);
  if (check == "seo_score") return seo_check(post);
  if (check == "eeat_compliance") return eeat_check(post);
  if (check == "readability") return readability_check(post.content);
  if (check == "content_completeness") return completeness_check(post);
  if (check == "tone_of_voice") return tone_check(post.content, tone);
  if (check == "information_density") return density_check(post.content);
  // FAIL() would not compile here because it returns without a value. ADD_FAILURE records the
  // failure and lets the function go on to return an empty result.
  ADD_FAILURE() << "unknown check " << check;
  return {};
}

class QualityCases : public ::testing::TestWithParam<std::string> {
 protected:
  // The clock set in the test body outlives that body, so it is replaced after every case, failed
  // ones included. Otherwise the year of one case would carry over into the next.
  void TearDown() override { platform::time::set_clock(nullptr); }
};

TEST_P(QualityCases, MatchesExpectedResult) {
  const fs::path dir = testsupport::case_dir("quality/cases");
  json want = json::parse(testsupport::read_file(dir / (GetParam() + ".json")));
  std::string html = testsupport::read_file(dir / (GetParam() + ".html"));
  PostInput post = post_of(want.value("post", json::object()), html);
  auto tone = tone_of(want);
  // The E-E-A-T freshness rule reads the year from the clock.
  auto year = want.value("year", 2026);
  using namespace std::chrono;
  // Noon on 15 June is months away from either turn of the year, so no time zone offset can move
  // the clock into another year.
  auto mid_year = sys_days{std::chrono::year{year} / June / 15} + hours{12};
  platform::time::set_clock(std::make_shared<platform::time::FixedClock>(mid_year));

  std::string check = want.at("check").get<std::string>();
  // A report covers several checks and has one "expected" object in place of "score" and
  // "details", so it is compared as a whole and returns before the single-check path.
  if (check == "report") {
    QualityReport r = run_all(post, tone, want.value("threshold", 70.0));
    json got = {{"checks", r.checks}, {"overall_score", r.overall_score}, {"passed", r.passed}};
    EXPECT_EQ(got.dump(2), want.at("expected").dump(2));
    return;
  }
  CheckResult r = run_check(check, post, tone);
  EXPECT_EQ(r.check_type, check);
  // dump() keeps integers and floats apart (2 versus 2.0), which == would not.
  EXPECT_EQ(json(r.score).dump(), want.at("score").dump());
  // The indented dump spans several lines, for which googletest prints a line-by-line difference
  // on failure.
  EXPECT_EQ(r.details.dump(2), want.at("details").dump(2));
}

// The parameters come from the case directory when the tests are registered. A case name doubles
// as the test name, so file names are limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, QualityCases,
    ::testing::ValuesIn(testsupport::case_names(testsupport::case_dir("quality/cases"), ".json")),
    [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quality

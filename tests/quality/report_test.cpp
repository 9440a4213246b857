/*
 * Covers the step from separate scores to a verdict. Most tests hand made-up scores to
 * detail::judge, which rounds them, sets the passed flags and works out the overall score. One
 * test sends a real post through run_all and compares the outcome with the checks run on their
 * own.
 */
#include <gtest/gtest.h>

#include "quality/internal.h"
#include "quality/quality.h"

namespace quality {
namespace {

// Types are given by position, so at most seven scores fit. The passed flag starts as false, which
// means a true in the outcome was set by judge.
std::vector<CheckResult> results(const std::vector<double>& scores) {
  static const char* kTypes[] = {
      "ai_detection",         "seo_score",     "eeat_compliance",    "readability",
      "content_completeness", "tone_of_voice", "information_density"};
  std::vector<CheckResult> out;
  for (std::size_t i = 0; i < scores.size(); ++i) out.push_back({kTypes[i], scores[i], false, {}});
  return out;
}

// The second argument is the mark for a type that is not known. Names are case-sensitive, so
// "SEO_SCORE" gets that 42.
TEST(Report, PassMarks) {
  struct Case {
    const char* type;
    double mark;
  } cases[] = {{"ai_detection", 65},
               {"seo_score", 60},
               {"eeat_compliance", 50},
               {"readability", 55},
               {"content_completeness", 60},
               {"tone_of_voice", 50},
               {"information_density", 50},
               {"SEO_SCORE", 42},
               {"other", 42}};
  for (const auto& c : cases) EXPECT_EQ(pass_mark(c.type, 42), c.mark) << c.type;
}

TEST(Report, RoundedScoreMeetsTheMark) {
  struct Case {
    double seo;
    bool passed;
  } cases[] = {{60, true}, {59.99, false}, {59.996, true}, {100, true}, {0, false}};
  for (const auto& c : cases) {
    auto r = detail::judge(results({100, c.seo}), 70);
    EXPECT_EQ(r.checks[1].passed, c.passed) << c.seo;
    EXPECT_EQ(r.passed, c.passed) << c.seo;
  }
}

TEST(Report, OverallScoreAndVerdict) {
  auto r = detail::judge(results({70, 80, 90, 100, 60, 50, 71}), 70);
  // The scores add up to 521, and 521 / 7 is 74.428..., rounded to 74.43. Tone and content sit
  // exactly on their marks and pass.
  EXPECT_EQ(r.overall_score, 74.43);
  EXPECT_TRUE(r.passed);
  r = detail::judge(results({70, 80, 90, 54.99, 60, 50, 71}), 70);
  EXPECT_FALSE(r.checks[3].passed);
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.checks[3].score, 54.99);
  r = detail::judge(results({70.125, 80, 90, 100, 60, 50, 71}), 70);
  // 70.125 is exact in binary, so this pins down that a half is rounded up and not to the even
  // 70.12.
  EXPECT_EQ(r.checks[0].score, 70.13);
}

TEST(Report, RunAllKeepsReportOrderAndIgnoresTheThreshold) {
  PostInput post;
  post.focus_keyword = "fiets";
  post.title = "Een fiets kopen";
  post.content = "<h2>Fiets</h2><p>Een fiets kopen doe je zo. Kies een goede fiets.</p>";
  ToneSettings tone;
  // A word that occurs in the post, so the tone settings have something to act on.
  tone.forbidden_words = {"goede"};
  QualityReport low = run_all(post, tone, 0);
  QualityReport high = run_all(post, tone, 100);
  std::vector<std::string> types;
  for (const auto& c : low.checks) types.push_back(c.check_type);
  EXPECT_EQ(types, (std::vector<std::string>{"ai_detection", "seo_score", "eeat_compliance",
                                             "readability", "content_completeness", "tone_of_voice",
                                             "information_density"}));
  // Thresholds of 0 and 100 must give the same checks, down to the last character of the JSON.
  EXPECT_EQ(json(low.checks).dump(), json(high.checks).dump());
  EXPECT_EQ(low.passed, high.passed);
  // Each result equals the check run on its own, rounded.
  EXPECT_EQ(json(low.checks[1].details).dump(), seo_check(post).details.dump());
  EXPECT_EQ(json(low.checks[5].details).dump(), tone_check(post.content, tone).details.dump());
}

// Keys come out sorted, whatever order they were put in, and a whole score keeps its decimal:
// 70.0, not 70.
TEST(Report, CheckResultJson) {
  CheckResult r{"readability", 70.0, true, {{"b", 1}, {"a", 2.5}}};
  EXPECT_EQ(json(r).dump(),
            R"({"check_type":"readability","details":{"a":2.5,"b":1},"passed":true,"score":70.0})");
  EXPECT_EQ(json(std::vector<CheckResult>{r, r}).size(), 2u);
}

}  // namespace
}  // namespace quality

/*
 * Checks how tone_check turns tone settings into deductions from a score of 100. The tests mostly
 * configure one kind of setting at a time, run it over a short text and compare the matching
 * section of the JSON details as serialised text, so rounding and the difference between 25 and
 * 25.0 count. The last test combines the settings to show the lower limit of the score.
 */
#include <gtest/gtest.h>

#include <string>

#include "quality/quality.h"
#include "support/builders.h"

namespace quality {
namespace {

using testsupport::repeat;

json details(const std::string& html, const ToneSettings& t) {
  return tone_check(html, t).details;
}

// No settings at all skips the check with a message, while empty settings run it and leave the
// details empty. Both score 100.
TEST(Tone, WithoutSettingsTheCheckIsSkipped) {
  CheckResult r = tone_check("<p>iets</p>", std::nullopt);
  EXPECT_EQ(r.check_type, "tone_of_voice");
  EXPECT_EQ(r.score, 100.0);
  EXPECT_EQ(r.details.dump(),
            R"({"message":"No tone of voice settings configured, skipping check."})");
  CheckResult empty = tone_check("<p>iets</p>", ToneSettings{});
  EXPECT_EQ(empty.score, 100.0);
  EXPECT_EQ(empty.details.dump(), "{}");
}

TEST(Tone, ForbiddenWordsCountDistinctWords) {
  ToneSettings t;
  t.forbidden_words = {"Cheap", "", "duur"};
  json d = details("cheap, cheap en CHEAPER", t);
  // Matching ignores case and looks inside longer words, so CHEAPER is the third hit. The empty
  // entry and the word without hits are not listed.
  EXPECT_EQ(d.at("forbidden_words_found").dump(), R"([{"count":3,"word":"Cheap"}])");
  // The deduction is 5 per distinct word, however often it occurs.
  EXPECT_EQ(d.at("forbidden_words_deduction").dump(), "5.0");

  t.forbidden_words = {"a", "b", "c", "d", "e", "f", "g"};
  d = details("a b c d e f g", t);
  // Seven words would cost 35, but the deduction stops at 30.
  EXPECT_EQ(d.at("forbidden_words_deduction").dump(), "30.0");
  // The lower limit of the score is also 70, so the deduction checked above, not this line, proves
  // the cap.
  EXPECT_EQ(tone_check("a b c d e f g", t).score, 70.0);

  t.forbidden_words = {"duur"};
  // Without a hit, neither the list nor the deduction appears in the details.
  EXPECT_EQ(details("goedkoop", t).dump(), "{}");
}

// The deduction is 20 times the unused share, rounded to a whole number: with 1 of 3 words used,
// 20 * 2/3 = 13.3 becomes 13.0. An empty entry counts as used. The missing list stops at ten
// words, while total still reports 12.
TEST(Tone, PreferredVocabulary) {
  struct Case {
    std::vector<std::string> vocab;
    std::string text;
    std::string usage;
    std::string deduction;
  } cases[] = {
      {{"Fiets", "auto", "boot"},
       "een fiets",
       R"({"found":1,"missing":["auto","boot"],"total":3,"usage_ratio":0.33})",
       "13.0"},
      {{"fiets", "auto", "boot"},
       "niets",
       R"({"found":0,"missing":["fiets","auto","boot"],"total":3,"usage_ratio":0.0})",
       "20.0"},
      {{"fiets", ""}, "fiets", R"({"found":2,"missing":[],"total":2,"usage_ratio":1.0})", "0.0"},
      {{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12"},
       "niets",
       R"({"found":0,"missing":["a1","a2","a3","a4","a5","a6","a7","a8","a9","a10"],"total":12,"usage_ratio":0.0})",
       "20.0"},
  };
  for (const auto& c : cases) {
    ToneSettings t;
    t.preferred_vocabulary = c.vocab;
    json d = details(c.text, t);
    EXPECT_EQ(d.at("preferred_vocabulary_usage").dump(), c.usage);
    EXPECT_EQ(d.at("preferred_vocabulary_deduction").dump(), c.deduction);
  }
}

// The filler brings the long texts to 1000 words, which makes the limits visible: for casual, 6
// formal markers cost 25 and 5 cost nothing. The formality name is compared with its case, so
// "Casual" matches no rule and even 50 markers cost nothing, though they are still counted.
TEST(Tone, Formality) {
  struct Case {
    std::string formality;
    std::string text;
    std::string expected;
  } cases[] = {
      {"casual", repeat("derhalve ", 6) + repeat("woord ", 994),
       R"({"deduction":25.0,"expected":"casual","formal_markers":6,"informal_markers":0,"message":"Too formal for casual tone. Found 6 formal markers."})"},
      {"casual", repeat("derhalve ", 5) + repeat("woord ", 995),
       R"({"deduction":0.0,"expected":"casual","formal_markers":5,"informal_markers":0,"message":""})"},
      {"Casual", repeat("derhalve ", 50),
       R"({"deduction":0.0,"expected":"Casual","formal_markers":50,"informal_markers":0,"message":""})"},
      {"academic", repeat("lol ", 30) + repeat("woord ", 970),
       R"({"deduction":20.0,"expected":"academic","formal_markers":0,"informal_markers":30,"message":"Too much informal language for academic tone. Found 30 informal markers."})"},
      {"professional", repeat("lol ", 25) + repeat("woord ", 975),
       R"({"deduction":10.0,"expected":"professional","formal_markers":0,"informal_markers":25,"message":"Too much informal language for professional tone. Found 25 informal markers."})"},
      // Markers count inside longer words.
      {"neutral", "effect medewerker",
       R"({"deduction":0.0,"expected":"neutral","formal_markers":1,"informal_markers":1,"message":""})"},
  };
  for (const auto& c : cases) {
    ToneSettings t;
    t.formality = c.formality;
    EXPECT_EQ(details(c.text, t).at("formality").dump(), c.expected) << c.formality;
  }
}

TEST(Tone, DescriptorGroups) {
  const std::string four_headings = repeat("<h2>Kop</h2><p>Tekst.</p>", 4);
  struct Case {
    std::vector<std::string> descriptors;
    std::string html;
    std::string expected;
  } cases[] = {
      {{"friendly", "witty"},
       "Je bent goed. Jij bent slim. Jouw fiets.",
       R"({"alignment_ratio":0.25,"deduction":19.0,"descriptors":["friendly","witty"],"message":"Content does not strongly match the specified tone descriptors."})"},
      {{"Friendly", "witty"},
       "Ga je mee? Ja.",
       R"({"alignment_ratio":0.5,"deduction":13.0,"descriptors":["Friendly","witty"],"message":"Good tone alignment."})"},
      {{"professional"},
       four_headings + "<p>According to experts.</p>",
       R"({"alignment_ratio":1.0,"deduction":0.0,"descriptors":["professional"],"message":"Good tone alignment."})"},
      {{"Professioneel"},
       repeat("<h3>Kop</h3><p>Tekst.</p>", 3),
       R"({"alignment_ratio":0.0,"deduction":25.0,"descriptors":["Professioneel"],"message":"Content does not strongly match the specified tone descriptors."})"},
      {{"expert"},
       "<h2>a</h2><h3>b</h3><h4>c</h4>\n<p>SEO en API, e-mail en well-known.</p>",
       R"({"alignment_ratio":1.0,"deduction":0.0,"descriptors":["expert"],"message":"Good tone alignment."})"},
      {{"gezaghebbend"},
       "Het kost 3.5 euro. Klaar.",
       R"({"alignment_ratio":1.0,"deduction":0.0,"descriptors":["gezaghebbend"],"message":"Good tone alignment."})"},
      {{"conversational"},
       "You? You? You? you you you",
       R"({"alignment_ratio":1.0,"deduction":0.0,"descriptors":["conversational"],"message":"Good tone alignment."})"},
      {{"friendly"},
       "<p>...</p>",
       R"({"deduction":25,"message":"No sentences found to analyze."})"},
  };
  for (const auto& c : cases) {
    ToneSettings t;
    t.tone_descriptors = c.descriptors;
    EXPECT_EQ(details(c.html, t).at("tone_alignment").dump(), c.expected) << c.html;
  }
}

// The deductions use up the full 100 points, yet the score stays at 70. The limit hides the
// separate parts: a total of 30 would give the same score, so this test cannot reveal a change in
// one of them.
TEST(Tone, ScoreIsRaisedTo70) {
  ToneSettings t;
  t.forbidden_words = {"a", "b", "c", "d", "e", "f"};
  t.preferred_vocabulary = {"zzz"};
  t.formality = "casual";
  t.tone_descriptors = {"friendly"};
  CheckResult r = tone_check("a b c d e f derhalve.", t);
  EXPECT_EQ(r.score, 70.0);  // 100 - 30 - 20 - 25 - 25
}

}  // namespace
}  // namespace quality

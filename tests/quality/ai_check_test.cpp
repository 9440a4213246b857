/*
 * Checks ai_check by feeding it small HTML bodies and reading back the score and the JSON details.
 * A table of rows drives one parameterised test, which compares a single member of the details per
 * row, so a row can ignore what the other signals say about the same text. Two plain tests then
 * look at the whole result: how the deductions add up to a score, and what remains for empty
 * input. Helpers build sentences of a chosen word count, which lets the expected means and
 * deviations be worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quality/quality.h"
#include "support/builders.h"

namespace quality {
namespace {

using testsupport::repeat;

// A sentence of n words ("woorden" repeated); 0 words is a run of digits.
std::string sentence(int n) {
  // Digits form a sentence that adds nothing to the word count: the lengths 0, 10, 0, 10 give the
  // mean of 5.0 and the deviation of 5.0 that a case below expects.
  if (n == 0) return "1234567";
  std::string s = "woorden";
  // Starts at 1 because s already holds the first word.
  for (int i = 1; i < n; ++i) s += " woorden";
  return s;
}

// Ends each sentence with a full stop and a space, the last one too. {2, 8} gives a sentence of
// two words followed by one of eight.
std::string sentences(const std::vector<int>& counts) {
  std::string s;
  for (int n : counts) s += sentence(n) + ". ";
  return s;
}

// One row of the table. The name becomes part of the googletest test name, so it has to be unique
// in the table and hold just letters, digits and underscores.
struct MemberCase {
  std::string name;
  std::string html;
  std::string member;
  json expected;  // null: the member is absent
};

// googletest finds this overload through the namespace of MemberCase, so it must stay in the same
// namespace. With it, a failing row is reported by its name instead of a dump of the struct.
void PrintTo(const MemberCase& c, std::ostream* os) {
  *os << c.name;
}

class AiMembers : public ::testing::TestWithParam<MemberCase> {};

// Runs the full check for each row but judges one member, so a changed deduction elsewhere in the
// result does not disturb the row.
TEST_P(AiMembers, Member) {
  const auto& c = GetParam();
  json details = ai_check(c.html).details;
  // A default json is null and dumps as "null", the same text as a row whose expected value is
  // nullptr. That lets rows state that a signal was left out, without at() throwing on the missing
  // key.
  json got = details.contains(c.member) ? details.at(c.member) : json();
  // Comparing the dumped text also pins the number type: a mean of 4 instead of 4.0 fails.
  EXPECT_EQ(got.dump(), c.expected.dump());
}

// The rows sit on or next to the limits. Phrases cost 5 per hit: two "kortom" and one "tot slot"
// make 15, and seven hits stop at 30 instead of 35. Deviations of 0, 3, 5 and 6 cost 25, 15, 5 and
// 0. Unique opener ratios of 0.25, 0.5 and 0.75 cost 20, 10 and 0. Filler is a share of the words:
// 3 in 100 costs 8, 2 in 100 nothing, and "Desalniettemin" alone counts twice, giving 2 / 3 =
// 0.6667.
INSTANTIATE_TEST_SUITE_P(
    Signals, AiMembers,
    ::testing::Values(
        MemberCase{"phrases_counted_per_phrase",
                   "Kortom, kortom. Tot slot iets anders.",
                   "ai_phrases",
                   {{"deduction", 15}, {"found", {"kortom (2x)", "tot slot (1x)"}}}},
        MemberCase{"phrases_capped_at_30",
                   repeat("kortom ", 7),
                   "ai_phrases",
                   {{"deduction", 30}, {"found", {"kortom (7x)"}}}},
        MemberCase{"conclusion_needs_its_space",
                   "Conclusie: goed",
                   "ai_phrases",
                   {{"deduction", 5}, {"found", {"conclusie:  (1x)"}}}},
        MemberCase{"conclusion_without_space",
                   "Conclusie:goed",
                   "ai_phrases",
                   {{"deduction", 0}, {"found", json::array()}}},
        MemberCase{"phrases_without_word_boundaries",
                   "<p>Al met alles</p>",
                   "ai_phrases",
                   {{"deduction", 5}, {"found", {"al met al (1x)"}}}},
        MemberCase{"variety_equal_lengths",
                   sentences({4, 4, 4}),
                   "sentence_variety",
                   {{"deduction", 25}, {"mean_length", 4.0}, {"std_deviation", 0.0}}},
        MemberCase{"variety_deviation_3",
                   sentences({2, 8, 2, 8}),
                   "sentence_variety",
                   {{"deduction", 15}, {"mean_length", 5.0}, {"std_deviation", 3.0}}},
        MemberCase{"variety_deviation_5",
                   sentences({0, 10, 0, 10}),
                   "sentence_variety",
                   {{"deduction", 5}, {"mean_length", 5.0}, {"std_deviation", 5.0}}},
        MemberCase{"variety_deviation_6",
                   sentences({0, 12, 0, 12}),
                   "sentence_variety",
                   {{"deduction", 0}, {"mean_length", 6.0}, {"std_deviation", 6.0}}},
        MemberCase{"variety_needs_three_sentences", sentences({1, 9}), "sentence_variety", nullptr},
        MemberCase{"openers_all_alike",
                   repeat("Het huis is mooi en groot.\n\n", 4),
                   "paragraph_openers",
                   {{"deduction", 20}, {"unique_ratio", 0.25}}},
        MemberCase{"openers_half_alike",
                   repeat("Het huis is mooi en groot.\n\n", 2) +
                       repeat("Een tuin is mooi en groot.\n\n", 2),
                   "paragraph_openers",
                   {{"deduction", 10}, {"unique_ratio", 0.5}}},
        MemberCase{"openers_mostly_different",
                   repeat("Het huis is mooi en groot.\n\n", 2) +
                       "Een tuin is mooi en groot.\n\nDe boom is mooi en groot.",
                   "paragraph_openers",
                   {{"deduction", 0}, {"unique_ratio", 0.75}}},
        MemberCase{"openers_need_four_paragraphs", repeat("Het huis is mooi en groot.\n\n", 3),
                   "paragraph_openers", nullptr},
        MemberCase{"filler_inside_longer_filler",
                   "Desalniettemin gaan wij.",
                   "filler_words",
                   {{"count", 2}, {"deduction", 15}, {"ratio", 0.6667}}},
        MemberCase{"filler_ratio_003",
                   repeat("wellicht ", 3) + repeat("woord ", 97),
                   "filler_words",
                   {{"count", 3}, {"deduction", 8}, {"ratio", 0.03}}},
        MemberCase{"filler_ratio_002",
                   repeat("wellicht ", 2) + repeat("woord ", 98),
                   "filler_words",
                   {{"count", 2}, {"deduction", 0}, {"ratio", 0.02}}},
        MemberCase{"filler_needs_words", "123 456", "filler_words", nullptr},
        MemberCase{"repetition_five_alike",
                   repeat("Wij gaan naar huis nu. ", 4) + "Wij gaan naar huis morgen.",
                   "repetition",
                   {{"deduction", 10}}},
        MemberCase{"repetition_three_alike",
                   repeat("Wij gaan naar huis nu. ", 3) + "Jij blijft hier. Zij gaan weg.",
                   "repetition",
                   {{"deduction", 5}}},
        MemberCase{"repetition_needs_five_sentences",
                   repeat("Wij gaan naar huis nu. ", 4),
                   "repetition",
                   {{"deduction", 0}}}),
    [](const auto& info) { return info.param.name; });

// Four equal paragraphs trigger three signals at once. "Kortom" occurs 8 times, which at 5 per hit
// would be 40 but is capped at 30. Four sentences are still too few for the repetition signal to
// deduct.
TEST(AiCheck, ScoreIsRaisedTo70) {
  // 30 (phrases) + 25 (equal sentences) + 20 (alike openers) = 75.
  std::string html = repeat("Kortom kortom het huis is mooi.\n\n", 4);
  CheckResult r = ai_check(html);
  EXPECT_EQ(r.details.at("ai_phrases").at("deduction"), 30);
  EXPECT_EQ(r.details.at("sentence_variety").at("deduction"), 25);
  EXPECT_EQ(r.details.at("paragraph_openers").at("deduction"), 20);
  // Subtracting 75 from 100 would leave 25, so the 70 here comes from the lower bound on the
  // score.
  EXPECT_EQ(r.score, 70.0);
  EXPECT_EQ(r.check_type, "ai_detection");
}

// With no text there is nothing to measure, so the variety, opener and filler members are absent,
// while phrases and repetition stay present with a deduction of 0.
TEST(AiCheck, EmptyContentScores100) {
  CheckResult r = ai_check("");
  EXPECT_EQ(r.score, 100.0);
  // Dumping the whole object pins the set of members, so an extra one fails the test as well.
  EXPECT_EQ(r.details.dump(),
            R"({"ai_phrases":{"deduction":0,"found":[]},"repetition":{"deduction":0}})");
}

}  // namespace
}  // namespace quality

/*
 * Feeds readability_check texts that are built to land on or just beside the edges of its bands,
 * and reads one measure at a time from the details. Reading ease, sentence length, paragraph
 * length and transition words each reach 25 points in these tables, and the total is raised to 70
 * when it is lower. The syllable count is tested through flesch_douma, by working back from the
 * formula.
 */
#include <gtest/gtest.h>

#include <string>

#include "quality/quality.h"
#include "support/builders.h"

namespace quality {
namespace {

using testsupport::repeat;

// One sentence of n words.
std::string sentence_of_words(int n) {
  // Expects n of at least 1. The full stop sits on the last word, so the word count stays n, and
  // the space after it lets sentences be joined.
  return repeat("woord ", n - 1) + "woord. ";
}

// Gives a JSON null when the measure is absent, so a table row can expect nullptr.
json member(const std::string& html, const char* name) {
  json d = readability_check(html).details;
  return d.contains(name) ? d.at(name) : json();
}

// Neighbouring vowels count as one syllable: "ideaal" has the runs "i" and "eaa", so 2. A word
// without vowels, such as "bcd" or "123", still counts as 1.
TEST(Readability, SyllablesOfSingleWords) {
  struct Case {
    const char* word;
    int syllables;
  } cases[] = {{"de", 1},   {"is", 1},           {"123", 1},    {"strength", 1}, {"beauty", 2},
               {"café", 2}, {"Één", 1},          {"ÉÉN", 1},    {"boek", 1},     {"ideaal", 2},
               {"BOEK", 1}, {"woordenlijst", 3}, {"rhythm", 1}, {"bcd", 1},      {"øøøa", 1}};
  for (const auto& c : cases) {
    // One word, no sentence (N counts as 1): 206.835 - 0.93 - 77 x syllables.
    EXPECT_NEAR(flesch_douma(c.word), 206.835 - 0.93 - 77.0 * c.syllables, 1e-9) << c.word;
  }
  // Without words there are no averages to work out, and the result is 0.
  EXPECT_EQ(flesch_douma(""), 0.0);
  EXPECT_EQ(flesch_douma(" \n "), 0.0);
}

// Points peak in the middle. "beauty beauty de" has 5 syllables in 3 words: 206.835 - 2.79 -
// 128.33 = 75.7, good for 25. Scores of 89.5 and 128.9 lie above the target and still pass with
// fewer points.
TEST(Readability, ReadingEaseBands) {
  struct Case {
    const char* text;
    json expected;
  } cases[] = {
      {"de", {{"passed", true}, {"points", 15}, {"score", 128.9}, {"target", "30-80"}}},
      {"beauty de", {{"passed", true}, {"points", 20}, {"score", 89.5}, {"target", "30-80"}}},
      {"beauty beauty de",
       {{"passed", true}, {"points", 25}, {"score", 75.7}, {"target", "30-80"}}},
      {"beauty woordenlijst",
       {{"note", "Low score typical for technical Dutch content"},
        {"passed", true},
        {"points", 15},
        {"score", 12.5},
        {"target", "30-80"}}},
      {"woordenlijst", {{"passed", false}, {"points", 5}, {"score", -25.1}, {"target", "30-80"}}},
  };
  // Comparing the dumped text also tells 15 from 15.0, which are equal as JSON numbers.
  for (const auto& c : cases)
    EXPECT_EQ(member(c.text, "flesch_douma").dump(), c.expected.dump()) << c.text;
}

// Each pair of rows straddles an edge: 12 to 22 words give 25 points, 8 to 11 and 23 to 28 give
// 18, and anything tested outside that fails with 0.
TEST(Readability, SentenceLengthBands) {
  struct Case {
    int words;
    double length;
    int points;
  } cases[] = {{7, 7.0, 0},    {8, 8.0, 18},   {11, 11.0, 18}, {12, 12.0, 25},
               {22, 22.0, 25}, {23, 23.0, 18}, {28, 28.0, 18}, {29, 29.0, 0}};
  for (const auto& c : cases) {
    json m = member(sentence_of_words(c.words), "avg_sentence_length");
    EXPECT_EQ(m.at("length"), c.length) << c.words;
    EXPECT_EQ(m.at("points"), c.points) << c.words;
    EXPECT_EQ(m.at("passed"), c.points > 0) << c.words;
  }
  EXPECT_EQ(member(sentence_of_words(8) + sentence_of_words(9), "avg_sentence_length").at("length"),
            8.5);
}

// One sentence makes the difference: a paragraph of six is long, one of five is not. The points
// follow the share: 3 of 20 is 15% and passes with 20, 1 of 4 is 25% and fails with 15, and half
// leaves 5.
TEST(Readability, ParagraphLengthBands) {
  const std::string long_p = repeat("Zin een twee drie. ", 6) + "\n\n";
  const std::string short_p = repeat("Zin een twee drie. ", 5) + "\n\n";
  struct Case {
    std::string text;
    json expected;
  } cases[] = {
      {short_p + short_p, {{"long_paragraphs", 0}, {"passed", true}, {"points", 25}, {"total", 2}}},
      {repeat(long_p, 3) + repeat(short_p, 17),
       {{"long_paragraphs", 3}, {"passed", true}, {"points", 20}, {"total", 20}}},
      {long_p + repeat(short_p, 3),
       {{"long_paragraphs", 1}, {"passed", false}, {"points", 15}, {"total", 4}}},
      {repeat(long_p, 2) + repeat(short_p, 2),
       {{"long_paragraphs", 2}, {"passed", false}, {"points", 5}, {"total", 4}}},
      {"kort", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(member(c.text, "paragraph_length").dump(), c.expected.dump());
  }
}

// Each text is one sentence, so the share is 0 or 100. "dankzij" does not count for the "dan" in
// it, and an accented letter continues a word, so "ookè" is not "ook".
TEST(Readability, TransitionWordsAreWholeWords) {
  struct Case {
    const char* text;
    double percentage;
  } cases[] = {
      {"Maar dat is niet alles.", 100},
      {"Dat doe ik ook.", 100},
      {"Het boek is dik.", 0},
      {"Het kan dankzij jou.", 0},
      {"Dank je wel, zei ze.", 100},
      {"Además, es bueno.", 100},
      {"Außerdem ist es gut.", 100},
      {"Het is ookè zo.", 100},  // "zo" counts
      {"Het is ookè goed.", 0},
      {"On the other hand it works.", 100},
      {"On the other handle it works.", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(member(c.text, "transition_words").at("percentage"), c.percentage) << c.text;
  }
}

TEST(Readability, TransitionBands) {
  const std::string with = "Maar dat gaat goed. ";
  const std::string without = "Het gaat heel goed. ";
  struct Case {
    int with;
    double percentage;
    int points;
  } cases[] = {{0, 0, 0}, {1, 5, 18}, {2, 10, 25}, {11, 55, 25}, {13, 65, 18}, {14, 70, 0}};
  for (const auto& c : cases) {
    // The total stays at 20 sentences, so each transition adds 5%. More is not always better: 11
    // give 55% and 25 points, 14 give 70% and none.
    json m = member(repeat(with, c.with) + repeat(without, 20 - c.with), "transition_words");
    EXPECT_EQ(m.at("percentage"), c.percentage) << c.with;
    EXPECT_EQ(m.at("points"), c.points) << c.with;
  }
}

TEST(Readability, ScoreIsTheSumRaisedTo70) {
  CheckResult empty = readability_check("<p></p>");
  EXPECT_EQ(empty.score, 70.0);
  EXPECT_EQ(empty.check_type, "readability");
  EXPECT_FALSE(empty.details.contains("paragraph_length"));
}

}  // namespace
}  // namespace quality

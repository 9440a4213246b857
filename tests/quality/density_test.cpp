/*
 * Checks density_check, which splits a body into paragraphs and deducts points for stock phrases,
 * paragraphs without anything concrete, first sentences that echo their heading, and paragraphs
 * that repeat each other. Each signal has its own test that reads one member of the details.
 * Because the check gives up when there are too few paragraphs, most inputs are padded with a
 * neutral paragraph that triggers none of the signals. The last test covers the combined score.
 */
#include <gtest/gtest.h>

#include <string>

#include "quality/quality.h"
#include "support/builders.h"

namespace quality {
namespace {

using testsupport::repeat;

// The helpers below build on this, so a body is made by simply joining their results.
std::string p(const std::string& text) {
  return "<p>" + text + "</p>\n";
}
// A paragraph of n plain words: nothing concrete in it.
std::string vague(int n) {
  // The last word is added apart so that no blank trails it; vague(10) is exactly ten words.
  return p(repeat("woord ", n - 1) + "woord");
}
// Concrete (a number), too short to judge, and without words long enough to repeat.
const std::string kConcrete = p("Het kost 42 euro per dag.");

// Runs the full check, so the html must hold enough paragraphs, or the member asked for will be
// missing and at() throws.
json details(const std::string& html) {
  return density_check(html).details;
}

// The longest of the three p elements has exactly 20 characters, which is still too short to count
// as a paragraph. The result is then a fixed 70 with nothing but an error in the details.
TEST(Density, TooFewParagraphs) {
  for (std::string html : {std::string(), p("kort") + p("ook kort") + p("twintig tekens hier!") +
                                              "\n\nEen blok van meer dan twintig tekens\n\n"}) {
    CheckResult r = density_check(html);
    EXPECT_EQ(r.score, 70.0);
    EXPECT_EQ(r.details.dump(), R"j({"error":"Too few paragraphs to analyze"})j");
  }
}

TEST(Density, ParagraphsComeFromPElementsElseFromBlankLines) {
  // The texts have 20 and 21 characters, so the limit lies between them.
  EXPECT_EQ(extract_paragraphs("<p>twintig tekens hier!</p><p>eenentwintig tekens!!</p>"),
            std::vector<std::string>{"eenentwintig tekens!!"});
  // Tags inside a p element stay in the extracted text, whereas the blank-line route below strips
  // them.
  EXPECT_EQ(extract_paragraphs("<p><b>vet</b> en meer dan twintig</p>"),
            std::vector<std::string>{"<b>vet</b> en meer dan twintig"});
  // Without p elements, blank lines separate the blocks, also when such a line holds a space. Tags
  // and outer blanks are removed before the length is judged, and "kort" is dropped as too short.
  EXPECT_EQ(extract_paragraphs("<div>Eerste blok met tekst</div>\n \n<div>Tweede blok met tekst "
                               "</div>\n\nkort\n\n"),
            (std::vector<std::string>{"Eerste blok met tekst", "Tweede blok met tekst"}));
  // Three blocks are enough for the analysis to run.
  EXPECT_FALSE(density_check("Eerste blok met tekst hier\n\nTweede blok met tekst hier\n\nDerde "
                             "blok met tekst hier")
                   .details.contains("error"));
}

TEST(Density, FluffPhrases) {
  struct Case {
    std::string html;
    std::string expected;
  } cases[] = {
      {repeat(p("Steeds meer mensen fietsen in 2024."), 3),
       R"j({"count":3,"deduction":12,"found":["steeds meer mensen (3x)"]})j"},
      {repeat(p("Steeds meer mensen, needless to say, fietsen 2x."), 3) + p("needless to say 1"),
       R"j({"count":7,"deduction":28,"found":["steeds meer mensen (3x)","needless to say (4x)"]})j"},
      {repeat(p("Steeds meer mensen, needless to say, fietsen 2x."), 4),
       R"j({"count":8,"deduction":30,"found":["steeds meer mensen (4x)","needless to say (4x)"]})j"},
      {"<h2>When it comes to fietsen</h2>" + repeat(kConcrete, 3),
       R"j({"count":1,"deduction":4,"found":["when it comes to"]})j"},
  };
  // A hit costs 4 points: 3 hits make 12, 7 make 28, and 8 would make 32 but stop at 30. The
  // number of hits is appended to a phrase from two hits on, so the single one in the heading is
  // listed bare. That row also shows that headings are searched.
  for (const auto& c : cases) EXPECT_EQ(details(c.html).at("fluff_patterns").dump(), c.expected);
}

TEST(Density, EmptyParagraphs) {
  // Two neutral paragraphs usually accompany the one under test, to reach the number needed for
  // analysis.
  auto empty = [](const std::string& html) { return details(html).at("empty_paragraphs"); };
  // Nine words are too few to judge; ten are judged.
  EXPECT_EQ(empty(vague(9) + kConcrete + kConcrete).at("empty_count"), 0);
  EXPECT_EQ(empty(vague(10) + kConcrete + kConcrete).at("empty_count"), 1);
  // A capitalised word after white space is concrete; at the very start it is not.
  EXPECT_EQ(empty(p("Woord " + repeat("woord ", 9)) + kConcrete + kConcrete).at("empty_count"), 1);
  // Besides a capitalised word, a list inside the paragraph or the word "zoals" that introduces an
  // example is enough to make it concrete, as the next two checks show.
  EXPECT_EQ(empty(p(repeat("woord ", 9) + "Utrecht") + kConcrete + kConcrete).at("empty_count"), 0);
  EXPECT_EQ(
      empty(p(repeat("woord ", 9) + "<ul>lijst</ul>") + kConcrete + kConcrete).at("empty_count"),
      0);
  EXPECT_EQ(
      empty(p(repeat("woord ", 9) + "zoals altijd") + kConcrete + kConcrete).at("empty_count"), 0);
  // Examples: the first 120 characters, with "..." only when cut.
  std::string exactly_120 = repeat("woord ", 19) + "woordj";
  // 19 times "woord " is 114 characters, plus "woordj" makes 120. One more letter forces the cut,
  // which leaves the same 120 characters followed by dots.
  std::string longer = exactly_120 + "e";
  json e = empty(p(exactly_120) + p(longer) + kConcrete);
  EXPECT_EQ(e.at("examples"), json({exactly_120, exactly_120 + "..."}));

  struct Band {
    int empty, total;
    double ratio;
    int deduction;
  } bands[] = {{2, 5, 0.4, 20}, {1, 4, 0.25, 10}, {3, 20, 0.15, 0}, {3, 5, 0.6, 30}};
  // The deduction follows the share of empty paragraphs, not their number: three empty ones cost
  // nothing among 20 (0.15) but 30 points among 5 (0.6). Shares of 0.25 and 0.4 cost 10 and 20.
  for (const auto& b : bands) {
    json got = empty(repeat(vague(10), b.empty) + repeat(kConcrete, b.total - b.empty));
    EXPECT_EQ(got.at("empty_ratio"), b.ratio);
    EXPECT_EQ(got.at("deduction"), b.deduction) << b.empty << "/" << b.total;
    EXPECT_EQ(got.at("total_paragraphs"), b.total);
    EXPECT_EQ(got.at("examples").size(), std::min(b.empty, 3));
  }
}

TEST(Density, HeadingEcho) {
  auto echo = [](const std::string& html) {
    // The neutral paragraphs go after the html under test, so the heading is still followed
    // directly by what the case puts there.
    return details(html + repeat(kConcrete, 3)).at("heading_echo");
  };
  EXPECT_EQ(echo("").dump(), R"j({"count":0,"deduction":0,"examples":[]})j");
  // Followed by something other than a paragraph.
  EXPECT_EQ(echo("<h2>Elektrische fietsen</h2><ul><li>Elektrische fietsen</li></ul>").at("count"),
            0);
  // Overlap 0.75 echoes on its own.
  EXPECT_EQ(
      echo("<h2>Snelle elektrische fietsen kopen</h2>\n<p>Snelle elektrische fietsen zijn "
           "leuk. Meer.</p>")
          .dump(),
      R"j({"count":1,"deduction":7,"examples":["H: \"snelle elektrische fietsen kopen\" → P: \"snelle elektrische fietsen zijn leuk...\""]})j");
  // Overlap 0.5 needs a definition opener.
  EXPECT_EQ(echo("<h3>Elektrische fietsen</h3><p>Elektrische auto's zijn duur.</p>").at("count"),
            0);
  // One of the two heading words, "elektrische", comes back, which is an overlap of 0.5. The
  // opening "Wat is een" makes it count, where the same overlap above did not.
  EXPECT_EQ(echo("<h3>Elektrische fietsen</h3><p>Wat is een elektrische auto?</p>").at("count"), 1);
  // Short heading words and a first sentence "0" are skipped.
  EXPECT_EQ(echo("<h2>Wat is het</h2><p>Wat is het?</p>").at("count"), 0);
  EXPECT_EQ(echo("<h2>Fietsen</h2><p>0. Fietsen</p>").at("count"), 0);
  // The example holds the first 80 characters of the sentence.
  std::string sentence = "fietsen " + std::string(90, 'x');
  // The sentence is 8 + 90 = 98 characters long, so the cut at 80 takes effect.
  EXPECT_EQ(echo("<h2>Fietsen</h2><p>" + sentence + "</p>").at("examples"),
            json({"H: \"fietsen\" → P: \"" + sentence.substr(0, 80) + "...\""}));

  const std::string one = "<h2>Fietsen kopen</h2><p>Fietsen kopen is leuk.</p>";
  EXPECT_EQ(echo(one + one).at("deduction"), 14);
  // An echo costs 7 points; three would cost 21, but the deduction stops at 20.
  EXPECT_EQ(echo(one + one + one).at("deduction"), 20);
}

TEST(Density, RepetitiveParagraphs) {
  auto repetitive = [](const std::string& html) {
    return details(html).at("repetitive_paragraphs");
  };
  // Five distinct words per paragraph make the overlap easy to read: at_06 shares three of them
  // with a (3 / 5) and at_08 shares four (4 / 5). The first is no repetition, the second is.
  const std::string a = p("aaaaaa bbbbbb cccccc dddddd eeeeee");
  const std::string at_06 = p("aaaaaa bbbbbb cccccc ffffff gggggg");
  const std::string at_08 = p("aaaaaa bbbbbb cccccc dddddd gggggg");
  EXPECT_EQ(repetitive(a + at_06 + kConcrete).dump(), R"j({"count":0,"deduction":0})j");
  EXPECT_EQ(repetitive(a + at_08 + kConcrete).dump(), R"j({"count":1,"deduction":5})j");
  // Three equal paragraphs form three pairs but count as 2 repeats, at 5 points each.
  EXPECT_EQ(repetitive(a + a + a).dump(), R"j({"count":2,"deduction":10})j");
  // Punctuation stays on the word; the smaller set decides.
  EXPECT_EQ(repetitive(p("aaaaaa, bbbbbb, cccccc dddddd eeeeee") + p("aaaaaa bbbbbb cccccc x") +
                       kConcrete)
                .at("count"),
            0);
  // Three words are shared. Measured against the five words of the first paragraph that is 0.6,
  // which was too little above, so the hit comes from dividing by the smaller set. In the check
  // before this one the commas make two of those words differ, leaving one match.
  EXPECT_EQ(
      repetitive(p("aaaaaa bbbbbb cccccc dddddd eeeeee") + p("aaaaaa bbbbbb cccccc x") + kConcrete)
          .at("count"),
      1);
  // Six equal paragraphs give five repeats, and 25 points are capped at 20.
  EXPECT_EQ(repetitive(repeat(a, 6)).at("deduction"), 20);
}

TEST(Density, ScoreIsRaisedTo70) {
  CheckResult r = density_check(repeat(p("Steeds meer mensen, needless to say, fietsen nu."), 4));
  EXPECT_EQ(r.check_type, "information_density");
  // Eight phrase hits reach the cap of 30 and three repeats cost 15. That would leave 55, which is
  // raised to 70. With fewer than ten words, the paragraphs are too short to be judged empty.
  EXPECT_EQ(r.score, 70.0);  // 30 fluff + 15 repetition
  // Confirms that the neutral paragraph costs nothing even when repeated, which the other tests
  // rely on when they use it as padding.
  EXPECT_EQ(density_check(repeat(kConcrete, 3)).score, 100.0);
}

}  // namespace
}  // namespace quality

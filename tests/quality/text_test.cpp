/*
 * Pins down the text helpers that work on raw strings: removing tags, cutting text into words,
 * sentences and paragraphs, folding letters, matching keywords by stem and scanning HTML for
 * paragraphs and headings. The tests call the helpers directly with small literals and compare
 * exact results. Many of the cases mark limits where a more natural reading would give another
 * answer, such as lengths in bytes, splits at single spaces or empty pieces that are kept. Scores
 * built on these helpers can shift when such a limit moves.
 */
#include "quality/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quality/internal.h"

namespace quality {
namespace {

using Strings = std::vector<std::string>;

// A '<' opens a tag only when a letter, '!', '?' or a slash with a letter follows, so "a < b",
// "<1>" and "</ p>" stay. Prose can lose text: in "als a<b en c>d" the part from "<b" to '>' goes.
// The text is passed over once, so "<<b>>" leaves "<>". Nothing is put in place of a tag, which
// joins the words of adjacent paragraphs.
TEST(StripTags, RemovesTagsAndCommentsOnly) {
  struct Case {
    std::string html, plain;
  } cases[] = {
      {"<p>Hallo</p>\n<p>Wereld</p>", "Hallo\nWereld"},
      {"<p>Hallo</p><p>Wereld</p>", "HalloWereld"},
      {"<!-- a > b -->tekst", "tekst"},
      {"als a<b en c>d", "als ad"},
      {"a < b", "a < b"},
      {"<!DOCTYPE html><?xml version=\"1.0\"?>x", "x"},
      {"x <b unclosed", "x <b unclosed"},
      // An unclosed comment is still a tag up to the next '>'.
      {"<!-- open > rest", " rest"},
      {"&amp; &nbsp; <1> </ p>", "&amp; &nbsp; <1> </ p>"},
      {"<<b>>", "<>"},
      {"<a\nhref='x'\n>link</a>", "link"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_tags(c.html), c.plain) << c.html;
}

// There is no '>' in these 200,000 bytes. Searching to the end of the text anew from each '<'
// would take about ten billion steps, so the input also exposes a quadratic scan.
TEST(StripTags, ManyUnclosedTagsStayAsTheyAre) {
  std::string s;
  for (int i = 0; i < 100000; ++i) s += "<a";
  EXPECT_EQ(strip_tags(s), s);
}

// Apostrophes and hyphens join letters into one word, while digits and non-ASCII letters break it.
// "financiële" therefore counts as 2 ("financi" and "le"), and "2024" as 0.
TEST(WordCount, CountsRunsOfAsciiLetters) {
  struct Case {
    std::string text;
    std::size_t words;
  } cases[] = {{"it's", 1},       {"well-known", 1}, {"2024", 0},   {"café", 1},
               {"financiële", 2}, {"één", 1},        {"e-mail", 1}, {"-mail", 1},
               {"'t", 1},         {"H2O", 2},        {"", 0},       {"Hallo wereld, dit!", 3}};
  for (const auto& c : cases) EXPECT_EQ(word_count(c.text), c.words) << c.text;
}

TEST(Sentences, SplitOnRunsOfMarksAndKeepLongerThanFiveBytes) {
  // No space is needed after a mark, so the decimal point splits "3.5". "Goed" has 4 bytes and is
  // dropped.
  EXPECT_EQ(get_sentences("Prijs: 3.5 euro. Goed!"), (Strings{"Prijs: 3", "5 euro"}));
  EXPECT_EQ(get_sentences("Wat?! Echt waar..."), (Strings{"Echt waar"}));
  EXPECT_EQ(get_sentences("  twaalf  .\t\n"), (Strings{"twaalf"}));
  EXPECT_TRUE(get_sentences("héé!!").empty());  // 5 bytes: not longer than 5
  // Only 4 characters, but 7 bytes, so it is kept.
  EXPECT_EQ(get_sentences("hééé."), (Strings{"hééé"}));
  EXPECT_TRUE(get_sentences("").empty());
}

TEST(Paragraphs, SplitOnBlankLines) {
  const std::string a = "Eerste alinea met tekst";  // 23 bytes
  const std::string b = "Tweede alinea met tekst";
  EXPECT_EQ(get_paragraphs(a + "\n\n" + b), (Strings{a, b}));
  EXPECT_EQ(get_paragraphs(a + "\n" + b), (Strings{a + "\n" + b}));
  EXPECT_EQ(get_paragraphs(a + "\r\n\r\n" + b), (Strings{a, b}));
  // Lines that hold only spaces, tabs or a no-break space count as blank, and several blank lines
  // in a row make one break.
  EXPECT_EQ(get_paragraphs(a + "\n \t\u00a0\n\n  " + b + "\n\n"), (Strings{a, b}));
  // 20 bytes is dropped, 21 kept.
  EXPECT_EQ(get_paragraphs("twintig tekens hier!\n\neenentwintig tekens!!"),
            (Strings{"eenentwintig tekens!!"}));
  EXPECT_TRUE(get_paragraphs("").empty());
}

TEST(FirstWords, SplitsAtSingleSpaces) {
  // The two spaces enclose an empty word, which counts as the second one; that is why the result
  // ends in a space.
  EXPECT_EQ(first_n_words_lower("Het  is goed", 2), "het ");
  EXPECT_EQ(first_n_words_lower("Kortom, dit is het", 2), "kortom, dit");
  // Leading spaces are trimmed first, otherwise they would use up two of the four words.
  EXPECT_EQ(first_n_words_lower("  Dit is een test", 4), "dit is een test");
  EXPECT_EQ(first_n_words_lower("  Dit is een test", 10), "dit is een test");
  // A tab does not separate words here, so "Één\tTwee" is one word.
  EXPECT_EQ(first_n_words_lower("Één\tTwee drie", 2), "één\ttwee drie");
  EXPECT_EQ(first_n_words_lower("", 2), "");
}

TEST(PhpTrim, TrimsOnlyItsSixCharacters) {
  EXPECT_EQ(php_trim("\t tekst \n"), "tekst");
  // The explicit length is needed because a plain literal would end at the leading NUL.
  EXPECT_EQ(php_trim(std::string("\0\v\rx\r", 5)), "x");
  EXPECT_EQ(php_trim("\u00a0x\u00a0"), "\u00a0x\u00a0");
}

TEST(SplitWs, KeepsEveryPiece) {
  EXPECT_EQ(split_ws(""), (Strings{""}));
  // A run of whitespace is one separator, but whitespace at either end leaves an empty piece.
  // Keywords with a trailing space depend on this.
  EXPECT_EQ(split_ws(" a  b\t"), (Strings{"", "a", "b", ""}));
  EXPECT_EQ(split_ws("a\u00a0b\u2003c\nd"), (Strings{"a", "b", "c", "d"}));
  EXPECT_EQ(split_ws("rode fiets "), (Strings{"rode", "fiets", ""}));
}

// The result can be longer in letters than the input, since ß, æ and œ each become two. Letters
// outside the list, such as ð, þ and ĕ, pass through unchanged.
TEST(StripDiacritics, FoldsTheListedLowerCaseLetters) {
  EXPECT_EQ(strip_diacritics("café zoeken"), "cafe zoeken");
  EXPECT_EQ(strip_diacritics("Ærøskøbing"), "Æroskobing");  // capitals stay
  EXPECT_EQ(strip_diacritics("straße œuvre"), "strasse oeuvre");
  EXPECT_EQ(strip_diacritics("șțşı"), "stsi");
  EXPECT_EQ(strip_diacritics("ðþĕ"), "ðþĕ");
  EXPECT_EQ(strip_diacritics("àáâãäåāăąæçćĉčďđèéêëēėęěğìíîïīįıľłñńňòóôõöøōőœřśşšșßťțùúûüūůűųýÿźżž"),
            "aaaaaaaaaaeccccddeeeeeeeegiiiiiiillnnnoooooooooerssssssttuuuuuuuuyyzzz");
}

TEST(WordMatching, StemsAndShortWords) {
  Strings core = {"rode", "fiets", "kopen"};
  EXPECT_NEAR(word_match_ratio("fietsen kopen: de beste modellen", core), 2.0 / 3, 1e-12);
  // An empty list gives 0 here instead of dividing by zero, whereas all_words_present below
  // returns true for it.
  EXPECT_EQ(word_match_ratio("anything", {}), 0.0);
  // A two-letter word is matched only when contained.
  EXPECT_EQ(word_match_ratio("abc", {"ab", "xy"}), 0.5);
  // "zoekmachine" (11 characters) has the stem "zoekm".
  EXPECT_EQ(word_match_ratio("zoekmotor", {"zoekmachine"}), 1.0);
  EXPECT_EQ(word_match_ratio("zoekm", {"zoekmachine"}), 1.0);
  EXPECT_EQ(word_match_ratio("zoek", {"zoekmachine"}), 0.0);

  // Unlike word_match_ratio, this function takes two-letter words as present without looking for
  // them.
  EXPECT_TRUE(all_words_present("whatever", {"ab", "cd"}));
  EXPECT_TRUE(all_words_present("whatever", {}));
  EXPECT_TRUE(all_words_present("de fiets is rood", {"fietsen", "rood"}));  // stem "fie"
  EXPECT_FALSE(all_words_present("fietsen kopen", {"rode", "fiets", "kopen"}));
}

// The longer words keep half of their characters, rounded down: 7 gives 3 and 11 gives 5. "ab"
// stays whole instead of shrinking to one letter.
TEST(TextHelpers, StemCountsCharacters) {
  EXPECT_EQ(text::stem("fietsen"), "fie");
  EXPECT_EQ(text::stem("zoekmachine"), "zoekm");
  EXPECT_EQ(text::stem("ab"), "ab");
  EXPECT_EQ(text::stem("éééééééé"), "éééé");  // 8 characters, stem of 4
}

// 82.125, 0.125 and -2.5 are exact in binary, so they are true ties; rounding to even would give
// 82.12, 0.12 and -2.
TEST(TextHelpers, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(text::round_to(82.125, 2), 82.13);
  EXPECT_EQ(text::round_to(0.125, 2), 0.13);
  EXPECT_EQ(text::round_to(-2.5, 0), -3.0);
  EXPECT_EQ(text::round_to(2.45, 1), 2.5);
  EXPECT_EQ(text::round_int(12.5), 13);
}

TEST(TextHelpers, PresenceAndOccurrences) {
  EXPECT_FALSE(text::present(""));
  EXPECT_FALSE(text::present("0"));
  EXPECT_TRUE(text::present(" 0"));
  EXPECT_TRUE(text::present("00"));
  // Matches do not overlap; counting overlaps would give 3.
  EXPECT_EQ(text::count_occurrences("aaaa", "aa"), 2u);
  EXPECT_EQ(text::count_occurrences("kortom, kortom", "kortom"), 2u);
  EXPECT_EQ(text::count_ci("<H2><h2 class=x></h2>", "<h2"), 2u);
  // The long s, the capital sigma and the Kelvin sign show that folding goes beyond ASCII.
  EXPECT_EQ(text::fold("ſTRASSE Σ \u212A"), "strasse σ k");
}

TEST(TextHelpers, BadPatternEndsTheProcess) {
  // The statement runs in a child process, and the second argument is itself a pattern for its
  // error output, hence the escaped parenthesis.
  EXPECT_DEATH(re("(unclosed"), "bad regex \\(unclosed: ");
}

TEST(HtmlScan, ParagraphsAndHeadings) {
  using detail::paragraph_inners;
  EXPECT_EQ(paragraph_inners("<P class=a>een</p> <pre>twee</P><p>drie"),
            (std::vector<std::string_view>{"een", "twee"}));
  // The first closing tag ends the paragraph, so a nested opening tag stays in the text and the
  // second closing tag has nothing to close.
  EXPECT_EQ(paragraph_inners("<p>a<p>b</p>c</p>"), (std::vector<std::string_view>{"a<p>b"}));
  EXPECT_TRUE(paragraph_inners("<p no end").empty());
  EXPECT_EQ(detail::first_paragraph("x <p>\neerste\n</p><p>tweede</p>"), "\neerste\n");
  EXPECT_EQ(detail::first_paragraph("geen alinea"), std::nullopt);

  // Only h2 and h3 count, and either closing tag ends either heading.
  EXPECT_EQ(detail::heading_inners("<h1>x</h1><H2 id=a>Een</h3><h3>Twee</h2><h4>y</h4>"),
            (std::vector<std::string_view>{"Een", "Twee"}));

  // A paragraph belongs to a heading only if nothing but whitespace stands between them. The list
  // after the second heading breaks the link, and the last paragraph is never closed, so both have
  // none.
  auto hs = detail::headings_with_paragraph(
      "<h2>Kop</h2>\n  <p class=x>Tekst</p><h3>Zonder</h3><ul></ul><h2>Laatste</h2><p>open");
  ASSERT_EQ(hs.size(), 3u);
  EXPECT_EQ(hs[0].heading, "Kop");
  EXPECT_EQ(hs[0].paragraph, "Tekst");
  EXPECT_EQ(hs[1].heading, "Zonder");
  EXPECT_EQ(hs[1].paragraph, std::nullopt);
  EXPECT_EQ(hs[2].paragraph, std::nullopt);
}

}  // namespace
}  // namespace quality

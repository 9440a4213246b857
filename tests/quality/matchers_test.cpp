// The hand-written scanners against the regular expressions they stand for, on many random
// texts built from the characters that matter to each pattern.
#include "quality/matchers.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <random>
#include <string>
#include <vector>

#include "platform/regex.h"
#include "platform/unicode.h"
#include "quality/internal.h"
#include "quality/phrases.h"
#include "quality/text.h"

namespace quality {
namespace {

using platform::regex::Regex;

// Joins 0 to 24 randomly picked tokens, so the empty string is tried too. The seed is fixed: with
// the same standard library a failing text comes back on the next run. Each call moves the
// generator on, so adding a call changes the texts that follow.
class RandomText {
 public:
  explicit RandomText(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}
  std::string next() {
    std::uniform_int_distribution<std::size_t> len(0, 24);
    // The token list must not be empty, or size() - 1 wraps round to a huge index.
    std::uniform_int_distribution<std::size_t> pick(0, tokens_.size() - 1);
    std::string s;
    for (std::size_t n = len(rng_); n > 0; --n) s += tokens_[pick(rng_)];
    return s;
  }

 private:
  std::vector<std::string> tokens_;
  std::mt19937 rng_{20240611};
};

constexpr int kRounds = 3000;

// Takes one capture group from each match, in order, to compare with the list of inner texts a
// scanner returns.
std::vector<std::string> group(const std::vector<platform::regex::Match>& ms, std::size_t g) {
  std::vector<std::string> out;
  for (const auto& m : ms) out.push_back(m.str(g));
  return out;
}

// Copies the pieces into strings of their own, so that lists of views can be compared with the
// lists the patterns give.
template <typename T>
std::vector<std::string> strings(const std::vector<T>& v) {
  return {v.begin(), v.end()};
}

// A comment runs to the first "-->". When that is missing, the second branch still takes "<!" as a
// tag up to the next ">", so "<!--a>b" becomes "b". A "<" before a digit or a space stays in the
// text.
TEST(Matchers, StripTagsAgreesWithItsPattern) {
  Regex tags("(?s)<!--.*?-->|</?[A-Za-z!?][^>]*>");
  RandomText gen(
      {"<", ">", "!", "--", "-", "?", "/", "a", "P", " ", "\n", "é", "1", "<!--", "-->"});
  for (int i = 0; i < kRounds; ++i) {
    std::string s = gen.next();
    ASSERT_EQ(strip_tags(s), tags.replace_all(s, "")) << s;
  }
}

TEST(Matchers, SplittersAgreeWithTheirPatterns) {
  Regex blank("\\n\\s*\\n|\\r\\n\\s*\\r\\n");
  // This pattern has no branch for "\r\n". It splits "x\r\n\r\nx" into "x\r" and "x", where the
  // one above gives "x" twice.
  Regex blank_lf("\\n\\s*\\n");
  Regex marks("[.!?]+");
  Regex ws("\\s+");
  // The no-break space and the line separator test whether the scanners and the regex engine agree
  // on what white space is.
  RandomText gen({"\n", "\r", "\r\n", " ", "\t", "\u00a0", "\u2028", "x", ".", "!?", "é",
                  "a paragraph text longer than twenty bytes"});
  for (int i = 0; i < kRounds; ++i) {
    std::string s = gen.next();
    std::vector<std::string> want;
    for (const auto& p : blank.split(s)) {
      auto t = php_trim(p);
      // The limit is in bytes after trimming: 20 is dropped and 21 kept. An é takes two of them.
      if (!p.empty() && t.size() > 20) want.emplace_back(t);
    }
    ASSERT_EQ(get_paragraphs(s), want) << s;
    ASSERT_EQ(strings(text::split_blank_lines(s)), blank_lf.split(s)) << s;
    ASSERT_EQ(strings(text::split_sentence_marks(s)), marks.split(s)) << s;
    ASSERT_EQ(split_ws(s), ws.split(s)) << s;
  }
}

// The patterns are loose on purpose of comparison: "<px>" opens a paragraph too, and an h2 may be
// closed by "</h3>". A scanner that is stricter about tag names fails here.
TEST(Matchers, HtmlScannersAgreeWithTheirPatterns) {
  Regex paragraph("(?is)<p[^>]*>(.*?)</p>");
  Regex heading("(?is)<h[23][^>]*>(.*?)</h[23]>");
  // A paragraph belongs to the heading only if nothing but white space lies between them. Its text
  // is consumed with the match, so "<h2>a</h2><p>b<h2>c</h2></p>" gives one result, while the
  // heading pattern above finds both a and c.
  Regex echo("(?si)<h[23][^>]*>(.*?)</h[23]>\\s*(?:<p[^>]*>(.*?)</p>)?");
  RandomText gen({"<p", "<P", ">", "</p>", "</P", "<h2", "<H3", "<h4", "</h2>", "</h3>", "</H2",
                  "3>", "x", " ", "\n", "<"});
  for (int i = 0; i < kRounds; ++i) {
    std::string s = gen.next();
    auto ps = paragraph.find_all(s);
    ASSERT_EQ(strings(detail::paragraph_inners(s)), group(ps, 1)) << s;
    auto first = detail::first_paragraph(s);
    // Presence is compared apart from the text, because "<p></p>" has a first paragraph that is
    // empty, which differs from having none.
    ASSERT_EQ(first.has_value(), !ps.empty()) << s;
    if (first) {
      ASSERT_EQ(std::string(*first), ps[0].str(1)) << s;
    }
    ASSERT_EQ(strings(detail::heading_inners(s)), group(heading.find_all(s), 1)) << s;
    auto es = echo.find_all(s);
    auto hs = detail::headings_with_paragraph(s);
    ASSERT_EQ(hs.size(), es.size()) << s;
    for (std::size_t k = 0; k < hs.size(); ++k) {
      ASSERT_EQ(std::string(hs[k].heading), es[k].str(1)) << s;
      ASSERT_EQ(hs[k].paragraph.has_value(), es[k].groups[2].has_value()) << s;
      if (hs[k].paragraph) {
        ASSERT_EQ(std::string(*hs[k].paragraph), es[k].str(2)) << s;
      }
    }
  }
}

TEST(Matchers, NumberPatternsAgreeWithTheirPatterns) {
  // Ties a pattern to the scanner that must give the same yes or no for any text.
  struct Pair {
    Regex re;
    std::function<bool(std::string_view)> hand;
  };
  std::vector<Pair> pairs;
  pairs.push_back({Regex("[0-9]+\\s*%"), detail::number_percent});
  pairs.push_back({Regex("[0-9]+[.,]?[0-9]*\\s*%"), detail::decimal_percent});
  pairs.push_back({Regex("[€$£]\\s*[0-9.,]+"), detail::currency_amount});
  pairs.push_back({Regex("[0-9]+\\.\\s+\\w+"), detail::numbered_item});
  // No space is allowed before the percent sign here: "25 %" fails, though number_percent accepts
  // it.
  pairs.push_back({Regex("[0-9]+%|[0-9]+\\.[0-9]+"), detail::percent_or_decimal});
  // Needs white space in front, so a capitalised word at the very start of the text does not
  // match.
  pairs.push_back({Regex("\\s[A-Z][a-z]{2,}"), detail::capitalised_word});
  // The scanner gets folded text and lower-case units, which stands in for the caseless flag: "3 À
  // 4 KG" arrives as "3 à 4 kg". Without the fold it would miss the capitals.
  pairs.push_back(
      {Regex("(?i)[0-9]+\\s*(tot|to|bis|à)\\s*[0-9]+\\s*(jaar|year|maand|cm|kg|km)"),
       [](std::string_view s) {
         return detail::number_range(text::fold(s), {"jaar", "year", "maand", "cm", "kg", "km"});
       }});
  pairs.push_back(
      {Regex("(?i)[0-9]+\\s*(km/u|km/h|mph|gram|kilo)"), [](std::string_view s) {
         return detail::number_unit(text::fold(s), {"km/u", "km/h", "mph", "gram", "kilo"});
       }});
  // The dot stops at a line break, so both parts have to be on one line.
  pairs.push_back({Regex("(?i)blijkt uit.*(onderzoek|studie|research|study)"),
                   [](std::string_view s) { return detail::blijkt_uit_research(text::fold(s)); }});
  pairs.push_back({Regex("(?i)\\b(?:volgens|according to|según|laut|selon)\\s+(?:.*?)?\\bmoz\\b"),
                   [](std::string_view s) {
                     // Both calls take the same folded text, since folding can change the length
                     // in bytes: ſ has two, the s it becomes has one.
                     std::string f = text::fold(s);
                     return detail::attributed_to_moz(f, detail::moz_positions(f));
                   }});
  // "xmoz" and "_" put word characters next to moz, which rules out a word boundary there.
  RandomText gen({"1",       "23",   " ",   "\n",  "%",    ".",   ",",          "€",
                  "$",       "£",    "tot", "to",  "à",    "À",   "Kg",         "km",
                  "km/h",    "jaar", "x",   "_",   "é",    "Abc", "blijkt uit", "studie",
                  "volgens", "laut", "MOZ", "moz", "xmoz", "\t",  "ſ"});
  std::vector<int> hits(pairs.size(), 0);
  // Runs 9000 texts. The upper bound on hits below uses the same product, so change both together.
  for (int i = 0; i < kRounds * 3; ++i) {
    std::string s = gen.next();
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      bool want = pairs[k].re.search(s);
      ASSERT_EQ(pairs[k].hand(s), want) << "pattern " << k << " on " << s;
      hits[k] += want ? 1 : 0;
    }
  }
  // Both answers occur for every pattern, so the comparison means something.
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    EXPECT_GT(hits[k], 0) << "pattern " << k;
    EXPECT_LT(hits[k], kRounds * 3) << "pattern " << k;
  }
}

// "kennel" and "club" may touch or have any white space between them. The address pattern names
// "we" twice and the list only once, yet the counts agree, because a match uses up its text and
// each word is counted once.
TEST(Matchers, WordListsAgreeWithTheirPatterns) {
  Regex orgs(
      "(?i)\\b(google|wordpress|woocommerce|shopify|microsoft|amazon|linkedin|youtube|w3c|ieee|"
      "wikipedia|fci|akc|kennel\\s*club|raad van beheer|dierenbescherming|voedingscentrum|rivm|"
      "who|nhs|red cross|rode kruis|autodesk|revit|archicad|sketchup|mckinsey|gartner|forrester|"
      "deloitte|pwc|kpmg|accenture|ibm|oracle|salesforce|harvard|stanford|mit|oxford|cambridge|"
      "cbs|cpb|scp|nivel|knmg|kvk)\\b");
  Regex address(
      "(?i)\\bje\\b|\\bjij\\b|\\bjouw\\b|\\bu\\b|\\buw\\b|\\bwe\\b|\\bwij\\b|\\byou\\b|"
      "\\byour\\b|\\bwe\\b|\\bour\\b|\\btú\\b|\\btu\\b|\\bvous\\b|\\bvotre\\b|\\bdu\\b|"
      "\\bdein\\b");
  RandomText gen({"google", "GOOGLE", "Who", "mit", "kennel", "club", " ",
                  "\n",     "\t",     "x",   "é",   "_",      "1",    "raad van beheer",
                  "ja",     "je",     "Je",  "JIJ", "tú",     "TÚ",   "you",
                  "yoU",    "ſcp",    "-",   "u",   "uw",     "your"});
  int orgs_found = 0;
  for (int i = 0; i < kRounds; ++i) {
    std::string s = gen.next();
    bool want = orgs.search(s);
    orgs_found += want ? 1 : 0;
    // This scanner is handed lowered and folded text, while count_words gets the raw text and has
    // to deal with capitals itself. The token "ſcp" folds to "scp", one of the names.
    ASSERT_EQ(detail::organisation_named(text::fold(text::lower(s))), want) << s;
    ASSERT_EQ(detail::count_words(s, {"je", "jij", "jouw", "u", "uw", "we", "wij", "you", "your",
                                      "our", "tú", "tu", "vous", "votre", "du", "dein"}),
              address.count(s))
        << s;
  }
  // Without at least one hit, a scanner that returns false for everything would pass.
  EXPECT_GT(orgs_found, 0);
}

// Only the text is folded, so the phrases in the set have to be in folded form already.
// "ſtatiſtics" becomes "statistics", and "lau" followed by "t" forms "laut" across two tokens.
TEST(Matchers, CaseFoldedPhrasesAgreeWithCaselessPatterns) {
  Regex re("(?i)volgens|according to|según|laut|selon|studie|statistics");
  PhraseSet set({"volgens", "according to", "según", "laut", "selon", "studie", "statistics"});
  RandomText gen({"VOLGENS", "volgens", "Según", "SEGÚN", "ſelon", "According", " to", " ", "x",
                  "STUDIE", "ſtatiſtics", "lau", "t", "\u212A"});
  for (int i = 0; i < kRounds; ++i) {
    std::string s = gen.next();
    ASSERT_EQ(set.any(text::fold(s)), re.search(s)) << s;
  }
}

// The lower case of Σ depends on what surrounds it: ς at the end of a word, σ elsewhere. A full
// stop or apostrophe does not settle it, as a letter may follow: "ΟΔΟΣ ABC" ends its first word in
// ς, "ΟΔΟΣ.ABC" has σ. Cutting the text at the wrong place would change the result.
TEST(Matchers, LowerCasingWordByWordMatchesIcu) {
  RandomText gen({"ΟΔΟΣ", "Σ", "σ",  ".", " ",      "\n", "İ", "ẞ", "Straße", "ABC", "é",
                  "É",    "'", "\t", "ſ", "\u212A", "À",  "Þ", "×", "ÿ",      "µ"});
  for (int i = 0; i < kRounds; ++i) {
    std::string s = gen.next();
    ASSERT_EQ(text::lower(s), platform::unicode::to_lower(s)) << s;
  }
}

// The reference folds one code point to one code point. ς becomes σ, but ß stays ß and does not
// turn into "ss" as it would under full folding.
TEST(Matchers, CaseFoldingMatchesIcuCharacterByCharacter) {
  auto reference = [](std::string_view s) {
    std::u32string out;
    for (char32_t c : platform::unicode::to_u32(s)) {
      out.push_back(
          static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
    }
    return platform::unicode::to_utf8(out);
  };
  RandomText gen(
      {"ABC", "é", "É", "À", "Þ", "×", "ß", "ÿ", "µ", "Σ", "ς", "ſ", "\u212A", "İ", "Œ", " ", "x"});
  for (int i = 0; i < kRounds; ++i) {
    std::string s = gen.next();
    ASSERT_EQ(text::fold(s), reference(s)) << s;
  }
}

// Matches do not overlap. "A-d-ef" counts once, because "A-d" uses up the d, and "BC-d" counts
// once, through the capitals.
TEST(Matchers, AcronymCountAgreesWithItsPattern) {
  Regex re("\\b[A-Z]{2,}\\b|[a-zA-Z]+-[a-zA-Z]+");
  RandomText gen({"A", "BC", "d", "ef", "-", " ", "é", "É", "1", "_", "--", "X-"});
  for (int i = 0; i < kRounds; ++i) {
    std::string s = gen.next();
    ASSERT_EQ(detail::count_acronyms_and_compounds(s), re.count(s)) << s;
  }
}

// Phrases are counted independently of each other: "baab" adds one to "baab", one to each "aa" and
// two to "b". Within one phrase occurrences may not overlap, so "aaa" holds "aa" once.
TEST(Matchers, PhraseSetCountsNonOverlappingOccurrences) {
  std::vector<std::string> phrases = {"aa", "aba", "b", "aa", "ab a", "é", "baab"};
  // The views point into the strings of phrases, so that vector must not change while they are in
  // use.
  std::vector<std::string_view> views(phrases.begin(), phrases.end());
  PhraseSet set(views);
  RandomText gen({"a", "b", " ", "é", "c"});
  for (int i = 0; i < kRounds; ++i) {
    std::string s = gen.next();
    auto counts = set.counts(s);
    std::size_t present = 0;
    for (std::size_t k = 0; k < phrases.size(); ++k) {
      ASSERT_EQ(counts[k], text::count_occurrences(s, phrases[k])) << phrases[k] << " in " << s;
      present += counts[k] > 0 ? 1 : 0;
    }
    // Counts entries, not distinct phrases: the text "aa" gives 2, as that phrase is in the list
    // twice.
    ASSERT_EQ(set.entries_present(s), present);
    ASSERT_EQ(set.any(s), present > 0);
  }
  // An empty phrase keeps its place in the counts but never matches, so the indexes still fit the
  // list.
  EXPECT_EQ(PhraseSet({"", "x"}).counts("xx"), (std::vector<std::size_t>{0, 2}));
}

}  // namespace
}  // namespace quality

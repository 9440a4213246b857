/*
 * Checks the UTF-8 helpers of platform::unicode against fixed tables and random byte strings. The
 * inputs mix plain text with ill-formed bytes, because the helpers differ in how they treat these:
 * case mapping, decoding and charset conversion put U+FFFD in their place, while trimming hands
 * them back untouched. Lengths and offsets are counted in code points, not bytes. The tests share
 * no state and can run in any order.
 */
#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <random>

namespace uc = platform::unicode;

namespace {

// Full mapping may change the number of characters: ß becomes SS, and İ becomes two code points.
// It also depends on position, since only the sigma that ends the word takes the final form.
TEST(Unicode, CaseMappingIsFullAndLocaleFree) {
  struct Case {
    std::string in, lower, upper;
  };
  const Case cases[] = {
      // İ lower-cases to i + combining dot above under the root locale (not Turkish rules).
      {"ÀÉÎ İSTANBUL", "àéî i\u0307stanbul", "ÀÉÎ İSTANBUL"},
      {"Straße", "straße", "STRASSE"},
      {"ǅungla", "ǆungla", "ǄUNGLA"},
      {"ΌΣΟΣ", "όσος", "ΌΣΟΣ"},  // final sigma
      {"", "", ""},
      {"a\xff", "a\uFFFD", "A\uFFFD"},  // ill-formed byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uc::to_lower(c.in), c.lower) << c.in;
    EXPECT_EQ(uc::to_upper(c.in), c.upper) << c.in;
  }
}

TEST(Unicode, Properties) {
  for (char32_t c : {U' ', U'\t', U'\n', U'\u00A0', U'\u2003', U'\u3000', U'\u2028', U'\u0085'})
    EXPECT_TRUE(uc::is_whitespace(c)) << static_cast<uint32_t>(c);
  // U+200B and U+FEFF look blank but lack the White_Space property, so trimming must leave them
  // too.
  for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'_'})
    EXPECT_FALSE(uc::is_whitespace(c)) << static_cast<uint32_t>(c);
  EXPECT_TRUE(uc::is_alphabetic(U'é'));
  EXPECT_FALSE(uc::is_alphabetic(U'3'));
  EXPECT_TRUE(uc::is_alphanumeric(U'٣'));
  EXPECT_TRUE(uc::is_alphanumeric(U'Ж'));
  EXPECT_FALSE(uc::is_alphanumeric(U'-'));
  EXPECT_TRUE(uc::is_uppercase(U'Ü'));
  EXPECT_FALSE(uc::is_uppercase(U'ü'));
  EXPECT_TRUE(uc::is_punctuation(U'¿'));
  EXPECT_FALSE(uc::is_punctuation(U'a'));
}

TEST(Unicode, TrimByWhiteSpaceProperty) {
  struct Case {
    std::string in, both, start, end;
  };
  const Case cases[] = {
      {"\u00A0 tekst\u3000\n", "tekst", "tekst\u3000\n", "\u00A0 tekst"},
      {"\u3000\u00A0", "", "", ""},
      {"", "", "", ""},
      {"a b", "a b", "a b", "a b"},
      {"\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"},  // not white space
      {" \xff ", "\xff", "\xff ", " \xff"},  // ill-formed bytes are kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uc::trim(c.in), c.both);
    EXPECT_EQ(uc::trim_start(c.in), c.start);
    EXPECT_EQ(uc::trim_end(c.in), c.end);
  }
}

TEST(Unicode, LengthAndSubstrCountCodePoints) {
  std::string s = "aé€😀";
  EXPECT_EQ(uc::length(s), 4u);
  EXPECT_EQ(uc::length(""), 0u);
  // These are the first two bytes of the three-byte €; they count as one character together, not
  // one each.
  EXPECT_EQ(uc::length("\xe2\x82"), 1u);  // truncated sequence: one replacement character
  EXPECT_EQ(uc::substr(s, 1, 2), "é€");
  EXPECT_EQ(uc::substr(s, 3), "😀");
  // A count past the end is cut to what is left, and the next line shows that a start past the end
  // gives an empty string where std::string::substr would throw.
  EXPECT_EQ(uc::substr(s, 2, 100), "€😀");
  EXPECT_EQ(uc::substr(s, 9), "");
  EXPECT_EQ(uc::substr(s, 0, 0), "");
}

TEST(Unicode, Utf32RoundTrip) {
  std::string s = "aé€😀";
  std::u32string u = uc::to_u32(s);
  EXPECT_EQ(u, U"aé€😀");
  EXPECT_EQ(uc::to_utf8(u), s);
  EXPECT_EQ(uc::to_u32("a\xffz"), U"a\uFFFDz");
  EXPECT_EQ(uc::to_utf8(U'😀'), "😀");
  EXPECT_EQ(uc::to_utf8(char32_t{0xD800}), "\uFFFD");  // lone surrogate
  EXPECT_EQ(uc::to_utf8(char32_t{0x110000}), "\uFFFD");
}

}  // namespace

// The validity test agrees with the repair: valid exactly when the repair changes nothing.
TEST(Unicode, ValidityAgreesWithRepair) {
  // The first six pieces are valid. One of them is an encoded U+FFFD, so finding that character in
  // a string doesn't prove that a repair took place. Joining can also mend pieces: E2 82 followed
  // by 80 is a valid sequence.
  const std::vector<std::string> pieces = {"a",
                                           "plain ascii text",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "\xEF\xBF\xBD",
                                           "\xC0\xAF",
                                           "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80",
                                           "\x80",
                                           "\xE2\x82",
                                           "\xFF"};
  // A fixed seed makes a failing string come up again on the next run.
  std::mt19937 rng(7);
  for (int n = 0; n < 5000; ++n) {
    std::string s;
    for (int k = std::uniform_int_distribution<int>(0, 12)(rng); k > 0; --k)
      s += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    EXPECT_EQ(uc::is_valid_utf8(s), uc::valid_utf8(s) == s) << s;
  }
}

TEST(Unicode, FromCharsetDecodesToUtf8WithReplacements) {
  // Charset names may carry blanks around them. An empty or unknown name is read as UTF-8 with
  // replacements. The literals are split before b because \xffb would be read as one hex escape.
  const struct {
    std::string bytes, charset, want;
  } cases[] = {
      {"caf\xe9", "ISO-8859-1", "café"},
      {"caf\xe9", " windows-1252 ", "café"},
      {"\x80", "windows-1252", "€"},
      {"caf\xc3\xa9", "", "café"},
      {"caf\xc3\xa9", "UTF-8", "café"},
      {"a\xff"
       "b",
       "utf-8",
       "a\xEF\xBF\xBD"
       "b"},
      {"a\xff"
       "b",
       "no-such-charset",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xEF\xBF\xBD", "", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::unicode::from_charset(c.bytes, c.charset), c.want) << c.charset;
}

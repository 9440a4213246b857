/*
 * Fixes the regex dialect and the behaviour of the calls built on it: finding, capturing,
 * replacing, splitting, counting and escaping. Tables of cases feed parameterised tests for find,
 * replace and split, and separate tests cover captures, offsets, empty matches and errors.
 * Subjects are UTF-8 and positions are byte offsets, but matching and advancing go by code point.
 * A bad pattern throws, whereas a subject that is malformed or too costly to match counts as
 * having no match.
 */
#include "platform/regex.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/error.h"

namespace rx = platform::regex;
using Opt = std::optional<std::string>;

namespace {

struct FindCase {
  const char* name;
  const char* pattern;
  unsigned flags;
  std::string subject;
  Opt expected;  // whole match, nullopt for none
};

class RegexFind : public ::testing::TestWithParam<FindCase> {};

// Runs find and search on the same subject, since both must agree on whether there is a match.
TEST_P(RegexFind, FirstMatch) {
  const auto& c = GetParam();
  rx::Regex re(c.pattern, c.flags);
  auto m = re.find(c.subject);
  if (!c.expected) {
    // The streamed text is evaluated only when the expectation fails, which is when m holds a
    // match to print.
    EXPECT_FALSE(m) << "matched " << m->str();
    EXPECT_FALSE(re.search(c.subject));
  } else {
    ASSERT_TRUE(m);
    EXPECT_EQ(m->str(), *c.expected);
    EXPECT_TRUE(re.search(c.subject));
  }
}

// The case name becomes part of the test name, so it must be unique here and use just letters,
// digits and underscores. In the cases, \w, \d, \s and case folding follow Unicode, yet a range
// such as [a-z] stays ASCII even with (?i): "123 ÉCOLE" gives "COLE". Without the multiline flag,
// $ does not match before a final newline.
INSTANTIATE_TEST_SUITE_P(
    Dialect, RegexFind,
    ::testing::Values(
        FindCase{"icase_unicode_literal", "ünïcode", rx::icase, "Café Ünïcode", "Ünïcode"},
        FindCase{"icase_word_boundary", R"(\bcafé\b)", rx::icase, "Café Ünïcode", "Café"},
        // A Unicode letter is a word character, so "caf" is not followed by a boundary.
        FindCase{"no_boundary_inside_word", R"(\bcaf\b)", rx::icase, "Café", std::nullopt},
        FindCase{"unicode_word_class", R"(\w+$)", rx::none, "Café Ünïcode", "Ünïcode"},
        FindCase{"inline_icase_ascii_range", "(?i)[a-z]+", rx::none, "123 ÉCOLE", "COLE"},
        FindCase{"ascii_range_is_ascii", "[a-z]+", rx::none, "éa", "a"},
        FindCase{"unicode_space_nbsp", R"(a\sb)", rx::none, "a\u00A0b", "a\u00A0b"},
        FindCase{"unicode_space_ideographic", R"(a\s+b)", rx::none, "a\u3000b", "a\u3000b"},
        FindCase{"dot_stops_at_newline", "a.b", rx::none, "a\nb", std::nullopt},
        FindCase{"dot_matches_code_point", "a.b", rx::none, "a€b", "a€b"},
        FindCase{"dotall_flag", "a.b", rx::dotall, "a\nb", "a\nb"},
        FindCase{"dotall_inline", "(?s)<!--.*?-->", rx::none, "x<!-- a\nb -->y-->",
                 "<!-- a\nb -->"},
        FindCase{"lazy", "<b>(.*?)</b>", rx::none, "<b>x</b><b>y</b>", "<b>x</b>"},
        FindCase{"greedy", "<b>(.*)</b>", rx::none, "<b>x</b><b>y</b>", "<b>x</b><b>y</b>"},
        FindCase{"leftmost_first_alternation", "ab|abc", rx::none, "abc", "ab"},
        FindCase{"dollar_only_at_end", "abc$", rx::none, "abc\n", std::nullopt},
        FindCase{"multiline_anchors", "^b$", rx::multiline, "a\nb\nc", "b"},
        FindCase{"unicode_digit", R"(\d+)", rx::none, "x٣٤", "٣٤"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Regex, CapturesIncludingUnsetAndNamedGroups) {
  rx::Regex re(R"((a)|(b))");
  auto m = re.find("xb");
  ASSERT_TRUE(m);
  // Group 0 is the whole match, so two groups in the pattern give three entries, including the one
  // that took no part.
  ASSERT_EQ(m->groups.size(), 3u);
  EXPECT_EQ(m->groups[0], Opt("b"));
  EXPECT_EQ(m->groups[1], std::nullopt);
  // An unset group has npos as its start, and str() turns it into an empty string. Code that must
  // tell unset from empty has to look at groups or starts.
  EXPECT_EQ(m->starts[1], std::string::npos);
  EXPECT_EQ(m->str(1), "");
  EXPECT_EQ(m->groups[2], Opt("b"));
  EXPECT_EQ(m->start(), 1u);
  EXPECT_EQ(m->end(), 2u);

  // Named groups are numbered as well, so y is group 1 and m is group 2.
  rx::Regex dated(R"((?<y>\d{4})-(?<m>\d\d))");
  auto d = dated.find("on 2026-12 and");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->str(1), "2026");
  EXPECT_EQ(d->str(2), "12");
  EXPECT_EQ(d->start(), 3u);

  // An empty group that took part is set, unlike one that did not.
  auto e = rx::Regex("a(x*)b").find("ab");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->groups[1], Opt(""));
}

// The subject is 5 bytes: é at 0 and 1, a at 2, é at 3 and 4. A start inside a character or past
// the end gives no match instead of an error.
TEST(Regex, FindFromOffset) {
  rx::Regex re("é");
  std::string s = "éaé";
  auto m = re.find(s, 1);  // inside the first é: not a character start
  EXPECT_FALSE(m);
  m = re.find(s, 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start(), 3u);
  EXPECT_FALSE(re.find(s, s.size() + 1));
}

struct ReplaceCase {
  const char* name;
  const char* pattern;
  std::string subject;
  const char* replacement;
  std::string expected;
};

class RegexReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplace, All) {
  const auto& c = GetParam();
  EXPECT_EQ(rx::Regex(c.pattern).replace_all(c.subject, c.replacement), c.expected);
}

// For $ followed by digits, two digits are taken if that group exists: with one group "$10" is
// group 1 and then "0", with eleven "$11" is group 11. References to unknown groups stay as text,
// while a known but unset group inserts nothing. In "baaac", a* matches empty at 0, "aaa" at 1,
// then empty at 4 and at 5, which gives "-b--c-".
INSTANTIATE_TEST_SUITE_P(
    Templates, RegexReplace,
    ::testing::Values(ReplaceCase{"swap_groups", R"((\w+)@(\w+))", "a@b c@d", "$2@$1", "b@a d@c"},
                      ReplaceCase{"whole_match", "é+", "xééy", "[$0]", "x[éé]y"},
                      ReplaceCase{"named_group", R"((?<w>\w+))", "hi jü", "<${w}>", "<hi> <jü>"},
                      ReplaceCase{"braced_number", R"((\w))", "ab", "${1}1", "a1b1"},
                      ReplaceCase{"dollar_dollar", "x", "axb", "$$", "a$b"},
                      ReplaceCase{"one_digit_when_two_do_not_exist", "(a)", "a", "$10", "a0"},
                      ReplaceCase{"two_digits_when_they_exist", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)",
                                  "abcdefghijk", "$11", "k"},
                      ReplaceCase{"unset_group_is_empty", "(a)|(b)", "ab", "[$2]", "[][b]"},
                      ReplaceCase{"unknown_group_stays", "a", "a", "$9${nope}", "$9${nope}"},
                      ReplaceCase{"lone_dollar_stays", "a", "a", "$ and $", "$ and $"},
                      ReplaceCase{"internal_link_marker",
                                  R"(\[INTERNAL_LINK:\s*([^|\]]+?)\s*\|\s*([^\]]*?)\s*\])",
                                  "See [INTERNAL_LINK: dog food | dog-food ] now", "<b>$1</b>",
                                  "See <b>dog food</b> now"},
                      ReplaceCase{"empty_matches_between_code_points", "x*", "é€😀", "|", "|é|€|😀|"},
                      ReplaceCase{"empty_match_after_match", "a*", "baaac", "-", "-b--c-"},
                      ReplaceCase{"no_match_unchanged", "z", "abc", "y", "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Regex, ReplaceFirstAndCallback) {
  rx::Regex re(R"((\w)(\w*))");
  // Group 1 is the first code point "é" and group 2 the rest "én", so swapping them gives "éné".
  // Later words are left alone.
  EXPECT_EQ(re.replace_first("één twee", "$2$1"), "éné twee");
  EXPECT_EQ(re.replace_first("...", "x"), "...");
  // The callback's result is inserted for each match, and the text between matches is kept.
  std::string out = re.replace_all(
      "één twee", [](const rx::Match& m) { return "<" + m.str(1) + "|" + m.str(2) + ">"; });
  EXPECT_EQ(out, "<é|én> <t|wee>");
}

struct SplitCase {
  const char* name;
  const char* pattern;
  std::string subject;
  std::vector<std::string> expected;
};

class RegexSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(RegexSplit, Pieces) {
  const auto& c = GetParam();
  EXPECT_EQ(rx::Regex(c.pattern).split(c.subject), c.expected);
}

// A separator at either edge leaves an empty piece there, so " a  b " gives four pieces. Empty
// text gives one empty piece, not an empty list, and text captured by a group in the separator is
// not added to the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegexSplit,
    ::testing::Values(
        SplitCase{"sentences", "[.!?]+", "One. Two!! Three?", {"One", " Two", " Three", ""}},
        SplitCase{"edges_kept", R"(\s+)", " a  b ", {"", "a", "b", ""}},
        SplitCase{"empty_text", R"(\s+)", "", {""}}, SplitCase{"no_match", ",", "abc", {"abc"}},
        SplitCase{"adjacent_separators", ",", "a,,b", {"a", "", "b"}},
        SplitCase{"unicode_space", R"(\s+)", "a\u00A0b\u3000c", {"a", "b", "c"}},
        SplitCase{
            "paragraphs", R"(\n\s*\n|\r\n\s*\r\n)", "p1\n \np2\r\n\r\np3", {"p1", "p2", "p3"}},
        SplitCase{"groups_not_returned", "(,)", "a,b", {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Regex, EmptyMatchesAdvanceByCodePoint) {
  std::string s = "é€😀";  // 2, 3 and 4 bytes
  auto all = rx::Regex("").find_all(s);
  std::vector<std::size_t> starts;
  for (const auto& m : all) starts.push_back(m.start());
  // One empty match falls before each character and one at the end: 0, 0+2, 2+3 and 5+4.
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 2, 5, 9}));

  // After an empty match the same position may still give a non-empty one.
  auto alt = rx::Regex("|é").find_all("é");
  // The empty alternative is tried first, so position 0 gives "" and then "é" at the same place.
  // The last empty match is at the end, offset 2.
  ASSERT_EQ(alt.size(), 3u);
  EXPECT_EQ(alt[0].str(), "");
  EXPECT_EQ(alt[1].str(), "é");
  EXPECT_EQ(alt[2].str(), "");

  auto bounds = rx::Regex(R"(\b)").find_all("Ünï ab");
  starts.clear();
  for (const auto& m : bounds) starts.push_back(m.start());
  // "Ünï" takes 5 bytes and the space is byte 5, so the second word runs from 6 to 8.
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 5, 6, 8}));
}

TEST(Regex, CountIsNonOverlapping) {
  // Pairs are found at 0 and 2, and the fifth a is left over.
  EXPECT_EQ(rx::Regex("aa").count("aaaaa"), 2u);
  EXPECT_EQ(rx::Regex("(?i)hond").count("Hond, HOND en hondje"), 3u);
  EXPECT_EQ(rx::Regex("x").count(""), 0u);
}

TEST(Regex, CatastrophicBacktrackingGivesNoMatch) {
  // The final b keeps $ from matching after the run of a's, and the nested repeats allow a huge
  // number of ways to divide that run. The calls below must give up quietly and return what they
  // would for no match, with the text unchanged or in one piece.
  std::string hostile(100'000, 'a');
  hostile += 'b';
  rx::Regex re("(a+)+$");
  EXPECT_FALSE(re.search(hostile));
  EXPECT_FALSE(re.find(hostile));
  EXPECT_TRUE(re.find_all(hostile).empty());
  EXPECT_EQ(re.replace_all(hostile, "x"), hostile);
  EXPECT_EQ(re.split(hostile), std::vector<std::string>{hostile});
  // The same pattern still works where it does not explode.
  EXPECT_EQ(re.find("xaaa")->str(), "aaa");
}

TEST(Regex, InvalidUtf8SubjectIsNoMatch) {
  rx::Regex re("b");
  // These are a byte that UTF-8 never uses, a lead byte without its follower, an encoded surrogate
  // and a three-byte character cut short. Three of them contain a b that would match if bad bytes
  // were skipped. The third literal is split because "\x80b" would be read as one longer hex
  // escape.
  for (std::string bad : {std::string("ab\xff"), std::string("\xc3"),
                          std::string("a\xed\xa0\x80"
                                      "b"),
                          std::string("\xe2\x82 b")}) {
    EXPECT_FALSE(re.search(bad));
    EXPECT_FALSE(re.find(bad));
    EXPECT_TRUE(re.find_all(bad).empty());
    EXPECT_EQ(re.count(bad), 0u);
    EXPECT_EQ(re.replace_all(bad, "x"), bad);
    EXPECT_EQ(re.replace_first(bad, "x"), bad);
    EXPECT_EQ(re.split(bad), std::vector<std::string>{bad});
  }
}

TEST(Regex, InvalidPatternThrows) {
  try {
    rx::Regex re("(abc");
    FAIL() << "compiled";
  } catch (const Error& e) {
    // Offset 4 is the end of "(abc", where the missing bracket is noticed.
    EXPECT_NE(std::string(e.what()).find("offset 4"), std::string::npos) << e.what();
  }
  // The lower repeat bound exceeds the upper one.
  EXPECT_THROW(rx::Regex("a{2,1}"), Error);
  EXPECT_THROW(rx::Regex("\xff"), Error);  // the pattern itself must be UTF-8
}

TEST(Regex, EscapeMatchesLiterally) {
  for (std::string lit : {"a.b*c", "(x)[y]{2}", "1+1=2?", "^$|\\", "café €5 #1", "-/-", ""}) {
    rx::Regex re("^" + rx::escape(lit) + "$");
    EXPECT_TRUE(re.search(lit)) << lit;
    // In (?x) mode a bare space is ignored and # starts a comment, so escape must cover those too,
    // as "café €5 #1" shows. The anchors make sure that the whole literal is matched.
    EXPECT_TRUE(rx::Regex("(?x)^" + rx::escape(lit) + "$").search(lit)) << lit;
  }
  EXPECT_FALSE(rx::Regex(rx::escape("a.c")).search("abc"));
}

TEST(Regex, CopiesAndThreadsShareOnePattern) {
  // The back-reference follows (?i) too, so "Het het" counts as doubled.
  rx::Regex re(R"((?i)\b(\w+)\s+\1\b)");  // doubled words
  rx::Regex copy = re;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Het het is zo zo, ja. ";
  std::vector<std::thread> threads;
  std::vector<std::size_t> counts(4);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run. Each thread writes its
    // own element of counts, which was given its full size beforehand, so no lock is needed. Odd
    // threads use the original and even ones the copy.
    threads.emplace_back([&, t] { counts[t] = (t % 2 ? re : copy).count(text); });
  }
  for (auto& th : threads) th.join();
  // Each of the 200 repeats holds two doubled words, "Het het" and "zo zo".
  for (auto n : counts) EXPECT_EQ(n, 400u);
}

}  // namespace

/*
 * Runs seo_check on small posts and compares single entries of its JSON details with expected
 * objects. Apart from two plain tests at the end, the cases are rows of data: a row carries a
 * function that fills a fresh PostInput, the name of one details entry and the JSON that entry
 * must hold. One parameterised test body runs the rows, and the suites group them by the part of
 * the post being scored. The helpers build those functions, so a row shows just the keyword and
 * text that matter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "quality/quality.h"
#include "support/builders.h"

namespace quality {
namespace {

using testsupport::words;

// text padded with 'x' to exactly n characters.
std::string sized(std::string text, std::size_t n) {
  std::size_t chars = 0;
  // Counts UTF-8 characters, not bytes: a continuation byte has the bit pattern 10xxxxxx and is
  // skipped. "Rode fiets éééé " takes 20 bytes but counts as 16, so padding it to 60 adds 44
  // letters.
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80 ? 1 : 0;
  // Text that already has n or more characters comes back unchanged; nothing is cut off.
  while (chars < n) {
    text += 'x';
    ++chars;
  }
  return text;
}

// One row of a suite. The post starts out empty except for a default keyword, so setup has to
// supply whatever else the checked entry depends on.
struct SeoCase {
  // Becomes the last part of the test name, so it may hold only letters, digits and underscores
  // and must be unique within its suite. Two suites may share a name, as words_apart does, because
  // the suite prefix differs.
  std::string name;
  std::function<void(PostInput&)> setup;
  std::string member;
  // A braced list of pairs that each start with a string turns into a JSON object. The number type
  // matters here: 0 and 0.0 are different expectations.
  json expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the same namespace as SeoCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const SeoCase& c, std::ostream* os) {
  *os << c.name;
}

class SeoMembers : public ::testing::TestWithParam<SeoCase> {};

TEST_P(SeoMembers, Member) {
  PostInput post;
  // Set before setup runs, so a row can replace it. The rows built with secondary() rely on it,
  // because without a keyword seo_check reports an error instead of the separate entries.
  post.focus_keyword = "rode fiets";
  GetParam().setup(post);
  json details = seo_check(post).details;
  // Stops the test here if the entry is absent, with the full details in the message; at() below
  // would throw instead.
  ASSERT_TRUE(details.contains(GetParam().member)) << details.dump();
  // Compares the serialised text rather than the JSON values, since the library treats 0 and 0.0
  // as equal while their text differs. The whole object is compared, so an extra or missing field
  // such as "note" fails too.
  EXPECT_EQ(details.at(GetParam().member).dump(), GetParam().expected.dump());
}

auto kw_title(std::string kw, std::string title) {
  // Captures by copy because the function runs long after the helper has returned and its
  // parameters are gone.
  return [=](PostInput& p) {
    p.focus_keyword = kw;
    p.title = title;
  };
}

auto kw_content(std::string kw, std::string content) {
  return [=](PostInput& p) {
    p.focus_keyword = kw;
    p.content = content;
  };
}

// Takes a pointer to member, so one helper serves meta_title, meta_description and slug. It works
// only for std::string members of PostInput.
auto kw_field(std::string kw, std::string PostInput::*field, std::string value) {
  return [=](PostInput& p) {
    p.focus_keyword = kw;
    p.*field = value;
  };
}

// An exact phrase, in any case and even inside a longer word ("art" in "Start"), earns 15 without
// a note. If the phrase is absent but its words are there, the points stay 15 and a note is added;
// "fiets " lands here because its trailing space yields an empty piece that counts as present.
// Keywords of three or more words can earn part: 2 of 3 words gives 67% and 13 points, 2 of 4
// gives 50% and 11, while 1 of 3 fails and reports match_ratio 0.33.
INSTANTIATE_TEST_SUITE_P(
    Title, SeoMembers,
    ::testing::Values(
        SeoCase{"lower_cased",
                kw_title("Rode Fiets", "rode fiets kopen"),
                "keyword_in_title",
                {{"passed", true}, {"points", 15}}},
        SeoCase{"no_word_boundaries",
                kw_title("art", "Start here"),
                "keyword_in_title",
                {{"passed", true}, {"points", 15}}},
        SeoCase{"words_apart",
                kw_title("fiets rood", "Rood: de fiets"),
                "keyword_in_title",
                {{"note", "All keyword words present in title"}, {"passed", true}, {"points", 15}}},
        SeoCase{"trailing_space_piece",
                kw_title("fiets ", "de fiets"),
                "keyword_in_title",
                {{"note", "All keyword words present in title"}, {"passed", true}, {"points", 15}}},
        SeoCase{"short_words_always_present",
                kw_title("ab cd", "iets anders"),
                "keyword_in_title",
                {{"note", "All keyword words present in title"}, {"passed", true}, {"points", 15}}},
        SeoCase{"long_tail_two_thirds",
                kw_title("rode fiets kopen", "Fietsen kopen: de beste modellen"),
                "keyword_in_title",
                {{"note", "Long-tail keyword: 67% of core words present"},
                 {"passed", true},
                 {"points", 13}}},
        SeoCase{"long_tail_half_rounds_up",
                kw_title("rode fiets snel kopen", "Fiets kopen"),
                "keyword_in_title",
                {{"note", "Long-tail keyword: 50% of core words present"},
                 {"passed", true},
                 {"points", 11}}},
        SeoCase{"long_tail_below_half",
                kw_title("rode fiets kopen", "Fietsen van het jaar"),
                "keyword_in_title",
                {{"match_ratio", 0.33}, {"passed", false}, {"points", 0}}},
        SeoCase{"one_word_missing",
                kw_title("fiets", "Auto kopen"),
                "keyword_in_title",
                {{"passed", false}, {"points", 0}}}),
    [](const auto& info) { return info.param.name; });

// Only the first paragraph counts, so a keyword in the second one earns nothing. A tag that merely
// starts with "p", such as pre, also opens a paragraph when a closing p tag follows. Without a
// paragraph the plain text is used, but only its start: a keyword placed after 600 filler letters
// is not found. Two of three long-tail words give 67% and 9 points instead of 10.
INSTANTIATE_TEST_SUITE_P(
    FirstParagraph, SeoMembers,
    ::testing::Values(
        SeoCase{"first_p_only",
                kw_content("fiets", "<p>geen woord</p><p>fiets</p>"),
                "keyword_in_first_paragraph",
                {{"passed", false}, {"points", 0}}},
        SeoCase{"opens_on_pre",
                kw_content("fiets", "<pre>fiets</pre>\n</p>"),
                "keyword_in_first_paragraph",
                {{"passed", true}, {"points", 10}}},
        SeoCase{"plain_text_without_p",
                kw_content("fiets", "<div>Een Fiets</div>"),
                "keyword_in_first_paragraph",
                {{"passed", true}, {"points", 10}}},
        SeoCase{"only_first_600_characters",
                kw_content("fiets", "<div>" + std::string(600, 'x') + " fiets</div>"),
                "keyword_in_first_paragraph",
                {{"passed", false}, {"points", 0}}},
        SeoCase{"long_tail",
                kw_content("rode fiets kopen", "<p>Fietsen kopen doe je hier</p>"),
                "keyword_in_first_paragraph",
                {{"note", "Long-tail: 67% core words"}, {"passed", true}, {"points", 9}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Density, SeoMembers,
    ::testing::Values(
        SeoCase{"two_percent",
                kw_content("rode fiets", words(196, "woord") + " rode fiets rode fiets"),
                "keyword_density",
                {{"density", 2.0}, {"exact_matches", 2}, {"passed", true}, {"points", 15}}},
        SeoCase{"one_word_3_5",
                kw_content("fiets", words(193, "woord") + " " + words(7, "fiets")),
                "keyword_density",
                {{"density", 3.5},
                 {"exact_matches", 7},
                 {"note", "Suboptimal density"},
                 {"passed", false},
                 {"points", 8}}},
        SeoCase{"one_word_4_5",
                kw_content("fiets", words(191, "woord") + " " + words(9, "fiets")),
                "keyword_density",
                {{"density", 4.5}, {"exact_matches", 9}, {"passed", false}, {"points", 0}}},
        SeoCase{"exact_plus_loose",
                kw_content("rode fiets", words(192, "woord") + " " + words(4, "rode fiets")),
                "keyword_density",
                {{"density", 4.0},
                 {"exact_matches", 4},
                 {"loose_density", 2.0},
                 {"min_word_count", 4},
                 {"note", "Good keyword coverage: exact matches + adapted usage"},
                 {"passed", true},
                 {"points", 15}}},
        SeoCase{"words_apart",
                kw_content("rode fiets", words(198, "woord") + " rode auto fiets"),
                "keyword_density",
                {{"avg_word_count", 1.0},
                 {"density", 0},
                 {"exact_matches", 0},
                 {"loose_density", 0.5},
                 {"min_word_count", 1},
                 {"note", "Good keyword word coverage with proper grammar"},
                 {"passed", true},
                 {"points", 15}}},
        SeoCase{"one_word_of_two",
                kw_content("rode fiets", words(199, "woord") + " rode"),
                "keyword_density",
                {{"avg_word_count", 1.0},
                 {"density", 0},
                 {"exact_matches", 0},
                 {"loose_density", 0.25},
                 {"min_word_count", 0},
                 {"note", "Keyword words present throughout article"},
                 {"passed", true},
                 {"points", 10}}},
        SeoCase{"stem_counts_when_word_missing",
                kw_content("rode fietsen", words(198, "woord") + " rode fiets"),
                "keyword_density",
                {{"avg_word_count", 1.0},
                 {"density", 0},
                 {"exact_matches", 0},
                 {"loose_density", 0.5},
                 {"min_word_count", 1},
                 {"note", "Good keyword word coverage with proper grammar"},
                 {"passed", true},
                 {"points", 15}}},
        SeoCase{"no_ascii_words",
                kw_content("ποδήλατο", "<p>Ελληνικό ποδήλατο</p>"),
                "keyword_density",
                {{"density", 0.0}, {"exact_matches", 1}, {"passed", false}, {"points", 0}}}),
    [](const auto& info) { return info.param.name; });

// Lengths are in characters, as the row with accents shows: 60 characters there are 64 bytes and
// still earn 10. With the exact phrase a title drops from 10 points at 50 characters to 8 at 42, 5
// at 75, 3 at 35 and 0 at 20. Earning points is not the same as passing: the title of 35 gets 3
// and fails, and a description of 125 gets 5 and fails, although a title with 5 points passes.
// Swapped words ("fiets rode") earn 5 in both fields, with a note asking for the exact phrase.
INSTANTIATE_TEST_SUITE_P(
    Meta, SeoMembers,
    ::testing::Values(
        SeoCase{"title_50",
                kw_field("rode fiets", &PostInput::meta_title, sized("Rode fiets ", 50)),
                "meta_title",
                {{"length", 50}, {"passed", true}, {"points", 10}}},
        SeoCase{"title_42",
                kw_field("rode fiets", &PostInput::meta_title, sized("rode fiets ", 42)),
                "meta_title",
                {{"length", 42},
                 {"note", "Length slightly outside ideal"},
                 {"passed", true},
                 {"points", 8}}},
        SeoCase{"title_75",
                kw_field("rode fiets", &PostInput::meta_title, sized("rode fiets ", 75)),
                "meta_title",
                {{"length", 75},
                 {"note", "Length off (truncation likely)"},
                 {"passed", true},
                 {"points", 5}}},
        SeoCase{"title_75_words_only",
                kw_field("rode fiets", &PostInput::meta_title, sized("fiets rode ", 75)),
                "meta_title",
                {{"length", 75},
                 {"note", "Use exact keyword phrase"},
                 {"passed", true},
                 {"points", 5}}},
        SeoCase{"title_35",
                kw_field("rode fiets", &PostInput::meta_title, sized("rode fiets ", 35)),
                "meta_title",
                {{"length", 35},
                 {"note", "Length suboptimal but keyword present"},
                 {"passed", false},
                 {"points", 3}}},
        SeoCase{"title_20",
                kw_field("rode fiets", &PostInput::meta_title, sized("rode fiets ", 20)),
                "meta_title",
                {{"has_keyword", true}, {"length", 20}, {"passed", false}, {"points", 0}}},
        SeoCase{"title_accents_count_characters",
                kw_field("rode fiets", &PostInput::meta_title, sized("rode fiets éééé ", 60)),
                "meta_title",
                {{"length", 60}, {"passed", true}, {"points", 10}}},
        SeoCase{"title_long_tail",
                kw_field("rode fiets kopen", &PostInput::meta_title, sized("fietsen kopen ", 50)),
                "meta_title",
                {{"length", 50},
                 {"note", "Long-tail: 67% core words"},
                 {"passed", true},
                 {"points", 7}}},
        SeoCase{"description_150",
                kw_field("rode fiets", &PostInput::meta_description, sized("rode fiets ", 150)),
                "meta_description",
                {{"length", 150}, {"passed", true}, {"points", 10}}},
        SeoCase{"description_150_words_only",
                kw_field("rode fiets", &PostInput::meta_description, sized("fiets rode ", 150)),
                "meta_description",
                {{"length", 150},
                 {"note", "Use exact keyword phrase"},
                 {"passed", false},
                 {"points", 5}}},
        SeoCase{
            "description_125",
            kw_field("rode fiets", &PostInput::meta_description, sized("rode fiets ", 125)),
            "meta_description",
            {{"length", 125}, {"note", "Length slightly off"}, {"passed", false}, {"points", 5}}},
        SeoCase{"description_100",
                kw_field("rode fiets", &PostInput::meta_description, sized("rode fiets ", 100)),
                "meta_description",
                {{"length", 100},
                 {"note", "Has keyword but length is off (need 140-160 chars)"},
                 {"passed", false},
                 {"points", 3}}},
        SeoCase{"description_empty",
                kw_field("rode fiets", &PostInput::meta_description, ""),
                "meta_description",
                {{"has_keyword", false}, {"length", 0}, {"passed", false}, {"points", 0}}}),
    [](const auto& info) { return info.param.name; });

// For structure, an h2 alone earns 8, an h3 alone 0 and both together 10. For the keyword, an
// exact phrase in a later heading must win over an earlier heading that only has the separate
// words, so the search cannot stop at the first partial hit; the absent note proves it. Long-tail
// shares give 7 points at 2 of 3 words and 5 at 1 of 3. A one-word keyword gets no credit for a
// heading that shares just its first letters. Inner tags are dropped before matching, and an h2
// may be closed by an h3 tag.
INSTANTIATE_TEST_SUITE_P(
    Headings, SeoMembers,
    ::testing::Values(
        SeoCase{"h2_only",
                kw_content("x", "<H2 class=\"a\">Kop</H2>"),
                "heading_structure",
                {{"has_h2", true}, {"has_h3", false}, {"passed", true}, {"points", 8}}},
        SeoCase{"h3_only",
                kw_content("x", "<h3>Kop</h3>"),
                "heading_structure",
                {{"has_h2", false}, {"has_h3", true}, {"passed", false}, {"points", 0}}},
        SeoCase{"both",
                kw_content("x", "<h2>a</h2><h3>b</h3>"),
                "heading_structure",
                {{"has_h2", true}, {"has_h3", true}, {"passed", true}, {"points", 10}}},
        SeoCase{"exact_after_all_words",
                kw_content("rode fiets", "<h2>Fiets in het rood, rode</h2><h3>De rode fiets</h3>"),
                "keyword_in_heading",
                {{"passed", true}, {"points", 10}}},
        SeoCase{"all_words",
                kw_content("rode fiets", "<h2>Fiets in het rood, rode</h2>"),
                "keyword_in_heading",
                {{"note", "Keyword words present in heading"}, {"passed", true}, {"points", 10}}},
        SeoCase{"most_words",
                kw_content("rode fiets kopen", "<h2>Fiets kopen</h2>"),
                "keyword_in_heading",
                {{"note", "Keyword words found in headings (67% match)"},
                 {"passed", true},
                 {"points", 7}}},
        SeoCase{"some_words",
                kw_content("rode fiets kopen", "<h2>Kopen</h2><h3>Iets</h3>"),
                "keyword_in_heading",
                {{"note", "Partial keyword presence in headings (33% match)"},
                 {"passed", true},
                 {"points", 5}}},
        SeoCase{"one_word_no_partial",
                kw_content("fiets", "<h2>Fietje en rijwiel</h2>"),
                "keyword_in_heading",
                {{"passed", false}, {"points", 0}}},
        SeoCase{"h4_is_not_a_heading",
                kw_content("rode fiets", "<h4>rode fiets</h4>"),
                "keyword_in_heading",
                {{"passed", false}, {"points", 0}}},
        SeoCase{"h2_closed_by_h3",
                kw_content("rode fiets", "<h2>rode <b>fiets</b></h3>"),
                "keyword_in_heading",
                {{"passed", true}, {"points", 10}}}),
    [](const auto& info) { return info.param.name; });

// Keyword and slug are both compared without case or accents, and the spaces of the keyword
// correspond to hyphens in the slug: "café zoeken" is found in "cafe-zoeken-amsterdam". A
// three-word keyword can match in part: 2 of 3 words earns 7 points, while 1 of 3 fails and
// reports 0.33. The two-word keyword gets no partial credit for its one matching word, and its
// result has no match_ratio field.
INSTANTIATE_TEST_SUITE_P(
    Slug, SeoMembers,
    ::testing::Values(SeoCase{"folded",
                              kw_field("café zoeken", &PostInput::slug, "cafe-zoeken-amsterdam"),
                              "keyword_in_slug",
                              {{"passed", true}, {"points", 10}}},
                      SeoCase{"folded_both_sides",
                              kw_field("Crème Brûlée", &PostInput::slug, "CRÈME-brulee-recept"),
                              "keyword_in_slug",
                              {{"passed", true}, {"points", 10}}},
                      SeoCase{"long_tail",
                              kw_field("rode fiets kopen", &PostInput::slug, "beste-rode-fietsen"),
                              "keyword_in_slug",
                              {{"note", "Long-tail: 67% match"}, {"passed", true}, {"points", 7}}},
                      SeoCase{"long_tail_too_low",
                              kw_field("rode fiets kopen", &PostInput::slug, "fietsen"),
                              "keyword_in_slug",
                              {{"match_ratio", 0.33}, {"passed", false}, {"points", 0}}},
                      SeoCase{"short_keyword",
                              kw_field("rode fiets", &PostInput::slug, "fietsen"),
                              "keyword_in_slug",
                              {{"passed", false}, {"points", 0}}}),
    [](const auto& info) { return info.param.name; });

// Leaves focus_keyword alone, so these rows run with the default set by the test body. The list is
// copied into the function along with the content.
auto secondary(std::vector<std::string> entries, std::string content) {
  return [=](PostInput& p) {
    p.secondary_keywords = entries;
    p.content = content;
  };
}

// Half of the entries found is enough for 10 points; 1 of 3 earns 5 and fails, and an empty list
// earns 0. An empty entry counts as found, even in empty content. The last row brackets the limit
// for partial matches: "grote rode fiets kopen" has 3 of 4 words in the text (75%) and is found,
// while "rode fiets kopen" has 2 of 3 (67%) and is not.
INSTANTIATE_TEST_SUITE_P(
    Secondary, SeoMembers,
    ::testing::Values(SeoCase{"none",
                              secondary({}, "fiets"),
                              "secondary_keywords",
                              {{"found", 0}, {"passed", false}, {"points", 0}, {"total", 0}}},
                      SeoCase{"half",
                              secondary({"Fiets", "auto"}, "een fiets"),
                              "secondary_keywords",
                              {{"found", 1}, {"passed", true}, {"points", 10}, {"total", 2}}},
                      SeoCase{"third",
                              secondary({"fiets", "auto", "boot"}, "een fiets"),
                              "secondary_keywords",
                              {{"found", 1}, {"passed", false}, {"points", 5}, {"total", 3}}},
                      SeoCase{"empty_entry_is_found",
                              secondary({""}, ""),
                              "secondary_keywords",
                              {{"found", 1}, {"passed", true}, {"points", 10}, {"total", 1}}},
                      SeoCase{"core_words_seventy_percent",
                              secondary({"grote rode fiets kopen", "rode fiets kopen"},
                                        "grote fietsen kopen"),
                              "secondary_keywords",
                              {{"found", 1}, {"passed", true}, {"points", 10}, {"total", 2}}}),
    [](const auto& info) { return info.param.name; });

TEST(SeoCheck, MissingKeywordIsAnError) {
  // "0" counts as no keyword, just like an empty string.
  for (std::string kw : {"", "0"}) {
    PostInput post;
    post.focus_keyword = kw;
    // The title contains both keywords tried here, so the zero score must come from the keyword
    // check and not from a title without a match.
    post.title = "0";
    CheckResult r = seo_check(post);
    EXPECT_EQ(r.check_type, "seo_score");
    EXPECT_EQ(r.score, 0.0);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.details.dump(), R"({"error":"No focus keyword set"})");
  }
  PostInput post;
  // The leading space makes this a real keyword. Only the absence of the error is checked, not the
  // score.
  post.focus_keyword = " 0";
  EXPECT_FALSE(seo_check(post).details.contains("error"));
}

// The highest points of the separate entries add up as 15 for the title, 10 for the first
// paragraph, 15 for density and 10 each for meta title, meta description, heading structure,
// keyword in heading, slug and secondary keywords: 100. A change to one maximum has to be balanced
// elsewhere or this test fails.
TEST(SeoCheck, FullMarksAddUpTo100) {
  PostInput post;
  post.focus_keyword = "rode fiets";
  post.title = "De rode fiets";
  post.meta_title = sized("Rode fiets ", 50);
  post.meta_description = sized("rode fiets ", 150);
  post.slug = "rode-fiets";
  post.secondary_keywords = {"bel"};
  // The h3 is needed for the full 10 structure points, since an h2 alone gives 8, and it also
  // holds the only secondary keyword. The filler words keep the two uses of the phrase from
  // pushing the density too high.
  post.content = "<h2>Rode fiets</h2><h3>Bel</h3><p>De rode fiets " + words(94, "woord") + " </p>";
  CheckResult r = seo_check(post);
  EXPECT_EQ(r.score, 100.0) << r.details.dump();
  EXPECT_TRUE(r.passed);
}

}  // namespace
}  // namespace quality

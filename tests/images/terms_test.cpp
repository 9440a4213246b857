/*
 * Checks that JSON of many shapes is read into one record of image search terms, prompts and
 * captions, with wrong types giving empty fields instead of errors. Each case passes one value to
 * from_json and compares all six fields, so whatever a case leaves out must come back empty. The
 * last test calls the two readers, for one text and for a list, directly.
 */
#include <gtest/gtest.h>

#include "images/media.h"

namespace {

using json = nlohmann::json;
using Texts = std::vector<std::string>;

// The cases fill this by position and leave out trailing members, so changing the order of the
// members would silently change what they expect.
struct Expected {
  std::string query, fallback_query, category, featured_prompt;
  // Positions are kept: an element without text becomes an empty entry instead of being dropped.
  // In the body prompts case the 4 in third place gives "", and " s " stays fourth.
  Texts body_prompts, body_captions;
};

// A top-level array is read by position, so {"", "tent in rain", "third"} gives an empty query,
// "tent in rain" as the fallback and drops the rest. An array under search_terms skips empty
// entries instead: {"", "tent", "tarp"} gives "tent" and "tarp".
TEST(ImageTerms, EveryShapeReadsIntoOneRecord) {
  struct Case {
    const char* name;
    json value;
    Expected want;
  } cases[] = {
      {"null", nullptr, {}},
      {"number", 3, {}},
      {"boolean", true, {}},
      {"plain string", "  camping tent  ", {"camping tent"}},
      {"array by position", json::array({"", "tent in rain", "third"}), {"", "tent in rain"}},
      {"array of one", json::array({" tent "}), {"tent"}},
      {"empty array", json::array(), {}},
      {"pixabay_query wins over queries",
       {{"pixabay_query", "tent"}, {"queries", json::array({"a", "b"})}},
       {"tent"}},
      {"pixabay_fallback_query replaces a found fallback",
       {{"search_terms", json::array({"a", "b"})}, {"pixabay_fallback_query", " fb "}},
       {"a", "fb"}},
      {"first non-empty entries of search_terms",
       {{"search_terms", json::array({"", "tent", "tarp"})}},
       {"tent", "tarp"}},
      {"query of empty strings falls to queries",
       {{"query", json::array({"", " "})}, {"queries", json::array({"hiking"})}},
       {"hiking"}},
      {"primary_query as string", {{"primary_query", "lake"}}, {"lake"}},
      {"pixabay_query array with one string",
       {{"pixabay_query", json::array({1, 2, " tent ", "x"})}},
       {"tent"}},
      {"category fallback and prompt fallback",
       {{"query", "q"}, {"category", "travel"}, {"prompt", "A tent at dawn"}},
       {"q", "", "travel", "A tent at dawn"}},
      {"pixabay_category and featured_prompt win",
       {{"pixabay_category", "nature"},
        {"category", "travel"},
        {"featured_prompt", "F"},
        {"prompt", "P"}},
       {"", "", "nature", "F"}},
      {"body prompts of every element kind",
       {{"body_prompts", json::array({{{"prompt", " p1 "}}, {{"caption", "c2"}}, 4, " s "})},
        {"body_captions", json::array({"one", nullptr, "three"})}},
       {"", "", "", "", {"p1", "c2", "", "s"}, {"one", "", "three"}}},
      {"a prompt member that is no text gives an empty entry",
       {{"body_prompts", json::array({{{"prompt", 5}, {"caption", "c"}}})}},
       {"", "", "", "", {""}}},
      {"body prompts as one string", {{"body_prompts", " one "}}, {"", "", "", "", {"one"}}},
      {"body prompts as an object", {{"body_prompts", {{"prompt", "x"}}}}, {}},
      {"names are case-sensitive", {{"Pixabay_Query", "x"}, {"QUERY", "y"}}, {}},
  };
  for (const auto& c : cases) {
    auto t = media::ImageTerms::from_json(c.value);
    EXPECT_EQ(t.query, c.want.query) << c.name;
    EXPECT_EQ(t.fallback_query, c.want.fallback_query) << c.name;
    EXPECT_EQ(t.category, c.want.category) << c.name;
    EXPECT_EQ(t.featured_prompt, c.want.featured_prompt) << c.name;
    EXPECT_EQ(t.body_prompts, c.want.body_prompts) << c.name;
    EXPECT_EQ(t.body_captions, c.want.body_captions) << c.name;
  }
}

TEST(ImageTerms, ReadersOfOneTextAndOfAList) {
  json v = {{"s", " a "}, {"arr", json::array({1, " b ", "c"})}, {"n", 2}, {"e", ""}};
  EXPECT_EQ(media::str_of(nullptr), "");
  EXPECT_EQ(media::str_of(&v["s"]), "a");
  // The first string of the array, trimmed; the number before it is skipped.
  EXPECT_EQ(media::str_of(&v["arr"]), "b");
  EXPECT_EQ(media::str_of(&v["n"]), "");
  EXPECT_EQ(media::str_list(nullptr), Texts{});
  // An empty text gives an empty list, not a list with one empty entry.
  EXPECT_EQ(media::str_list(&v["e"]), Texts{});
  // Unlike str_of, the list reader keeps a place for the number, so "b" stays at index 1.
  EXPECT_EQ(media::str_list(&v["arr"]), (Texts{"", "b", "c"}));
  EXPECT_EQ(media::str_list(&v["n"]), Texts{});
}

}  // namespace

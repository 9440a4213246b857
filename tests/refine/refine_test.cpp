/*
 * Pins down the small helpers that prompts are built from and replies are read with: filling
 * placeholders, extracting JSON, printing scores, reading and writing article fields, choosing a
 * model and unwrapping rewritten HTML. The helpers take plain values, so the tests are mostly
 * tables of input and expected output and do not depend on each other. A wrong type or an empty
 * text mostly gives a fixed fallback; extract_json throws Error instead.
 */
#include "refine/refine.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace {

using json = nlohmann::json;
using refine::Pairs;

TEST(RefineFill, OnePassWithoutRescanning) {
  struct Case {
    std::string tmpl;
    Pairs values;
    std::string expected;
  };
  // In "@@@LANG@@" the first two signs open the placeholder, so the key read is "@LANG", which is
  // unknown, and the text stays as it is.
  const Case cases[] = {
      {"Hi @@LANG@@!", {{"LANG", "Dutch"}}, "Hi Dutch!"},
      {"@@OTHER@@ and @@", {{"LANG", "Dutch"}}, "@@OTHER@@ and @@"},
      // The closing marker of an unknown key opens the next placeholder.
      {"@@OTHER@@LANG@@", {{"LANG", "Dutch"}}, "@@OTHERDutch"},
      {"@@@LANG@@", {{"LANG", "Dutch"}}, "@@@LANG@@"},
      // Values are never scanned again, and the first pair of a key wins.
      {"@@A@@@@B@@", {{"A", "@@B@@"}, {"B", "x"}, {"A", "y"}}, "@@B@@x"},
      {"@@lang@@", {{"LANG", "Dutch"}}, "@@lang@@"},
      {"", {{"A", "x"}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(refine::fill(c.tmpl, c.values), c.expected) << c.tmpl;
}

TEST(RefineExtractJson, FencesProseAndTrailingCommas) {
  struct Case {
    std::string reply;
    json expected;
  };
  // Prose around the object is dropped, commas before a closing bracket are tolerated, and a brace
  // inside a string value does not cut the object short.
  const Case cases[] = {
      {"```json\n{\"a\": 1}\n```", {{"a", 1}}},
      {"```JSON {\"a\": 1} ``````", {{"a", 1}}},
      {"```\n{\"a\": 1}\n```", {{"a", 1}}},
      {"Here it is: {\"a\": [1, 2,], \"b\": {\"c\": 3,},} Thanks!",
       {{"a", {1, 2}}, {"b", {{"c", 3}}}}},
      {"  {\"text\": \"a } b\"}  ", {{"text", "a } b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(refine::extract_json(c.reply), c.expected) << c.reply;

  // The second text has both braces but in the wrong order, so no span runs from an opening to a
  // closing one.
  for (const char* bad : {"no braces at all", "} before {", ""}) {
    try {
      refine::extract_json(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "no JSON object found");
    }
  }
  EXPECT_THROW(refine::extract_json("{not json}"), Error);
}

TEST(RefineScalar, DisplayTexts) {
  // 85.0 is parsed from text to get a float that must keep its ".0", next to the integer 85.
  const std::pair<json, std::string> cases[] = {
      {nullptr, "null"},
      {true, "true"},
      {85, "85"},
      {json::parse("85.0"), "85.0"},
      {72.5, "72.5"},
      {"text", "text"},
      {json::array({1}), "undefined"},
      {json::object(), "undefined"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(refine::scalar(value), text) << value;
}

TEST(RefineScoreLines, KeyOrderAndMissingScores) {
  // Keys come out sorted because nlohmann's default object is an ordered map. A null score prints
  // as "undefined" here, although scalar gives "null" for null; a plain number such as 5 is taken
  // as the score itself.
  json scores = {
      {"b", {{"score", 70}}}, {"a", {{"score", nullptr}}}, {"c", 5}, {"d", json::object()}};
  EXPECT_EQ(refine::score_lines(scores),
            "  a: undefined/100\n  b: 70/100\n  c: 5/100\n  d: undefined/100");
  EXPECT_EQ(refine::score_lines(json::array()), "");
  EXPECT_EQ(refine::score_lines(nullptr), "");
}

TEST(RefineArticle, TitleContentAndSetContent) {
  // The order is the article's own title, the brief's title, then meta_title; an empty or non-text
  // title is passed over.
  EXPECT_EQ(refine::article_title({{"title", ""}, {"meta_title", "M"}}, "Brief"), "Brief");
  EXPECT_EQ(refine::article_title({{"title", ""}, {"meta_title", "M"}}, ""), "M");
  EXPECT_EQ(refine::article_title({{"title", 3}}, ""), "");
  EXPECT_EQ(refine::article_title({{"title", "T"}}, "Brief"), "T");

  EXPECT_EQ(refine::article_content({{"content", ""}, {"article_content", "alt"}}), "alt");
  EXPECT_EQ(refine::article_content({{"content", "c"}, {"article_content", "alt"}}), "c");
  EXPECT_EQ(refine::article_content({{"content", 1}}), "");

  json plain = {{"title", "T"}};
  refine::set_content(plain, "new");
  EXPECT_EQ(plain, (json{{"title", "T"}, {"content", "new"}}));
  json both = {{"article_content", "old"}};
  refine::set_content(both, "new");
  // An existing "article_content" is overwritten too, so the two keys cannot disagree; the plain
  // case above shows that it is not added.
  EXPECT_EQ(both, (json{{"content", "new"}, {"article_content", "new"}}));
  json array = json::array({1});
  refine::set_content(array, "new");
  EXPECT_EQ(array, json::array({1}));
}

TEST(RefineNames, LanguagesSecondaryAndModelOverride) {
  const std::pair<std::string, std::string> langs[] = {{"nl", "Dutch"}, {"pt", "Portuguese"},
                                                       {"PT", "PT"},    {"nl-NL", "nl-NL"},
                                                       {"", ""},        {"sv", "sv"}};
  for (const auto& [code, name] : langs) EXPECT_EQ(refine::language_name(code), name) << code;

  flow::ArticleInput input;
  EXPECT_EQ(refine::secondary_str(input), "none");
  input.secondary_keywords = {"a", "b"};
  EXPECT_EQ(refine::secondary_str(input), "a, b");

  Llm anthropic{"anthropic", "k", "claude-x", std::nullopt};
  // The override applies to the provider spelled exactly "openai"; "anthropic" and "OpenAI" keep
  // their own model.
  EXPECT_EQ(refine::llm_with(anthropic, "gpt-4o-mini").model, "claude-x");
  Llm openai{"openai", "k", "gpt-4o", "http://127.0.0.1:1"};
  Llm copy = refine::llm_with(openai, "gpt-4o-mini");
  EXPECT_EQ(copy.model, "gpt-4o-mini");
  EXPECT_EQ(copy.base_url, openai.base_url);
  EXPECT_EQ(refine::llm_with(openai, std::nullopt).model, "gpt-4o");
  EXPECT_EQ(refine::llm_with(Llm{"OpenAI", "k", "m", {}}, "gpt-4o-mini").model, "m");
}

TEST(RefineCleanRewritten, WrappersAndDeclarations) {
  EXPECT_EQ(refine::clean_rewritten("  <?XML version=\"1.0\"?><![CDATA[<p>x</p>]]>\n"), "<p>x</p>");
  EXPECT_EQ(refine::clean_rewritten("<p>a ? b</p>"), "<p>a ? b</p>");
}

}  // namespace

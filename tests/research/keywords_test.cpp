/*
 * Checks the pure keyword helpers and the reading of a web-search reply, with no store or server.
 * Most tests are tables: a loop feeds each row to one function and compares the exact result,
 * printing the row's label or input where a failure would otherwise be hard to place. The rows pin
 * the edges of each rule, such as length limits, ties, letter case, empty input and multi-byte
 * characters. A row is independent of the others, so new cases can be added in any position.
 */
#include "research/keywords.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Candidates are trimmed and lowercased before they are compared, so a repeat or the focus itself
// is caught in any letter case. Results keep the order of the candidates.
TEST(PickSecondary, TrimsLowersAndSkipsFocusRepeatsAndBadLengths) {
  struct Case {
    const char* what;
    std::string focus;
    Strings candidates;
    std::size_t max;
    Strings want;
  };
  // Two lengths on either side of the upper limit: 80 characters are kept, 81 are dropped. The
  // lower limit is 3, so "ab" and "0" drop out as well.
  const std::string k80(80, 'k'), k81(81, 'k');
  const Case cases[] = {
      {"focus in other case, zero, too short and a repeat",
       "fiets kopen",
       {"Fiets Kopen", " fiets kopen goedkoop ", "0", "ab", "fiets kopen goedkoop"},
       8,
       {"fiets kopen goedkoop"}},
      {"3 and 80 characters pass, 81 does not", "x", {"abc", k80, k81, "  "}, 8, {"abc", k80}},
      {"stops at the maximum", "x", {"aaa", "bbb", "ccc"}, 2, {"aaa", "bbb"}},
      {"length counts characters, not bytes", "x", {"\u00e9\u00e9"}, 8, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keywords::pick_secondary(c.focus, c.candidates, c.max), c.want) << c.what;
}

// A candidate must contain the current focus, ignoring case, to replace it. One that equals the
// focus ends the matter in favour of the current one, even when a longer candidate is listed:
// "LAPTOP" beats "gaming laptop kopen nu". On equal length the earlier candidate wins.
TEST(PickBestFocus, LongestContainingCandidateElseCurrent) {
  struct Case {
    Strings candidates;
    std::string want;
  };
  const Case cases[] = {
      {{"Beste Laptop 2025", "laptop kopen", "gaming laptop kopen nu"}, "gaming laptop kopen nu"},
      {{"gaming laptop kopen nu", "LAPTOP"}, "laptop"},
      {{"tablet", "phone"}, "laptop"},
      {{"laptop aaa", "laptop bbb"}, "laptop aaa"},
      // Characters, not bytes: the accented candidate is shorter than it looks in UTF-8.
      {{"laptop \u00e9\u00e9\u00e9", "laptop abcd"}, "laptop abcd"},
  };
  for (const auto& c : cases) EXPECT_EQ(keywords::pick_best_focus("laptop", c.candidates), c.want);
}

TEST(TextHelpers, DedupSentenceCaseAndClusterType) {
  // Comparison is by exact text here, unlike in pick_secondary: "Fiets" and "fiets" both stay, and
  // the first of each repeat keeps its place.
  EXPECT_EQ(keywords::dedup_keep_order({"Fiets", "fiets", "Fiets", "b"}),
            (Strings{"Fiets", "fiets", "b"}));

  // The first character after leading white space is raised and the rest is left alone. The white
  // space itself is kept, a leading digit changes nothing, and an accented letter has to be raised
  // as a whole character, not as a byte.
  const std::pair<const char*, const char*> sentence[] = {
      {"  beste fietsen", "  Beste fietsen"},
      {"123 tips", "123 tips"},
      {"Beste fietsen", "Beste fietsen"},
      {"\u00e9lan", "\u00c9lan"},
      {"", ""},
      {"   ", "   "},
  };
  for (auto [in, want] : sentence) EXPECT_EQ(keywords::sentence_case(in), want) << in;

  // The type is trimmed and lowercased, then has to match a known one completely. Anything else,
  // including "pillar page" and the empty string, falls back to "supporting".
  const std::pair<const char*, const char*> types[] = {
      {" Pillar ", "pillar"}, {"Money", "money"}, {"comparison", "comparison"},
      {"hub", "supporting"},  {"", "supporting"}, {"pillar page", "supporting"},
  };
  for (auto [in, want] : types) EXPECT_EQ(keywords::normalize_cluster_type(in), want) << in;
}

TEST(EnforceCurrentYear, ComparisonMovesRecentYearsOtherIntentsRemoveThem) {
  struct Case {
    const char* intent;
    const char* in;
    const char* want;
  };
  // With 2026 as the current year, a comparison moves 2021 to 2025 up to 2026 and leaves 2020 and
  // 2027 as they are. Other intents remove the year together with its brackets, colon or a
  // preceding "in". Digits inside a longer token such as 20255 or 2025s are not a year. The intent
  // is matched by exact case, so "Comparison" takes the removing path.
  const Case cases[] = {
      {"comparison", "beste laptops 2025", "beste laptops 2026"},
      {"comparison", "iphone 2021 vs 2024", "iphone 2026 vs 2026"},
      {"comparison", "tips 2020 en 2019", "tips 2020 en 2019"},
      {"comparison", "plan 2026 of 2027", "plan 2026 of 2027"},
      {"comparison", "  no year  ", "  no year  "},
      {"comparison", "", ""},
      {"informational", "Beste laptops (2025)", "Beste laptops"},
      {"informational", "Beste fietsen in 2025", "Beste fietsen"},
      {"informational", "Beste fietsen IN 2025", "Beste fietsen"},
      {"informational", "2025: de beste tips", "de beste tips"},
      {"informational", "tips 2025 voor beginners", "tips voor beginners"},
      {"informational", "code 20255 en 2025s", "code 20255 en 2025s"},
      {"informational", "2025", ""},
      {"", "gids 2023", "gids"},
      {"Comparison", "beste laptops 2025", "beste laptops"},
      // Unicode white space counts as white space.
      {"informational", "gids\u00a0\u00a02024\u00a0nu", "gids nu"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keywords::enforce_current_year(c.in, c.intent, 2026), c.want)
        << c.intent << " / " << c.in;
}

TEST(ExclusionPromptText, ListsFirstHundredOfEachList) {
  EXPECT_EQ(keywords::exclusion_prompt_text({}, {}), "");

  // An empty list leaves out its whole line, so no focus line appears here. With both lists empty
  // the result is an empty string, without the heading.
  EXPECT_EQ(keywords::exclusion_prompt_text({}, {"tent"}),
            "\n\nBELANGRIJK - Vermijd de volgende keywords die al in gebruik zijn op deze site:\n"
            "Secundaire keywords (vermijd als secundair keyword): tent\n"
            "Kies ALTIJD unieke focus keywords die niet overlappen met bovenstaande lijst.");

  Strings focus;
  // 150 entries overrun the limit of one hundred, so k0 to k99 are listed and k99 ends its line.
  for (int i = 0; i < 150; ++i) focus.push_back("k" + std::to_string(i));
  const std::string text = keywords::exclusion_prompt_text(focus, {"a", "b"});
  EXPECT_NE(text.find("Focus keywords (vermijd als focus keyword): k0, k1, "), std::string::npos);
  EXPECT_NE(text.find("k99\n"), std::string::npos);
  EXPECT_EQ(text.find("k100"), std::string::npos);
  EXPECT_NE(text.find("Secundaire keywords (vermijd als secundair keyword): a, b\n"),
            std::string::npos);
}

}  // namespace

namespace {

TEST(ExtractSerpMetrics, CountsAndFlagsOfTheReply) {
  struct Case {
    const char* what;
    const char* reply;
    const char* want;
  };
  // The expected text is the whole dump, so key order and types count too: nlohmann::json sorts
  // object keys, counts are integers and flags are booleans. Only arrays are counted. An answer
  // box or featured snippet sets its flag by being present and not null, even as an empty object,
  // and so does the knowledge graph.
  const Case cases[] = {
      {"empty object", R"({})",
       R"({"ad_count":0,"has_featured_snippet":false,"has_knowledge_panel":false,)"
       R"("has_shopping":false,"paa_count":0,"serp_result_count":0})"},
      {"not an object", R"([1,2])",
       R"({"ad_count":0,"has_featured_snippet":false,"has_knowledge_panel":false,)"
       R"("has_shopping":false,"paa_count":0,"serp_result_count":0})"},
      {"counts of the three lists", R"({"organic":[1,2,3],"peopleAlsoAsk":[{}],"ads":[{},{}]})",
       R"({"ad_count":2,"has_featured_snippet":false,"has_knowledge_panel":false,)"
       R"("has_shopping":false,"paa_count":1,"serp_result_count":3})"},
      {"organic as an object counts nothing", R"({"organic":{"a":1},"ads":"x"})",
       R"({"ad_count":0,"has_featured_snippet":false,"has_knowledge_panel":false,)"
       R"("has_shopping":false,"paa_count":0,"serp_result_count":0})"},
      {"null answer box, empty featured snippet", R"({"answerBox":null,"featuredSnippet":{}})",
       R"({"ad_count":0,"has_featured_snippet":true,"has_knowledge_panel":false,)"
       R"("has_shopping":false,"paa_count":0,"serp_result_count":0})"},
      {"knowledge graph and shopping list", R"({"knowledgeGraph":{},"shopping":[{}]})",
       R"({"ad_count":0,"has_featured_snippet":false,"has_knowledge_panel":true,)"
       R"("has_shopping":true,"paa_count":0,"serp_result_count":0})"},
      {"null knowledge graph", R"({"knowledgeGraph":null,"answerBox":{}})",
       R"({"ad_count":0,"has_featured_snippet":true,"has_knowledge_panel":false,)"
       R"("has_shopping":false,"paa_count":0,"serp_result_count":0})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keywords::extract_serp_metrics(nlohmann::json::parse(c.reply)).dump(), c.want)
        << c.what;

  // The loose truth of "shopping".
  const std::pair<const char*, bool> shopping[] = {
      {"[]", false},   {R"("0")", false}, {R"("")", false},     {"0", false},      {"0.0", false},
      {"null", false}, {"false", false},  {"{}", false},        {R"("no")", true}, {"2", true},
      {"-0.5", true},  {"true", true},    {R"({"a":1})", true},
  };
  // Empty containers, zero, null and the strings "" and "0" are false. Other text is true whatever
  // it says, so "no" is true, and so is a negative number.
  for (auto [value, want] : shopping) {
    auto reply = nlohmann::json::object();
    reply["shopping"] = nlohmann::json::parse(value);
    EXPECT_EQ(keywords::extract_serp_metrics(reply)["has_shopping"], want) << value;
  }
}

}  // namespace

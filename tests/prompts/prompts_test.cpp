// The small operations of the prompt module: intents, tone, language names, filling and the
// internal-link block.
#include "prompts/prompts.h"

#include <gtest/gtest.h>

#include "platform/regex.h"

namespace {

using json = nlohmann::json;

// Intents are matched exactly: a different case or a leading space is enough to land on the
// informational text.
TEST(Prompts, IntentInstructionsFallBackToInformational) {
  const auto informational = prompts::intent_instructions("informational");
  // rfind with position 0 can only match at the very start, so this is a prefix test.
  EXPECT_EQ(informational.rfind("CONTENT INTENT: INFORMATIONAL", 0), 0u);
  for (const char* other : {"", "INFORMATIONAL", " commercial", "unknown"})
    EXPECT_EQ(prompts::intent_instructions(other), informational) << other;
  EXPECT_EQ(prompts::intent_instructions("comparison").rfind("CONTENT INTENT: COMPARISON", 0), 0u);
}

TEST(Prompts, ToneInstructions) {
  struct Case {
    json tone;
    std::string expected;
  };
  // Only members that are non-empty strings give a line. In the first case the empty brand_voice
  // and the number 3 drop out, leaving formality alone. When no line is left, or the tone is not
  // an object, the heading goes too and the result is empty.
  const std::vector<Case> cases = {
      {json{{"formality", "formal"}, {"brand_voice", ""}, {"writing_style", 3}},
       "TONE OF VOICE:\nFormality: formal"},
      {nullptr, ""},
      {json::array({"formal"}), ""},
      {json{{"other", "x"}}, ""},
      // Table order, values untrimmed; a value of spaces still counts.
      {json{{"brand_voice", "  "},
            {"audience_type", "ouders"},
            {"writing_style", "luchtig"},
            {"formality", "je"}},
       "TONE OF VOICE:\nFormality: je\nTarget audience: ouders\nWriting style: luchtig\n"
       "Brand voice:   "},
  };
  for (const auto& c : cases) EXPECT_EQ(prompts::tone_instructions(c.tone), c.expected) << c.tone;
}

TEST(Prompts, LanguageNames) {
  // Only the exact lower-case code is translated. Other input, such as NL, nld or the empty
  // string, comes back unchanged, so the caller gets no error for an unknown code.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"nl", "Dutch"}, {"is", "Icelandic"}, {"el", "Greek"}, {"no", "Norwegian"},
      {"NL", "NL"},    {"nld", "nld"},      {"", ""},        {"xx", "xx"}};
  for (const auto& [code, name] : cases) EXPECT_EQ(prompts::language_name(code), name) << code;
}

TEST(Prompts, FillWorksPairByPair) {
  struct Case {
    std::string tmpl;
    prompts::Pairs pairs;
    std::string expected;
  };
  // Each pair is replaced through the whole text before the next one starts. With a first, {a}{b}
  // becomes {b}{b} and then xx; with b first it becomes {a}x and then {b}x. Text put in by a pair
  // is not scanned again for that same pair, so a value of {a} for a ends instead of looping.
  const std::vector<Case> cases = {
      // A value holding a later pair's placeholder is filled too; an earlier one's stays.
      {"{a}{b}", {{"a", "{b}"}, {"b", "x"}}, "xx"},
      {"{a}{b}", {{"b", "x"}, {"a", "{b}"}}, "{b}x"},
      {"{a} {c} {a}", {{"a", "1"}}, "1 {c} 1"},
      {"{a}", {{"a", ""}}, ""},
      {"{ a} {A} {a", {{"a", "1"}}, "{ a} {A} {a"},
      {"no placeholders", {{"a", "1"}}, "no placeholders"},
      {"{a}{a}{a}", {{"a", "{a}"}}, "{a}{a}{a}"},
  };
  for (const auto& c : cases) EXPECT_EQ(prompts::fill(c.tmpl, c.pairs), c.expected) << c.tmpl;
}

// The default for secondary is a JSON string holding [], not an array, because the column holds a
// list as text. Passing a real array makes a row of the wrong shape on purpose.
json article(const std::string& title, const std::string& intent, const json& secondary = "[]",
             const std::string& excerpt = "") {
  return json{{"title", title},
              {"focus_keyword", title + " kw"},
              {"secondary_keywords", secondary},
              {"excerpt", excerpt},
              {"content_intent", intent}};
}

TEST(Prompts, LinkTargetsReadRows) {
  // Rows that are incomplete or badly typed still give a target, so the result has as many entries
  // as the input and keeps its order. The first row has a number as title, a null keyword and no
  // secondary_keywords or excerpt at all.
  auto targets = prompts::link_targets({
      json{{"title", 5}, {"focus_keyword", nullptr}, {"content_intent", ""}},
      article("B", "commercial", R"(["x","y"])"),
      article("C", "comparison", R"(["x",1])"),
      article("D", "informational", "not json"),
      article("E", "informational", json::array({"x"})),
  });
  ASSERT_EQ(targets.size(), 5u);
  EXPECT_EQ(targets[0].title, "");
  EXPECT_EQ(targets[0].focus_keyword, "");
  // An empty intent is read as informational here, so such a target counts as non-converting in
  // the link block.
  EXPECT_EQ(targets[0].content_intent, "informational");
  EXPECT_EQ(targets[1].secondary_keywords, (std::vector<std::string>{"x", "y"}));
  // One wrong element discards the whole list; the valid "x" is not kept.
  EXPECT_TRUE(targets[2].secondary_keywords.empty());  // not all strings
  EXPECT_TRUE(targets[3].secondary_keywords.empty());
  EXPECT_TRUE(targets[4].secondary_keywords.empty());  // not a text column
}

// The whole block for two targets, as the writer sees it.
TEST(Prompts, InternalLinkBlockText) {
  // The first target goes past both limits: of six related keywords four are shown, and of 300
  // excerpt characters 120. The second has neither, so its two detail lines are left out. It is
  // still listed first, because commercial targets lead in an informational brief.
  auto targets = prompts::link_targets(
      {article("Tuin", "informational", R"(["a","b","c","d","e","f"])", std::string(300, 'x')),
       article("Beste grasmaaier", "commercial")});
  const std::string expected =
      "INTERNAL LINKING — CLUSTER ARTICLES TO LINK TO:\n"
      "Pick 2-2 DIFFERENT articles from the list below. Place [INTERNAL_LINK] placeholders in "
      "the ARTICLE BODY (NOT in FAQ answers).\n"
      "\n"
      "FUNNEL STRATEGY: Articles marked [commercial] or [comparison] are high-conversion "
      "articles. PRIORITIZE linking to these in your article body — they help readers take the "
      "next step after learning from your informational article.\n"
      "\n"
      "AVAILABLE CLUSTER ARTICLES:\n"
      "1. \"Beste grasmaaier\" → use keyword: \"Beste grasmaaier kw\" [commercial]\n"
      "2. \"Tuin\" → use keyword: \"Tuin kw\"\n"
      "   Related topics: a, b, c, d\n"
      "   About: " +
      std::string(120, 'x') +
      "\n"
      "\n"
      "MANDATORY RULES:\n"
      "1. Pick 2-2 articles from the list above (each article used ONCE — no repeats)\n"
      "2. For each picked article, find a paragraph in the article body where the linked topic "
      "naturally comes up\n"
      "3. Write a natural flowing sentence where 2-5 words refer to the linked topic — use "
      "KEYWORD-RICH anchor text\n"
      "4. Place the [INTERNAL_LINK: keyword anchor | focus keyword] placeholder around those "
      "2-5 words\n";
  auto block = prompts::internal_link_context(targets, "informational");
  // Only the opening, up to rule 4, is compared word for word; the later rules are checked by
  // their numbers and a few fixed phrases.
  EXPECT_EQ(block.substr(0, expected.size()), expected);
  EXPECT_NE(block.find("\n5. "), std::string::npos);
  EXPECT_NE(block.find("\n6. MAXIMUM 1 [INTERNAL_LINK] per paragraph — NEVER put multiple links "
                       "in one paragraph\n7. "),
            std::string::npos);
  EXPECT_NE(block.find("\n   GOOD: "), std::string::npos);
  EXPECT_NE(block.find("\n   BAD: "), std::string::npos);
  const std::string last =
      "\n9. DO NOT place [INTERNAL_LINK] in FAQ answers — links belong in the article body "
      "where context is natural";
  // Comparing the tail shows that rule 9 ends the block, with no line feed after it.
  EXPECT_EQ(block.substr(block.size() - last.size()), last);
}

TEST(Prompts, InternalLinkOrderCountsAndFunnel) {
  auto five = prompts::link_targets({article("i1", "informational"), article("c1", "commercial"),
                                     article("x1", "comparison"), article("o1", "other"),
                                     article("c2", "commercial")});
  // Reads the listed titles back in order. The numbered rules also start with digits and a dot, so
  // the pattern asks for a quoted title and the arrow as well. It needs multiline mode for ^ to
  // match at each line and not just at the start of the block.
  auto entries = [](const std::string& block) {
    static const platform::regex::Regex re("^\\d+\\. \"([^\"]*)\" \u2192",
                                           platform::regex::multiline);
    std::vector<std::string> titles;
    for (const auto& m : re.find_all(block)) titles.push_back(m.str(1));
    return titles;
  };

  auto informational = prompts::internal_link_context(five, "informational");
  // For an informational brief comparison targets come first, then commercial ones, then the rest.
  // Within a group the input order holds: c1 before c2, i1 before o1.
  EXPECT_EQ(entries(informational), (std::vector<std::string>{"x1", "c1", "c2", "i1", "o1"}));
  EXPECT_NE(informational.find("Pick 3-4 DIFFERENT"), std::string::npos);
  EXPECT_NE(informational.find("FUNNEL STRATEGY"), std::string::npos);
  // An intent outside the known ones is still shown as a mark; informational targets carry none.
  EXPECT_NE(informational.find("\"o1 kw\" [other]"), std::string::npos);

  auto commercial = prompts::internal_link_context(five, "commercial");
  // For a commercial brief the targets stay in the order they were given.
  EXPECT_EQ(entries(commercial), (std::vector<std::string>{"i1", "c1", "x1", "o1", "c2"}));
  EXPECT_EQ(commercial.find("FUNNEL STRATEGY"), std::string::npos);

  // No converting target: no funnel note, even for an informational brief.
  auto plain = prompts::link_targets({article("i1", "informational"), article("o1", "other")});
  EXPECT_EQ(prompts::internal_link_context(plain, "informational").find("FUNNEL"),
            std::string::npos);

  // The lower bound is the number of targets capped at 3 and the upper bound the same number
  // capped at 4, so 3 gives 3-3 and 7 gives 3-4. The first element spells out std::pair because
  // the plain braces after it take their type from it.
  for (auto [n, range] : {std::pair{1, "1-1"}, {2, "2-2"}, {3, "3-3"}, {4, "3-4"}, {7, "3-4"}}) {
    // The targets are identical copies, yet each counts towards the range: repeats are not merged.
    std::vector<prompts::LinkTarget> targets(
        static_cast<std::size_t>(n), prompts::LinkTarget{"t", "k", {}, "", "informational"});
    auto block = prompts::internal_link_context(targets, "informational");
    // The range is printed twice, in the opening line and in rule 1, and the two must agree.
    EXPECT_NE(block.find(std::string("Pick ") + range + " DIFFERENT"), std::string::npos) << n;
    EXPECT_NE(block.find(std::string("1. Pick ") + range + " articles"), std::string::npos) << n;
  }
  // Without targets there is no block at all, not even a heading.
  EXPECT_EQ(prompts::internal_link_context({}, "informational"), "");
}

TEST(Prompts, InternalLinkExcerptCutsCharactersNotBytes) {
  std::string excerpt;
  // This letter takes two bytes in UTF-8, so 130 of them are 260 bytes. A cut at 120 bytes would
  // leave only 60 letters.
  for (int i = 0; i < 130; ++i) excerpt += "é";
  auto block = prompts::internal_link_context(
      prompts::link_targets({article("t", "informational", "[]", excerpt)}), "commercial");
  std::string expected;
  for (int i = 0; i < 120; ++i) expected += "é";
  // The blank line straight after the 120th letter shows that nothing, such as an ellipsis, is
  // added at the cut.
  EXPECT_NE(block.find("   About: " + expected + "\n\n"), std::string::npos);
}

}  // namespace

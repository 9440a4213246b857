/*
 * Checks the parts of a polish request and its reply: the language profile, the prompt templates,
 * the tool schema and the joining of reply text. The tests call the functions directly and compare
 * exact values, without a server or fixture. Templates are run through refine::fill, so the two
 * have to agree on the placeholder keys.
 */
#include "refine/polish.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;

TEST(PolishLanguage, LockedToSevenLanguages) {
  const std::pair<std::string, std::string> cases[] = {
      {"EN", "en"},    {" de ", "de"}, {"nl", "nl"}, {"en-GB", "nl"},
      {"pt-BR", "nl"}, {"sv", "nl"},   {"", "nl"},   {"pt", "pt"},
  };
  // Case and surrounding blanks are normalised, but a region suffix is not stripped: "en-GB" falls
  // back to "nl" instead of becoming "en".
  for (const auto& [code, locked] : cases)
    EXPECT_EQ(refine::polish_language(code).code, locked) << code;
  EXPECT_EQ(refine::polish_language("fr").transitions,
            "'d\\'ailleurs', 'pourtant', 'en m\u00eame temps'");
  EXPECT_EQ(refine::polish_language("xx").name, "Dutch");
}

TEST(PolishTemplates, EveryPlaceholderIsFilled) {
  // What the polish puts in; a placeholder outside this list would reach the model unfilled.
  const refine::Pairs values = {{"LANG_NAME", "L"}, {"LANG_CODE", "C"},   {"PRONOUN", "P"},
                                {"FILLER", "F"},    {"TRANSITIONS", "T"}, {"RHETORICAL", "R"},
                                {"TITLE", "Ti"},    {"FOCUS", "Fo"},      {"SECONDARY", "S"},
                                {"CONTENT", "Co"},  {"MISSING", "M"}};
  for (auto text : {refine::polish_system_template(), refine::polish_user_template(),
                    refine::no_search_addendum(), refine::proofread_system_template(),
                    refine::proofread_user_template()}) {
    std::string filled = refine::fill(text, values);
    // Searching for the bare marker catches both a key that is not in the list and a stray "@@".
    EXPECT_EQ(filled.find("@@"), std::string::npos) << text.substr(0, 60);
  }
  // Content carrying a placeholder is not filled again.
  EXPECT_NE(refine::fill(refine::polish_user_template(), {{"CONTENT", "@@TITLE@@"}, {"TITLE", "x"}})
                .find("@@TITLE@@"),
            std::string::npos);
}

TEST(PolishTool, SubmitRewriteSchema) {
  json tool = refine::submit_rewrite_tool();
  EXPECT_EQ(tool["name"], "submit_rewrite");
  EXPECT_EQ(tool["input_schema"]["required"], json({"sources", "rewritten_content"}));
  EXPECT_EQ(tool["input_schema"]["properties"]["sources"]["minItems"], 5);
  EXPECT_EQ(tool["input_schema"]["properties"]["sources"]["items"]["required"],
            json({"name", "url", "claim"}));
  // std::string counts bytes, so a non-ASCII character in the description would add more than one.
  EXPECT_EQ(
      tool["input_schema"]["properties"]["sources"]["items"]["properties"]["name"]["description"]
          .get<std::string>()
          .size(),
      52u);
}

TEST(PolishReplies, TextBlocksJoined) {
  // The second block has another type and the third holds a number as its text; both are left out,
  // and the rest is joined with no separator.
  json blocks = {{{"type", "text"}, {"text", "Hier: "}},
                 {{"type", "server_tool_use"}, {"text", "x"}},
                 {{"type", "text"}, {"text", 3}},
                 {{"type", "text"}, {"text", "```json\n{\"a\": 1}\n```"}}};
  EXPECT_EQ(refine::anthropic_text(blocks), "Hier: ```json\n{\"a\": 1}\n```");
  EXPECT_EQ(refine::anthropic_text(nullptr), "");
}

}  // namespace

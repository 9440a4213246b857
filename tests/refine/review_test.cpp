/*
 * Checks the way from two reviews to a rewritten article: the SEO and EEAT replies are reduced to
 * fixed keys, their findings become numbered instructions, the model rewrites the text, and the
 * result is merged into the article. The pure functions are compared with exact texts and values.
 * The steps that call a model run against a stub server, whose recorded requests show which prompt
 * and model were sent. Much prompt wording is pinned literally, so changing it means changing the
 * expected texts here.
 */
#include "refine/review.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "support/builders.h"
#include "support/stub_server.h"

namespace {

using json = nlohmann::json;

TEST(RewriteIssues, NothingToFixGivesEmptyTexts) {
  EXPECT_EQ(refine::build_rewrite_issues(nullptr, nullptr), "");
  // A text where a list belongs counts as an empty list, and the word "none" as no missing
  // guidance.
  json seo = {{"issues", json::array()}, {"weak_headings", "not a list"}};
  json eeat = {{"missing_expert_guidance", "none"}, {"thin_sections", json::array()}};
  EXPECT_EQ(refine::build_rewrite_issues(seo, eeat), "");
  EXPECT_EQ(refine::build_meta_instructions(seo, "T"), "");
}

TEST(RewriteIssues, NumbersRunAcrossSectionsInFixedOrder) {
  // Complete and incomplete items are mixed on purpose: a missing or empty section, a number among
  // the thin sections, "None" with a capital, and an issue that has just a problem. The expected
  // text shows the fallback for each.
  json eeat = {{"language_errors",
                {{{"broken", "b1"}, {"corrected", "c1"}, {"section", "Intro"}},
                 {{"broken", "b2"}, {"corrected", "c2"}},
                 {{"broken", "b3"}, {"corrected", "c3"}, {"section", ""}}}},
               {"ai_phrases_found", {"kortom"}},
               {"promotional_mentions", {"Merk X"}},
               {"thin_sections", {"Kosten", 7}},
               {"missing_expert_guidance", "None"},
               {"fact_check_issues", {{{"claim", "C"}, {"issue", "I"}}}},
               {"issues",
                {{{"area", "Sources"}, {"severity", "medium"}, {"problem", "p3"}, {"fix", "f3"}},
                 {{"problem", "p4"}}}}};
  // weak_headings comes from the SEO review, yet its section is printed between two EEAT ones. H2
  // lacks a suggestion and a reason, and both print as empty.
  json seo = {{"weak_headings",
               {{{"current", "H"}, {"suggested", "S"}, {"reason", "R"}}, {{"current", "H2"}}}},
              {"issues",
               {{{"area", "Sources"},
                 {"severity", "high"},
                 {"problem", "p1"},
                 {"fix", "f1"},
                 {"section", "Kosten"}},
                {{"area", "\u00e9clat"}, {"severity", "\u00df"}, {"problem", "p2"}}}}};
  // The numbers run on from 1 to 15 over the sections, so a number names one item in the whole
  // list. "None" is printed as item 10 because it does not match the lower-case "none". A
  // fact-check item without a fix tells the model to remove the claim. The remaining issues are
  // grouped by area in order of first appearance, which puts p3 directly after p1, and a SECTION
  // line appears just where the issue names one.
  const std::string expected =
      "\n### LANGUAGE ERRORS (fix ALL of these)\n"
      "1. [HIGH] \"b1\" \u2192 \"c1\" (in section: Intro)\n"
      "2. [HIGH] \"b2\" \u2192 \"c2\" (in section: unknown)\n"
      "3. [HIGH] \"b3\" \u2192 \"c3\" (in section: unknown)\n"
      "\n### WEAK HEADINGS (replace with better versions)\n"
      "4. \"H\" \u2192 \"S\" (reason: R)\n"
      "5. \"H2\" \u2192 \"\" (reason: )\n"
      "\n### AI PHRASES TO REPLACE (rewrite each with natural, specific text)\n"
      "6. \"kortom\" \u2192 replace with concrete, specific information. Do NOT use generic "
      "alternatives.\n"
      "\n### PROMOTIONAL TONE (neutralize these mentions)\n"
      "7. \"Merk X\" \u2192 rewrite as a neutral example, not a recommendation. Use phrasing like "
      "\"sommige gebruikers kiezen voor...\" instead of \"gebruik...\"\n"
      "\n### THIN SECTIONS (expand to 400-600+ words with 3-5 paragraphs of SPECIFIC facts)\n"
      "8. Section \"Kosten\" \u2014 add specific numbers, measurements, concrete examples, or "
      "actionable steps. NO generic statements.\n"
      "   BAD: \"Gezonde voeding is belangrijk voor honden\"\n"
      "   GOOD: \"Volwassen honden hebben voeding nodig met 18-22% eiwit en 5-8% vet\"\n"
      "9. Section \"7\" \u2014 add specific numbers, measurements, concrete examples, or "
      "actionable steps. NO generic statements.\n"
      "   BAD: \"Gezonde voeding is belangrijk voor honden\"\n"
      "   GOOD: \"Volwassen honden hebben voeding nodig met 18-22% eiwit en 5-8% vet\"\n"
      "\n### MISSING EXPERT GUIDANCE\n"
      "10. None\n"
      "   \u2192 Add a paragraph explaining when to consult a professional (doctor, vet, "
      "specialist, etc.) with specific warning signs.\n"
      "   Example: \"Neem contact op met een dierenarts wanneer je hond plotseling minder eet, "
      "koorts heeft of gedragsveranderingen vertoont.\"\n"
      "\n### FACT-CHECK ISSUES (HIGHEST PRIORITY \u2014 factual accuracy)\n"
      "11. [HIGH] CLAIM: \"C\"\n   \u2192 PROBLEM: I\n   \u2192 APPLY FIX: remove the claim "
      "entirely\n"
      // SEO items first within a shared area; full Unicode upper-casing (ß becomes SS).
      "\n### SOURCES\n"
      "12. [HIGH] p1\n   \u2192 FIX: f1\n   \u2192 SECTION: Kosten\n"
      "13. [MEDIUM] p3\n   \u2192 FIX: f3\n"
      "\n### \u00c9CLAT\n"
      "14. [SS] p2\n   \u2192 FIX: \n"
      "\n### UNDEFINED\n"
      "15. [UNDEFINED] p4\n   \u2192 FIX: \n";
  EXPECT_EQ(refine::build_rewrite_issues(seo, eeat), expected);
}

TEST(RewriteIssues, MetaChangesSkipAnUnchangedTitle) {
  json seo = {{"suggested_title", "Same"},
              {"suggested_meta_title", "MT"},
              {"suggested_meta_description", "MD"}};
  // The suggested title equals the current one, so its line is left out while the meta lines stay.
  EXPECT_EQ(refine::build_meta_instructions(seo, "Same"),
            "\n- USE META TITLE: \"MT\"\n- USE META DESCRIPTION: \"MD\"");
  EXPECT_EQ(refine::build_meta_instructions(seo, "Other"),
            "\n- CHANGE TITLE TO: \"Same\"\n- USE META TITLE: \"MT\"\n- USE META DESCRIPTION: "
            "\"MD\"");
  EXPECT_EQ(refine::build_meta_instructions({{"suggested_title", nullptr}}, "T"), "");
}

TEST(ApplyRewrite, CutOffRepairAndKeptFields) {
  // 65 characters, with the full stop at index 63. Adding "Half a senten" gives 78, so the stop
  // lies past the middle at 39 and the text is cut after it.
  const std::string head = "<p>" + std::string(60, 'a') + ". ";
  struct Case {
    std::string name;
    json content;
    std::string expected;
  };
  // A text ending in a tag counts as complete. Otherwise it is cut after its last sentence end, if
  // that lies in the second half, and the paragraph is closed. In "<p>A. " plus 80 letters the
  // stop is at index 4 of 86; cutting there would lose nearly everything, so the text stays whole.
  const Case cases[] = {
      {"complete sentence", "<p>Done.</p>", "<p>Done.</p>"},
      {"ends in a tag", "<p>x</p>\n  ", "<p>x</p>"},
      {"cut in the second half, paragraph closed", head + "Half a senten",
       head.substr(0, head.size() - 1) + "</p>"},
      {"last end in the first half stays whole", "<p>A. " + std::string(80, 'b'),
       "<p>A. " + std::string(80, 'b')},
      {"no sentence end", "<p>" + std::string(20, 'c'), "<p>" + std::string(20, 'c')},
      {"question mark before a closing tag", "<p>" + std::string(20, 'd') + "?</p><p>tail",
       "<p>" + std::string(20, 'd') + "?</p>"},
      {"blank content keeps the article's", "   ", "<p>old</p>"},
      {"non-text content keeps the article's", 5, "<p>old</p>"},
  };
  const json article = {
      {"title", "Old"}, {"content", "<p>old</p>"}, {"slug", "s"}, {"meta_title", "OM"}};
  for (const auto& c : cases) {
    json out = refine::apply_rewrite(article, {{"content", c.content}, {"title", "New"}},
                                     {{"a", 1}}, nullptr);
    EXPECT_EQ(out["content"], c.expected) << c.name;
  }

  json out = refine::apply_rewrite(
      article, {{"content", "<p>New.</p>"}, {"meta_title", ""}, {"word_count", 900}}, {{"a", 1}},
      nullptr);
  // The title stays because the reply has none, and meta_title because the reply's is empty. A
  // meta_description found in neither becomes an empty text, not a missing key.
  EXPECT_EQ(out["title"], "Old");
  EXPECT_EQ(out["meta_title"], "OM");
  EXPECT_EQ(out["meta_description"], "");
  EXPECT_EQ(out["slug"], "s");
  // word_count is taken from the reply, not counted: 900 stands beside a one-word text. Parts that
  // were not supplied are stored as null, so their keys are still there.
  EXPECT_EQ(
      out["quality_review"],
      (json{{"seo", {{"a", 1}}},
            {"eeat", nullptr},
            {"rewrite",
             {{"changes_summary", nullptr}, {"word_count", 900}, {"expected_scores", nullptr}}}}));
}

// A context whose step client is an OpenAI client on the stub.
flow::RefineCtx stub_ctx(const testsupport::StubServer& stub,
                         const std::string& provider = "openai") {
  flow::RefineCtx ctx;
  ctx.llm = Llm{provider, "sk-test", provider == "openai" ? "gpt-4o" : "claude-x", stub.url()};
  ctx.language = "nl";
  return ctx;
}

TEST(ReviewSteps, RepliesReduceToTheFixedKeys) {
  testsupport::StubServer stub;
  struct Case {
    json reply;
    json seo, eeat;
  };
  // These keys of an EEAT result are lists even when the reply lacks them or has another type
  // there.
  const json empty_lists = {{"issues", json::array()},
                            {"language_errors", json::array()},
                            {"thin_sections", json::array()},
                            {"ai_phrases_found", json::array()},
                            {"promotional_mentions", json::array()},
                            {"fact_check_issues", json::array()}};
  auto eeat_with = [&](json extra) {
    json e = empty_lists;
    e["scores"] = nullptr;
    e["overall_score"] = nullptr;
    e["missing_expert_guidance"] = "none";
    e.update(extra);
    return e;
  };
  const json seo_empty = {{"scores", nullptr},
                          {"overall_score", nullptr},
                          {"issues", json::array()},
                          {"weak_headings", json::array()},
                          {"suggested_title", nullptr},
                          {"suggested_meta_title", nullptr},
                          {"suggested_meta_description", nullptr}};
  // Both reviews get the same replies. In the third, overall_seo_score and overall_eeat_score each
  // reach their own review under the common name overall_score, seo_scores becomes scores, and the
  // numeric guidance 3 turns into "none". In the second, the unknown sources_found disappears.
  const Case cases[] = {
      {json::object(), seo_empty, eeat_with(json::object())},
      {{{"issues", "not a list"}, {"missing_expert_guidance", ""}, {"sources_found", {"x"}}},
       seo_empty,
       eeat_with(json::object())},
      {{{"missing_expert_guidance", 3},
        {"overall_seo_score", 80},
        {"overall_eeat_score", 70.0},
        {"seo_scores", {{"a", 1}}},
        {"suggested_title", "T"}},
       [&] {
         json s = seo_empty;
         s["overall_score"] = 80;
         s["scores"] = {{"a", 1}};
         s["suggested_title"] = "T";
         return s;
       }(),
       eeat_with({{"overall_score", 70.0}})},
  };
  flow::ArticleInput input;
  input.title = "Brief title";
  input.focus_keyword = "tenten";
  const json article = {{"title", ""}, {"article_content", "<p>alt</p>"}};
  for (const auto& c : cases) {
    stub.reply("POST", "/v1/chat/completions", testsupport::openai_reply(c.reply));
    EXPECT_EQ(refine::seo_review_inner(stub_ctx(stub), input, article, ""), c.seo) << c.reply;
    EXPECT_EQ(refine::eeat_review_inner(stub_ctx(stub), input, article, "  be brief \n"), c.eeat)
        << c.reply;
  }
  // The brief's title stands in for an empty one, "article_content" for missing content, and
  // the extra instructions come trimmed after their heading; no fact sheet, no research line.
  auto [system, user] = testsupport::prompts_of(stub.requests().back());
  EXPECT_NE(user.find("TITLE: Brief title\n"), std::string::npos);
  EXPECT_NE(user.find("CONTENT:\n<p>alt</p>\n\n\n=== SCORE"), std::string::npos);
  // ends_with also proves that nothing follows the extra instructions, so they have the last word
  // in the system prompt.
  EXPECT_TRUE(system.ends_with(
      "Dutch language quality. You ONLY analyze and score \u2014 you do NOT rewrite. Be strict. "
      "Always quote exact problematic text.\n\nADDITIONAL INSTRUCTIONS FROM THE USER (apply these "
      "in addition to everything above):\nbe brief"));
}

TEST(ReviewSteps, TargetedRewriteModelAndRefusal) {
  testsupport::StubServer stub;
  flow::ArticleInput input;
  const json article = {{"content", "<p>old</p>"}};
  // apply_rewrite alone would quietly keep the old article for blank content; this step throws
  // instead, so a rewrite without text cannot pass as a success.
  stub.reply("POST", "/v1/chat/completions", testsupport::openai_reply({{"content", ""}}));
  try {
    refine::tailored_rewrite_inner(stub_ctx(stub), input, article, nullptr, nullptr, "rules");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "rewrite returned no content");
  }
  // Without reviews: zero scores, empty breakdowns and no issues; the rewrite still runs.
  const std::string user = testsupport::prompts_of(stub.requests().back()).second;
  // The request was recorded before the error was raised, so its prompt can still be examined.
  EXPECT_NE(user.find("SEO Overall: 0/100\nEEAT Overall: 0/100\nSEO Breakdown:\n\nEEAT "
                      "Breakdown:\n\n"),
            std::string::npos);
  EXPECT_NE(user.find("=== SPECIFIC ISSUES TO FIX ===\n\n\n\n=== RULES"), std::string::npos);
  // The context names gpt-4o, but for an OpenAI client the targeted rewrite sends gpt-4o-mini.
  EXPECT_EQ(stub.requests().back().json()["model"], "gpt-4o-mini");

  // An Anthropic client keeps its own model.
  stub.reply("POST", "/v1/messages", testsupport::anthropic_reply({{"content", "<p>New.</p>"}}));
  json out = refine::tailored_rewrite_inner(stub_ctx(stub, "anthropic"), input, article, nullptr,
                                            nullptr, "rules");
  EXPECT_EQ(out["content"], "<p>New.</p>");
  EXPECT_EQ(stub.requests().back().json()["model"], "claude-x");
}

}  // namespace

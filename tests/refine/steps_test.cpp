// The refinement steps end to end: a brief generated through the dispatcher, with the model
// providers and the web search answered by stub servers reached through QUILLORY_ENDPOINTS.
#include <gtest/gtest.h>

#include "lifecycle/commands.h"
#include "platform/runtime.h"
#include "refine/polish.h"
#include "refine/research.h"
#include "refine/review.h"
#include "support/builders.h"
#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace {

using json = nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;
using testsupport::StubServer;

// What follows the address in a generated link. Expected links are built as the opening <a href="
// with the address, then this, then the label and </a>.
const std::string kAnchor = "\" target=\"_blank\" rel=\"noopener nofollow\">";

std::string prose(std::size_t n) {
  return testsupport::words(n, "tent");
}

// The text between two markers of a prompt.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  // A missing opening marker gives an empty string. A missing closing marker gives the rest of the
  // text: find returns npos, and substr cuts the oversized length back to the end.
  auto a = text.find(open);
  if (a == std::string::npos) return "";
  a += open.size();
  return text.substr(a, text.find(close, a) - a);
}

// rfind with position 0 can match only at the start, so the rest of the string is not searched. An
// empty prefix matches every string, which chats("") relies on.
bool starts_with(const std::string& s, std::string_view prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Runs whole pipelines against three stub servers. A test stores its steps with pipeline(), calls
// generate(), and then reads the log, the stored article and the requests the stubs recorded. One
// handler, chat(), plays every OpenAI role and tells them apart by their prompts, so a changed
// prompt opening must be changed here too. The members written_, proofread_ and research_fails_
// steer its replies and must be set before generate().
class RefineSteps : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Maps each provider name to the address of its stub. The stubs are members, so they already
    // exist when SetUp asks for their addresses.
    endpoints_ = std::make_unique<testsupport::EndpointsEnv>(json{
        {"base",
         {{"openai", openai_.url()}, {"anthropic", anthropic_.url()}, {"serper", serper_.url()}}}}
                                                                 .dump());
    site_ = make_site();
    // These values return in the checks: en as "hl" and as English in the prompts, GB lowercased
    // as "gl".
    exec("UPDATE sites SET language='en', country='GB' WHERE id=?1", {site_});
    set("text_provider", "openai");
    set("openai_api_key", "sk-test");
    set("openai_model", "gpt-4o");
    set("serper_api_key", "serper-key");
    // The handler captures this and reads the members when a request arrives, so a test can change
    // the replies after SetUp and between runs.
    openai_.on("POST", "/v1/chat/completions",
               [this](const RecordedRequest& r) { return chat(r); });
    // The placeholder query gets a bare home page, a javascript address and a page with a path, in
    // that order. Only the third is a fitting link for CBS, so taking the first hit would fail the
    // test.
    serper_.on("POST", "/search", [](const RecordedRequest& r) {
      const std::string q = r.json()["q"];
      if (q == "CBS tent sales")
        return StubReply{200, json{{"organic",
                                    {{{"link", "https://www.cbs.nl"}},
                                     {{"link", "javascript:alert(1)"}},
                                     {{"link", "https://www.cbs.nl/en-gb/tents"}}}}}
                                  .dump()};
      json organic = json::array();
      for (int i = 1; i <= 4; ++i)
        organic.push_back({{"title", "Result " + std::to_string(i) + " - " + q},
                           {"link", "https://site" + std::to_string(i) + ".org/" + q.substr(0, 4)},
                           {"snippet", "snippet " + q}});
      return StubReply{200, json{{"organic", organic}}.dump()};
    });
  }
  // Undoes SetUp in reverse, so the endpoint override is still in place while the base fixture
  // shuts down. The stub servers, being members, outlive both.
  void TearDown() override {
    StoreTest::TearDown();
    endpoints_.reset();
  }

  // Stores the steps as the article pipeline of this test's site, and must run before generate().
  void pipeline(const json& steps) {
    exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, ?2)",
         {site_, steps.dump()});
  }
  // The command's null reply does not mean the article is finished. wait_idle() holds the test
  // until the background work is over, so logs, articles and recorded requests can be read right
  // after this returns.
  std::int64_t generate() {
    auto id = make_brief(site_, {{"secondary_keywords", R"(["rain tent","tent pegs"])"}});
    EXPECT_TRUE(ok("generate_brief", {{"id", id}}).is_null());
    platform::runtime::wait_idle();
    return id;
  }
  std::vector<std::string> log_lines(std::int64_t id) {
    std::vector<std::string> out;
    for (auto& r : query("SELECT message FROM logs WHERE brief_id=?1 ORDER BY id", {id}))
      out.push_back(r["message"]);
    return out;
  }
  // The "✓ label (…s) — result" line of a step, or "".
  std::string result_of(std::int64_t id, const std::string& label) {
    // The " (" in the prefix keeps one label from matching a longer one that starts the same. The
    // offset 6 counts bytes, not characters: the parenthesis and two spaces take one each and the
    // dash takes three in UTF-8. A line without that separator gives "".
    for (const auto& line : log_lines(id))
      if (starts_with(line, "\u2713 " + label + " ("))
        return line.substr(
            line.find(") \u2014 ") == std::string::npos ? line.size() : line.find(") \u2014 ") + 6);
    return "";
  }
  // No stored article gives "", so a later search for expected text fails as a normal expectation
  // and does not crash on a missing row.
  std::string stored_content(std::int64_t id) {
    auto rows = query("SELECT content FROM articles WHERE brief_id=?1", {id});
    return rows.empty() ? "" : rows[0]["content"].get<std::string>();
  }
  // The chat requests whose system prompt starts with `prefix`.
  std::vector<json> chats(std::string_view prefix) {
    // Proofread requests with a JSON schema are left out, so an empty prefix returns all the other
    // chats. The order is that of arrival, which lets a test take the first one as the research
    // call.
    std::vector<json> out;
    for (const auto& r : openai_.requests()) {
      json body = r.json();
      if (body.contains("response_format") && body["response_format"]["type"] == "json_schema")
        continue;
      if (starts_with(body["messages"][0]["content"].get<std::string>(), prefix))
        out.push_back(body);
    }
    return out;
  }

  // Picks the reply by role. The schema check comes first and the writer's reply last, because the
  // writer is recognised only by matching none of the prompts above it. A new step whose prompt is
  // not listed here would therefore get the writer's answer.
  StubReply chat(const RecordedRequest& r) {
    json body = r.json();
    if (body.contains("response_format") && body["response_format"]["type"] == "json_schema") {
      // Cuts the article HTML out of the proofread prompt, so the reply builds on what the earlier
      // steps really sent.
      std::string user = body["messages"][1]["content"];
      std::string text = between(user, "TEKST (HTML):\n", "\n\nmissing_sources");
      return testsupport::openai_reply(
          {{"corrected_content", proofread_(text)}, {"corrections_count", 1}});
    }
    const std::string system = body["messages"][0]["content"];
    const std::string user = body["messages"][1]["content"];
    // Research is recognised by its user message, since its system prompt is empty.
    if (starts_with(user, "Generate 6-8")) {
      if (research_fails_) return StubReply{500, R"({"error":{"message":"down"}})"};
      // The blank string and the number 7 are there to be dropped: four entries must end up as "2
      // queries" in the log and as two searches.
      return testsupport::openai_reply({{"queries", {"tent facts", "  ", 7, "tent study"}}});
    }
    // One score is an integer and one a float, because the rewrite prompt shows them differently,
    // as 60/100 and 90.0/100. The other fields supply the weak heading, the issue and the new
    // titles which that prompt must list.
    if (starts_with(system, "You are a senior SEO analyst"))
      return testsupport::openai_reply(
          {{"overall_seo_score", 72},
           {"seo_scores",
            {{"title_optimization", {{"score", 60}}}, {"word_count", {{"score", 90.0}}}}},
           {"weak_headings",
            {{{"current", "Intro"}, {"suggested", "Why tents leak"}, {"reason", "vague"}}}},
           {"issues",
            {{{"area", "Meta Tags"},
              {"severity", "high"},
              {"problem", "too short"},
              {"fix", "longer"}}}},
           {"suggested_title", "Best tents for rain"},
           {"suggested_meta_title", "Best tents for rain in 2026"},
           {"summary", "not kept"}});
    // The language error has no severity or section, so the defaults HIGH and unknown show up in
    // the rewrite prompt. The guidance field is an empty string where a list could be expected,
    // and must add no issue.
    if (starts_with(system, "You are a senior content quality analyst"))
      return testsupport::openai_reply(
          {{"overall_eeat_score", 64},
           {"language_errors", {{{"broken", "tent tent"}, {"corrected", "a tent"}}}},
           {"missing_expert_guidance", ""},
           {"sources_found", {"x"}}});
    // Returns the writer's text with a paragraph added, so the placeholder and the fact markers
    // are still there for the later steps.
    if (starts_with(system, "You are a senior English content editor"))
      return testsupport::openai_reply({{"title", "Best tents for rain"},
                                        {"content", written_ + "<p>Rewritten.</p>"},
                                        {"meta_title", "Best tents for rain in 2026"},
                                        {"word_count", 200}});
    // Echoes the article inside a CDATA wrapper that must not reach the stored text, and names a
    // source whose address must not appear there either.
    if (starts_with(system, "You are a senior content editor improving")) {
      std::string content = between(user, "<<<CONTENT\n", "\nCONTENT\n");
      return testsupport::openai_reply(
          {{"rewritten_content", "<![CDATA[" + content + "<p>Polished.</p>]]>"},
           {"sources", {{{"name", "Tent"}, {"url", "https://tent.example/x"}}}}});
    }
    if (starts_with(system, "You are a language editor"))  // the proofread without OpenAI key
      return testsupport::openai_reply(
          {{"corrected_content",
            proofread_(between(user, "TEKST (HTML):\n", "\n\nmissing_sources"))}});
    // The default reply, for the writer.
    return testsupport::openai_reply({{"title", "Best tents"}, {"content", written_}});
  }

  StubServer openai_, anthropic_, serper_;
  std::unique_ptr<testsupport::EndpointsEnv> endpoints_;
  std::int64_t site_ = 0;
  bool research_fails_ = false;
  // Holds one marker that research can resolve, one number beyond the results it can have, and one
  // placeholder. Each test starts with this text, since the fixture is built anew for every test.
  std::string written_ = "<h2>Intro</h2><p>" + prose(150) +
                         " Sales grew [F1] fast [F9].</p><p>Per <source name=\"CBS\" "
                         "query=\"tent sales\" /> data.</p>";
  // Turns the article text in the proofread prompt into the corrected text. Tests replace it to
  // imitate a proofreader that damages the HTML.
  std::function<std::string(const std::string&)> proofread_ = [](const std::string& text) {
    return text + "<p>Proofread.</p>";
  };
};

TEST_F(RefineSteps, SitePipelineResearchesReviewsRewritesCitesAndPolishes) {
  // The order carries data forward: research feeds the writer and the E-E-A-T review, both reviews
  // feed the rewrite, and the sources are resolved before the polish sees the text.
  pipeline(json::array({testsupport::pipeline_step("research", "Research"),
                        testsupport::pipeline_step("write", "Write"),
                        testsupport::pipeline_step("seo_review", "SEO"),
                        testsupport::pipeline_step("eeat_review", "EEAT"),
                        testsupport::pipeline_step("tailored_rewrite", "Fix"),
                        testsupport::pipeline_step("resolve_sources", "Sources"),
                        testsupport::pipeline_step("final_polish", "Polish")}));
  auto id = generate();

  // The count of sources is one per query that was searched, not one per result; the stub returned
  // four results for each.
  EXPECT_EQ(result_of(id, "Research"), "2 queries, 2 sources");
  EXPECT_EQ(result_of(id, "SEO"), "done");
  EXPECT_EQ(result_of(id, "EEAT"), "done");
  EXPECT_EQ(result_of(id, "Fix"), "rewritten");
  EXPECT_EQ(result_of(id, "Sources"), "sources resolved");
  EXPECT_EQ(result_of(id, "Polish"), "polished");

  // Research: the query prompt alone, on gpt-4.1-mini; three results asked per query.
  auto research = chats("");
  ASSERT_FALSE(research.empty());
  // Research runs before the writer, so its call is the first one recorded.
  json ask = research.front();
  EXPECT_EQ(ask["messages"][0]["content"], "");
  EXPECT_EQ(ask["model"], "gpt-4.1-mini");
  EXPECT_EQ(ask["temperature"], 0.5);
  const std::string type =
      query("SELECT article_type FROM briefs WHERE id=?1", {id})[0]["article_type"];
  // An article type that is empty in the brief is passed to the prompt as "blog post", so the
  // expected text follows the stored value.
  EXPECT_EQ(ask["messages"][1]["content"],
            refine::fill(refine::research_prompt_template(),
                         {{"LANG", "English"},
                          {"TITLE", "Best tents"},
                          {"FOCUS", "best tents"},
                          {"ARTICLE_TYPE", type.empty() ? "blog post" : type}}));
  // Two searches come from research and one from the placeholder, whose name and query are joined
  // to "CBS tent sales". That one asks for five results, which leaves more to choose a fitting
  // page from.
  auto searches = serper_.requests();
  ASSERT_EQ(searches.size(), 3u);
  const std::pair<std::string, int> expected_searches[] = {
      {"tent facts", 3}, {"tent study", 3}, {"CBS tent sales", 5}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(searches[i].json(), (json{{"gl", "gb"},
                                        {"hl", "en"},
                                        {"num", expected_searches[i].second},
                                        {"q", expected_searches[i].first}}));
    EXPECT_EQ(searches[i].header("X-API-KEY"), "serper-key");
  }

  // The fact sheet reaches the writer and the E-E-A-T review.
  // The second chat is the writer's (after the research queries).
  auto [writer_system, writer_user] = testsupport::prompts_of(openai_.requests().at(1));
  // Confirms that request 1 is the writer's: the review and rewrite prompts contain this phrase.
  EXPECT_EQ(writer_system.find("You are a senior"), std::string::npos);
  EXPECT_NE(writer_user.find("RESEARCH SOURCES (from Serper \u2014 real web snippets for "
                             "inspiration):\n\n--- Topic: \"tent facts\" ---\n\u2022 Result 1 - "
                             "tent facts\n  (URL: https://site1.org/tent)\n"),
            std::string::npos);
  auto eeat = chats("You are a senior content quality analyst");
  ASSERT_EQ(eeat.size(), 1u);
  EXPECT_NE(eeat[0]["messages"][1]["content"].get<std::string>().find(
                "\nRESEARCH FACT SHEET:\nRESEARCH SOURCES (from Serper"),
            std::string::npos);
  EXPECT_EQ(eeat[0]["temperature"], 0.2);

  // The reviews: their system prompts are the templates the pipeline editor shows, filled.
  auto seo = chats("You are a senior SEO analyst");
  ASSERT_EQ(seo.size(), 1u);
  EXPECT_EQ(seo[0]["model"], "gpt-4o");
  EXPECT_EQ(seo[0]["temperature"], 0.2);
  // The expected prompt is built from the template the command returns, so a step that used a
  // different text from the one shown in the editor would fail here.
  EXPECT_EQ(seo[0]["messages"][0]["content"],
            refine::fill(ok("pipeline_default_prompt", {{"step", "seo_review"}, {"lang", "en"}})
                             .get<std::string>(),
                         {{"LANG", "English"}}));
  EXPECT_NE(seo[0]["messages"][1]["content"].get<std::string>().find(
                "SECONDARY KEYWORDS: rain tent, tent pegs\n"),
            std::string::npos);

  // The targeted rewrite: gpt-4o-mini, the numbered issues and the meta block.
  auto fix = chats("You are a senior English content editor");
  ASSERT_EQ(fix.size(), 1u);
  EXPECT_EQ(fix[0]["model"], "gpt-4o-mini");
  EXPECT_EQ(fix[0]["temperature"], 0.3);
  const std::string fix_user = fix[0]["messages"][1]["content"];
  // The breakdown lists only scores the review returned. The E-E-A-T reply had none, so its
  // heading is followed by an empty line.
  EXPECT_NE(
      fix_user.find("SEO Overall: 72/100\nEEAT Overall: 64/100\nSEO Breakdown:\n"
                    "  title_optimization: 60/100\n  word_count: 90.0/100\nEEAT Breakdown:\n\n"),
      std::string::npos);
  // Numbering runs on across the groups, 1 to 3, and does not restart under each heading. The
  // string is matched as one piece, so an extra group between these would fail the test.
  EXPECT_NE(fix_user.find("=== SPECIFIC ISSUES TO FIX ===\n"
                          "\n### LANGUAGE ERRORS (fix ALL of these)\n"
                          "1. [HIGH] \"tent tent\" \u2192 \"a tent\" (in section: unknown)\n"
                          "\n### WEAK HEADINGS (replace with better versions)\n"
                          "2. \"Intro\" \u2192 \"Why tents leak\" (reason: vague)\n"
                          "\n### META TAGS\n3. [HIGH] too short\n   \u2192 FIX: longer\n"
                          "\n\n=== META TAG CHANGES ===\n"
                          "- CHANGE TITLE TO: \"Best tents for rain\"\n"
                          "- USE META TITLE: \"Best tents for rain in 2026\"\n"),
            std::string::npos);
  // The site pipeline step brings its own instructions, and they must be added to the template's
  // text, not replace it.
  const std::string fix_system = fix[0]["messages"][0]["content"];
  EXPECT_NE(fix_system.find("ADDITIONAL INSTRUCTIONS FROM THE USER (apply these in addition to "
                            "everything above):\nQUALITY RULES"),
            std::string::npos);

  // The polish without an Anthropic key: the step's client, no sweep of its sources; then the
  // proofread on OpenAI with its strict schema and no temperature.
  auto polish = chats("You are a senior content editor improving");
  ASSERT_EQ(polish.size(), 1u);
  EXPECT_EQ(polish[0]["temperature"], 0.3);
  EXPECT_NE(polish[0]["messages"][0]["content"].get<std::string>().find(
                std::string(refine::no_search_addendum())),
            std::string::npos);
  // Collected by hand because chats() leaves schema requests out.
  std::vector<RecordedRequest> proofreads;
  for (const auto& r : openai_.requests())
    if (r.json().contains("response_format") &&
        r.json()["response_format"]["type"] == "json_schema")
      proofreads.push_back(r);
  ASSERT_EQ(proofreads.size(), 1u);
  json pr = proofreads[0].json();
  // The field must be absent altogether, not sent as null or zero.
  EXPECT_FALSE(pr.contains("temperature"));
  EXPECT_EQ(pr["model"], "gpt-4o-mini");
  // The strict format needs every property listed as required and additional ones forbidden, so a
  // field added to the schema has to be added in both places.
  EXPECT_EQ(pr["response_format"]["json_schema"],
            (json{{"name", "proofread_result"},
                  {"strict", true},
                  {"schema",
                   {{"type", "object"},
                    {"properties",
                     {{"corrected_content", {{"type", "string"}}},
                      {"corrections_count", {{"type", "integer"}}}}},
                    {"required", {"corrected_content", "corrections_count"}},
                    {"additionalProperties", false}}}}));
  EXPECT_EQ(proofreads[0].header("Authorization"), "Bearer sk-test");
  // An empty list although the polish reply named a source: without web search its sources are
  // neither swept into the text nor passed on to the proofreader.
  EXPECT_NE(
      pr["messages"][1]["content"].get<std::string>().find("skip if no matching sentence):\n[]\n"),
      std::string::npos);

  // The stored article: the source and the first fact linked, the unknown fact gone, the
  // rewrite, polish and proofread in place.
  const std::string content = stored_content(id);
  // The link goes to the third search hit. The first is on the right host but has no path, and the
  // second is not a web address.
  EXPECT_NE(
      content.find("Per <a href=\"https://www.cbs.nl/en-gb/tents" + kAnchor + "CBS</a> data."),
      std::string::npos)
      << content;
  // [F1] is the first result of the first query, and its label is the title up to " - ". [F9]
  // cannot exist, since two queries with at most four results give no more than eight, so it
  // disappears with the blank before it.
  EXPECT_NE(
      content.find("Sales grew <a href=\"https://site1.org/tent" + kAnchor + "Result 1</a> fast."),
      std::string::npos)
      << content;
  for (const char* part : {"<p>Rewritten.</p>", "<p>Polished.</p>", "<p>Proofread.</p>"})
    EXPECT_NE(content.find(part), std::string::npos) << part;
  // Leftovers that must not reach a reader: an open placeholder, a marker, the CDATA wrapper and
  // the address from the polish reply.
  for (const char* gone : {"<source", "[F", "CDATA", "tent.example"})
    EXPECT_EQ(content.find(gone), std::string::npos) << gone;
}

// A model reply block that hands in a rewrite through the submit_rewrite tool.
json tool_use(const json& input) {
  return {{"type", "tool_use"}, {"id", "t1"}, {"name", "submit_rewrite"}, {"input", input}};
}

// Wraps content blocks in a successful reply, so a test can mix text, search and tool blocks in
// one answer.
StubReply anthropic_blocks(const json& blocks) {
  return StubReply{200,
                   json{{"content", blocks}, {"role", "assistant"}, {"type", "message"}}.dump()};
}

// Adds an Anthropic key to the fixture and cuts the pipeline to writing and polishing. The text
// provider stays OpenAI, so the writer and the proofreader still go through chat() while the
// rewrite goes to the Anthropic stub. The key is stored with blanks around it, and messages()
// expects it without them.
class AnthropicPolish : public RefineSteps {
 protected:
  void SetUp() override {
    RefineSteps::SetUp();
    set("anthropic_api_key", " ak-test ");
    pipeline(json::array({testsupport::pipeline_step("write", "Write"),
                          testsupport::pipeline_step("final_polish", "Polish")}));
  }
  // Returns the bodies in order of arrival and checks path and headers of each request on the way,
  // so resends are covered as well.
  std::vector<json> messages() {
    std::vector<json> out;
    for (const auto& r : anthropic_.requests()) {
      EXPECT_EQ(r.path, "/v1/messages");
      EXPECT_EQ(r.header("x-api-key"), "ak-test");
      EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
      out.push_back(r.json());
    }
    return out;
  }
};

TEST_F(AnthropicPolish, WebSearchRewriteSweepsAndRestoresLinks) {
  set("anthropic_model", "claude-e2e-sweep");
  // The provider rejects the first request and names the thinking type it wants in the message
  // text. The step must read the type from there and resend.
  const json thinking_error = {
      {"error",
       {{"type", "invalid_request_error"},
        {"message", "thinking: {\"type\": \"adaptive\"} is required for this model"}}}};
  // Only CBS occurs in the rewritten text. Milieu Centraal has no mention to link, so it takes the
  // other path, to the proofreader.
  const json sources = {{{"name", "CBS"}, {"url", "https://www.cbs.nl/tents"}, {"claim", "sales"}},
                        {{"name", "Milieu Centraal"},
                         {"url", "https://www.milieucentraal.nl/x"},
                         {"claim", "waste"}}};
  // Replies are used in order: the rejection, then the answer. The answer mixes text and search
  // blocks with two submit_rewrite calls, of which the first must count. Its XML header and CDATA
  // wrapper have to be stripped.
  anthropic_.replies(
      "POST", "/v1/messages",
      {StubReply{400, thinking_error.dump()},
       anthropic_blocks(
           {{{"type", "text"}, {"text", "Searching."}},
            {{"type", "server_tool_use"}, {"name", "web_search"}},
            tool_use({{"rewritten_content",
                       "<?xml version=\"1.0\"?><![CDATA[<p>The CBS counts tents.</p>]]>"},
                      {"sources", sources}}),
            tool_use({{"rewritten_content", "<p>second call</p>"}, {"sources", json::array()}})})});
  // The proofreader drops the link; the final sweep puts it back.
  proofread_ = [](const std::string&) { return std::string("<p>The CBS counts many tents.</p>"); };
  auto id = generate();
  EXPECT_EQ(result_of(id, "Polish"), "polished");

  auto sent = messages();
  // One rejected request and one resend; a third would mean that the type was not taken over from
  // the message.
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& body : sent) {
    // A json object iterates in key order, so the expected list is alphabetical. Comparing all
    // keys also shows that nothing else, such as a temperature, is sent.
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"max_tokens", "messages", "model", "system",
                                              "thinking", "tools"}));
    EXPECT_EQ(body["model"], "claude-e2e-sweep");
    EXPECT_EQ(body["max_tokens"], 16000);
    EXPECT_EQ(body["tools"][0], refine::submit_rewrite_tool());
    EXPECT_EQ(body["tools"][1],
              (json{{"max_uses", 8}, {"name", "web_search"}, {"type", "web_search_20250305"}}));
    EXPECT_EQ(body["system"][0]["cache_control"], (json{{"type", "ephemeral"}}));
    EXPECT_EQ(body["messages"].size(), 1u);
  }
  // The first try switches thinking off, and the second uses the type named in the error. The
  // single message checked above shows that the resend does not add the failed exchange to the
  // conversation.
  EXPECT_EQ(sent[0]["thinking"], (json{{"type", "disabled"}}));
  EXPECT_EQ(sent[1]["thinking"], (json{{"type", "adaptive"}}));
  const std::string system = sent[0]["system"][0]["text"];
  EXPECT_TRUE(starts_with(system, "You are a senior content editor improving blog articles."));
  EXPECT_NE(system.find("The target language is **English** (code: en)."), std::string::npos);
  EXPECT_EQ(system.find("NO WEB SEARCH AVAILABLE"), std::string::npos);

  // The source not placed by the sweep goes to the proofreader, pretty-printed.
  std::string proofread_user;
  for (const auto& r : openai_.requests())
    if (r.json().contains("response_format") &&
        r.json()["response_format"]["type"] == "json_schema")
      proofread_user = r.json()["messages"][1]["content"];
  // The CBS link is already in the text before the proofreader sees it, so the first sweep runs
  // between rewrite and proofread.
  EXPECT_NE(proofread_user.find("TEKST (HTML):\n<p>The <a href=\"https://www.cbs.nl/tents" +
                                kAnchor + "CBS</a> counts tents.</p>\n"),
            std::string::npos)
      << proofread_user;
  // Only the unplaced source is listed. Its keys come out in alphabetical order, whatever order
  // the model used.
  EXPECT_NE(
      proofread_user.find("skip if no matching sentence):\n[\n  {\n    \"claim\": \"waste\",\n"
                          "    \"name\": \"Milieu Centraal\",\n    \"url\": "
                          "\"https://www.milieucentraal.nl/x\"\n  }\n]\n"),
      std::string::npos)
      << proofread_user;
  // The proofreader's new word "many" stays and the link it dropped is back, so the last sweep
  // works on the corrected text and not on the earlier version.
  EXPECT_EQ(stored_content(id), "<p>The <a href=\"https://www.cbs.nl/tents" + kAnchor +
                                    "CBS</a> counts many tents.</p>");
}

TEST_F(AnthropicPolish, FailuresKeepTheContent) {
  // A provider that keeps naming another thinking type gets two resends, then the rewrite
  // fails; the proofread fails too. The article stays as written.
  set("anthropic_model", "claude-e2e-flip");
  // Builds a rejection that names the given thinking type, in the same wording the step reads the
  // type from.
  auto err = [](const char* type) {
    return StubReply{
        400,
        json{{"error", {{"message", std::string("thinking: {\"type\": \"") + type + "\"} needed"}}}}
            .dump()};
  };
  // Four replies are queued but three are used: the first request, then one resend for "enabled"
  // and one for "adaptive". The next demand ends the attempts, so a provider that keeps changing
  // its mind cannot cause an endless loop.
  anthropic_.replies("POST", "/v1/messages",
                     {err("enabled"), err("adaptive"), err("enabled"), err("adaptive")});
  // Takes the place of the fixture's handler. Only the proofread fails; the writer must still get
  // its text from chat(), or there would be no content to keep.
  openai_.on("POST", "/v1/chat/completions", [this](const RecordedRequest& r) {
    if (r.json().contains("response_format") &&
        r.json()["response_format"]["type"] == "json_schema")
      return StubReply{500, R"({"error":{"message":"busy"}})"};
    return chat(r);
  });
  auto id = generate();
  // Both failures stay inside the step: it still reports success, and the pipeline stores the
  // article.
  EXPECT_EQ(result_of(id, "Polish"), "polished");
  EXPECT_EQ(anthropic_.requests().size(), 3u);
  const std::string content = stored_content(id);
  EXPECT_NE(content.find("Sales grew"), std::string::npos);
  EXPECT_EQ(content.find("Proofread"), std::string::npos);
}

TEST_F(AnthropicPolish, TextAnswerAndNoProofreadKey) {
  // No OpenAI key for the proofread: it runs on the step's own client with the JSON reminder.
  // The rewrite comes as a JSON answer in the text blocks.
  set("anthropic_model", "claude-e2e-text");
  // An empty value counts as no key. Writer and proofreader then both run on the Anthropic client.
  exec("UPDATE settings SET value='' WHERE key='openai_api_key'");
  set("text_provider", "anthropic");
  // One handler serves three roles. A body with tools is the rewrite, and its answer has words
  // before a fenced JSON block with a trailing comma, all of which the step must cope with.
  anthropic_.on("POST", "/v1/messages", [](const RecordedRequest& r) {
    json body = r.json();
    if (body.contains("tools"))
      return anthropic_blocks({{{"type", "text"}, {"text", "Done. "}},
                               {{"type", "text"},
                                {"text",
                                 "```json\n{\"rewritten_content\": \"<p>From text.</p>\", "
                                 "\"sources\": [],}\n```"}}});
    // Only reached without tools, where system is a plain string. The rewrite sends it as a list
    // of blocks, and converting that to a string would throw, so the tools check has to come
    // first.
    const std::string system = body["system"];
    if (starts_with(system, "You are a language editor")) {
      EXPECT_NE(system.find("\n\nReturn a JSON object with keys corrected_content (string) and "
                            "corrections_count (integer)."),
                std::string::npos);
      // No corrections_count is given, and the corrected text must be used all the same.
      return testsupport::anthropic_reply({{"corrected_content", "<p>From text, proofread.</p>"}});
    }
    return testsupport::anthropic_reply(
        {{"title", "Best tents"}, {"content", "<p>" + testsupport::words(150, "tent") + "</p>"}});
  });
  auto id = generate();
  EXPECT_EQ(result_of(id, "Polish"), "polished");
  EXPECT_EQ(stored_content(id), "<p>From text, proofread.</p>");
}

TEST_F(RefineSteps, ResearchFallsBackAndWorksWithoutSearchKey) {
  // A failing model call: the three fallback queries, searched for a Portuguese site in Brazil.
  exec("UPDATE sites SET language='pt', country='' WHERE id=?1", {site_});
  // Makes the query call answer 500, so the step has to build its queries from the focus keyword.
  research_fails_ = true;
  pipeline(json::array({testsupport::pipeline_step("research", "Research"),
                        testsupport::pipeline_step("write", "Write")}));
  auto id = generate();
  // A failed model call does not fail the step: the three fallback queries are searched like any
  // others.
  EXPECT_EQ(result_of(id, "Research"), "3 queries, 3 sources");
  std::vector<std::string> queries;
  for (const auto& r : serper_.requests()) {
    // With the country empty, the search region follows from the language: pt gives br.
    EXPECT_EQ(r.json()["gl"], "br");
    EXPECT_EQ(r.json()["hl"], "pt");
    queries.push_back(r.json()["q"]);
  }
  // The fallback words are Dutch whatever the site's language; the test holds them to exactly this
  // text and order.
  EXPECT_EQ(queries, (std::vector<std::string>{"best tents onderzoek", "best tents cijfers",
                                               "best tents rapport"}));

  // Without a web-search key the model is still asked, nothing is searched and the writer sees
  // the no-research notice.
  exec("UPDATE settings SET value='' WHERE key='serper_api_key'");
  research_fails_ = false;
  // The stub keeps the requests of the first run, so the second run is judged by the count not
  // growing.
  const std::size_t searches = serper_.requests().size();
  auto second = generate();
  EXPECT_EQ(result_of(second, "Research"), "2 queries, 0 sources");
  EXPECT_EQ(serper_.requests().size(), searches);
  // Looks through the chats of both runs, since the stub keeps them all; one prompt with the
  // notice is enough.
  bool notice = false;
  for (const auto& r : openai_.requests())
    notice = notice || r.body.find("No verified research available.") != std::string::npos;
  EXPECT_TRUE(notice);
}

TEST_F(RefineSteps, SourcesWithoutSearchKeyBecomeNames) {
  // Without a key the placeholder cannot be looked up, yet the step must still run, because the
  // raw tag may not stay in the article.
  exec("UPDATE settings SET value='' WHERE key='serper_api_key'");
  pipeline(json::array({testsupport::pipeline_step("write", "Write"),
                        testsupport::pipeline_step("resolve_sources", "Sources")}));
  auto id = generate();
  EXPECT_EQ(result_of(id, "Sources"), "sources resolved");
  EXPECT_TRUE(serper_.requests().empty());
  const std::string content = stored_content(id);
  // The placeholder becomes the plain name. No research step ran, so both fact markers vanish
  // together with the blanks before them.
  EXPECT_NE(content.find("Sales grew fast.</p><p>Per CBS data.</p>"), std::string::npos) << content;
}

// The steps after the writer see its reply as written: a placeholder an HTML parser would read
// otherwise (a value opened by " and closed by ') is searched and linked, and the text after it
// reaches the stored article.
TEST_F(RefineSteps, PlaceholdersOfEveryFormAreResolvedAndTheTextAfterThemKept) {
  // Every search now gets the same single hit, so the cases differ only in how the placeholder is
  // written.
  serper_.reply("POST", "/search", 200,
                json{{"organic", {{{"link", "https://bron.example/a/b"}}}}}.dump());
  pipeline(json::array({testsupport::pipeline_step("write", "Write"),
                        testsupport::pipeline_step("resolve_sources", "Sources")}));
  auto link = [](const std::string& name) {
    return "<a href=\"https://bron.example/a/b" + kAnchor + name + "</a>";
  };
  struct Case {
    std::string placeholders;
    std::vector<std::string> searches;
    std::string resolved;
  };
  // The searches column holds name and query joined by a space. In the last case the same pair
  // occurs twice: it is searched once, and both places get the link.
  const Case cases[] = {
      {"<source name=\"EU\" query=\"regels\"/>", {"EU regels"}, link("EU")},
      {"<source name='Nibud' query='budget' />", {"Nibud budget"}, link("Nibud")},
      {"<source name=\"Mix' query='mq' />", {"Mix mq"}, link("Mix")},
      {"<source name=\"EU\" query=\"regels\"/> en <source name=\"Mix' query='mq' />",
       {"EU regels", "Mix mq"},
       link("EU") + " en " + link("Mix")},
      {"<SOURCE Name='CBS' QUERY=\"energie\"></source>", {"CBS energie"}, link("CBS")},
      {"<source name=\"A\" query=\"b\"></source> <source name=\"A\" query=\"b\" / >",
       {"A b"},
       link("A") + " " + link("A")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.placeholders);
    // Set before generate(), as the stub writer returns it word for word. The closing paragraph is
    // there to show that text after an oddly quoted placeholder is not swallowed.
    written_ =
        "<p>" + prose(120) + "</p><p>Bron: " + c.placeholders + ".</p><p>Laatste alinea.</p>";
    // All cases share one stub, so this index marks where the searches of the current case begin.
    const auto before = serper_.requests().size();
    auto id = generate();
    std::vector<std::string> searches;
    for (std::size_t i = before; i < serper_.requests().size(); ++i)
      searches.push_back(serper_.requests()[i].json()["q"].get<std::string>());
    EXPECT_EQ(searches, c.searches);
    // Compares the whole article and not a fragment, so lost or changed text anywhere around the
    // link is noticed.
    EXPECT_EQ(stored_content(id),
              "<p>" + prose(120) + "</p><p>Bron: " + c.resolved + ".</p><p>Laatste alinea.</p>");
  }
}

TEST_F(RefineSteps, DefaultPromptsAreTheTemplatesTheStepsFill) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"research", refine::research_prompt_template()},
      {"seo_review", refine::seo_system_template()},
      {"eeat_review", refine::eeat_system_template()},
      {"tailored_rewrite", refine::rewrite_system_template()},
      {"final_polish", refine::polish_system_template()},
      {"proofread", refine::proofread_system_template()},
  };
  // Asking for German must still return the raw template: the command leaves the placeholders for
  // the step to fill.
  for (const auto& [key, text] : cases) {
    EXPECT_EQ(ok("pipeline_default_prompt", {{"step", key}, {"lang", "de"}}), std::string(text))
        << key;
  }
  // Lengths in bytes, so an accidental edit to a template is noticed. A deliberate one has to
  // update the number here.
  EXPECT_EQ(refine::research_prompt_template().size(), 397u);
  EXPECT_EQ(refine::seo_system_template().size(), 203u);
  EXPECT_EQ(refine::eeat_system_template().size(), 254u);
  EXPECT_EQ(refine::rewrite_system_template().size(), 613u);
  // This step sends no prompt to a model, so its default is an empty string and not an error.
  EXPECT_EQ(ok("pipeline_default_prompt", {{"step", "resolve_sources"}, {"lang", "en"}}), "");
}

}  // namespace

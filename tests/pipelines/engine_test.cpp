/*
 * Tests the engine that runs a list of steps, from the text helpers up to whole runs. A run takes
 * an environment (brief, site, model client) and a state that is passed from step to step; it logs
 * a start line and a result line for a step, merges answers into the article and stops or goes on
 * after a failure by the step's rules. The fixture queues model replies on a stub server, so a
 * reply has to be queued before the step that asks for it. Progress is checked through the log
 * rows of the brief.
 */
#include <gtest/gtest.h>

#include "pipeline_fixture.h"
#include "platform/error.h"
#include "prompts/cluster_prompts.h"

namespace {

using json = nlohmann::json;
using pipetest::make_step;
using pipetest::PipelineTest;
using testsupport::words;

// Returns the message of a failed run, or "(no error)" when it finishes, so a test that expects a
// failure shows a readable difference if none comes. Exceptions of other types pass through and
// fail the test.
std::string run_error(const flow::Env& env, const std::vector<flow::Step>& steps,
                      flow::State state = {}) {
  try {
    flow::run(env, steps, std::move(state));
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Render, ReplacesKnownPlaceholdersInOnePass) {
  flow::Vars vars = {{"title", "Tents"}, {"a", "{{b}}"}, {"b", "B"}};
  EXPECT_EQ(flow::render("{{title}} and {{title}}, {{unknown}}, {{ title }}", vars),
            "Tents and Tents, {{unknown}}, {{ title }}");
  // Inserted values are not scanned again: "a" holds the text {{b}}, and that text stays although
  // "b" has a value.
  EXPECT_EQ(flow::render("{{a}}", vars), "{{b}}");
  // With three braces the inner pair forms the placeholder, and the outermost brace on each side
  // is kept as text.
  EXPECT_EQ(flow::render("{{{title}}}", vars), "{Tents}");
  // Names compare exactly, and a placeholder that is never closed is copied as it stands.
  EXPECT_EQ(flow::render("{{Title}}", vars), "{{Title}}");
  EXPECT_EQ(flow::render("{{title", vars), "{{title");
}

TEST(Render, EncodesForAddressesAndJson) {
  flow::Vars vars = {{"q", "a b&c=/d"}, {"v", "say \"hi\"\n\\"}};
  // The value is encoded as a component, so "&", "=" and "/" inside it can't change the structure
  // of the address: "a b&c=/d" becomes a%20b%26c%3D%2Fd. The fixed text around it is left alone.
  EXPECT_EQ(flow::render_url("https://x.test/s?q={{q}}", vars),
            "https://x.test/s?q=a%20b%26c%3D%2Fd");
  // Escaping depends on where the placeholder stands. Inside a JSON string, quotes, line breaks
  // and backslashes are escaped; outside one, the value goes in raw. The third case starts with an
  // escaped quote, which must not count as the end of the string, so its value is escaped as well.
  EXPECT_EQ(flow::render_json(R"({"t": "{{v}}", "raw": {{v}}, "esc": "\"{{v}}"})", vars),
            "{\"t\": \"say \\\"hi\\\"\\n\\\\\", \"raw\": say \"hi\"\n\\, \"esc\": \"\\\"say "
            "\\\"hi\\\"\\n\\\\\"}");
  // The catalogue's own example yields valid JSON for any content.
  flow::Vars article = {{"title", "A \"quoted\" title"}, {"content", "<p class=\"x\">\n</p>"}};
  json body =
      json::parse(flow::render_json(R"({"title": "{{title}}", "html": "{{content}}"})", article));
  EXPECT_EQ(body["title"], "A \"quoted\" title");
  EXPECT_EQ(body["html"], "<p class=\"x\">\n</p>");
}

TEST(Helpers, LinesToHeadersAndMergeArticle) {
  flow::Vars vars = {{"domain", "example.com"}};
  // Blank lines are skipped and placeholders in the value are filled in.
  EXPECT_EQ(flow::lines_to_headers("Accept: application/json\n\nX-Site: {{domain}}", vars),
            (flow::HeaderPairs{{"Accept", "application/json"}, {"X-Site", "example.com"}}));
  // The split is at the first colon, so "X-T: a:b:c" keeps "a:b:c" as its value. A line without a
  // colon is dropped, while " :x" stays as a pair with an empty name.
  EXPECT_EQ(flow::lines_to_headers("Accept:application/json\r\nno colon\n :x\nX-T: a:b:c", vars),
            (flow::HeaderPairs{{"Accept", "application/json"}, {"", "x"}, {"X-T", "a:b:c"}}));
  // Placeholders are filled in on the value side alone; in the name they remain as text.
  EXPECT_EQ(flow::lines_to_headers("{{domain}}: v", vars),
            (flow::HeaderPairs{{"{{domain}}", "v"}}));

  json article = {{"title", "Old"}, {"content", "<p>x</p>"}, {"keep", 1}};
  // Four cases in one merge: a null doesn't overwrite "title", "slug" and "faq_items" are taken
  // over, "other" is not an accepted key and is left out, and "keep" stays because merging removes
  // nothing.
  flow::merge_article(
      article,
      json{{"title", nullptr}, {"slug", "s"}, {"other", 2}, {"faq_items", json::array({1})}});
  EXPECT_EQ(article, (json{{"title", "Old"},
                           {"content", "<p>x</p>"},
                           {"keep", 1},
                           {"slug", "s"},
                           {"faq_items", json::array({1})}}));
  // An answer that is an array changes nothing, even if an object inside it has a title.
  flow::merge_article(article, json::array({{{"title", "T"}}}));
  EXPECT_EQ(article["title"], "Old");
  // A member that is not a string, or a value that is not an object, reads as "", so callers need
  // no type check of their own.
  EXPECT_EQ(flow::text_member(json{{"k", 1}}, "k"), "");
  EXPECT_EQ(flow::text_member(json{{"k", "v"}}, "k"), "v");
  EXPECT_EQ(flow::text_member(json::array(), "k"), "");
}

// Gives each test a site with a domain, a brief for it and an environment built from both. Tests
// change env_ freely, since it is built anew for each one.
class EngineTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    site_ = make_site("My Site");
    // The domain must be set before env_for runs, because the environment holds a copy of the
    // site's row and would not see a later update.
    exec("UPDATE sites SET domain='example.com' WHERE id=?1", {site_});
    brief_ = make_brief(site_);
    env_ = env_for(brief_);
  }
  // A step that puts an article in place without a model: custom_llm answering via the stub.
  flow::Step writer(const std::string& label = "Writer") {
    // The "json" output makes the answer get merged into the article, and "stop" ends the run at
    // this step if the answer fails.
    return make_step("custom_llm", label,
                     {{"user", "write"}, {"output", "json"}, {"on_error", "stop"}});
  }
  // Queues one chat reply whose message text is the article as JSON.
  void answer_article(const json& article) {
    llm_.reply("POST", "/v1/chat/completions", testsupport::openai_reply(article.dump()));
  }
  std::int64_t site_ = 0, brief_ = 0;
  flow::Env env_;
};

TEST_F(EngineTest, VarsForOverlaysTheBuiltInValues) {
  flow::State state;
  // "content" is in both the kept vars and the article, and the article's value wins. "mine"
  // matches no built-in name and comes through unchanged.
  state.vars = {{"content", "stored"}, {"mine", "kept"}};
  // meta_title holds a number here, so its variable is an empty text.
  state.article = {{"content", "<p>html</p>"}, {"meta_title", 3}};
  state.competitor_analysis = json{{"summary", "x"}};
  state.research = flow::ResearchResult{"FACTS", {"q"}, json::array()};
  env_.secondary_keywords = {"a", "b"};
  auto vars = flow::vars_for(env_, state);
  EXPECT_EQ(vars["title"], "Best tents");
  EXPECT_EQ(vars["content"], "<p>html</p>");
  EXPECT_EQ(vars["mine"], "kept");
  EXPECT_EQ(vars["meta_title"], "");
  EXPECT_EQ(vars["secondary_keywords"], "a, b");
  EXPECT_EQ(vars["language"], "English");
  EXPECT_EQ(vars["site_name"], "My Site");
  EXPECT_EQ(vars["domain"], "example.com");
  EXPECT_EQ(vars["year"], "2026");
  EXPECT_EQ(vars["research"], "FACTS");
  EXPECT_EQ(vars["competitors"], R"({"summary":"x"})");
  EXPECT_EQ(vars["brief"], "{}");
  EXPECT_EQ(flow::render("{{title}}/{{year}}", vars), "Best tents/2026");
  // The title comes from the brief until the article has one of its own.
  state.article["title"] = "Article title";
  EXPECT_EQ(flow::vars_for(env_, state)["title"], "Article title");
}

TEST_F(EngineTest, LlmForChoosesTheStepClient) {
  set("openai_api_key", "sk-settings-9999");
  struct Case {
    json config;
    std::string provider, key, model;
  };
  // The key shows which client was picked: the environment's key means the default client was
  // reused, perhaps with another model, and the settings key means a new client was built.
  const Case cases[] = {
      {json::object(), "openai", "sk-test-1234", "gpt-4o"},
      {{{"model", "gpt-4.1-mini"}}, "openai", "sk-test-1234", "gpt-4.1-mini"},
      {{{"provider", ""}}, "openai", "sk-test-1234", "gpt-4o"},
      {{{"provider", "openai"}, {"model", "m"}}, "openai", "sk-test-1234", "m"},
      // Only the exact provider text matches the default client: a new one comes from the
      // settings.
      {{{"provider", "OpenAI"}}, "openai", "sk-settings-9999", "gpt-4o"},
      {{{"provider", "Anthropic"}, {"model", "x"}}, "openai", "sk-settings-9999", "x"},
  };
  for (const auto& c : cases) {
    Llm llm = flow::llm_for(env_, c.config);
    EXPECT_EQ(llm.provider, c.provider) << c.config.dump();
    EXPECT_EQ(llm.api_key, c.key) << c.config.dump();
    EXPECT_EQ(llm.model, c.model) << c.config.dump();
  }
  // A new client needs its key at once: with none in the settings, llm_for throws before any
  // request is made.
  try {
    flow::llm_for(env_, {{"provider", "anthropic"}});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Anthropic API key missing (Settings)");
  }
}

TEST_F(EngineTest, WithResearchAndArticleInput) {
  flow::State state;
  state.article = {{"content", "c"}};
  // Without research the article comes back as it is; with research, a copy gets the fact sheet,
  // the queries and the sources.
  EXPECT_EQ(flow::with_research(state), state.article);
  state.research = flow::ResearchResult{"F", {"q1", "q2"}, json::array({{{"query", "q1"}}})};
  json copy = flow::with_research(state);
  EXPECT_EQ(copy["research_fact_sheet"], "F");
  EXPECT_EQ(copy["research_data"],
            (json{{"queries", {"q1", "q2"}}, {"sources", json::array({{{"query", "q1"}}})}}));
  // The research keys go on the copy alone and must not end up in the article itself.
  EXPECT_FALSE(state.article.contains("research_fact_sheet"));

  env_.site_settings = {{"tone_of_voice", {{"formality", "formal"}}}};
  auto input = flow::article_input(env_);
  EXPECT_EQ(input.title, "Best tents");
  EXPECT_EQ(input.article_type, "informational");
  EXPECT_EQ(input.brief_content, json::object());
  EXPECT_EQ(input.tone_of_voice, (json{{"formality", "formal"}}));
  EXPECT_EQ(input.domain, "example.com");
}

TEST_F(EngineTest, ProgressLinesAndStopRules) {
  // The answer is wrapped in html and body tags, which gives the later "Tidy" step something to
  // work on.
  answer_article(
      {{"content", "<html><body><p>" + words(5) + "</p></body></html>"}, {"title", "T"}});
  // The order puts each rule to use: a step that comes before the article, one switched off, the
  // writer, a cleaning step that works, a failure that is passed over, a failure that stops, and a
  // step that must not be reached.
  std::vector<flow::Step> steps = {
      make_step("clean_html"),  // before any article: skipped, not failed
      make_step("images", "Off", json::object(), false),
      writer(),
      make_step("clean_html", "Tidy"),
      make_step("custom_llm", "No prompt"),
      make_step("custom_llm", "Stops", {{"on_error", "stop"}}),
      make_step("clean_html", "Never"),
  };
  // The error that ends the run is the step's own message with its label in front.
  EXPECT_EQ(run_error(env_, steps), "Stops: This step has no prompt");
  // The step switched off leaves no line at all, nor does "Never", as the run ended before it. A
  // step without a label is logged by its type, and a skipped step still gets a tick.
  EXPECT_EQ(log_lines(brief_),
            (std::vector<std::string>{
                "\u25b6 clean_html",
                "\u2713 clean_html (#s) \u2014 skipped (no article yet \u2014 put this step after "
                "'Write the article')",
                "\u25b6 Writer", "\u2713 Writer (#s) \u2014 merged", "\u25b6 Tidy",
                "\u2713 Tidy (#s) \u2014 ok", "\u25b6 No prompt",
                "\u2717 No prompt (#s): This step has no prompt", "\u25b6 Stops",
                "\u2717 Stops (#s): This step has no prompt"}));
}

TEST_F(EngineTest, RunNeedsAnArticleAndCleansResearchKeys) {
  // The check for an article comes after the steps, so a list whose only step is off fails with
  // this message and logs nothing.
  EXPECT_EQ(run_error(env_, {make_step("write", "", json::object(), false)}),
            "The pipeline produced no article \u2014 it needs a 'Write the article' step");
  EXPECT_TRUE(log_lines(brief_).empty());

  // A failing writer with on_error "continue" does not stop, but leaves no article.
  flow::Step write_continue =
      make_step("write", "", {{"on_error", "continue"}, {"provider", "anthropic"}});
  EXPECT_EQ(run_error(env_, {write_continue}),
            "The pipeline produced no article \u2014 it needs a 'Write the article' step");
  EXPECT_EQ(log_lines(brief_).back(), "\u2717 write (#s): Anthropic API key missing (Settings)");

  // The write step keeps the whole answer; the research keys still never leave the run.
  const std::string content = "<p>" + words(120) + "</p>";
  // The model's answer itself carries both research keys, and the start state carries research
  // too. The finished article must hold neither, so just "content" is left.
  answer_article({{"content", content}, {"research_fact_sheet", "F"}, {"research_data", 1}});
  flow::State start;
  start.research = flow::ResearchResult{"F", {}, json::array()};
  flow::State out = flow::run(env_, {make_step("write")}, start);
  EXPECT_EQ(out.article, (json{{"content", content}}));
}

// A run taken up again from its kept state goes on as if it had never stopped: the state comes
// back whole, and the run starts at the step given and tells after each step that ran (a failed
// one that does not stop included) how far it got.
TEST_F(EngineTest, AKeptRunGoesOnWhereItStopped) {
  // Sets every kind of member the state can carry, optional ones included, so one that is lost in
  // the round trip shows up below.
  flow::State s;
  s.article = {{"title", "T"}, {"content", "<p>" + words(60) + "</p>"}, {"faq_items", {1, 2}}};
  s.vars = {{"summary", "short"}, {"hook", "{\"a\":1}"}};
  s.lesson_ids = {4, 9};
  s.seo_review = {{"score", 7}};
  s.eeat_review = json::array({"x"});
  s.research_notes = "notes";
  s.research = flow::ResearchResult{"facts", {"q1", "q2"}, json::array({{{"query", "q1"}}})};
  s.competitor_analysis = json{{"avg_word_count", 1200}};
  s.product_research = json{{"notes", {"n"}}};
  s.featured_image = "https://img.test/a.jpg";
  // Going through text, not just a JSON value, proves that the state survives being written out
  // and parsed again.
  const flow::State back = flow::state_of(json::parse(flow::state_json(s).dump()));
  EXPECT_EQ(back.article, s.article);
  EXPECT_EQ(back.vars, s.vars);
  EXPECT_EQ(back.lesson_ids, s.lesson_ids);
  EXPECT_EQ(back.seo_review, s.seo_review);
  EXPECT_EQ(back.eeat_review, s.eeat_review);
  EXPECT_EQ(back.research_notes, s.research_notes);
  ASSERT_TRUE(back.research);
  EXPECT_EQ(back.research->fact_sheet, "facts");
  EXPECT_EQ(back.research->queries, s.research->queries);
  EXPECT_EQ(back.research->sources, s.research->sources);
  EXPECT_EQ(back.competitor_analysis, s.competitor_analysis);
  EXPECT_EQ(back.product_research, s.product_research);
  EXPECT_EQ(back.featured_image, s.featured_image);
  // Equal variables mean that prompts filled in after resuming match those of a run that never
  // stopped.
  EXPECT_EQ(flow::vars_for(env_, back), flow::vars_for(env_, s));
  // A fresh state stays fresh.
  EXPECT_EQ(flow::state_json(flow::state_of(flow::state_json({}))), flow::state_json({}));

  const std::vector<flow::Step> steps = {
      make_step("custom_llm", "Done before"),
      make_step("clean_html", "Off", json::object(), false),
      make_step("custom_llm", "No prompt"),
      make_step("clean_html", "Tidy"),
      make_step("custom_llm", "Stops", {{"on_error", "stop"}}),
  };
  std::vector<std::size_t> done;
  // The run starts at index 1, so "Done before" is not run again. Index 1 is off and reports
  // nothing, index 2 fails without stopping and reports 3, index 3 succeeds and reports 4, and
  // index 4 stops the run with an error and reports nothing. The number is the index of the step
  // to go on with, so resuming at 4 would try "Stops" again.
  EXPECT_THROW(flow::run(env_, steps, s, 1,
                         [&](std::size_t n, const flow::State& at) {
                           done.push_back(n);
                           EXPECT_EQ(at.vars, s.vars);
                         }),
               Error);
  EXPECT_EQ(done, (std::vector<std::size_t>{3, 4}));
  EXPECT_EQ(log_lines(brief_), (std::vector<std::string>{
                                   "\u25b6 No prompt",
                                   "\u2717 No prompt (#s): This step has no prompt",
                                   "\u25b6 Tidy",
                                   "\u2713 Tidy (#s) \u2014 ok",
                                   "\u25b6 Stops",
                                   "\u2717 Stops (#s): This step has no prompt",
                               }));
}

TEST_F(EngineTest, UnavailableStepsFailClearly) {
  answer_article({{"content", "<p>x</p>"}});
  std::vector<flow::Step> steps = {writer("W"), make_step("images")};
  flow::State out = flow::run(env_, steps);
  auto lines = log_lines(brief_);
  EXPECT_EQ(lines[3], "\u2717 images (#s): Image creation is not available yet");
  EXPECT_EQ(out.article["content"], "<p>x</p>");

  // The writing step of a rewrite run stops it.
  env_.rewrite = flow::Rewrite{"Fix the intro", "<p>old</p>"};
  // A rewrite step stops on errors by default, so its message ends the run.
  EXPECT_EQ(run_error(env_, {make_step("rewrite", "Rewrite with the feedback")}),
            "Rewrite with the feedback: The rewrite with feedback is not available yet");
  env_.rewrite.reset();
  // Once the environment holds no rewrite, the same step is skipped instead of failing. Calling
  // exec directly returns the result text that a run would put in its log line.
  EXPECT_EQ(flow::exec(make_step("rewrite"), env_, out), "skipped (not a rewrite)");
}

TEST_F(EngineTest, ProductRunsGetTheirNamesChecked) {
  auto product_brief =
      make_brief(site_, {{"brief_content", {{"product_names", {"Tent A", 3, "Tent B"}}}},
                         {"article_type", "product"}});
  env_ = env_for(product_brief);
  // The 3 among the names is not a string and is passed over, and the order of the others is kept.
  EXPECT_EQ(flow::product_names(env_), (std::vector<std::string>{"Tent A", "Tent B"}));
  answer_article({{"content", "<p>x</p>"}});
  // Product blocks are not available yet: the content stays as the steps left it.
  EXPECT_EQ(flow::run(env_, {writer()}).article["content"], "<p>x</p>");
  flow::State state;
  // This brief is no product brief, so the step is skipped and no model answer is needed.
  EXPECT_EQ(flow::exec(make_step("product_research"), env_for(brief_), state),
            "skipped (no products)");
}

TEST_F(EngineTest, BodyImagePromptsFallBackToGenericOnes) {
  // There are 15 filled headings, more than the prompt takes, with tags inside them to show that
  // the plain text is used.
  std::string html;
  for (int i = 1; i <= 15; ++i) html += "<h2>Section <b>" + std::to_string(i) + "</b></h2><p>x</p>";
  html += "<h2> </h2>";
  llm_.reply(
      "POST", "/v1/chat/completions",
      testsupport::openai_reply(R"({"body_prompts": [" one ", ""], "body_captions": ["c"]})"));
  // After trimming, " one " is usable and "" is not. One prompt is too few, so prompts and
  // captions are both replaced by the generic ones; the caption "c" is dropped as well, since it
  // belonged to the rejected prompts.
  auto [prompts, captions] = flow::body_image_prompts(env_, html, {});
  json generic = cluster_prompts::fallback_image_terms("Best tents", "best tents", "en");
  EXPECT_EQ(json(prompts), generic["body_prompts"]);
  EXPECT_EQ(json(captions), generic["body_captions"]);
  EXPECT_EQ(
      log_lines(brief_),
      (std::vector<std::string>{"body images: using generic prompts (model returned too few)"}));
  auto [system, user] = pipetest::prompts_of(chats().at(0));
  EXPECT_EQ(system,
            "You write image prompts for an AI image generator. Answer with one JSON object only.");
  // Headings appear without their tags, and the list ends at the twelfth.
  EXPECT_NE(user.find("Section headings:\n- Section 1\n- Section 2\n"), std::string::npos);
  EXPECT_NE(user.find("- Section 12\n\nReturn"), std::string::npos);
  EXPECT_EQ(user.find("Section 13"), std::string::npos);
  EXPECT_NE(user.find("5-10 words in English,"), std::string::npos);

  llm_.reply("POST", "/v1/chat/completions",
             testsupport::openai_reply(R"({"body_prompts": [" one ", "two"]})"));
  // Two usable prompts are enough. They are trimmed and kept, and missing captions give an empty
  // list, not the generic captions.
  auto [two, none] = flow::body_image_prompts(env_, html, {});
  EXPECT_EQ(two, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(none.empty());
}

TEST_F(EngineTest, RecentFeaturedImagesNewestFirst) {
  // "local.jpg" and the NULL added below must be left out: the list holds web addresses, http as
  // well as https. The last one inserted comes first.
  for (const char* image : {"https://img/1.jpg", "local.jpg", "http://img/2.jpg"})
    exec("INSERT INTO articles (site_id, title, featured_image) VALUES (?1, 't', ?2)",
         {site_, image});
  exec("INSERT INTO articles (site_id, title, featured_image) VALUES (?1, 't', NULL)", {site_});
  EXPECT_EQ(flow::recent_featured_images(*db_, site_),
            (std::vector<std::string>{"http://img/2.jpg", "https://img/1.jpg"}));
  EXPECT_TRUE(flow::recent_featured_images(*db_, site_ + 1).empty());
}

}  // namespace

// A brief run through a site's own pipeline against stub servers: the model, the links the
// article points to, and the web address of the user's own step.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "html/sanitize.h"
#include "pipeline_fixture.h"
#include "pipelines/operations.h"
#include "platform/error.h"
#include "support/complex_replies.h"
#include "support/endpoints_env.h"
#include "support/proxy_stub.h"

namespace {

using json = nlohmann::json;
using pipetest::PipelineTest;
using testsupport::openai_reply;
using testsupport::RecordedRequest;
using testsupport::StubReply;
using testsupport::words;

using testsupport::too_complex_once_unwrapped;
using testsupport::too_complex_reply;

// Gives the tests a site, a brief and stub servers for the model, the linked pages and the user's
// web requests. The servers listen on ports chosen at run time, so addresses are built from the
// live objects and not written as constants. A test saves a pipeline for the site, runs it on the
// brief, then compares the returned state, the progress lines and the requests the stubs recorded.
class SitePipelineRun : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    site_ = make_site("My Site");
    exec("UPDATE sites SET domain='https://www.example.com/' WHERE id=?1", {site_});
    brief_ = make_brief(site_);

    // These replies cover the branches of the link check. /ok passes on HEAD; /moved refuses HEAD
    // with 405 but passes on GET; /gone fails on HEAD with 404 and gets no second try; /forbidden
    // gets its second try after 403 and fails that too.
    links_.reply("HEAD", "/ok", 200, "");
    links_.reply("HEAD", "/moved", 405, "");
    links_.reply("GET", "/moved", 200, "fine", "text/plain");
    links_.reply("HEAD", "/gone", 404, "");
    links_.reply("HEAD", "/forbidden", 403, "");
    links_.reply("GET", "/forbidden", 500, "no", "text/plain");
    // The null title is deliberate input: merging this answer has to set the slug and leave the
    // article's title as the writer made it.
    hook_.reply("POST", "/hook", 200, R"({"slug": "best-tents", "title": null})");
    hook_.reply("POST", "/fail", 500, "boom", "text/plain");

    // Answers for steps that merge a reply into the article. In /list and /blank the slug is
    // usable while the content is not, so a merge that took members one at a time would show up as
    // a stray slug.
    hook_.reply("POST", "/complex", 200, json{{"content", too_complex_reply()}}.dump());
    hook_.reply("POST", "/wrapped", 200, json{{"content", too_complex_once_unwrapped()}}.dump());
    hook_.reply("POST", "/list", 200, R"({"content": ["x"], "slug": "s"})");
    hook_.reply("POST", "/blank", 200, R"({"content": " ", "slug": "s"})");

    // One handler plays every chat call and tells the calls apart by model name, then by system
    // prompt. It reads content_ and the link server's port when a request arrives, so a test may
    // set content_ up to the moment it starts the run.
    llm_.on("POST", "/v1/chat/completions", [this](const RecordedRequest& r) {
      // A step set to one of these models gets that content: in an article when JSON was asked
      // for, else alone.
      const json unusable = {{"hostile", too_complex_reply()},
                             {"wrapped", too_complex_once_unwrapped()},
                             {"list", json::array({"x"})},
                             {"number", 5},
                             {"object", {{"a", "b"}}}};
      // In the last branch the value must be a string, as get<std::string>() throws on other JSON
      // types. The "list", "number" and "object" models therefore fit steps that ask for JSON,
      // while "hostile" and "wrapped" work for both kinds.
      if (auto it = unusable.find(r.json()["model"].get<std::string>()); it != unusable.end())
        return r.json().contains("response_format")
                   ? openai_reply(json{{"title", "Tents"}, {"content", *it}}.dump())
                   : openai_reply(it->get<std::string>());
      // The summary contains quotes and a line break so that a later step has to escape them when
      // it places the text in a JSON body.
      auto [system, user] = pipetest::prompts_of(r);
      if (system == "You summarise.") return openai_reply("Short \"quoted\" summary\nin two lines");
      return openai_reply(json{{"title", "Tents \"2026\""},
                               {"content", content_.empty() ? article_html() : content_}}
                              .dump());
    });
  }

  // The operations are shared by the whole process, so replacements made by one test would leak
  // into the next without this. It does nothing visible for tests that left them alone.
  void TearDown() override {
    flow::operations() = saved_operations_;
    PipelineTest::TearDown();
  }

  // Holds one link for each outcome: working, working on GET, dead, refused, own domain, relative,
  // mail, and a repeat of the first. The visible text is 130 words: 1 in the heading, 120 from
  // words(120) and 9 in the link texts, with "Gone text" counting as two. The progress line of the
  // write step depends on that sum.
  std::string article_html() const {
    const std::string l = links_url();
    return "<html><body><h1>Tents</h1><p>" + words(120) + " <a class=\"x\" title=\"t\" href=\"" +
           l + "/ok\">OK</a> <a href='" + l + "/moved'>Moved</a> <a href=\"" + l +
           "/gone\">Gone text</a> <a href=\"" + l +
           "/forbidden\">Forbidden</a> <a href=\"https://example.com/page\">Own</a> "
           "<a href=\"/local\">Local</a> <a href=\"mailto:a@b.c\">Mail</a> <a href=\"" +
           l + "/ok\">Again</a></p></body></html>";
  }

  // Tests pick steps from this list by position: 0 is the writer, 2 the link check and 6 the
  // failing notification, so inserting or moving a step means changing those indexes. The summary
  // step has to stay ahead of the CMS step, whose body uses {{summary}}. The disabled images step
  // is there to show that it leaves no progress lines.
  json site_steps() const {
    return json::array({
        {{"id", "write"}, {"type", "write"}, {"label", "Write the article"}},
        {{"id", "clean"}, {"type", "clean_html"}},
        {{"id", "links"}, {"type", "validate_links"}, {"label", "Check external links"}},
        {{"id", "sum"},
         {"type", "custom_llm"},
         {"label", "Summarise"},
         {"config",
          {{"system", "You summarise."},
           {"user", "Summarise {{title}} for {{site_name}}"},
           {"output", "variable"},
           {"var_name", "summary"}}}},
        {{"id", "img"}, {"type", "images"}, {"enabled", false}},
        {{"id", "send"},
         {"type", "http_request"},
         {"label", "Send to CMS"},
         {"config",
          {{"method", "post"},
           {"url", hook_.url() + "/hook?site={{site_name}}&api_key=k3y"},
           {"headers", "X-Token: abc\nX-Title: {{title}}"},
           {"body", R"({"title": "{{title}}", "summary": "{{summary}}", "year": {{year}}})"},
           {"var_name", "cms"},
           {"merge_json", true}}}},
        {{"id", "notify"},
         {"type", "http_request"},
         {"label", "Notify"},
         {"config", {{"url", hook_.url() + "/fail"}}}},
    });
  }

  // A web request step that posts the body to the hook.
  json send_step(const std::string& body) const {
    // No method is configured, and the tests find the request as a POST, the method the hook has a
    // reply for. The body is a template; its placeholders are filled in when the step runs.
    return {{"id", "send"},
            {"type", "http_request"},
            {"label", "Send"},
            {"config", {{"url", hook_.url() + "/hook"}, {"body", body}}}};
  }

  // links.test stands in for the public sites the article links to.
  std::string links_url() const { return "http://links.test:" + std::to_string(links_.port()); }

  // Copied when the fixture is constructed, before a test body can replace an operation, which
  // makes it the state that TearDown puts back.
  const flow::Operations saved_operations_ = flow::operations();
  std::int64_t site_ = 0, brief_ = 0;
  std::string content_;  // the writer's reply, when not article_html()
  testsupport::StubServer links_;
  testsupport::StubServer hook_;
  testsupport::EndpointsEnv routes_{
      json{{"connect_to", {fmt::format("links.test:{0}:127.0.0.1:{0}", links_.port())}}}.dump()};
};

TEST_F(SitePipelineRun, WritesTheProgressLinesAndSendsTheExactRequests) {
  // The empty array means the pipeline was saved without notes, so no step was dropped or added on
  // the way.
  EXPECT_EQ(ok("save_pipeline", {{"kind", "article"}, {"siteId", site_}, {"steps", site_steps()}}),
            json::array());
  // A source of "site" proves that the saved list was read back. With a fallback list the
  // expectations below would be checking other steps.
  auto loaded = flow::load_steps(*db_, "article", site_);
  ASSERT_EQ(loaded.source, "site");

  // The run returns normally although Notify fails at the end: a web request step without on_error
  // logs its failure and lets the run go on.
  flow::State state = flow::run(env_for(brief_), loaded.steps);

  const std::string hook = hook_.url();
  // Times are compared as "#", since they differ from run to run. A step without a label appears
  // under its type, as clean_html does, and the disabled images step has no line at all. The
  // failure line quotes the address, the status and the reply's text.
  EXPECT_EQ(log_lines(brief_),
            (std::vector<std::string>{
                "\u25b6 Write the article", "\u2713 Write the article (#s) \u2014 130 words",
                "\u25b6 clean_html", "\u2713 clean_html (#s) \u2014 ok",
                "\u25b6 Check external links", "\u2713 Check external links (#s) \u2014 ok",
                "\u25b6 Summarise", "\u2713 Summarise (#s) \u2014 stored as {{summary}}",
                "\u25b6 Send to CMS", "\u2713 Send to CMS (#s) \u2014 HTTP 200 OK", "\u25b6 Notify",
                "\u2717 Notify (#s): " + hook + "/fail answered 500 Internal Server Error: boom"}));

  // The link check: HEAD first, GET only after 403 or 405, every address in order.
  std::vector<std::string> checks;
  for (const auto& r : links_.requests()) {
    checks.push_back(r.method + " " + r.path);
    EXPECT_EQ(r.header("User-Agent"), "LinkValidator/1.0");
  }
  // /ok appears twice because the article links to it twice. The 404 of /gone is final, so no GET
  // follows it. The own, relative and mail links cause no request.
  EXPECT_EQ(checks, (std::vector<std::string>{"HEAD /ok", "HEAD /moved", "GET /moved", "HEAD /gone",
                                              "HEAD /forbidden", "GET /forbidden", "HEAD /ok"}));

  const std::string l = links_url();
  // The result of cleaning and link checking together. The html and body wrappers and the class
  // and title attributes are gone; a working external link gains rel and target; a dead one
  // shrinks to its text. "Again" loses its link although /ok works, because that address is
  // already linked earlier in the article.
  EXPECT_EQ(
      state.article["content"],
      "<h1>Tents</h1><p>" + words(120) + " <a href=\"" + l +
          "/ok\" rel=\"nofollow noopener\" target=\"_blank\">OK</a> <a href=\"" + l +
          "/moved\" rel=\"nofollow noopener\" target=\"_blank\">Moved</a> Gone text "
          "Forbidden <a href=\"https://example.com/page\">Own</a> <a href=\"/local\">Local</a> "
          "<a href=\"mailto:a@b.c\">Mail</a> Again</p>");

  // The user's own web request: method, address, headers and body as rendered.
  ASSERT_EQ(hook_.requests().size(), 2u);
  // Requests are recorded in order of arrival, so index 0 is the CMS step and index 1 the
  // notification.
  const RecordedRequest sent = hook_.requests()[0];
  EXPECT_EQ(sent.method, "POST");
  // The placeholder's value is percent-encoded for the address, turning "My Site" into
  // "My%20Site", while the fixed part of the address stays as written.
  EXPECT_EQ(sent.target, "/hook?site=My%20Site&api_key=k3y");
  EXPECT_EQ(sent.header("X-Token"), "abc");
  // A header takes the title with its quotes as they are. The JSON body below needs the same title
  // with the quotes escaped, so rendering depends on where the placeholder stands.
  EXPECT_EQ(sent.header("X-Title"), "Tents \"2026\"");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  // The template supplies the outer quotes and rendering escapes what goes between them: a quote
  // becomes \" and the line break becomes \n. {{year}} stands outside quotes and so arrives as a
  // number.
  EXPECT_EQ(sent.body,
            R"({"title": "Tents \"2026\"", "summary": "Short \"quoted\" summary\nin two lines", )"
            R"("year": 2026})");
  // Parsing the body gives back the model's exact text, which shows that the escaping neither lost
  // nor doubled a character.
  EXPECT_EQ(sent.json()["summary"], "Short \"quoted\" summary\nin two lines");

  // The model saw the variables of the run.
  auto summarise = pipetest::prompts_of(chats().at(1));
  // This is the second chat call, index 1; the first one wrote the article. The title is in the
  // prompt because the writer's answer had already been stored.
  EXPECT_EQ(summarise.second, "Summarise Tents \"2026\" for My Site");

  EXPECT_EQ(state.vars["summary"], "Short \"quoted\" summary\nin two lines");
  // The variable keeps the reply word for word, null title included, while the merge takes over
  // the slug and skips the null.
  EXPECT_EQ(state.vars["cms"], R"({"slug": "best-tents", "title": null})");
  EXPECT_EQ(state.article["slug"], "best-tents");
  EXPECT_EQ(state.article["title"], "Tents \"2026\"");
}

// Behind a proxy the link check asks the proxy about each public link and keeps the working
// ones; a link into this machine or its network is dropped before the proxy hears of it.
TEST_F(SitePipelineRun, TheLinkCheckGoesThroughAConfiguredProxy) {
  // The stub proxy sends links.example:80 on to the link server, so the replies set up for /ok and
  // /gone apply here as well.
  testsupport::ProxyStub proxy({{"links.example:80", links_.port()}});
  testsupport::ProxyEnv vars({{"http_proxy", proxy.url()}});
  const std::string text = words(120);
  // Takes the place of the fixture's handler for this path. It refers to the local text, so it may
  // be called only while this test body is running.
  llm_.on("POST", "/v1/chat/completions", [&](const RecordedRequest&) {
    std::string html = "<p>" + text +
                       " <a href=\"http://links.example/ok\">OK</a>"
                       " <a href=\"http://links.example/gone\">Gone</a>"
                       " <a href=\"http://10.0.0.1/ok\">Ten</a>"
                       " <a href=\"http://localhost/ok\">Here</a>"
                       " <a href=\"http://[64:ff9b::7f00:1]/ok\">Mapped</a></p>";
    return openai_reply(json{{"title", "Tents"}, {"content", html}}.dump());
  });
  // Takes the writer and the link check without the cleaning step, so changes to the links below
  // come from the check alone.
  json steps = site_steps();
  ok("save_pipeline",
     {{"kind", "article"}, {"siteId", site_}, {"steps", json::array({steps[0], steps[2]})}});

  flow::State state = flow::run(env_for(brief_), flow::load_steps(*db_, "article", site_).steps);

  EXPECT_EQ(state.article["content"],
            "<p>" + text +
                " <a href=\"http://links.example/ok\" rel=\"nofollow noopener\" "
                "target=\"_blank\">OK</a> Gone Ten Here Mapped</p>");
  // Request lines to a proxy carry the full address and not just the path. Two lines for five
  // links show that the other three were turned down without a request.
  EXPECT_EQ(proxy.request_lines(),
            (std::vector<std::string>{"HEAD http://links.example/ok HTTP/1.1",
                                      "HEAD http://links.example/gone HTTP/1.1"}));
}

TEST_F(SitePipelineRun, AFailingWriterStopsTheRun) {
  json steps = site_steps();
  // No Anthropic key is set up in this test, so the writer fails before a request is made, which
  // the empty chat list at the end confirms.
  steps[0]["config"] = {{"provider", "anthropic"}};
  ok("save_pipeline", {{"kind", "article"}, {"siteId", site_}, {"steps", steps}});
  auto loaded = flow::load_steps(*db_, "article", site_);
  // Reaching the line after run() is itself a failure; without it the test would pass when nothing
  // is thrown.
  try {
    flow::run(env_for(brief_), loaded.steps);
    ADD_FAILURE() << "the run went on";
  } catch (const Error& e) {
    // The thrown text is the step's label and the reason. The progress line for the same failure
    // adds the mark and the time.
    EXPECT_STREQ(e.what(), "Write the article: Anthropic API key missing (Settings)");
  }
  EXPECT_EQ(log_lines(brief_),
            (std::vector<std::string>{
                "\u25b6 Write the article",
                "\u2717 Write the article (#s): Anthropic API key missing (Settings)"}));
  EXPECT_TRUE(links_.requests().empty());
  EXPECT_TRUE(hook_.requests().empty());
  EXPECT_TRUE(chats().empty());
}

// Every step that puts a model's or a service's text into the content fails on text that is not
// usable content as it would be stored, under its own on_error rule: a step that stops ends the
// run there, one that goes on leaves the article as it was.
TEST_F(SitePipelineRun, AReplyTooComplexToCheckFailsTheStepThatTakesIt) {
  // The refinement and product subsystems are not installed here: their rewrites and polish
  // stand in as one model call each, through the step's client.
  flow::operations().build_rewrite_prompts = [](const std::string& system, const std::string& user,
                                                const auto&...) {
    // Passes the prompts on unchanged, which is enough because the stub chooses its reply by the
    // step's model.
    return std::pair<std::string, std::string>(system, user);
  };
  // Hands the reply on untouched, so bad content reaches the engine's own check instead of being
  // stopped here.
  flow::operations().parse_rewrite = [](const json& reply) { return reply; };
  // The call goes through ctx.llm, which carries the model from the step's config. Answering with
  // a fixed value here would leave "hostile" and "wrapped" without effect.
  flow::operations().tailored_rewrite = [](const flow::RefineCtx& ctx, const auto&...) {
    return ctx.llm.json("Rewrite.", "", 0.3);
  };
  flow::operations().final_polish = [](const flow::RefineCtx& ctx, const auto&...) {
    return ctx.llm.json("Polish.", "", 0.3);
  };
  // The config may arrive as {} and so be null; assigning a member turns a null JSON value into an
  // object.
  auto model = [](const char* name, json config) {
    config["model"] = name;
    return config;
  };
  auto hostile = [&](json config) { return model("hostile", std::move(config)); };
  // The output argument decides what the step does with the answer: "content" takes the bare text
  // as the article, "json" takes an object with a content member. The answer argument names the
  // model and thereby the stub's reply.
  auto own = [&](const char* output, json config, const char* answer = "hostile") {
    config["user"] = "Improve {{content}}";
    config["output"] = output;
    return model(answer, config);
  };
  // Asks for both effects of an answer, the merge and the stored variable, so that a failing step
  // can be checked for leaving neither behind.
  auto call = [&](const char* path, json config = json::object()) {
    config["url"] = hook_.url() + path;
    config["merge_json"] = true;
    config["var_name"] = "kept";
    return config;
  };
  const std::string not_text = "The answer's content is not text";
  // A row names a step, whether its failure ends the run, and the expected reason. Rows without
  // on_error pin the defaults: write and rewrite stop, while tailored_rewrite, final_polish,
  // custom_llm and http_request go on. Rows with on_error pin the opposite choice where they set
  // one against the default.
  struct Row {
    const char* type;
    const char* label;
    json config;
    bool stops;
    std::string error = sanitize::kTooComplex;
  } rows[] = {
      {"write", "Write the article", hostile({}), true},
      {"write", "Write the article", model("wrapped", {}), true},
      {"rewrite", "Rewrite", hostile({}), true},
      {"rewrite", "Rewrite", hostile({{"on_error", "continue"}}), false},
      {"tailored_rewrite", "Fix", hostile({}), false},
      {"tailored_rewrite", "Fix", hostile({{"on_error", "stop"}}), true},
      {"tailored_rewrite", "Fix", model("wrapped", {}), false},
      {"final_polish", "Polish", hostile({}), false},
      {"final_polish", "Polish", hostile({{"on_error", "stop"}}), true},
      {"custom_llm", "Own", own("content", {}), false},
      {"custom_llm", "Own", own("content", {{"on_error", "stop"}}), true},
      {"custom_llm", "Own", own("content", {}, "wrapped"), false},
      {"custom_llm", "Own", own("json", {}), false},
      {"custom_llm", "Own", own("json", {{"on_error", "stop"}}), true},
      {"custom_llm", "Own", own("json", {}, "wrapped"), false},
      {"custom_llm", "Own", own("json", {}, "list"), false, not_text},
      {"custom_llm", "Own", own("json", {}, "number"), false, not_text},
      {"custom_llm", "Own", own("json", {{"on_error", "stop"}}, "object"), true, not_text},
      {"http_request", "Call", call("/complex"), false},
      {"http_request", "Call", call("/complex", {{"on_error", "stop"}}), true},
      {"http_request", "Call", call("/wrapped"), false},
      {"http_request", "Call", call("/list"), false, not_text},
      {"http_request", "Call", call("/blank"), false, "The answer's content is empty"},
  };
  // Placed after the step under test, this request tells from outside whether the run got past the
  // failure.
  const json send = send_step(R"({"t": "{{title}}"})");
  auto sends = [&] { return hook_.count("POST", "/hook"); };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label) + " " + row.config.dump());
    // A fresh brief for each row keeps its progress lines apart from those of earlier rows. The
    // hook's request count does run on across rows, hence the count taken before the run.
    const std::int64_t brief = make_brief(site_);
    const std::size_t sent_before = sends();
    const json step = {
        {"id", "s"}, {"type", row.type}, {"label", row.label}, {"config", row.config}};
    // A write row is its own writer. The other rows need a healthy writer first, so that there is
    // an article to be left unchanged.
    json steps = std::string(row.type) == "write" ? json::array({step, send})
                                                  : json::array({site_steps()[0], step, send});
    ok("save_pipeline", {{"kind", "article"}, {"siteId", site_}, {"steps", steps}});
    const std::string failed = fmt::format("\u2717 {} (#s): {}", row.label, row.error);

    // Stays empty if run() throws, which is how the checks below tell a stopped run from a
    // finished one.
    std::optional<flow::State> state;
    try {
      flow::Env env = env_for(brief);
      env.rewrite = flow::Rewrite{"Shorter.", "<p>Before.</p>"};
      state = flow::run(env, flow::load_steps(*db_, "article", site_).steps);
    } catch (const Error& e) {
      // Reached for both kinds of row if something throws, so a step that should have gone on is
      // reported here along with the error.
      EXPECT_TRUE(row.stops) << e.what();
      EXPECT_EQ(std::string(e.what()), fmt::format("{}: {}", row.label, row.error));
    }
    const auto lines = log_lines(brief);
    EXPECT_NE(std::find(lines.begin(), lines.end(), failed), lines.end());
    // When the step stops the run, its failure is the last line and the probe request is never
    // sent. Otherwise the article equals the writer's output, neither slug nor variable was taken
    // over, and exactly one more request arrived. A missing state on a row that should go on has
    // been reported in the catch above.
    if (row.stops) {
      EXPECT_FALSE(state) << "the run went on";
      EXPECT_EQ(lines.back(), failed);
      EXPECT_EQ(sends(), sent_before);
    } else if (state) {
      EXPECT_TRUE(state->article["content"] == article_html()) << "the article changed";
      EXPECT_FALSE(state->article.contains("slug"));
      EXPECT_FALSE(state->vars.contains("kept")) << "the failed step kept the answer";
      EXPECT_EQ(sends(), sent_before + 1);
    }
  }
}

// A merged answer puts only usable values into the article: a title, excerpt or slug that is
// not text or is blank, meta texts that are not text, or a FAQ that is no list of questions and
// answers fail the step under its own on_error rule, and the article stays as it was.
TEST_F(SitePipelineRun, AMergeTakesOnlyUsableValues) {
  const json write = site_steps()[0];
  // Saves the writer and one merging step as the site's pipeline and runs it on the shared brief.
  // Progress lines therefore pile up over the calls, and the checks look at the last one. Errors
  // from a stopped run pass through to the caller.
  auto run_with = [&](const json& config) -> std::optional<flow::State> {
    const json step = {{"id", "m"}, {"type", "http_request"}, {"label", "Merge"}, {"config", config}};
    ok("save_pipeline",
       {{"kind", "article"}, {"siteId", site_}, {"steps", json::array({write, step})}});
    return flow::run(env_for(brief_), flow::load_steps(*db_, "article", site_).steps);
  };
  const json merge = {{"url", hook_.url() + "/merge"}, {"merge_json", true}, {"var_name", "kept"}};
  // An empty object has nothing to merge, so this run gives the article as the writer leaves it.
  // The failing rows are compared with it as a whole, which also catches members that no row
  // names.
  hook_.reply("POST", "/merge", 200, "{}");
  const json written = run_with(merge)->article;

  const std::string qa = R"([{"question":"Why?","answer":"Because."}])";
  struct Row {
    std::string answer;
    const char* error;
  } rows[] = {
      {R"({"title": ""})", "The answer's title is empty"},
      {R"({"title": " \n "})", "The answer's title is empty"},
      {R"({"title": 5})", "The answer's title is not text"},
      {R"({"excerpt": "  "})", "The answer's excerpt is empty"},
      {R"({"excerpt": {"a": "b"}})", "The answer's excerpt is not text"},
      {R"({"slug": ""})", "The answer's slug is empty"},
      {R"({"slug": ["best-tents"]})", "The answer's slug is not text"},
      {R"({"meta_title": 1})", "The answer's meta title is not text"},
      {R"({"meta_description": false})", "The answer's meta description is not text"},
      {R"({"faq_items": "Why? Because."})", "The answer's FAQ is not a list of questions and answers"},
      {R"({"faq_items": [{"question": "Why?"}]})",
       "The answer's FAQ is not a list of questions and answers"},
      {R"({"faq_items": [{"question": " ", "answer": "Because."}]})",
       "The answer's FAQ is not a list of questions and answers"},
      {R"({"faq_items": ["Why?"]})", "The answer's FAQ is not a list of questions and answers"},
      {R"({"faq_items": []})", "The answer's FAQ is empty"},
      // One unusable value keeps the usable ones out as well.
      {R"({"title": "New title", "faq_items": )" + qa + R"(, "slug": " "})",
       "The answer's slug is empty"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    // A new reply for the same path replaces the one before; the loop relies on that to feed one
    // answer per run.
    hook_.reply("POST", "/merge", 200, row.answer);
    const auto state = run_with(merge);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->article, written) << "the article changed";
    EXPECT_FALSE(state->vars.contains("kept")) << "the failed step kept the answer";
    EXPECT_EQ(log_lines(brief_).back(), fmt::format("\u2717 Merge (#s): {}", row.error));

    // The same answer once more with the opposite rule: the reason stays the same but now arrives
    // as an exception, with the step's label in front.
    json stop = merge;
    stop["on_error"] = "stop";
    try {
      run_with(stop);
      ADD_FAILURE() << "the run went on";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), fmt::format("Merge: {}", row.error));
    }
  }

  // Usable values are merged; null and blank meta texts included.
  hook_.reply("POST", "/merge", 200,
              R"({"title": "New title", "excerpt": "Short.", "slug": "new-title", )"
              R"("meta_title": "", "meta_description": null, "faq_items": )" +
                  qa + "}");
  // A blank meta title is stored as it is, unlike a blank title, which fails the step above. A
  // null meta description leaves what was there; value() with a null default lets the comparison
  // hold also when the member is absent from both articles.
  const json merged = run_with(merge)->article;
  EXPECT_EQ(merged["title"], "New title");
  EXPECT_EQ(merged["excerpt"], "Short.");
  EXPECT_EQ(merged["slug"], "new-title");
  EXPECT_EQ(merged["meta_title"], "");
  EXPECT_EQ(merged.value("meta_description", json()), written.value("meta_description", json()));
  EXPECT_EQ(merged["faq_items"], json::parse(qa));
  EXPECT_EQ(merged.at("content"), written.at("content"));
}

// What the user's web request sends as the content is what would be stored; the run itself goes
// on with the reply's own text.
TEST_F(SitePipelineRun, AWebRequestSendsTheContentAsItWouldBeStored) {
  const std::string text = words(120);
  // Set before the run because the model stub reads content_ when it is asked for the article. The
  // text mixes a script element, a script address and an event attribute with ordinary words.
  content_ = "<html><body><p>" + text +
             "<script>steal()</script> <a href=\"javascript:steal()\" onclick=\"steal()\">Link</a>"
             "</p></body></html>";
  ok("save_pipeline",
     {{"kind", "article"},
      {"siteId", site_},
      {"steps", json::array({site_steps()[0], send_step(R"({"html": "{{content}}"})")})}});

  flow::State state = flow::run(env_for(brief_), flow::load_steps(*db_, "article", site_).steps);

  ASSERT_EQ(hook_.requests().size(), 1u);
  // The script element goes together with its text, the link loses both attributes but keeps its
  // tag and words, and the page wrappers are gone. The next check shows that the run's own article
  // still has the original text, so the cleaning applies to the outgoing copy.
  EXPECT_EQ(hook_.requests()[0].json()["html"], "<p>" + text + " <a>Link</a></p>");
  EXPECT_EQ(state.article["content"], content_);
}

TEST_F(SitePipelineRun, NotifyWithStopEndsTheRunAfterItsLine) {
  json steps = site_steps();
  // Index 6 is the notification, which would otherwise log its failure and go on.
  steps[6]["config"]["on_error"] = "stop";
  steps.push_back({{"id", "after"}, {"type", "clean_html"}, {"label", "After"}});
  ok("save_pipeline", {{"kind", "article"}, {"siteId", site_}, {"steps", steps}});
  try {
    flow::run(env_for(brief_), flow::load_steps(*db_, "article", site_).steps);
    ADD_FAILURE() << "the run went on";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Notify: " + hook_.url() + "/fail answered 500 Internal Server Error: boom");
  }
  auto lines = log_lines(brief_);
  // Six enabled steps with two lines each make 12. The disabled images step adds none, and the
  // step added at the end would have brought the total to 14.
  EXPECT_EQ(lines.size(), 12u);
  // rfind with position 0 can match at the very start and nowhere else, so this tests how the line
  // begins.
  EXPECT_EQ(lines.back().rfind("\u2717 Notify", 0), 0u);
}

}  // namespace

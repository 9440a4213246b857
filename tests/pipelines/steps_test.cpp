/*
 * Runs single pipeline steps through flow::exec against local stub servers and checks the result
 * text, the change to flow::State and the requests that went out. The write and custom_llm tests
 * need only the model stub, while the HTTP tests add a target server and the competitor tests a
 * search service with its pages. A test fills state_ and env_, registers the stub answers and then
 * runs steps, so article and variables carry over from one step to the next within a test.
 * Failures come back as text, which lets a refusal be compared like any other result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "pipeline_fixture.h"
#include "platform/error.h"
#include "support/endpoints_env.h"

namespace {

using json = nlohmann::json;
using pipetest::make_step;
using pipetest::PipelineTest;
using testsupport::openai_reply;
using testsupport::StubReply;
using testsupport::words;

class StepsTest : public PipelineTest {
 protected:
  // The brief needs the site's id and the environment the brief's id, so these calls depend on
  // their order and on the base SetUp having run.
  void SetUp() override {
    PipelineTest::SetUp();
    site_ = make_site("My Site");
    brief_ = make_brief(site_);
    env_ = env_for(brief_);
  }
  // The step's result text, or "error: " and its message.
  std::string exec(const flow::Step& step) {
    // Only Error becomes text; another exception escapes and fails the test. This exec hides the
    // inherited one that runs SQL, which is why SQL in these tests is called as StoreTest::exec.
    try {
      return flow::exec(step, env_, state_);
    } catch (const Error& e) {
      return std::string("error: ") + e.what();
    }
  }
  // The answer stays in force for later requests until the next call replaces it, so one call can
  // serve several steps.
  void answer(const std::string& content) {
    llm_.reply("POST", "/v1/chat/completions", openai_reply(content));
  }
  // Needs at least one model request before it, since it reads the last element of the list.
  json last_chat() { return chats().back().json(); }

  std::int64_t site_ = 0, brief_ = 0;
  flow::Env env_;
  flow::State state_;
};

TEST_F(StepsTest, WriteTakesJsonOrLongEnoughHtml) {
  // The old article shows whether a refused answer leaves the state alone. 99 words inside JSON
  // are refused and 100 accepted.
  state_.article = {{"slug", "old"}};
  answer(json{{"content", "<p>" + words(99) + "</p>"}, {"title", "T"}}.dump());
  EXPECT_EQ(exec(make_step("write")), "error: The model returned an empty or too short article");
  EXPECT_EQ(state_.article, (json{{"slug", "old"}}));

  answer(json{{"content", "<p>" + words(100) + "</p>"}, {"title", "T"}, {"x", 1}}.dump());
  EXPECT_EQ(exec(make_step("write")), "100 words");
  // An accepted answer replaces the article as a whole: the old slug is gone, and the unknown key
  // x is kept.
  EXPECT_EQ(state_.article,
            (json{{"content", "<p>" + words(100) + "</p>"}, {"title", "T"}, {"x", 1}}));

  // Three words plus 296 make 299, in plain text without tags, so this is taken neither as JSON
  // nor as an article.
  answer("First line\nsecond " + words(296));
  // The error quotes the answer with its line break turned into a space and cut to 200 characters.
  std::string shown = ("First line second " + words(296)).substr(0, 200);
  EXPECT_EQ(exec(make_step("write")),
            "error: The model returned no JSON. It answered: \"" + shown + "\"");

  // The code fence is removed before the words are counted. Bare HTML without a heading brings no
  // title, so the article gets "Best tents", the text {{title}} also yields while the article is
  // empty.
  answer("```html\n<p>" + words(300) + "</p>\n```");
  EXPECT_EQ(exec(make_step("write")), "300 words");
  EXPECT_EQ(state_.article,
            (json{{"content", "<p>" + words(300) + "</p>"}, {"title", "Best tents"}}));

  // The heading becomes the title without its inner tags, and its two words count too: 2 + 300 =
  // 302.
  answer("<h1>My <b>guide</b></h1>\n<p>" + words(300) + "</p>");
  EXPECT_EQ(exec(make_step("write")), "302 words");
  EXPECT_EQ(state_.article["title"], "My guide");
}

TEST_F(StepsTest, WriteTemperatureAndClient) {
  answer(json{{"content", "<p>" + words(120) + "</p>"}}.dump());
  // A temperature that is not a number falls back to 0.7 instead of failing the step; the integer
  // 1 below is accepted.
  exec(make_step("write", "", {{"temperature", "hot"}}));
  EXPECT_EQ(last_chat()["temperature"], 0.7);
  exec(make_step("write", "", {{"temperature", 1}, {"model", "gpt-4.1"}}));
  EXPECT_EQ(last_chat()["temperature"], 1.0);
  EXPECT_EQ(last_chat()["model"], "gpt-4.1");
  EXPECT_EQ(last_chat()["response_format"], (json{{"type", "json_object"}}));
  // Taken before the call to show that a missing key is found before a request goes out to the
  // OpenAI stub.
  const std::size_t calls = chats().size();
  EXPECT_EQ(exec(make_step("write", "", {{"provider", "anthropic"}})),
            "error: Anthropic API key missing (Settings)");
  EXPECT_EQ(chats().size(), calls);
}

TEST_F(StepsTest, CustomLlmUsesTheAnswerThreeWays) {
  state_.article = {{"content", "<p>old</p>"}, {"title", "Old"}};
  answer("  the answer  ");
  EXPECT_EQ(
      exec(make_step("custom_llm", "", {{"user", "Sum up {{title}}"}, {"output", "variable"}})),
      "error: Give the variable a name");
  // The missing variable name is reported only after the model has answered, so this failed step
  // still made one request.
  EXPECT_EQ(chats().size(), 1u);
  auto [system, user] = pipetest::prompts_of(chats().back());
  EXPECT_EQ(system, "");
  EXPECT_EQ(user, "Sum up Old");
  EXPECT_EQ(last_chat()["temperature"], 0.5);
  // With variable output no JSON format is asked for, unlike the write step.
  EXPECT_FALSE(last_chat().contains("response_format"));

  EXPECT_EQ(exec(make_step("custom_llm", "",
                           {{"system", "Be {{language}}"},
                            {"user", "x"},
                            {"output", "variable"},
                            {"var_name", "note"},
                            {"temperature", 0.2}})),
            "stored as {{note}}");
  // The variable keeps the answer exactly, surrounding spaces included.
  EXPECT_EQ(state_.vars["note"], "  the answer  ");
  EXPECT_EQ(pipetest::prompts_of(chats().back()).first, "Be English");
  EXPECT_EQ(last_chat()["temperature"], 0.2);

  answer(R"({"title": "New", "slug": null, "other": 1})");
  EXPECT_EQ(exec(make_step("custom_llm", "", {{"user", "x"}, {"output", "json"}})), "merged");
  // Merging skips the null slug and the unknown key other, and leaves content, which the answer
  // did not mention, as it was.
  EXPECT_EQ(state_.article, (json{{"content", "<p>old</p>"}, {"title", "New"}}));

  // Both opening fences are stripped. The two answers lie on either side of the length limit: 48
  // words are refused, and 49 with a trailing space pass. The first call names no output and the
  // second names content, and both take the replacing path.
  answer("```html```html<p>" + words(48) + "</p>```");
  EXPECT_EQ(exec(make_step("custom_llm", "", {{"user", "x"}})),
            "error: The answer was too short to replace the article");
  EXPECT_EQ(state_.article["content"], "<p>old</p>");
  answer("```html```html<p>" + words(49) + " </p>```");
  EXPECT_EQ(exec(make_step("custom_llm", "", {{"user", "x"}, {"output", "content"}})),
            "content replaced");
  EXPECT_EQ(state_.article["content"], "<p>" + words(49) + " </p>");

  // The 49-word answer is still registered, so the model's side succeeds here and only the prompt
  // decides the outcome.
  EXPECT_EQ(exec(make_step("custom_llm", "", {{"user", " {{nothing_here_is_blank}}"}})),
            "content replaced");  // an unknown placeholder is not blank
  EXPECT_EQ(exec(make_step("custom_llm", "", {{"user", "  "}})), "error: This step has no prompt");
}

class HttpStepTest : public StepsTest {
 protected:
  // Takes the config by value so that it can be moved into the step.
  flow::Step request(json config) { return make_step("http_request", "", std::move(config)); }
  testsupport::StubServer hook_;
};

TEST_F(HttpStepTest, MethodsAndBodies) {
  hook_.reply("POST", "/h", 200, "ok", "text/plain");
  hook_.reply("GET", "/h", 200, "ok", "text/plain");
  hook_.reply("PUT", "/h", 201, "ok", "text/plain");
  struct Case {
    const char* method;
    const char* sent;
    bool body;
  };
  // Method names are matched without regard to case. The names delete and patch, like an empty
  // one, are sent as POST.
  const Case cases[] = {{"delete", "POST", true},
                        {"patch", "POST", true},
                        {"", "POST", true},
                        {"get", "GET", false},
                        {"Put", "PUT", true}};
  for (const auto& c : cases) {
    // The article is empty here, so {{title}} in the body resolves to "Best tents".
    std::string result = exec(request(
        {{"method", c.method}, {"url", hook_.url() + "/h"}, {"body", R"({"t": "{{title}}"})"}}));
    auto r = hook_.requests().back();
    EXPECT_EQ(r.method, c.sent) << c.method;
    EXPECT_EQ(result, std::string(c.sent) == "PUT" ? "HTTP 201 Created" : "HTTP 200 OK");
    if (c.body) {
      EXPECT_EQ(r.body, R"({"t": "Best tents"})");
      EXPECT_EQ(r.header("Content-Type"), "application/json");
    } else {
      // A GET drops the configured body and the content type with it.
      EXPECT_EQ(r.body, "");
      EXPECT_FALSE(r.has_header("Content-Type"));
    }
  }
  // POST with an empty body sends none.
  exec(request({{"url", hook_.url() + "/h"}}));
  EXPECT_EQ(hook_.requests().back().body, "");
}

TEST_F(HttpStepTest, HeadersAddressesAndStoredAnswers) {
  hook_.reply("POST", "/h", 200, R"({"title": null, "slug": "from-hook", "extra": 1})");
  state_.article = {{"content", "<p>x</p>"}, {"title", "T"}};
  // Each header line is split at its first colon, so X-A keeps "1:2:3". The line without a colon
  // is skipped, and the carriage return does not end up in the value.
  EXPECT_EQ(exec(request({{"url", hook_.url() + "/h?site={{site_name}}&kw={{focus_keyword}}"},
                          {"headers", "X-A: 1:2:3\nbroken line\nX-Site: {{site_name}}\r\n"},
                          {"var_name", "hook"},
                          {"merge_json", true}})),
            "HTTP 200 OK");
  auto r = hook_.requests().back();
  // Placeholder values are percent-encoded in the address, while the X-Site header gets the plain
  // text.
  EXPECT_EQ(r.target, "/h?site=My%20Site&kw=best%20tents");
  EXPECT_EQ(r.header("X-A"), "1:2:3");
  EXPECT_EQ(r.header("X-Site"), "My Site");
  // The variable holds the answer as received. The merge is choosier: it takes the slug, skips the
  // null title and ignores extra.
  EXPECT_EQ(state_.vars["hook"], R"({"title": null, "slug": "from-hook", "extra": 1})");
  EXPECT_EQ(state_.article, (json{{"content", "<p>x</p>"}, {"slug", "from-hook"}, {"title", "T"}}));

  hook_.reply("POST", "/arr", 200, R"([{"title": "no"}])");
  // An array holds no article fields, so it changes nothing and is still no error.
  EXPECT_EQ(exec(request({{"url", hook_.url() + "/arr"}, {"merge_json", "true"}})), "HTTP 200 OK");
  EXPECT_EQ(exec(request({{"url", hook_.url() + "/arr"}, {"merge_json", true}})), "HTTP 200 OK");
  EXPECT_EQ(state_.article["title"], "T");

  // The count must not move, which proves that each case below is refused before sending.
  const std::size_t sent = hook_.requests().size();
  struct Case {
    json config;
    std::string error;
  };
  // An unresolved placeholder stays in the address as text and so fails the scheme check. The
  // token value is masked even in an address that was not called.
  const Case cases[] = {
      {{{"url", ""}}, "This step has no URL"},
      {{{"url", "{{missing_var}}"}},
       "Only http and https addresses can be called: {{missing_var}}"},
      {{{"url", "ftp://127.0.0.1/x?token=abc"}},
       "Only http and https addresses can be called: ftp://127.0.0.1/x?token=***"},
      {{{"url", hook_.url() + "/h"}, {"headers", ": x"}}, "Invalid header name: ''"},
      {{{"url", hook_.url() + "/h"}, {"headers", "Bad Name: x"}},
       "Invalid header name: 'Bad Name'"},
      {{{"url", hook_.url() + "/h"}, {"headers", "X-C: {{content}}"}},
       "The value of header 'X-C' contains a line break"},
  };
  // Gives the last case its line break, which reaches the header through {{content}}.
  state_.article["content"] = "<p>\nx</p>";
  for (const auto& c : cases) EXPECT_EQ(exec(request(c.config)), "error: " + c.error) << c.config;
  EXPECT_EQ(hook_.requests().size(), sent);
}

TEST_F(HttpStepTest, FailuresNameTheAddressWithoutSecrets) {
  // The error shows 200 characters of the body: 6 for the opening tag and 194 of the 300 letters.
  hook_.reply("POST", "/fail", 500, "<html>" + std::string(300, 'e') + "</html>", "text/html");
  EXPECT_EQ(exec(request({{"url", hook_.url() + "/fail?api_key=s3cret&x=1"}, {"var_name", "v"}})),
            "error: " + hook_.url() + "/fail?api_key=***&x=1 answered 500 Internal Server Error: " +
                "<html>" + std::string(194, 'e'));
  // A failed request stores nothing under var_name.
  EXPECT_FALSE(state_.vars.count("v"));

  std::string dead;
  {
    // Leaving the block destroys the server, so its address remains but nothing listens there.
    testsupport::StubServer gone;
    dead = gone.url();
  }
  std::string refused = exec(request({{"url", dead + "/x?token=abc"}}));
  // Only the start is compared because the reason after it depends on the system. The message
  // names the host without the query, so the token cannot show up.
  EXPECT_EQ(refused.rfind("error: Request to 127.0.0.1 failed: ", 0), 0u) << refused;
  EXPECT_EQ(refused.find("abc"), std::string::npos);
}

class CompetitorsTest : public StepsTest {
 protected:
  void SetUp() override {
    StepsTest::SetUp();
    const std::string port = std::to_string(web_.port());
    endpoints_.emplace(json{{"base", {{"serper", web_.url()}}},
                            {"connect_to", {"web.test:" + port + ":127.0.0.1:" + port}}}
                           .dump());
  }
  // web.test stands in for the public sites the search finds.
  std::string pages() const { return "http://web.test:" + std::to_string(web_.port()); }
  // Undone in reverse order of SetUp: the endpoint override goes first, then the base fixture.
  void TearDown() override {
    endpoints_.reset();
    StepsTest::TearDown();
  }
  testsupport::StubServer web_;
  std::optional<testsupport::EndpointsEnv> endpoints_;
};

TEST_F(CompetitorsTest, SearchesReadsPagesAndSummarises) {
  env_.serper_key = "serper-key";
  json organic = json::array({
      {{"link", pages() + "/page1"}, {"title", "First"}, {"snippet", "one snippet"}},
      {{"link", pages() + "/missing"}, {"title", "Second"}, {"snippet", "snippet of two"}},
      {{"link", pages() + "/page3"}, {"title", "Third"}, {"snippet", "s"}},
      {{"link", pages() + "/page4"}, {"title", "Fourth"}, {"snippet", "s"}},
  });
  web_.reply("POST", "/search", 200, json{{"organic", organic}}.dump());
  // The menu is left out and the tags are removed, which leaves "Hello tent world" and a word
  // count of 3.
  web_.reply("GET", "/page1", 200, "<html><nav>menu</nav><p>Hello <b>tent</b> world</p></html>",
             "text/html");
  // A page that cannot be read is replaced by its search snippet, also three words long.
  web_.reply("GET", "/missing", 404, "nope", "text/plain");
  // The text is cut from 3100 to 3000 characters and counts as one word.
  web_.reply("GET", "/page3", 200, "<p>" + std::string(3100, 'x') + "</p>", "text/html");
  answer(R"({"summary": "beat them", "avg_word_count": 900})");

  EXPECT_EQ(exec(make_step("competitors")), "top-3 analysed");
  EXPECT_EQ(state_.competitor_analysis, (json{{"avg_word_count", 900}, {"summary", "beat them"}}));

  auto search = web_.requests().at(0);
  // nlohmann::json writes keys in sorted order, so the body can be compared as text.
  EXPECT_EQ(search.body, R"({"gl":"us","hl":"en","num":3,"q":"best tents"})");
  EXPECT_EQ(search.header("X-API-KEY"), "serper-key");
  // Four results came back, but only the first three pages are read.
  EXPECT_EQ(web_.count("GET", "/page4"), 0u);
  EXPECT_EQ(web_.requests().at(1).header("User-Agent"),
            "Mozilla/5.0 (compatible; RevaderOrorivur/1.0)");

  auto [system, user] = pipetest::prompts_of(chats().back());
  EXPECT_EQ(system, "You are an SEO content analyst. Respond in valid JSON.");
  EXPECT_EQ(user,
            "Focus keyword: best tents\nLanguage: en\n\nCompetitor articles ranking for this "
            "keyword:\n\n## Position 1: First\nURL: " +
                pages() +
                "/page1\nWord count: 3\nContent: Hello tent world\n\n## Position 2: Second\nURL: " +
                pages() +
                "/missing\nWord count: 3\nContent: snippet of two\n\n## Position 3: "
                "Third\nURL: " +
                pages() + "/page3\nWord count: 1\nContent: " + std::string(3000, 'x') +
                "\n\nReturn JSON: {\"avg_word_count\": number, \"common_topics\": [], "
                "\"content_gaps\": [], \"strengths\": [], \"weaknesses\": [], "
                "\"recommended_word_count\": number, \"recommended_headings\": [], \"summary\": "
                "\"\"}");
  EXPECT_EQ(last_chat()["temperature"], 0.3);

  // The same search again is answered by what the brief kept of the first.
  EXPECT_EQ(exec(make_step("competitors")), "top-3 analysed");
  EXPECT_EQ(web_.count("POST", "/search"), 1u);

  // Once the kept answers are gone (the article stored), a failing search clears the summary.
  StoreTest::exec("DELETE FROM brief_answers");
  web_.reply("POST", "/search", 500, "down", "text/plain");
  EXPECT_EQ(exec(make_step("competitors")), "no competitor data");
  // A failed search is a normal result, not an error, but an older analysis must not survive it.
  EXPECT_FALSE(state_.competitor_analysis.has_value());

  // The search body follows the language: Portuguese searches Brazil.
  env_.lang = "pt";
  exec(make_step("competitors"));
  // The search still answers 500, so no page is read after it and the last request is the search
  // itself.
  EXPECT_EQ(web_.requests().back().json()["gl"], "br");
}

TEST_F(CompetitorsTest, NeedsAKey) {
  // A key of blanks counts as no key, and the step ends without a request.
  for (auto key : {std::optional<std::string>(), std::optional<std::string>("  ")}) {
    env_.serper_key = key;
    EXPECT_EQ(exec(make_step("competitors")), "skipped (no Serper key)");
  }
  EXPECT_TRUE(web_.requests().empty());
}

}  // namespace

#include "lifecycle/generation.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "html/sanitize.h"
#include "lifecycle/quality_run.h"
#include "lifecycle/scheduler.h"
#include "lifecycle/status.h"
#include "lifecycle_fixture.h"
#include "pipelines/step_types.h"
#include "platform/json.h"
#include "platform/runtime.h"
#include "platform/secrets.h"
#include "platform/unicode.h"
#include "prompts/templates.h"
#include "store/open.h"
#include "support/complex_replies.h"
#include "support/endpoints_env.h"
#include "support/files.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"

namespace lifecycletest {
namespace {

using testsupport::RecordedRequest;
using testsupport::StubReply;
using testsupport::StubServer;

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

class Generation : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    site_ = make_site();
    use_openai();
    pipeline("article", json::array({testsupport::pipeline_step("write", "Write")}));
    stub_.on("POST", "/v1/chat/completions",
             [this](const RecordedRequest&) { return openai_reply(reply_); });
  }
  void use_openai() {
    set("text_provider", "openai");
    set("openai_api_key", "sk-test");
    set("openai_base_url", stub_.url());
  }
  void pipeline(const std::string& kind, const json& steps) {
    exec(
        "INSERT INTO pipelines (kind, site_id, steps) VALUES (?1,?2,?3) "
        "ON CONFLICT(kind, COALESCE(site_id,0)) DO UPDATE SET steps=?3",
        {kind, site_, steps.dump()});
  }
  void site_settings(const json& settings) {
    exec("UPDATE sites SET settings=?1 WHERE id=?2", {settings.dump(), site_});
  }
  // Runs generate_brief and waits for its task.
  void generate(std::int64_t id) {
    EXPECT_TRUE(ok("generate_brief", {{"id", id}}).is_null());
    platform::runtime::wait_idle();
  }
  json article_of(std::int64_t brief_id) {
    auto rows = query("SELECT * FROM articles WHERE brief_id=?1", {brief_id});
    EXPECT_EQ(rows.size(), 1u);
    return rows.at(0);
  }
  bool all_passed(std::int64_t article_id) {
    return query("SELECT COUNT(*) AS n FROM quality_checks WHERE article_id=?1 AND passed=1",
                 {article_id})[0]["n"] == 7;
  }
  std::string last_line(std::int64_t id) { return log_lines(id).back(); }

  StubServer stub_;
  json reply_ = article_reply();
  std::int64_t site_ = 0;
};

TEST_F(Generation, SmartModeStoresScoresAndDecides) {
  auto id = make_brief(site_, {{"secondary_keywords", R"(["rain tent"])"}});
  int before = events();
  generate(id);
  EXPECT_GE(events(), before + 2);  // before the task and at its end

  json a = article_of(id);
  EXPECT_EQ(brief(id)["article_id"], a["id"]);
  EXPECT_EQ(a["slug"], "best-tents");
  EXPECT_EQ(a["status"], "draft");
  EXPECT_EQ(a["focus_keyword"], "best tents");
  EXPECT_EQ(a["secondary_keywords"], "[\"rain tent\"]");
  EXPECT_EQ(a["meta_title"], "Best tents guide");
  EXPECT_EQ(a["content_intent"], "informational");
  EXPECT_EQ(a["faq_items"], R"([{"answer":"A.","question":"Q?"}])");
  EXPECT_EQ(a["content"].get<std::string>().find("<script"), std::string::npos);
  EXPECT_EQ(platform::unicode::length(a["excerpt"].get<std::string>()), 200u);
  EXPECT_TRUE(a["quality_score"].is_number());
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM quality_checks WHERE article_id=?1",
                  {a["id"].get<std::int64_t>()})[0]["n"],
            7);
  ASSERT_FALSE(all_passed(a["id"].get<std::int64_t>()));  // the word salad fails at least one check

  auto lines = log_lines(id);
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "status -> writing");
  EXPECT_EQ(lines[1], "status -> writing");
  EXPECT_EQ(lines[2], "pipeline: article (site, 1 steps)");
  EXPECT_EQ(lines[3], "\u25b6 Write");
  EXPECT_TRUE(starts_with(lines[4], "\u2713 Write (")) << lines[4];
  EXPECT_EQ(lines[5], "received article, running quality checks");
  EXPECT_EQ(lines[6], "quality below threshold (" +
                          pipeline::score_text(a["quality_score"].get<double>()) +
                          ") -> pending approval");
  EXPECT_EQ(brief(id)["status"], "pending_approval");
  EXPECT_TRUE(brief(id)["started_at"].is_string());
  EXPECT_FALSE(lifecycle::is_held(id));
  EXPECT_EQ(stub_.requests().at(0).header("Authorization"), "Bearer sk-test");
}

TEST_F(Generation, AnthropicDialectAndDraftMode) {
  set("text_provider", "anthropic");
  set("anthropic_api_key", "ak-test");
  set("anthropic_base_url", stub_.url());
  stub_.on("POST", "/v1/messages",
           [this](const RecordedRequest&) { return anthropic_reply(reply_); });
  site_settings({{"review_mode", "draft"}});
  auto id = make_brief(site_);
  generate(id);
  EXPECT_EQ(stub_.count("POST", "/v1/messages"), 1u);
  EXPECT_EQ(brief(id)["status"], "pending_approval");
  EXPECT_TRUE(starts_with(last_line(id), "draft mode (quality ")) << last_line(id);
  EXPECT_NE(last_line(id).find(") -> waiting for your review"), std::string::npos);
}

TEST_F(Generation, AutopilotRewritesUpToTheLimit) {
  site_settings({{"review_mode", "autopilot"}});
  // The rewrite pipeline writes afresh; its rewrite step may fail without stopping the run.
  pipeline(
      "rewrite",
      json::array({testsupport::pipeline_step("write", "Write"),
                   testsupport::pipeline_step("rewrite", "Rewrite", {{"on_error", "continue"}})}));
  auto id = make_brief(site_);
  generate(id);
  EXPECT_EQ(stub_.count("POST", "/v1/chat/completions"), 2u);
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM articles")[0]["n"], 1);
  json b = brief(id);
  EXPECT_EQ(b["retry_count"], 1);
  EXPECT_EQ(b["status"], "pending_approval");
  auto lines = log_lines(id);
  auto has = [&](const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return starts_with(l, prefix); });
  };
  EXPECT_TRUE(has("autopilot: quality "));
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           return l.find("is below the threshold, rewriting (1/1)") !=
                                  std::string::npos;
                         }),
            lines.end());
  EXPECT_TRUE(has("status -> rewriting"));
  EXPECT_TRUE(has("pipeline: rewrite (site, 2 steps)"));
  EXPECT_TRUE(has("received rewritten article, running quality checks"));
  EXPECT_TRUE(starts_with(last_line(id), "quality below threshold ("));
}

TEST_F(Generation, AutopilotPublishOnFailApprovesAnyway) {
  site_settings({{"review_mode", "autopilot"}});
  set("autopilot_rewrites", "-2");
  set("autopilot_on_fail", "publish");
  auto id = make_brief(site_);
  generate(id);
  EXPECT_EQ(stub_.count("POST", "/v1/chat/completions"), 1u);
  EXPECT_EQ(brief(id)["status"], "approved");  // publishing is not there yet: it stays approved
  EXPECT_NE(last_line(id).find("still below the threshold after 0 rewrite(s) -> approved anyway"),
            std::string::npos);
}

TEST_F(Generation, FailingModelCallFailsTheBrief) {
  stub_.reply("POST", "/v1/chat/completions", 500, R"({"error":{"message":"overloaded"}})");
  auto id = make_brief(site_);
  generate(id);
  json b = brief(id);
  EXPECT_EQ(b["status"], "failed");
  ASSERT_TRUE(b["error"].is_string());
  EXPECT_TRUE(starts_with(b["error"], "Write: ")) << b["error"];
  EXPECT_EQ(last_line(id), "status -> failed: " + b["error"].get<std::string>());
  EXPECT_TRUE(query("SELECT id FROM articles").empty());
}

// An Anthropic message as the provider shapes it, whatever its stop reason.
std::string anthropic_message(const json& content, const std::string& stop_reason) {
  return json{{"content", content},
              {"role", "assistant"},
              {"stop_reason", stop_reason},
              {"type", "message"}}
      .dump();
}

TEST_F(Generation, ImperfectModelRepliesStoreNoArticle) {
  set("anthropic_api_key", "ak-test");
  set("anthropic_base_url", stub_.url());
  json long_article = article_reply();
  long_article["content"] = "<h2>Intro</h2><p>" + prose(700) + "</p>";
  const std::string whole = long_article.dump();
  const std::string cut = whole.substr(0, whole.size() * 2 / 3);  // some 460 words
  ASSERT_GE(platform::unicode::count_words(cut), 300u);
  const std::string no_json = "The model returned no JSON. It answered: \"{";
  const std::string cut_off = "The model's answer was cut off (the token limit was reached)";

  struct Case {
    const char* what;
    const char* provider;
    StubReply reply;
    std::string error;  // after "Write: "; a prefix when it ends in "{"
  };
  const Case cases[] = {
      {"OpenAI cut off", "openai", {200, testsupport::openai_body(cut, "length")}, cut_off},
      {"Claude cut off",
       "anthropic",
       {200, anthropic_message({{{"type", "text"}, {"text", cut}}}, "max_tokens")},
       cut_off},
      {"a second object after the first",
       "openai",
       {200, testsupport::openai_body(whole + "\n" + whole, "stop")},
       no_json},
      {"unparsable JSON in a fence, not marked as cut off",
       "openai",
       {200, testsupport::openai_body("```json\n" + cut, "stop")},
       "The model returned no JSON. It answered: \"```json {"},
      {"OpenAI refusal",
       "openai",
       {200, testsupport::openai_body(nullptr, "stop",
                                      {{"refusal", "I'm sorry, I can't help with that."}})},
       "The model refused: I'm sorry, I can't help with that."},
      {"Claude refusal",
       "anthropic",
       {200, anthropic_message(json::array(), "refusal")},
       "The model refused: no reason given"},
      {"OpenAI error in a 200 body",
       "openai",
       {200, R"({"error":{"message":"The server had an error processing your request.",)"
             R"("type":"server_error"}})"},
       "OpenAI: The server had an error processing your request."},
      {"Claude error in a 200 body",
       "anthropic",
       {200, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"},
       "Claude: Overloaded"},
      {"a proxy's 502 page",
       "openai",
       {502, "<html><head><title>502 Bad Gateway</title></head></html>", "text/html"},
       "OpenAI 502 Bad Gateway: the answer was not JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set("text_provider", c.provider);
    stub_.on("POST", "/v1/chat/completions", [&](const RecordedRequest&) { return c.reply; });
    stub_.on("POST", "/v1/messages", [&](const RecordedRequest&) { return c.reply; });
    auto id = make_brief(site_);
    generate(id);
    json b = brief(id);
    EXPECT_EQ(b["status"], "failed");
    const std::string error = b["error"].is_string() ? b["error"].get<std::string>() : "";
    if (c.error.ends_with("{")) {
      EXPECT_TRUE(starts_with(error, "Write: " + c.error)) << error;
    } else {
      EXPECT_EQ(error, "Write: " + c.error);
    }
    EXPECT_TRUE(b["article_id"].is_null());
  }
  EXPECT_TRUE(query("SELECT id FROM articles").empty());

  // Real prose of 300 words or more still becomes the article.
  stub_.on("POST", "/v1/chat/completions", [](const RecordedRequest&) -> StubReply {
    return {200, testsupport::openai_body("<h1>Tents</h1><p>" + prose(350) + "</p>", "stop")};
  });
  set("text_provider", "openai");
  auto id = make_brief(site_);
  generate(id);
  EXPECT_EQ(brief(id)["status"], "pending_approval");
  EXPECT_EQ(article_of(id)["title"], "Tents");
}

// A pass that stores nothing never leaves its brief in writing: text a step would put into the
// article that is not usable as stored fails that step under its own on_error, and what the store
// itself refuses fails the brief with its text.
TEST_F(Generation, NoFailedPassLeavesTheBriefWriting) {
  StubServer hook;
  hook.reply("POST", "/merge", 200, json{{"content", testsupport::too_complex_reply()}}.dump());
  struct KeepTable {
    const flow::StepTable saved = flow::step_table();
    ~KeepTable() { flow::step_table() = saved; }
  } keep_table;
  // A type a subsystem above may add, putting its HTML in unchecked.
  flow::register_step_type(
      {"raw",
       [](const flow::Step&, const flow::Env&, flow::State& state, const std::string&) {
         state.article["content"] = testsupport::too_complex_reply();
         return std::string();
       },
       {{"type", "raw"},
        {"label", "Raw"},
        {"group", "Custom"},
        {"llm_calls", 0},
        {"help", ""},
        {"fields", json::array()}},
       true});
  const json write = testsupport::pipeline_step("write", "Write");
  auto merge = [&](json config) {
    config["url"] = hook.url() + "/merge";
    config["merge_json"] = true;
    return testsupport::pipeline_step("http_request", "Merge", config);
  };
  const std::string complex = sanitize::kTooComplex;
  struct Case {
    const char* what;
    std::string reply_content;
    json steps;
    const char* status;
    std::string error;
  } cases[] = {
      {"a reply too complex once its wrapper is stripped",
       testsupport::too_complex_once_unwrapped(), json::array({write}), "failed",
       "Write: " + complex},
      {"a service's answer merged by a step that stops", "",
       json::array({write, merge({{"on_error", "stop"}})}), "failed", "Merge: " + complex},
      {"a service's answer merged by a step that goes on", "", json::array({write, merge({})}),
       "pending_approval", ""},
      {"a step that puts unchecked HTML in", "",
       json::array({write, testsupport::pipeline_step("raw", "Raw")}), "failed", complex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reply_ = article_reply();
    if (!c.reply_content.empty()) reply_["content"] = c.reply_content;
    pipeline("article", c.steps);
    auto id = make_brief(site_);
    generate(id);
    json b = brief(id);
    EXPECT_EQ(b["status"], c.status);
    EXPECT_EQ(b["error"], c.error.empty() ? json() : json(c.error));
    if (c.error.empty())
      EXPECT_EQ(json(query("SELECT content FROM articles WHERE brief_id=?1", {id})),
                json::array({{{"content", "<h2>Intro</h2><p>" + prose(160) + "</p>"}}}));
    else
      EXPECT_EQ(last_line(id), "status -> failed: " + c.error);
  }
}

// Where the sanitiser cannot check an article now (here: no CPU timer, and the thread that would
// watch the parse cannot start), that says nothing about the article: the check is tried again
// after a pause, however many times it takes, and the one paid answer becomes the article. In a
// child process, which the limit binds alone.
using GenerationDeathTest = Generation;
TEST_F(GenerationDeathTest, AnArticleThatCannotBeCheckedNowIsNotThrownAway) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The second try checks it, the fourth, the forty-first: no count of tries fails the brief.
  for (int failed_starts : {1, 3, 40}) {
    SCOPED_TRACE(failed_starts);
    auto child = [&] {
      rlimit none{0, 0};
      if (setrlimit(RLIMIT_SIGPENDING, &none) != 0) std::_Exit(10);
      platform::runtime::set_sleeper([](std::chrono::milliseconds) {});
      sanitize::set_test_seams({.failed_watcher_starts = failed_starts});
      auto id = make_brief(site_);
      generate(id);
      int failed = 0;
      auto expect = [&](bool good, const std::string& what) {
        if (good) return;
        std::fprintf(stderr, "%s\n", what.c_str());
        ++failed;
      };
      json b = brief(id);
      expect(b["status"] == "pending_approval", "status " + b.dump());
      expect(b["error"].is_null(), "error " + b.dump());
      expect(stub_.count("POST", "/v1/chat/completions") == 1, "the model was asked again");
      const json stored = query("SELECT content FROM articles WHERE brief_id=?1", {id});
      expect(stored == json::array({{{"content", "<h2>Intro</h2><p>" + prose(160) + "</p>"}}}),
             "stored " + stored.dump());
      std::_Exit(failed);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  }
}

using testsupport::ChildExpect;
using testsupport::ProgramFolder;

class GenerationRestart : public Generation {
 protected:
  // The program's first run in the folder: the store alone (nothing resumed, no queue), with this
  // test's site, model and pipeline, and a brief to write.
  std::int64_t first_run(const ProgramFolder& folder,
                         const json& steps = json::array({testsupport::pipeline_step("write",
                                                                                     "Write")})) {
    folder.enter();
    db_ = db::open_store(templates::seed);
    site_ = make_site();
    use_openai();
    pipeline("article", steps);
    return make_brief(site_);
  }
  // Whether the answer is on the brief, as the run is killed.
  void expect_kept(ChildExpect& expect, std::int64_t id) {
    const json b = brief(id);
    expect(b["pending_article"].is_string(), "not kept " + b.dump());
    expect(query("SELECT id FROM articles").empty(), "stored before the restart");
    expect(stub_.count("POST", "/v1/chat/completions") == 1, "model calls before the restart");
  }
  // The next start in the folder, as the program starts; returns once what it resumed is done.
  void next_start(const ProgramFolder& folder) {
    folder.enter();
    db_ = testsupport::open_layers(app_);
    platform::runtime::wait_idle();
  }
  // The answer kept before the restart became the article, checked and decided on, without a
  // second pass of the pipeline (the first run's model answers no more).
  void expect_stored_once(ChildExpect& expect) {
    const std::int64_t id = query("SELECT id FROM briefs").at(0)["id"].get<std::int64_t>();
    const json b = query("SELECT status, error, pending_article FROM briefs WHERE id=?1", {id});
    expect(b == json::array({{{"status", "pending_approval"},
                              {"error", nullptr},
                              {"pending_article", nullptr}}}),
           "brief " + b.dump());
    const json stored = query("SELECT content, title FROM articles WHERE brief_id=?1", {id});
    expect(stored == json::array({{{"content", "<h2>Intro</h2><p>" + prose(160) + "</p>"},
                                   {"title", "Best tents"}}}),
           "stored " + stored.dump());
    const json checks = query(
        "SELECT COUNT(*) AS n FROM quality_checks q JOIN articles a ON a.id=q.article_id "
        "WHERE a.brief_id=?1",
        {id});
    expect(checks[0]["n"] == 7, "checks " + checks.dump());
    const auto lines = log_lines(id);
    expect(std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return starts_with(l, "pipeline: "); }) == 1,
           "the pipeline ran again");
  }
};

// A kill while the answer waits for the sanitiser loses nothing: the answer is on the brief
// before the first pause, and the next start stores it and checks it as the pass would have,
// without asking the model again. The kill comes in that pause. Each run in a process of its own,
// which the limit binds alone.
using GenerationRestartDeathTest = GenerationRestart;
TEST_F(GenerationRestartDeathTest, AnAnswerWaitingForItsCheckSurvivesARestart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ProgramFolder folder;
  std::int64_t id = 0;
  auto no_timer = [] {
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_SIGPENDING, &none) != 0) std::_Exit(10);
  };
  auto killed_in_the_pause = [&] {
    no_timer();
    sanitize::set_test_seams({.failed_watcher_starts = 1000});
    id = first_run(folder);
    ChildExpect expect;
    // The check's first pause is a second long; other waits (the pool's) are shorter.
    platform::runtime::set_sleeper([&](std::chrono::milliseconds d) {
      if (d != std::chrono::seconds(1)) return;
      expect_kept(expect, id);
      std::_Exit(expect.failed);
    });
    pipeline::generate_with(db_, id);
    std::fprintf(stderr, "the pass went on past the kill\n");
    std::_Exit(1);
  };
  EXPECT_EXIT(killed_in_the_pause(), ::testing::ExitedWithCode(0), "");

  // One more failed check after the restart: the resumed pass waits too, and keeps no second
  // copy.
  auto next_start_pauses_once = [&] {
    no_timer();
    sanitize::set_test_seams({.failed_watcher_starts = 1});
    int pauses = 0;
    platform::runtime::set_sleeper([&](std::chrono::milliseconds d) {
      if (d == std::chrono::seconds(1)) ++pauses;
    });
    next_start(folder);
    ChildExpect expect;
    expect(pauses == 1, "pauses " + std::to_string(pauses));
    expect_stored_once(expect);
    std::_Exit(expect.failed);
  };
  EXPECT_EXIT(next_start_pauses_once(), ::testing::ExitedWithCode(0), "");
}

// The same for a kill while the answer waits for room under the memory ceiling that every check
// shares (other saves hold all of it): the writer's check within the pipeline does not wait
// there, and the store's check keeps the answer before it does.
TEST_F(GenerationRestartDeathTest, AnAnswerWaitingForRoomSurvivesARestart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ProgramFolder folder;
  auto killed_while_waiting = [&] {
    const std::int64_t id = first_run(folder);
    auto others = sanitize::hold_ceiling_but(0);
    std::thread([&] {
      try {
        pipeline::generate_with(db_, id);
      } catch (const std::exception&) {
      }
    }).detach();
    sanitize::await_ceiling_waiters(1);
    ChildExpect expect;
    expect_kept(expect, id);
    std::_Exit(expect.failed);
  };
  EXPECT_EXIT(killed_while_waiting(), ::testing::ExitedWithCode(0), "");

  next_start(folder);
  ChildExpect expect;
  expect_stored_once(expect);
  EXPECT_EQ(expect.failed, 0);
}

// A web request step to hook.test, which each process routes to its own stub: it merges the
// hook's JSON answer into the article.
json hook_step() {
  return testsupport::pipeline_step("http_request", "Send",
                                    {{"url", "http://hook.test/hook"},
                                     {"body", R"({"title": "{{title}}"})"},
                                     {"merge_json", true}});
}
// A model step of the user's own that answers a meta title.
json meta_step() {
  return testsupport::pipeline_step(
      "custom_llm", "Meta", {{"user", "Name a meta title for {{title}}"}, {"output", "json"}});
}
constexpr const char* kHookAnswer = R"({"excerpt": "Sent to the hook and back"})";

struct LaterStepCase {
  const char* name;
  json later;         // the steps after the writer
  bool in_the_pause;  // killed in the web request's wait for the sanitiser, else in its request
  std::size_t done;   // the steps whose work is kept as the run is killed
  std::size_t model_calls;  // before the kill
  std::string meta_title;   // stored after the next start
};

// A kill in any step after the writer loses none of the steps before it: each one's work is on
// the brief before the next step starts, and the next start goes on after the last one, the
// paid steps not run again; the later steps' work reaches the article.
TEST_F(GenerationRestartDeathTest, AStepAfterTheWriterGoesOnAfterARestart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const LaterStepCase cases[] = {
      {"a web request held by its hook", json::array({hook_step()}), false, 1, 1,
       "Best tents guide"},
      {"the web request's own wait for the sanitiser", json::array({hook_step()}), true, 1, 1,
       "Best tents guide"},
      {"a web request after a further model step", json::array({meta_step(), hook_step()}), false,
       2, 2, "Tents, tested"},
  };
  for (const LaterStepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramFolder folder;
    auto routes = [&] {
      return testsupport::EndpointsEnv(
          json{{"connect_to", {"hook.test:80:127.0.0.1:" + std::to_string(stub_.port())}}}.dump());
    };
    stub_.on("POST", "/v1/chat/completions", [this](const RecordedRequest& r) {
      return openai_reply(r.body.find("Name a meta title") != std::string::npos
                              ? json{{"meta_title", "Tents, tested"}}
                              : reply_);
    });

    auto killed_in_the_later_step = [&] {
      if (c.in_the_pause) {
        rlimit none{0, 0};
        if (setrlimit(RLIMIT_SIGPENDING, &none) != 0) std::_Exit(10);
        sanitize::set_test_seams({.failed_watcher_starts = 1000});
      }
      const auto routed = routes();
      json steps = json::array({testsupport::pipeline_step("write", "Write")});
      for (const json& step : c.later) steps.push_back(step);
      const std::int64_t id = first_run(folder, steps);
      auto kill = [&, id] {
        ChildExpect expect;
        const json b = brief(id);
        expect(b["pending_article"].is_null(), "kept as a finished answer " + b.dump());
        const json run = platform::read_json(platform::text_member(b, "pending_run"));
        expect(run.is_object() && run["done_steps"].size() == c.done,
               "kept " + b["pending_run"].dump());
        expect(query("SELECT id FROM articles").empty(), "stored before the restart");
        expect(stub_.count("POST", "/v1/chat/completions") == c.model_calls,
               "model calls before the restart");
        std::_Exit(expect.failed);
      };
      if (c.in_the_pause)
        platform::runtime::set_sleeper([&](std::chrono::milliseconds d) {
          if (d == std::chrono::seconds(1)) kill();
        });
      else
        stub_.on("POST", "/hook", [&](const RecordedRequest&) -> StubReply {
          kill();
          return {};
        });
      pipeline::generate_with(db_, id);
      std::fprintf(stderr, "the pass went on past the kill\n");
      std::_Exit(1);
    };
    EXPECT_EXIT(killed_in_the_later_step(), ::testing::ExitedWithCode(0), "");

    auto next_start_goes_on = [&] {
      const auto routed = routes();
      stub_.reply("POST", "/hook", 200, kHookAnswer);
      // The model answers in this process too, so a call to it is counted rather than refused.
      folder.enter();
      db_ = db::open_store(templates::seed);
      set("openai_base_url", stub_.url());
      next_start(folder);
      ChildExpect expect;
      const std::int64_t id = query("SELECT id FROM briefs").at(0)["id"].get<std::int64_t>();
      const json b =
          query("SELECT status, error, pending_article, pending_run FROM briefs WHERE id=?1", {id});
      expect(b == json::array({{{"status", "pending_approval"},
                                {"error", nullptr},
                                {"pending_article", nullptr},
                                {"pending_run", nullptr}}}),
             "brief " + b.dump());
      const json stored =
          query("SELECT title, meta_title, excerpt FROM articles WHERE brief_id=?1", {id});
      expect(stored == json::array({{{"title", "Best tents"},
                                     {"meta_title", c.meta_title},
                                     {"excerpt", "Sent to the hook and back"}}}),
             "stored " + stored.dump());
      expect(stub_.count("POST", "/v1/chat/completions") == 0, "the model was asked again");
      expect(stub_.count("POST", "/hook") == 1,
             "hook calls " + std::to_string(stub_.count("POST", "/hook")));
      const auto lines = log_lines(id);
      const std::pair<std::string, long> runs[] = {{"\u25b6 Write", 1},
                                                   {"\u25b6 Meta", c.done == 2 ? 1 : 0}};
      for (const auto& [step, once] : runs) {
        const long n = std::count(lines.begin(), lines.end(), step);
        expect(n == once, step + " ran " + std::to_string(n) + " times");
      }
      std::_Exit(expect.failed);
    };
    EXPECT_EXIT(next_start_goes_on(), ::testing::ExitedWithCode(0), "");
  }
}

// A run that a later step stopped keeps the steps before it: the next generation goes on from
// there, with that step as the pipeline has it now, as the pass it was (a rewrite updates the
// article). Only an edit of a step that already ran asks for a fresh pass.
TEST_F(Generation, ARunStoppedAfterTheWriterGoesOnFromThereNextTime) {
  struct Case {
    const char* name;
    const char* kind;  // the pipeline whose web request fails
    const char* review_mode;
    json write_config;        // the writer's, once the web request is put right
    std::size_t model_calls;  // in all
    bool goes_on;
  };
  const Case cases[] = {
      {"the failed step put right", "article", "smart", json::object(), 1, true},
      {"a rewrite pass", "rewrite", "autopilot", json::object(), 2, true},
      {"the writer edited as well", "article", "smart", {{"temperature", 0.3}}, 2, false},
  };
  const testsupport::EndpointsEnv routed(
      json{{"connect_to", {"hook.test:80:127.0.0.1:" + std::to_string(stub_.port())}}}.dump());
  stub_.reply("POST", "/hook", 200, kHookAnswer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_settings({{"review_mode", c.review_mode}});
    auto steps_with = [&](const char* path, const json& write_config) {
      json hook = hook_step();
      hook["config"]["url"] = std::string("http://hook.test") + path;
      hook["config"]["on_error"] = "stop";
      json steps = json::array({testsupport::pipeline_step("write", "Write", write_config)});
      // The rewrite pipeline has its rewrite step, which is not there yet in these tests.
      if (std::string(c.kind) == "rewrite")
        steps.push_back(
            testsupport::pipeline_step("rewrite", "Rewrite", {{"on_error", "continue"}}));
      steps.push_back(hook);
      return steps;
    };
    const json writer_only = json::array({testsupport::pipeline_step("write", "Write")});
    const std::string other = std::string(c.kind) == "article" ? "rewrite" : "article";
    pipeline(other, writer_only);
    pipeline(c.kind, steps_with("/gone", json::object()));
    const auto id = make_brief(site_);
    const std::size_t calls_before = stub_.count("POST", "/v1/chat/completions");
    generate(id);
    ASSERT_EQ(brief(id)["status"], "failed");
    ASSERT_TRUE(brief(id)["pending_run"].is_string());

    pipeline(c.kind, steps_with("/hook", c.write_config));
    generate(id);
    const json b = brief(id);
    EXPECT_EQ(b["status"], "pending_approval");
    EXPECT_TRUE(b["pending_run"].is_null());
    EXPECT_EQ(article_of(id)["excerpt"], "Sent to the hook and back");
    EXPECT_EQ(stub_.count("POST", "/v1/chat/completions") - calls_before, c.model_calls);
    const auto lines = log_lines(id);
    EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                          [&](const std::string& l) {
                            return starts_with(l, "pipeline: " + std::string(c.kind)) &&
                                   l.find(", going on after '") != std::string::npos;
                          }),
              c.goes_on);
  }
}

// Another program holding the store's write lock as the answer is stored says nothing of the
// answer: the store is tried again after a pause, the answer kept on the brief meanwhile, and
// the one paid answer becomes the article.
TEST_F(Generation, AStoreBusyElsewhereIsWaitedOutWithTheAnswerKept) {
  const auto file = std::filesystem::path(sqlite3_db_filename(db_->lock()->handle(), "main"));
  sqlite3* other = db::open_handle(file.c_str(), SQLITE_OPEN_READWRITE);
  // Told at once rather than after the busy time-out: the wait is the pass's own.
  sqlite3_busy_timeout(db_->lock()->handle(), 0);
  const auto id = make_brief(site_);
  std::vector<json> kept_at_pause;
  int pauses = 0;
  platform::runtime::set_sleeper([&](std::chrono::milliseconds d) {
    if (d != std::chrono::seconds(1) || ++pauses != 1) return;
    kept_at_pause =
        query("SELECT pending_article IS NOT NULL AS kept FROM briefs WHERE id=?1", {id});
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  auto others = sanitize::hold_ceiling_but(0);
  auto pass = std::async(std::launch::async, [&] { return pipeline::generate_with(db_, id); });
  sanitize::await_ceiling_waiters(1);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  others.reset();
  const std::int64_t article_id = pass.get();
  platform::runtime::set_sleeper({});
  sqlite3_close_v2(other);

  EXPECT_EQ(kept_at_pause, std::vector<json>({{{"kept", 1}}}));
  EXPECT_EQ(pauses, 1);
  const json b = brief(id);
  EXPECT_EQ(b["status"], "pending_approval");
  EXPECT_TRUE(b["pending_article"].is_null());
  EXPECT_EQ(article_of(id)["id"], article_id);
  EXPECT_EQ(article_of(id)["content"], "<h2>Intro</h2><p>" + prose(160) + "</p>");
  EXPECT_EQ(stub_.count("POST", "/v1/chat/completions"), 1);
}

// A store that fails for a reason other than the answer (here a trigger standing in for a full
// disk) fails the brief but keeps the answer on it; the next generation stores that answer
// instead of paying the writer again.
TEST_F(Generation, AnAnswerTheStoreRefusedIsKeptAndStoredNextTime) {
  exec(
      "CREATE TRIGGER full_disk BEFORE INSERT ON articles "
      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  const auto id = make_brief(site_);
  EXPECT_THROW(pipeline::generate_with(db_, id), Error);
  json b = brief(id);
  EXPECT_EQ(b["status"], "failed");
  EXPECT_EQ(b["error"], "database or disk is full");
  ASSERT_TRUE(b["pending_article"].is_string());
  EXPECT_EQ(platform::read_json(b["pending_article"].get<std::string>())["article"], reply_);

  exec("DROP TRIGGER full_disk");
  generate(id);
  b = brief(id);
  EXPECT_EQ(b["status"], "pending_approval");
  EXPECT_TRUE(b["pending_article"].is_null());
  EXPECT_EQ(article_of(id)["content"], "<h2>Intro</h2><p>" + prose(160) + "</p>");
  EXPECT_EQ(stub_.count("POST", "/v1/chat/completions"), 1);
}

// Work kept from a pass was paid for one brief: after the user edits what the brief asks for,
// the next generation writes afresh rather than storing an article for the brief as it was.
TEST_F(Generation, WorkKeptBeforeAnEditOfTheBriefIsNotUsed) {
  struct Case {
    const char* name;
    bool run_kept;     // a later step failed (else the store refused the answer)
    const char* edit;  // SQL on brief ?1
  };
  const Case cases[] = {
      {"answer kept, title edited", false, "UPDATE briefs SET title='Best tarps' WHERE id=?1"},
      {"answer kept, instructions edited", false,
       "UPDATE briefs SET brief_content=json_set(brief_content,'$.instructions','Short') "
       "WHERE id=?1"},
      {"run kept, keyword edited", true, "UPDATE briefs SET focus_keyword='tarps' WHERE id=?1"},
      {"run kept, template chosen", true, "UPDATE briefs SET template_id=1 WHERE id=?1"},
  };
  const testsupport::EndpointsEnv routed(
      json{{"connect_to", {"hook.test:80:127.0.0.1:" + std::to_string(stub_.port())}}}.dump());
  stub_.reply("POST", "/hook", 200, kHookAnswer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json hook = hook_step();
    hook["config"]["on_error"] = "stop";
    auto steps_to = [&](const char* path) {
      hook["config"]["url"] = std::string("http://hook.test") + path;
      return json::array({testsupport::pipeline_step("write", "Write"), hook});
    };
    pipeline("article", c.run_kept ? steps_to("/gone") : steps_to("/hook"));
    const auto id = make_brief(site_);
    if (!c.run_kept)
      exec(
          "CREATE TRIGGER full_disk BEFORE INSERT ON articles "
          "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    const std::size_t calls_before = stub_.count("POST", "/v1/chat/completions");
    EXPECT_THROW(pipeline::generate_with(db_, id), Error);
    ASSERT_TRUE(brief(id)[c.run_kept ? "pending_run" : "pending_article"].is_string());
    exec(c.edit, {id});
    if (!c.run_kept) exec("DROP TRIGGER full_disk");
    pipeline("article", steps_to("/hook"));

    generate(id);
    const json b = brief(id);
    EXPECT_EQ(b["status"], "pending_approval");
    EXPECT_TRUE(b["pending_article"].is_null());
    EXPECT_TRUE(b["pending_run"].is_null());
    EXPECT_EQ(stub_.count("POST", "/v1/chat/completions") - calls_before, 2u);
    for (const std::string& line : log_lines(id)) {
      EXPECT_EQ(line.find("storing the answer kept on the brief"), std::string::npos) << line;
      EXPECT_EQ(line.find(", going on after '"), std::string::npos) << line;
    }
  }
}

TEST_F(Generation, MissingKeyFailsWithoutWriting) {
  auto keyless = make_brief(site_, {{"status", "pending_approval"}});
  exec("DELETE FROM settings WHERE key='openai_api_key'");
  try {
    pipeline::generate_with(db_, keyless);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "OpenAI API key missing (Settings)");
  }
  EXPECT_EQ(brief(keyless)["status"], "failed");
  EXPECT_TRUE(brief(keyless)["started_at"].is_null());
  EXPECT_EQ(log_lines(keyless),
            (std::vector<std::string>{"status -> failed: OpenAI API key missing (Settings)"}));
}

TEST_F(Generation, MissingSiteFailsTheBrief) {
  exec("PRAGMA foreign_keys=OFF");
  auto id = make_brief(4040);
  exec("PRAGMA foreign_keys=ON");
  try {
    pipeline::generate_with(db_, id);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "site not found");
  }
  EXPECT_EQ(brief(id)["status"], "failed");
  EXPECT_EQ(brief(id)["error"], "site not found");
  try {
    pipeline::generate_with(db_, 99999);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "brief not found");
  }
}

TEST_F(Generation, RegenerationUpdatesTheArticleOrReplacesADeletedOne) {
  auto id = make_brief(site_);
  pipeline::generate_with(db_, id);
  json first = article_of(id);
  exec(
      "UPDATE articles SET slug='kept-slug', featured_image='img.png', featured_image_alt='alt' "
      "WHERE id=?1",
      {first["id"].get<std::int64_t>()});
  reply_["title"] = "New title";
  pipeline::generate_with(db_, id);
  json second = article_of(id);
  EXPECT_EQ(second["id"], first["id"]);
  EXPECT_EQ(second["title"], "New title");
  EXPECT_EQ(second["slug"], "kept-slug");
  EXPECT_EQ(second["featured_image"], "img.png");
  EXPECT_EQ(second["featured_image_alt"], "alt");
  auto lines = log_lines(id);
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "received rewritten article, running quality checks"),
      lines.end());

  exec("DELETE FROM articles WHERE id=?1", {first["id"].get<std::int64_t>()});
  auto third_id = pipeline::generate_with(db_, id);
  EXPECT_NE(third_id, first["id"].get<std::int64_t>());
  EXPECT_EQ(brief(id)["article_id"], third_id);
}

TEST_F(Generation, GivenExcerptAndFaqObject) {
  reply_["excerpt"] = "Given excerpt";
  reply_["faq_items"] = json::object({{"q", "a"}});
  auto id = make_brief(site_);
  pipeline::generate_with(db_, id);
  json a = article_of(id);
  EXPECT_EQ(a["excerpt"], "Given excerpt");
  EXPECT_EQ(a["faq_items"], "[]");
}

TEST_F(Generation, SchedulerGeneratesADueBriefWithoutACommand) {
  auto id = make_brief(site_);
  set("auto_generate", "1");
  lifecycle::queue_tick(app_, db_);
  EXPECT_EQ(brief(id)["status"], "pending_approval");
  EXPECT_EQ(stub_.count("POST", "/v1/chat/completions"), 1u);
  // The progress view reads the pass back from the log.
  json p = ok("brief_progress", {{"id", id}});
  EXPECT_EQ(p["live"], false);
  ASSERT_EQ(p["steps"].size(), 1u);
  EXPECT_EQ(p["steps"][0]["status"], "done");
  EXPECT_NE(p["steps"][0]["note"].get<std::string>().find(" words"), std::string::npos);
}

class Decision : public LifecycleTest {
 protected:
  std::int64_t brief_with_article(const std::string& status = "quality_check") {
    auto site = make_site();
    auto id = make_brief(site, {{"status", status}});
    exec(
        "INSERT INTO articles (site_id, brief_id, title, slug, content) VALUES "
        "(?1,?2,'t','t','old')",
        {site, id});
    article_ = query("SELECT last_insert_rowid() AS id")[0]["id"];
    exec("UPDATE briefs SET article_id=?1 WHERE id=?2", {article_, id});
    return id;
  }
  std::int64_t article_ = 0;
};

TEST_F(Decision, ModesAndLimits) {
  auto id = brief_with_article();
  EXPECT_FALSE(pipeline::review_decision(*db_, json(), id, article_, 81.43, true));
  EXPECT_EQ(brief(id)["status"], "approved");
  EXPECT_TRUE(brief(id)["approved_at"].is_string());
  EXPECT_EQ(log_lines(id).back(), "quality passed (81.43) -> approved");

  id = brief_with_article();
  EXPECT_FALSE(pipeline::review_decision(*db_, {{"review_mode", "draft"}}, id, article_, 90, true));
  EXPECT_EQ(log_lines(id).back(), "draft mode (quality 90) -> waiting for your review");
  EXPECT_EQ(brief(id)["status"], "pending_approval");

  // Autopilot: a failed check stored becomes the feedback of the rewrite request.
  id = brief_with_article();
  exec(
      "INSERT INTO quality_checks (article_id, check_type, score, passed, details) VALUES "
      "(?1,'seo_score',45,0,'{}')",
      {article_});
  auto next =
      pipeline::review_decision(*db_, {{"review_mode", "autopilot"}}, id, article_, 58.5, false);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->feedback, "- seo_score (score 45.0): {}");
  EXPECT_EQ(next->previous_content, "old");
  EXPECT_EQ(brief(id)["retry_count"], 1);
  EXPECT_EQ(brief(id)["status"], "quality_check");
  EXPECT_EQ(log_lines(id).back(),
            "autopilot: quality 58.5 is below the threshold, rewriting (1/1)");

  // The rewrite limit from the setting: "7" is 3, "0" and "-2" are 0, "two" and "" are 1.
  struct Case {
    std::optional<std::string> setting;
    int retries;
    bool rewrite;
  } cases[] = {{"7", 2, true},   {"7", 3, false},   {"0", 0, false},        {"-2", 0, false},
               {"two", 0, true}, {"two", 1, false}, {std::nullopt, 0, true}};
  for (const auto& c : cases) {
    if (c.setting)
      set("autopilot_rewrites", *c.setting);
    else
      exec("DELETE FROM settings WHERE key='autopilot_rewrites'");
    id = brief_with_article();
    exec("UPDATE briefs SET retry_count=?1 WHERE id=?2", {c.retries, id});
    bool got =
        pipeline::review_decision(*db_, {{"review_mode", "autopilot"}}, id, article_, 50, false)
            .has_value();
    EXPECT_EQ(got, c.rewrite) << c.setting.value_or("(unset)") << " / " << c.retries;
  }
}

TEST_F(Decision, ReviewModeFallsBackToTheGlobalSetting) {
  auto lk = db_->lock();
  EXPECT_EQ(pipeline::review_mode(lk.conn(), json()), "smart");
  lk->run("INSERT INTO settings (key,value) VALUES ('review_mode','draft')");
  EXPECT_EQ(pipeline::review_mode(lk.conn(), {{"review_mode", "Autopilot"}}), "draft");
  EXPECT_EQ(pipeline::review_mode(lk.conn(), {{"review_mode", "autopilot"}}), "autopilot");
}

TEST_F(Decision, WantsAutoPublish) {
  auto id = brief_with_article("pending_approval");
  EXPECT_FALSE(pipeline::wants_auto_publish(*db_, id));
  exec("UPDATE briefs SET status='approved' WHERE id=?1", {id});
  EXPECT_FALSE(pipeline::wants_auto_publish(*db_, id));  // smart without auto_publish
  set("auto_publish", "true");
  EXPECT_FALSE(pipeline::wants_auto_publish(*db_, id));
  set("auto_publish", "1");
  EXPECT_TRUE(pipeline::wants_auto_publish(*db_, id));
  exec("UPDATE sites SET settings='{\"review_mode\":\"draft\"}'");
  EXPECT_FALSE(pipeline::wants_auto_publish(*db_, id));
  exec("UPDATE sites SET settings='{\"review_mode\":\"autopilot\"}'");
  set("auto_publish", "0");
  EXPECT_TRUE(pipeline::wants_auto_publish(*db_, id));
  EXPECT_FALSE(pipeline::wants_auto_publish(*db_, 999));
  EXPECT_EQ(pipeline::score_text(80.0), "80");
  EXPECT_EQ(pipeline::score_text(66.67), "66.67");
}

// Search results and the links the model writes are addresses from outside: one on this machine,
// in any spelling, or one that redirects into it is not fetched, so nothing local is checked as a
// link or put into a prompt. web.test stands in for a public host.
TEST_F(Generation, SearchResultsAndModelLinksCannotLeadIntoThisMachine) {
  StubServer web, inside;
  inside.reply("GET", "*", 200, "internal admin page", "text/html");
  inside.reply("HEAD", "*", 200, "");
  const std::string port = std::to_string(web.port());
  const std::string in = std::to_string(inside.port());
  testsupport::EndpointsEnv env(json{{"base", {{"serper", web.url()}}},
                                     {"connect_to", {"web.test:" + port + ":127.0.0.1:" + port}}}
                                    .dump());
  const std::string public_url = "http://web.test:" + port;
  const std::vector<std::pair<std::string, std::string>> leads = {
      {"/to-loopback", "http://127.0.0.1:" + std::to_string(inside.port()) + "/admin"},
      {"/to-metadata", "http://169.254.169.254/latest/meta-data/"},
  };
  for (const auto& [path, location] : leads)
    for (const char* method : {"GET", "HEAD"})
      web.reply(method, path, StubReply{.status = 302, .headers = {{"Location", location}}});
  web.reply("HEAD", "/fine", 200, "");
  web.reply("POST", "/search", 200,
            json{{"organic",
                  {{{"link", public_url + "/to-loopback"}, {"title", "A"}, {"snippet", "snip a"}},
                   {{"link", public_url + "/to-metadata"}, {"title", "B"}, {"snippet", "snip b"}},
                   {{"link", "http://127.0.0.1:" + in + "/internal-secret"},
                    {"title", "C"},
                    {"snippet", "snip c"}}}}}
                .dump());
  set("serper_api_key", "serper-key");
  pipeline("article", json::array({testsupport::pipeline_step("competitors", "Competitors"),
                                   testsupport::pipeline_step("write", "Write"),
                                   testsupport::pipeline_step("validate_links", "Links")}));
  reply_["content"] = "<p>" + prose(160) + " <a href=\"" + public_url + "/to-loopback\">one</a> " +
                      "<a href=\"" + public_url + "/to-metadata\">two</a> <a href=\"" + public_url +
                      "/fine\">three</a> <a href=\"http://127.0.0.1:" + in + "/a\">four</a> " +
                      "<a href=\"http://localhost:" + in + "/b\">five</a> <a href=\"http://" +
                      "[::ffff:127.0.0.1]:" + in + "/c\">six</a> <a href=\"http://0.0.0.0:" + in +
                      "/d\">seven</a></p>";
  auto id = make_brief(site_);
  generate(id);

  EXPECT_TRUE(inside.requests().empty());
  EXPECT_EQ(web.count("GET", "/to-loopback"), 1u);   // the competitor page, whose redirect stops
  EXPECT_EQ(web.count("HEAD", "/to-loopback"), 1u);  // the link check
  EXPECT_EQ(web.count("HEAD", "/to-metadata"), 1u);
  std::string analysis;
  for (const auto& chat : stub_.requests())
    if (auto [system, user] = testsupport::prompts_of(chat);
        system.find("SEO content analyst") != std::string::npos)
      analysis = user;
  EXPECT_NE(analysis.find("Content: snip a"), std::string::npos) << analysis;
  EXPECT_NE(analysis.find("Content: snip b"), std::string::npos) << analysis;
  EXPECT_NE(analysis.find("Content: snip c"), std::string::npos) << analysis;
  EXPECT_EQ(analysis.find("internal admin page"), std::string::npos) << analysis;

  const std::string content = article_of(id)["content"].get<std::string>();
  EXPECT_NE(content.find(" one two <a href=\"" + public_url + "/fine\""), std::string::npos)
      << content;
  EXPECT_EQ(content.find("/to-"), std::string::npos) << content;
  EXPECT_NE(content.find("three</a> four five six seven</p>"), std::string::npos) << content;
  EXPECT_EQ(content.find(":" + in + "/"), std::string::npos) << content;
}

TEST_F(Generation, AKeyEchoedByTheProviderIsStoredAndAnsweredMasked) {
  const std::string key = "sk-proj-echoed0123456789abcdefXYZW";
  ok("save_settings", {{"values", {{"openai_api_key", key}}}});
  const std::string echo = R"({"error":{"message":"Incorrect API key provided: )" + key + "\"}}";
  stub_.reply("POST", "/v1/chat/completions", 401, echo);
  stub_.reply("GET", "/v1/models", 401, echo);
  auto id = make_brief(site_);
  generate(id);
  ASSERT_EQ(brief(id)["status"], "failed");

  std::string answers = brief(id).dump();
  for (const char* command : {"list_briefs", "list_logs"}) answers += ok(command).dump();
  std::string models_error = fails("list_models", {{"provider", "openai"}});
  answers += models_error + fails("list_models", {{"provider", "openai"}, {"apiKey", key}});
  EXPECT_NE(models_error.find(secrets::mask(key)), std::string::npos) << models_error;
  EXPECT_NE(brief(id)["error"].get<std::string>().find(secrets::mask(key)), std::string::npos);
  EXPECT_EQ(answers.find(key), std::string::npos) << answers;
  {
    auto lk = db_->lock();
    db::Conn& c = lk;
    c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  for (auto& entry : std::filesystem::recursive_directory_iterator(home_.path()))
    if (entry.is_regular_file())
      EXPECT_EQ(testsupport::read_file(entry.path()).find(key), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace lifecycletest

#include "model_services/llm.h"

#include <atomic>

#include "model_fixture.h"
#include "model_services/quirks.h"
#include "platform/secrets.h"
#include "support/builders.h"
#include "support/endpoints_env.h"

using namespace modeltest;
using testsupport::anthropic_body;
using testsupport::EndpointsEnv;
using testsupport::openai_body;
using testsupport::RecordedRequest;
using testsupport::StubReply;

namespace {

// A model id no other test uses, so the process-wide quirk memory starts clean for it.
std::string fresh_model(const std::string& stem) {
  static std::atomic<int> n{0};
  return stem + "-" + std::to_string(++n);
}

std::string error_body(const std::string& message) {
  return json{{"error", {{"message", message}, {"type", "invalid_request_error"}}}}.dump();
}

class LlmTest : public ::testing::Test {
 protected:
  Llm anthropic(const std::string& model) { return Llm{"anthropic", "ak-1", model, stub.url()}; }
  Llm openai(const std::string& model) { return Llm{"openai", "sk-1", model, stub.url()}; }
  std::vector<json> bodies() {
    std::vector<json> out;
    for (const auto& r : stub.requests()) out.push_back(r.json());
    return out;
  }
  testsupport::StubServer stub;
};

TEST_F(LlmTest, AnthropicRequestShape) {
  stub.reply("POST", "/v1/messages", 200, anthropic_body("Hi"));
  auto llm = anthropic("claude-shape");
  EXPECT_EQ(llm.text("Sys", "User", 0.7), "Hi");
  EXPECT_EQ(llm.raw("Sys", "User", 0.25, Llm::Format::json), "Hi");

  auto reqs = stub.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/v1/messages");
  EXPECT_EQ(reqs[0].header("x-api-key"), "ak-1");
  EXPECT_EQ(reqs[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  EXPECT_FALSE(reqs[0].has_header("authorization"));
  EXPECT_EQ(reqs[0].body, R"({"max_tokens":16000,"messages":[{"content":"User","role":"user"}],)"
                          R"("model":"claude-shape","system":"Sys","temperature":0.7,)"
                          R"("thinking":{"type":"disabled"}})");
  EXPECT_EQ(reqs[1].json()["system"],
            "Sys\n\nRespond with a single valid JSON object only, no markdown fences, no "
            "commentary.");
  EXPECT_EQ(reqs[1].json()["temperature"], 0.25);
}

TEST_F(LlmTest, OpenAiRequestShape) {
  stub.reply("POST", "/v1/chat/completions", 200, openai_body("Hi"));
  auto llm = openai("gpt-shape");
  EXPECT_EQ(llm.text("Sys", "User", 0.7), "Hi");
  EXPECT_EQ(llm.raw("Sys", "User", 0.5, Llm::Format::json), "Hi");

  auto reqs = stub.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/v1/chat/completions");
  EXPECT_EQ(reqs[0].header("authorization"), "Bearer sk-1");
  EXPECT_EQ(reqs[0].body,
            R"({"messages":[{"content":"Sys","role":"system"},{"content":"User","role":"user"}],)"
            R"("model":"gpt-shape","temperature":0.7})");
  EXPECT_EQ(reqs[1].body,
            R"({"messages":[{"content":"Sys","role":"system"},{"content":"User","role":"user"}],)"
            R"("model":"gpt-shape","response_format":{"type":"json_object"},"temperature":0.5})");
}

TEST_F(LlmTest, RequestAddressTimeOutAndSensitiveHeaders) {
  for (const char* provider : {"anthropic", "openai"}) {
    Llm llm{provider, "k", "m", std::nullopt};
    auto req = llm.request("s", "u", 0.1, Llm::Format::text, Llm::Temperature::omit);
    EXPECT_EQ(req.timeout, std::chrono::seconds(600));
    EXPECT_EQ(req.url, llm.is_anthropic() ? "https://api.anthropic.com/v1/messages"
                                          : "https://api.openai.com/v1/chat/completions");
    EXPECT_FALSE(json::parse(req.body.data).contains("temperature"));
    for (const auto& h : req.headers) {
      if (h.name == "x-api-key" || h.name == "Authorization") {
        EXPECT_TRUE(h.sensitive) << h.name;
      }
    }
  }
  // A configured base is used as stored: a trailing slash gives two.
  Llm slash{"anthropic", "k", "m", stub.url() + "/"};
  EXPECT_EQ(slash.request("s", "u", 0, Llm::Format::text, Llm::Temperature::send).url,
            stub.url() + "//v1/messages");
}

TEST_F(LlmTest, EndpointsBaseWhenNoSettingAndHttpsRequiredElsewhere) {
  {
    EndpointsEnv env(
        json{{"base", {{"anthropic", stub.url()}, {"openai", stub.url() + "/"}}}}.dump());
    stub.reply("POST", "/v1/messages", 200, anthropic_body("via endpoints"));
    stub.reply("POST", "/v1/chat/completions", 200, openai_body("openai via endpoints"));
    EXPECT_EQ((Llm{"anthropic", "k", fresh_model("m"), std::nullopt}.text("s", "u", 0)),
              "via endpoints");
    EXPECT_EQ((Llm{"openai", "k", fresh_model("m"), std::nullopt}.text("s", "u", 0)),
              "openai via endpoints");
  }

  // The key never leaves for a plain-http address off this computer.
  Llm remote{"openai", "k", "m", std::string("http://example.com")};
  EXPECT_EQ(error_of([&] { remote.text("s", "u", 0); }),
            "The OpenAI base URL must start with https:// (plain http only for this computer): "
            "http://example.com");
}

TEST_F(LlmTest, ReplyTexts) {
  struct Case {
    std::string provider;
    std::string body;
    std::string want;  // reply text, or the error when `fails`
    bool fails;
  };
  const std::vector<Case> cases = {
      {"anthropic",
       R"({"content":[{"type":"thinking","thinking":"hmm"},{"type":"text","text":"Hello"}]})",
       "Hello", false},
      {"anthropic", R"({"content":[{"type":"text","text":"Hel"},{"type":"text","text":"lo"}]})",
       "Hello", false},
      {"anthropic", R"({"content":[{"type":"text","text":"  padded \n"}]})", "  padded \n", false},
      {"anthropic", R"({"content":[],"stop_reason":"max_tokens","usage":{"output_tokens":16000}})",
       "Claude returned an empty answer (stop_reason: max_tokens, blocks: [], output tokens: "
       "16000)",
       true},
      {"anthropic",
       R"({"content":[{"type":"thinking"},{"type":"text","text":" "}],"stop_reason":"refusal",)"
       R"("stop_details":{"b":1,"a":"x"}})",
       "The model refused: {\"a\":\"x\",\"b\":1}", true},
      {"anthropic", R"({"content":[],"stop_reason":"refusal"})",
       "The model refused: no reason given", true},
      {"anthropic",
       R"({"content":[{"type":"text","text":"I can't help\nwith that."}],"stop_reason":"refusal"})",
       "The model refused: I can't help with that.", true},
      {"anthropic",
       R"({"content":[{"type":"text","text":"{\"title\": \"Te"}],"stop_reason":"max_tokens"})",
       "The model's answer was cut off (the token limit was reached)", true},
      {"anthropic",
       R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
       "Claude: Overloaded", true},
      {"anthropic", R"({"content":"nope","stop_details":"not an object"})",
       "Claude returned an empty answer (stop_reason: ?, blocks: [], output tokens: null)", true},
      {"openai", openai_body(" answer "), " answer ", false},
      {"openai", openai_body(nullptr),
       "OpenAI returned an empty answer (finish_reason: stop, output tokens: 0)", true},
      {"openai", R"({"choices":[]})",
       "OpenAI returned an empty answer (finish_reason: ?, output tokens: null)", true},
      {"openai",
       R"({"choices":[{"finish_reason":"stop","index":0,"message":{"role":"assistant",)"
       R"("content":null,"refusal":"I'm sorry, I cannot assist with that request."}}]})",
       "The model refused: I'm sorry, I cannot assist with that request.", true},
      {"openai",
       R"({"choices":[{"finish_reason":"length","message":{"content":"{\"title\": \"Te"}}]})",
       "The model's answer was cut off (the token limit was reached)", true},
      // Nothing written at all keeps the empty-answer text, which names the reason.
      {"openai",
       R"({"choices":[{"finish_reason":"length","message":{"content":null}}],)"
       R"("usage":{"completion_tokens":4096}})",
       "OpenAI returned an empty answer (finish_reason: length, output tokens: 4096)", true},
      {"openai",
       R"({"error":{"message":"The server had an error while processing your request.",)"
       R"("type":"server_error"}})",
       "OpenAI: The server had an error while processing your request.", true},
  };
  for (const auto& c : cases) {
    stub.reply("POST", c.provider == "anthropic" ? "/v1/messages" : "/v1/chat/completions", 200,
               c.body);
    Llm llm{c.provider, "k", fresh_model("reply"), stub.url()};
    if (c.fails) {
      EXPECT_EQ(error_of([&] { llm.text("s", "u", 0); }), c.want) << c.body;
    } else {
      EXPECT_EQ(llm.text("s", "u", 0), c.want) << c.body;
    }
  }
  // A cut-off reply is not asked again for JSON: the second attempt would be cut off too.
  stub.reply("POST", "/v1/chat/completions", 200,
             R"({"choices":[{"finish_reason":"length","message":{"content":"{\"a\": [1, 2"}}]})");
  const auto before = stub.requests().size();
  EXPECT_EQ(error_of([&] { openai(fresh_model("gpt-cut")).json_or_text("s", "u", 0); }),
            "The model's answer was cut off (the token limit was reached)");
  EXPECT_EQ(stub.requests().size(), before + 1);

  // raw() keeps OpenAI's empty answer as a success; only text() refuses it.
  stub.reply("POST", "/v1/chat/completions", 200, openai_body(nullptr));
  EXPECT_EQ(openai("gpt-raw").raw("s", "u", 0, Llm::Format::text), "");
}

TEST_F(LlmTest, RefusedRequests) {
  struct Case {
    std::string provider;
    int status;
    std::string body;
    std::string content_type;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"anthropic", 401, error_body("invalid x-api-key"), "application/json",
       "Claude 401 Unauthorized: invalid x-api-key"},
      {"openai", 429, error_body("Rate limit reached"), "application/json",
       "OpenAI 429 Too Many Requests: Rate limit reached"},
      {"openai", 500, R"({"error":{"code":1}})", "application/json",
       "OpenAI 500 Internal Server Error: unknown error"},
      {"anthropic", 502, "<html><body>Bad gateway</body></html>", "text/html",
       "Claude 502 Bad Gateway: the answer was not JSON"},
      {"openai", 503, "upstream connect error", "text/plain",
       "OpenAI 503 Service Unavailable: the answer was not JSON"},
      {"openai", 200, "not json", "text/plain", "The reply is not valid JSON"},
  };
  for (const auto& c : cases) {
    stub.reply("POST", c.provider == "anthropic" ? "/v1/messages" : "/v1/chat/completions",
               c.status, c.body, c.content_type);
    Llm llm{c.provider, "secret-key-value", fresh_model("refused"), stub.url()};
    auto error = error_of([&] { llm.text("s", "u", 0.3); });
    EXPECT_EQ(error, c.want);
    EXPECT_EQ(error.find("secret-key-value"), std::string::npos);
  }
  EXPECT_EQ(stub.requests().size(), cases.size());  // none of these is sent again
}

TEST_F(LlmTest, TemperatureRefusalIsLearnedOnce) {
  auto model = fresh_model("o-temp");
  stub.replies("POST", "/v1/chat/completions",
               {{400, error_body("Unsupported parameter: 'temperature' is not supported")},
                {200, openai_body("ok")}});
  auto llm = openai(model);
  EXPECT_EQ(llm.text("s", "u", 0.7), "ok");
  EXPECT_EQ(llm.json_or_text("s", "u", 0.7), Llm::JsonOrText(std::string("ok")));
  auto b = bodies();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_TRUE(b[0].contains("temperature"));
  for (std::size_t i = 1; i < b.size(); ++i) EXPECT_FALSE(b[i].contains("temperature")) << i;
  EXPECT_TRUE(quirks::rejects_temperature(model));

  // A message about the temperature without the number 400 is not a temperature refusal.
  auto other = fresh_model("o-temp");
  stub.replies("POST", "/v1/chat/completions",
               {{422, error_body("temperature out of range")}, {200, openai_body("ok")}});
  EXPECT_EQ(error_of([&] { openai(other).text("s", "u", 9); }),
            "OpenAI 422 Unprocessable Entity: temperature out of range");
  EXPECT_FALSE(quirks::rejects_temperature(other));

  // A refusal is the model's own answer, not a refused parameter, whatever its words.
  auto cook = fresh_model("o-temp");
  stub.reply("POST", "/v1/chat/completions", 200,
             openai_body(nullptr, "stop", {{"refusal", "Not at 400 degrees temperature."}}));
  const auto before = stub.requests().size();
  EXPECT_EQ(error_of([&] { openai(cook).text("s", "u", 0.7); }),
            "The model refused: Not at 400 degrees temperature.");
  EXPECT_EQ(stub.requests().size(), before + 1);
  EXPECT_FALSE(quirks::rejects_temperature(cook));
}

TEST_F(LlmTest, ThinkingTypeResends) {
  auto model = fresh_model("claude-think");
  // As the Messages API judges it: this model wants "enabled", which needs a budget of at least
  // 1024 tokens below max_tokens.
  stub.on("POST", "/v1/messages", [](const RecordedRequest& r) -> StubReply {
    json body = r.json();
    const json& thinking = body["thinking"];
    if (thinking["type"] != "enabled")
      return {400, error_body(R"(thinking: {"type": "enabled"} is required for this model)")};
    if (!thinking.contains("budget_tokens") || thinking["budget_tokens"] < 1024 ||
        thinking["budget_tokens"] >= body["max_tokens"])
      return {400, error_body("thinking.enabled.budget_tokens: Field required")};
    return {200, anthropic_body("done")};
  });
  EXPECT_EQ(anthropic(model).text("s", "u", 1), "done");
  auto b = bodies();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0]["thinking"], json({{"type", "disabled"}}));
  EXPECT_EQ(b[1]["thinking"], json({{"type", "enabled"}, {"budget_tokens", 1024}}));
  EXPECT_EQ(b[1]["temperature"], 1);
  // Later calls start with it.
  EXPECT_EQ(anthropic(model).text("s", "u", 1), "done");
  EXPECT_EQ(stub.requests().size(), 3u);

  // The escaped form, whatever the status, names "adaptive"; then the same type again is the
  // answer.
  stub.replies("POST", "/v1/messages",
               {{404, error_body(R"(bad value {\"thinking\":{\"type\":\"adaptive\"}})")},
                {400, error_body(R"(thinking: {"type": "adaptive"} still wrong)")}});
  EXPECT_EQ(error_of([&] { anthropic(model).text("s", "u", 1); }),
            "Claude 400 Bad Request: thinking: {\"type\": \"adaptive\"} still wrong");
  EXPECT_EQ(quirks::thinking_off(model), json({{"type", "adaptive"}}));
  EXPECT_EQ(stub.requests().size(), 5u);
}

TEST_F(LlmTest, ThinkingResendsStopAfterTwo) {
  auto model = fresh_model("claude-flip");
  stub.replies("POST", "/v1/messages",
               {{400, error_body(R"(thinking: {"type": "a"})")},
                {400, error_body(R"(thinking: {"type": "b"})")},
                {400, error_body(R"(thinking: {"type": "a"})")}});
  EXPECT_EQ(error_of([&] { anthropic(model).text("s", "u", 0); }),
            "Claude 400 Bad Request: thinking: {\"type\": \"a\"}");
  EXPECT_EQ(stub.requests().size(), 3u);
}

TEST_F(LlmTest, JsonAndItsSecondAttempt) {
  const std::string retry =
      "S\n\nIMPORTANT: your previous reply was not a JSON object. Reply with ONLY one valid JSON "
      "object, starting with { and ending with }.";
  struct Case {
    std::vector<std::string> replies;
    json want;               // the parsed object, or null when text comes back
    std::string text;        // json_or_text's text
    std::string json_error;  // json()'s error
  };
  const std::string long_line = "line one\nline two " + std::string(300, 'x');
  const std::vector<Case> cases = {
      {{"Here it is:\n```json\n{\"a\": 1}\n```"}, {{"a", 1}}, "", ""},
      {{"{\"a\":1} {\"b\":2}", "{\"b\": 2}"}, {{"b", 2}}, "", ""},
      {{"no json", long_line},
       nullptr,
       long_line,
       "The model returned no JSON. It answered: \"" +
           ("line one line two " + std::string(300, 'x')).substr(0, 200) + "\""},
      {{"no json", " \n "},
       nullptr,
       " \n ",
       "The model returned an empty answer (no JSON). Try again or pick another model in "
       "Settings."},
  };
  for (const auto& c : cases) {
    std::vector<StubReply> replies;
    for (const auto& r : c.replies) replies.push_back({200, openai_body(r)});
    // json_or_text, then json, each starting from the first reply.
    for (int round = 0; round < 2; ++round) {
      stub.replies("POST", "/v1/chat/completions", replies);
      auto before = stub.requests().size();
      auto llm = openai(fresh_model("gpt-json"));
      if (round == 0) {
        auto want = c.want.is_null() ? Llm::JsonOrText(c.text) : Llm::JsonOrText(c.want);
        EXPECT_EQ(llm.json_or_text("S", "U", 0.2), want);
      } else if (!c.want.is_null()) {
        EXPECT_EQ(llm.json("S", "U", 0.2), c.want);
      } else {
        EXPECT_EQ(error_of([&] { llm.json("S", "U", 0.2); }), c.json_error);
      }
      auto reqs = stub.requests();
      ASSERT_EQ(reqs.size() - before, c.replies.size());
      if (c.replies.size() == 2) {
        EXPECT_EQ(reqs.back().json()["messages"][0]["content"], retry);
      }
    }
  }

  // Anthropic gets the retry sentence before its JSON-mode sentence.
  stub.replies("POST", "/v1/messages",
               {{200, anthropic_body("nope")}, {200, anthropic_body("{}")}});
  EXPECT_EQ(anthropic(fresh_model("c-json")).json("S", "U", 0), json::object());
  EXPECT_EQ(stub.requests().back().json()["system"],
            retry +
                "\n\nRespond with a single valid JSON object only, no markdown fences, no "
                "commentary.");

  // A failing second attempt ends with its own error.
  stub.replies("POST", "/v1/chat/completions",
               {{200, openai_body("prose")}, {502, "<html></html>", "text/html"}});
  EXPECT_EQ(error_of([&] { openai(fresh_model("gpt-json")).json("S", "U", 0); }),
            "OpenAI 502 Bad Gateway: the answer was not JSON");
}

class LlmSettingsTest : public ModelTest {};

TEST_F(LlmSettingsTest, BuildingFromSettings) {
  set("anthropic_api_key", secrets::seal("ak-sealed"));
  set("openai_api_key", " ");
  struct Case {
    std::string text_provider;
    std::string provider, key, model;
  };
  const std::vector<Case> cases = {
      {"", "anthropic", "ak-sealed", "claude-sonnet-5-5"},
      {"anthropic", "anthropic", "ak-sealed", "claude-sonnet-5-5"},
      {"Anthropic", "openai", " ", "gpt-4o"},
      {" anthropic", "openai", " ", "gpt-4o"},
      {"openai", "openai", " ", "gpt-4o"},
  };
  for (const auto& c : cases) {
    set("text_provider", c.text_provider);
    auto lk = db_->lock();
    auto llm = Llm::from_settings(lk);
    EXPECT_EQ(llm.provider, c.provider) << c.text_provider;
    EXPECT_EQ(llm.api_key, c.key) << c.text_provider;
    EXPECT_EQ(llm.model, c.model) << c.text_provider;
    EXPECT_EQ(llm.base_url, std::nullopt);
  }

  set("anthropic_model", "claude-x");
  set("anthropic_base_url", "http://127.0.0.1:9/");
  {
    auto lk = db_->lock();
    auto llm = Llm::for_provider(lk, "anthropic");
    EXPECT_EQ(llm.model, "claude-x");
    EXPECT_EQ(llm.base_url, std::optional<std::string>("http://127.0.0.1:9/"));
    EXPECT_EQ(Llm::for_provider(lk, "anthropic", std::string()).model, "");
  }

  set("openai_api_key", "");
  set("text_provider", "");
  exec("DELETE FROM settings WHERE key='anthropic_api_key'");
  auto lk = db_->lock();
  EXPECT_EQ(error_of([&] { Llm::for_provider(lk, "openai"); }),
            "OpenAI API key missing (Settings)");
  EXPECT_EQ(error_of([&] { Llm::from_settings(lk); }), "Anthropic API key missing (Settings)");
}

}  // namespace

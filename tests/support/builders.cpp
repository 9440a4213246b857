/*
 * Builds provider replies as JSON text, serves stub embeddings and reads back recorded requests.
 * The reply helpers are layered: an answer is turned into text, placed in the provider's body and
 * wrapped in a 200 StubReply. The remaining helpers compute values a test compares with what the
 * program sent, such as prompts and signatures.
 */
#include "support/builders.h"

#include <chrono>

#include "platform/crypto.h"
#include "platform/time.h"

using json = nlohmann::json;

namespace testsupport {

std::string repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}
namespace {

// A string is taken without JSON quotes, since dump() would turn ok into "ok" with the quotes as
// part of the answer.
std::string answer_text(const json& answer) {
  return answer.is_string() ? answer.get<std::string>() : answer.dump();
}

}  // namespace

std::string words(std::size_t count, const std::string& word) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // The space goes before each word but the first, so nothing trails and a count of 0 gives "".
    if (i) out += ' ';
    out += word;
  }
  return out;
}

std::string openai_body(const json& content, const std::string& finish_reason,
                        const json& message_extra) {
  json message = {{"content", content}, {"role", "assistant"}};
  // Members of `message_extra` win over those set above, so a test can also replace "role" or
  // "content".
  message.update(message_extra);
  return json{
      {"choices",
       json::array({{{"finish_reason", finish_reason}, {"index", 0}, {"message", message}}})},
      {"object", "chat.completion"},
      {"usage", {{"completion_tokens", 0}}}}
      .dump();
}

std::string anthropic_body(const std::string& text) {
  return json{{"content", json::array({{{"type", "text"}, {"text", text}}})},
              {"role", "assistant"},
              {"stop_reason", "end_turn"},
              {"type", "message"},
              {"usage", {{"output_tokens", 3}}}}
      .dump();
}

StubReply openai_reply(const json& answer) {
  return StubReply{200, openai_body(answer_text(answer))};
}

StubReply anthropic_reply(const json& answer) {
  return StubReply{200, anthropic_body(answer_text(answer))};
}

void serve_embeddings(StubServer& stub,
                      std::function<std::vector<float>(const std::string&)> embed) {
  stub.on("POST", "/v1/embeddings", [embed](const RecordedRequest& r) {
    json data = json::array();
    auto input = r.json()["input"];
    // Counts down without the unsigned index passing below zero: three inputs are listed as 2, 1,
    // 0, and an empty list gives empty data.
    for (std::size_t i = input.size(); i-- > 0;)
      data.push_back({{"index", i},
                      {"embedding", embed(input[i].get<std::string>())},
                      {"object", "embedding"}});
    return StubReply{200, json{{"data", data}, {"object", "list"}}.dump()};
  });
}

std::vector<float> word_vector(const std::string& text) {
  static const char* kWords[] = {"apple", "banana", "cherry", "durian"};
  std::vector<float> v;
  for (const char* w : kWords) {
    float n = 0;
    // Matches are substrings, so "pineapple" counts as an apple; "apple banana apple" gives {2, 1,
    // 0, 0}.
    for (auto pos = text.find(w); pos != std::string::npos; pos = text.find(w, pos + 1)) ++n;
    v.push_back(n);
  }
  return v;
}

json pipeline_step(const std::string& type, const std::string& label, json config) {
  return {{"id", type},
          {"type", type},
          {"label", label},
          {"enabled", true},
          {"config", std::move(config)}};
}

std::pair<std::string, std::string> prompts_of(const RecordedRequest& r) {
  json body = r.json();
  // The prompts are told apart by position alone, not by role; a missing or non-string content
  // makes get() throw.
  return {body["messages"][0]["content"].get<std::string>(),
          body["messages"][1]["content"].get<std::string>()};
}

std::string unix_now() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(platform::time::now().time_since_epoch())
          .count());
}

std::string receiver_signature(const RecordedRequest& r, const std::string& key,
                               const std::string& message) {
  // The timestamp comes from the request itself, not the clock, so the result still matches after
  // time has moved on.
  return platform::crypto::hmac_sha256_hex(key, r.header("X-Quillory-Timestamp") + "." + message);
}

}  // namespace testsupport

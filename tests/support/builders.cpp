#include "support/builders.h"

using json = nlohmann::json;

namespace testsupport {

std::string repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}
namespace {

std::string answer_text(const json& answer) {
  return answer.is_string() ? answer.get<std::string>() : answer.dump();
}

}  // namespace

std::string words(std::size_t count, const std::string& word) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += word;
  }
  return out;
}

std::string openai_body(const json& content) {
  return json{
      {"choices", json::array({{{"finish_reason", "stop"},
                                {"index", 0},
                                {"message", {{"content", content}, {"role", "assistant"}}}}})},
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

}  // namespace testsupport

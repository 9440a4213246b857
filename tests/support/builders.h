#pragma once
// Inputs that tests of several folders build the same way: filler text, the replies of the
// language-model providers and reading back what a stub model received.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/stub_server.h"

namespace testsupport {

// `count` copies of `word`, separated by single spaces.
std::string words(std::size_t count, const std::string& word = "word");

// `piece` written `times` times, back to back.
std::string repeat(const std::string& piece, int times);

// Body of an OpenAI chat completion with `content` as the message content as is, so a test can
// send null or a non-string; `message_extra` members (such as "refusal") join the message.
std::string openai_body(const nlohmann::json& content, const std::string& finish_reason = "stop",
                        const nlohmann::json& message_extra = nlohmann::json::object());

// Body of an Anthropic message with one text block.
std::string anthropic_body(const std::string& text);

// A 200 reply carrying a model's answer: a string as it is, any other value as its JSON text
// (the writer models answer with a JSON document).
StubReply openai_reply(const nlohmann::json& answer);
StubReply anthropic_reply(const nlohmann::json& answer);

// Answers POST /v1/embeddings with one vector per input, listed in reverse order with their
// index, as the provider may.
void serve_embeddings(StubServer& stub,
                      std::function<std::vector<float>(const std::string&)> embed);

// A vector counting four marker words, so tests can steer similarity with plain text.
std::vector<float> word_vector(const std::string& text);

// An enabled pipeline step whose id is its type, as the pipelines table stores it.
nlohmann::json pipeline_step(const std::string& type, const std::string& label,
                             nlohmann::json config = nlohmann::json::object());

// The system and user prompt of a recorded OpenAI chat request.
std::pair<std::string, std::string> prompts_of(const RecordedRequest& r);

// The current time of the installed clock as the Unix seconds the program signs with.
std::string unix_now();
// The signature our receivers recompute for a signed request: HMAC-SHA256 under `key` of its
// "X-Quillory-Timestamp" header, a dot and `message`.
std::string receiver_signature(const RecordedRequest& r, const std::string& key,
                               const std::string& message);

}  // namespace testsupport

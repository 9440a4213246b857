/*
 * Sends a system and a user prompt to Anthropic's or OpenAI's chat API and turns the reply into
 * text or JSON. An Llm is filled from the settings; request builds the call, send_once makes it
 * and separates answers from errors, and raw_reply sends again when a model rejects the
 * temperature or the thinking setting. What a model rejects is remembered in quirks, outside the
 * Llm object, so later calls profit from it. text and json_or_text build on this, and json turns a
 * reply without an object into an error.
 */
#include "model_services/llm.h"

#include <fmt/format.h>

#include "model_services/provider.h"
#include "model_services/quirks.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/unicode.h"

using Json = nlohmann::json;

namespace {

constexpr const char* kJsonSentence =
    "\n\nRespond with a single valid JSON object only, no markdown fences, no commentary.";
constexpr const char* kRetrySentence =
    "\n\nIMPORTANT: your previous reply was not a JSON object. Reply with ONLY one valid JSON "
    "object, starting with { and ending with }.";

// The pointer leads into `v`, so it is valid only while that value lives unchanged. Null also
// covers a `v` that is not an object.
const Json* member(const Json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

// A missing step, a non-object on the way and a non-string at the end all give the fallback, so a
// null "content" reads as absent.
std::string string_at(const Json& v, std::initializer_list<const char*> path,
                      std::string fallback) {
  const Json* cur = &v;
  for (const char* key : path) {
    cur = member(*cur, key);
    if (!cur) return fallback;
  }
  return cur->is_string() ? cur->get<std::string>() : fallback;
}

bool blank(std::string_view text) {
  return platform::unicode::trim(text).empty();
}

// At most 200 characters of the trimmed text, line feeds shown as spaces.
std::string excerpt(std::string_view text) {
  std::string shown = platform::unicode::substr(platform::unicode::trim(text), 0, 200);
  for (auto& ch : shown)
    if (ch == '\n') ch = ' ';
  return shown;
}

constexpr const char* kCutOff = "The model's answer was cut off (the token limit was reached)";

// What the model itself answered (a refusal, a cut-off text): never a quirk to learn from, even
// when its words mention a temperature or a thinking type.
struct AnswerError : Error {
  using Error::Error;
};

// The slice from the first "{" to the last "}", when it parses.
std::optional<Json> json_object_in(const std::string& text) {
  // Tolerates fences and chatter around the object: 'Sure: {"a":1} Done' yields {"a":1}. Two
  // separate objects with words between them form one slice, which does not parse.
  auto open = text.find('{');
  auto close = text.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  auto value = platform::read_json(std::string_view(text).substr(open, close - open + 1));
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

// Anthropic is the provider when the setting is missing.
Llm Llm::from_settings(db::Conn& c) {
  return for_provider(c, db::setting(c, "text_provider").value_or("anthropic"));
}

// Any name other than "anthropic" selects OpenAI. A missing key throws here, before a request is
// built; a given model takes precedence over the configured one.
Llm Llm::for_provider(db::Conn& c, std::string_view provider, std::optional<std::string> model) {
  bool anthropic = provider == "anthropic";
  Llm llm;
  llm.provider = anthropic ? "anthropic" : "openai";
  auto key = db::setting(c, anthropic ? "anthropic_api_key" : "openai_api_key");
  if (!key)
    throw Error(anthropic ? "Anthropic API key missing (Settings)"
                          : "OpenAI API key missing (Settings)");
  llm.api_key = *key;
  llm.base_url = db::setting(c, anthropic ? "anthropic_base_url" : "openai_base_url");
  if (model)
    llm.model = std::move(*model);
  else
    llm.model = db::setting(c, anthropic ? "anthropic_model" : "openai_model")
                    .value_or(anthropic ? "claude-sonnet-5-5" : "gpt-4o");
  return llm;
}

platform::http::Request Llm::request(const std::string& system, const std::string& user,
                                     double temperature, Format format, Temperature temp) const {
  platform::http::Request req;
  req.method = "POST";
  req.timeout = kTimeout;
  req.service = is_anthropic() ? "Claude" : "OpenAI";
  req.reach = platform::http::Reach::service;
  Json body;
  body["model"] = model;
  if (temp == Temperature::send) body["temperature"] = temperature;
  if (is_anthropic()) {
    req.url = model_services::base_url("anthropic", base_url) + "/v1/messages";
    req.sensitive_header("x-api-key", api_key);
    req.header("anthropic-version", "2023-06-01");
    // An answer that reaches this limit comes back with stop_reason "max_tokens", which send_once
    // handles.
    body["max_tokens"] = 16000;
    // This branch asks for JSON in the prompt itself, whereas the OpenAI branch sets
    // response_format.
    body["system"] = format == Format::json ? system + kJsonSentence : system;
    body["messages"] = Json::array({{{"role", "user"}, {"content", user}}});
    // Asked again for each request, so that a fix learned between two sends can take effect.
    body["thinking"] = quirks::thinking_off(model);
  } else {
    req.url = model_services::base_url("openai", base_url) + "/v1/chat/completions";
    req.sensitive_header("Authorization", "Bearer " + api_key);
    body["messages"] = Json::array(
        {{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}});
    // OpenAI refuses this mode unless the messages mention JSON, so the caller's prompts have to
    // do so.
    if (format == Format::json) body["response_format"] = {{"type", "json_object"}};
  }
  req.json(body);
  return req;
}

// The checks run from the outside in: unreadable body, HTTP status, error object in a 200 reply,
// refusal, and last an empty or cut-off text. Refusals and cut-off texts are thrown as
// AnswerError, which raw_reply passes on without sending again.
Llm::Reply Llm::send_once(const std::string& system, const std::string& user, double temperature,
                          Format format, Temperature temp) const {
  auto response = platform::http::send(request(system, user, temperature, format, temp));
  const char* who = is_anthropic() ? "Claude" : "OpenAI";
  Json reply;
  try {
    reply = response.json();
  } catch (const std::exception&) {
    // A proxy's error page: its status says what happened.
    if (!response.ok())
      throw Error(fmt::format("{} {}: the answer was not JSON", who,
                              platform::http::status_text(response.status)));
    throw;
  }
  if (!response.ok())
    throw Error(model_services::provider_error(who, response.status, reply, "unknown error"));
  // Gateways also answer 200 with the provider's error in the body.
  if (auto message = model_services::error_message(reply))
    throw Error(fmt::format("{}: {}", who, *message));

  Reply out;
  if (is_anthropic()) {
    // Collects the block types, such as "thinking,text", for the message about an empty answer.
    std::string blocks;
    if (const Json* content = member(reply, "content"); content && content->is_array()) {
      for (const auto& block : *content) {
        if (const Json* t = member(block, "text"); t && t->is_string())
          out.text += t->get<std::string>();
        if (const Json* type = member(block, "type"); type && type->is_string()) {
          if (!blocks.empty()) blocks += ',';
          blocks += type->get<std::string>();
        }
      }
    }
    const std::string stop_reason = string_at(reply, {"stop_reason"}, "?");
    const Json* details = member(reply, "stop_details");
    // Comes before the empty check, since a refusal may carry no text. The reason is the model's
    // own words, else the stop details, else a fixed phrase.
    if (stop_reason == "refusal") {
      std::string reason = !blank(out.text)                  ? excerpt(out.text)
                           : details && details->is_object() ? details->dump()
                                                             : "no reason given";
      throw AnswerError("The model refused: " + reason);
    }
    // Checked ahead of the token limit, so a limit reached before any text appeared is reported
    // with its block types and token count.
    if (blank(out.text)) {
      const Json* usage = member(reply, "usage");
      const Json* tokens = usage ? member(*usage, "output_tokens") : nullptr;
      throw Error(fmt::format(
          "Claude returned an empty answer (stop_reason: {}, blocks: [{}], output tokens: {}){}",
          stop_reason, blocks, tokens ? tokens->dump() : "null",
          details && details->is_object() ? ", details: " + details->dump() : ""));
    }
    if (stop_reason == "max_tokens") throw AnswerError(kCutOff);
    return out;
  }

  const Json* choices = member(reply, "choices");
  const Json* first =
      choices && choices->is_array() && !choices->empty() ? &(*choices)[0] : nullptr;
  if (first) out.text = string_at(*first, {"message", "content"}, "");
  const std::string finish_reason = first ? string_at(*first, {"finish_reason"}, "?") : "?";
  if (first)
    if (std::string refusal = string_at(*first, {"message", "refusal"}, ""); !blank(refusal))
      throw AnswerError("The model refused: " + excerpt(refusal));
  // An empty answer keeps its own text below; a partial one must never pass for the whole.
  if (finish_reason == "length" && !blank(out.text)) throw AnswerError(kCutOff);
  const Json* usage = member(reply, "usage");
  const Json* tokens = usage ? member(*usage, "completion_tokens") : nullptr;
  // OpenAI's empty answer does not throw here. The message travels with the reply, so text can
  // throw it while json_or_text still gets its second attempt.
  out.empty_error =
      fmt::format("OpenAI returned an empty answer (finish_reason: {}, output tokens: {})",
                  finish_reason, tokens ? tokens->dump() : "null");
  return out;
}

// A single send, without the resends and learning of raw_reply.
std::string Llm::raw_once(const std::string& system, const std::string& user, double temperature,
                          Format format, Temperature temp) const {
  return send_once(system, user, temperature, format, temp).text;
}

Llm::Reply Llm::raw_reply(const std::string& system, const std::string& user, double temperature,
                          Format format) const {
  Temperature temp = quirks::rejects_temperature(model) ? Temperature::omit : Temperature::send;
  int thinking_resends = 0;
  // The loop ends: the temperature can be dropped only once, and the thinking resends are capped
  // by kThinkingResends.
  for (;;) {
    try {
      return send_once(system, user, temperature, format, temp);
    } catch (const AnswerError&) {
      throw;
    } catch (const std::exception& e) {
      std::string message = e.what();
      // The exception carries no status field here, so the text has to contain both "temperature"
      // and "400". Once remembered, later calls for this model start without the parameter.
      if (temp == Temperature::send &&
          platform::unicode::to_lower(message).find("temperature") != std::string::npos &&
          message.find("400") != std::string::npos) {
        quirks::remember_no_temperature(model);
        temp = Temperature::omit;
        continue;
      }
      // The message already carries the real status, hence the constant.
      if (thinking_resends < quirks::kThinkingResends &&
          quirks::learn_thinking_fix(model, 400, message)) {
        ++thinking_resends;
        continue;
      }
      throw;
    }
  }
}

std::string Llm::raw(const std::string& system, const std::string& user, double temperature,
                     Format format) const {
  return raw_reply(system, user, temperature, format).text;
}

std::string Llm::text(const std::string& system, const std::string& user,
                      double temperature) const {
  auto reply = raw_reply(system, user, temperature, Format::text);
  // Claude's empty answers have already thrown in send_once.
  if (!is_anthropic() && blank(reply.text)) throw Error(reply.empty_error);
  return reply.text;
}

// The second attempt is a fresh request with a firmer system prompt; it does not include the
// failed reply. If it fails too, its text is returned and the first one is lost. An exception ends
// the call at once, without a second attempt.
Llm::JsonOrText Llm::json_or_text(const std::string& system, const std::string& user,
                                  double temperature) const {
  std::string kept;
  for (int attempt = 0; attempt < 2; ++attempt) {
    kept = raw(attempt == 0 ? system : system + kRetrySentence, user, temperature, Format::json);
    if (auto value = json_object_in(kept)) return std::move(*value);
  }
  return kept;
}

Json Llm::json(const std::string& system, const std::string& user, double temperature) const {
  auto outcome = json_or_text(system, user, temperature);
  if (auto* value = std::get_if<nlohmann::json>(&outcome)) return std::move(*value);
  // Separates an empty reply from one with words in it, which are quoted to the user.
  std::string trimmed = platform::unicode::trim(std::get<std::string>(outcome));
  if (trimmed.empty())
    throw Error(
        "The model returned an empty answer (no JSON). Try again or pick another model in "
        "Settings.");
  throw Error(no_json_error(trimmed));
}

std::string Llm::no_json_error(std::string_view reply) {
  return fmt::format("The model returned no JSON. It answered: \"{}\"", excerpt(reply));
}

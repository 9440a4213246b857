#pragma once
// The one client through which the program asks a language model: Anthropic's messages
// interface or OpenAI's chat completions, with the per-model adjustments of the quirk memory.
// Calls block the calling task for up to 600 seconds per request: never call them while
// holding the database lock.
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/http.h"
#include "store/db.h"

struct Llm {
  enum class Format { text, json };
  enum class Temperature { send, omit };
  // A parsed JSON object, or the reply text when neither attempt held one.
  using JsonOrText = std::variant<nlohmann::json, std::string>;

  static constexpr std::chrono::seconds kTimeout{600};

  std::string provider;  // "anthropic" selects Anthropic; anything else OpenAI
  std::string api_key;
  std::string model;
  std::optional<std::string> base_url;  // none: QUILLORY_ENDPOINTS' base, else the public API

  // The client for the `text_provider` setting (default "anthropic").
  static Llm from_settings(db::Conn& c);
  // The client for a provider, with its key, base URL and model (the given one, else the
  // model setting, else the default). Throws "Anthropic API key missing (Settings)" or
  // "OpenAI API key missing (Settings)".
  static Llm for_provider(db::Conn& c, std::string_view provider,
                          std::optional<std::string> model = std::nullopt);

  bool is_anthropic() const { return provider == "anthropic"; }

  // "The model returned no JSON. It answered: "…"" with at most 200 characters of the trimmed
  // reply, line feeds shown as spaces.
  static std::string no_json_error(std::string_view reply);

  // A free-text reply. An answer without text is an error for both providers.
  std::string text(const std::string& system, const std::string& user, double temperature) const;
  // A reply holding one JSON object, parsed; a reply without one is an error.
  nlohmann::json json(const std::string& system, const std::string& user, double temperature) const;
  // As json(), with a second attempt; when neither reply holds an object, the second reply's
  // text.
  JsonOrText json_or_text(const std::string& system, const std::string& user,
                          double temperature) const;
  // One question, resent when the provider refuses the temperature or names another thinking
  // type.
  std::string raw(const std::string& system, const std::string& user, double temperature,
                  Format format) const;
  // Exactly one request.
  std::string raw_once(const std::string& system, const std::string& user, double temperature,
                       Format format, Temperature temp) const;
  // The HTTP request raw_once sends.
  platform::http::Request request(const std::string& system, const std::string& user,
                                  double temperature, Format format, Temperature temp) const;

 private:
  struct Reply {
    std::string text;
    std::string empty_error;  // what to say when the text is empty
  };
  Reply send_once(const std::string& system, const std::string& user, double temperature,
                  Format format, Temperature temp) const;
  Reply raw_reply(const std::string& system, const std::string& user, double temperature,
                  Format format) const;
};

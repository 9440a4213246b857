#pragma once
// What the model-service clients share: where each provider lives and how a refused call is
// worded.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace model_services {

inline constexpr std::string_view kAnthropicApi = "https://api.anthropic.com";
inline constexpr std::string_view kOpenAiApi = "https://api.openai.com";

// The address request paths are appended to for a provider ("openai" or "anthropic"): the
// configured base exactly as stored, else the QUILLORY_ENDPOINTS base, else the public API.
// Throws Error when the result is not https and its host is not loopback, before any key
// leaves the program.
std::string base_url(std::string_view service, const std::optional<std::string>& configured);

// The `error.message` text of a provider's reply, when it carries one.
std::optional<std::string> error_message(const nlohmann::json& reply);

// A refused call as the user reads it: "<who> 401 Unauthorized: <error.message of the reply>",
// with `fallback` when the reply carries no such message.
std::string provider_error(std::string_view who, long status, const nlohmann::json& reply,
                           std::string_view fallback = "error");

}  // namespace model_services

#pragma once
// What the model-service clients share: where each provider lives and how a refused call is
// worded.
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

// "401 Unauthorized": the status number and its standard reason phrase (only the number for
// codes without one).
std::string status_text(long status);

}  // namespace model_services

/*
 * Settles which address a provider's requests go to and words its refusals. base_url runs before a
 * request is built and throws on an address it will not send a key to; provider_error runs after a
 * failed reply and takes the provider's own message through error_message. No state is kept, so
 * the calls are independent of each other.
 */
#include "model_services/provider.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "platform/endpoints.h"
#include "platform/error.h"
#include "platform/http.h"

namespace model_services {

std::string base_url(std::string_view service, const std::optional<std::string>& configured) {
  std::string base;
  if (configured) {
    base = *configured;
  } else if (auto endpoint = platform::endpoints::base(service)) {
    base = *endpoint;
    while (!base.empty() && base.back() == '/') base.pop_back();
  } else {
    // Any service other than anthropic gets the OpenAI address.
    base = std::string(service == "anthropic" ? kAnthropicApi : kOpenAiApi);
  }
  // Every request to a provider carries its key; never let it travel in the clear.
  auto url = platform::http::parse_url(base);
  if (url && url->scheme != "https" && !platform::http::is_loopback_host(url->host))
    throw Error(fmt::format(
        "The {} base URL must start with https:// (plain http only for this computer): {}",
        service == "anthropic" ? "Anthropic" : "OpenAI", platform::http::redact_url(base)));
  return base;
}

// Checks the type at every level, so a reply that is an array, or whose error is a plain string,
// gives nullopt and does not throw.
std::optional<std::string> error_message(const nlohmann::json& reply) {
  if (reply.is_object())
    if (auto e = reply.find("error"); e != reply.end() && e->is_object())
      if (auto m = e->find("message"); m != e->end() && m->is_string())
        return m->get<std::string>();
  return std::nullopt;
}

std::string provider_error(std::string_view who, long status, const nlohmann::json& reply,
                           std::string_view fallback) {
  return fmt::format("{} {}: {}", who, platform::http::status_text(status),
                     error_message(reply).value_or(std::string(fallback)));
}

}  // namespace model_services

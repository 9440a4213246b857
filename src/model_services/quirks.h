#pragma once
// What providers taught us about individual models while the program runs: which models refuse
// a temperature and which thinking type a model insists on. Process-wide, in memory only,
// shared by every caller that builds model requests.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quirks {

// Resends of one request for a learned thinking type: a provider that keeps naming types in
// turn would otherwise be asked for ever.
inline constexpr int kThinkingResends = 2;

// The least budget the Messages API accepts with thinking "enabled"; every request that sends
// thinking_off() asks for more output tokens than this.
inline constexpr int kThinkingBudget = 1024;

// {"type": <the type learned for the model, else "disabled">}, with "budget_tokens":
// kThinkingBudget when that type is "enabled".
nlohmann::json thinking_off(std::string_view model);

// Reads a thinking type out of a provider's 400 error message and stores it for the model.
// True only when a type different from the current one was stored.
bool learn_thinking_fix(std::string_view model, std::uint16_t status, std::string_view message);

bool rejects_temperature(std::string_view model);
void remember_no_temperature(std::string_view model);

}  // namespace quirks

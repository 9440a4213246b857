#include "model_services/quirks.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/regex.h"
#include "platform/unicode.h"

namespace quirks {
namespace {

struct ThinkingTable {
  std::mutex mu;
  std::unordered_map<std::string, std::string> types;
};

struct TemperatureTable {
  std::mutex mu;
  std::unordered_set<std::string> models;
};

// Never destroyed: detached tasks may still ask during exit.
ThinkingTable& thinking_table() {
  static auto* t = new ThinkingTable();
  return *t;
}

TemperatureTable& temperature_table() {
  static auto* t = new TemperatureTable();
  return *t;
}

}  // namespace

nlohmann::json thinking_off(std::string_view model) {
  auto& t = thinking_table();
  std::string type = "disabled";
  {
    std::lock_guard lk(t.mu);
    if (auto it = t.types.find(std::string(model)); it != t.types.end()) type = it->second;
  }
  nlohmann::json out = {{"type", type}};
  // The Messages API takes this type only with a budget.
  if (type == "enabled") out["budget_tokens"] = kThinkingBudget;
  return out;
}

bool learn_thinking_fix(std::string_view model, std::uint16_t status, std::string_view message) {
  if (status != 400) return false;
  if (platform::unicode::to_lower(message).find("thinking") == std::string::npos) return false;
  // Finds the type in a plain JSON fragment, in the same fragment escaped inside a JSON string,
  // and in unquoted forms.
  static constexpr std::string_view kPattern =
      R"re((?i)thinking\\?"?\s*:\s*\{\s*\\?"?type\\?"?\s*:\s*\\?"?(\w+))re";
  platform::regex::Regex re(kPattern);
  auto m = re.find(message);
  if (!m) return false;
  std::string type = m->str(1);

  auto& t = thinking_table();
  std::lock_guard lk(t.mu);
  auto it = t.types.find(std::string(model));
  const std::string current = it == t.types.end() ? "disabled" : it->second;
  if (type == current) return false;
  t.types[std::string(model)] = type;
  return true;
}

bool rejects_temperature(std::string_view model) {
  auto& t = temperature_table();
  std::lock_guard lk(t.mu);
  return t.models.count(std::string(model)) > 0;
}

void remember_no_temperature(std::string_view model) {
  auto& t = temperature_table();
  std::lock_guard lk(t.mu);
  t.models.insert(std::string(model));
}

}  // namespace quirks

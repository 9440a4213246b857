#pragma once
// A call's arguments, read by camelCase key with the dispatcher's error texts.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace command {

class Args {
 public:
  Args(std::string command, nlohmann::json args);

  std::int64_t integer(const std::string& key) const;
  std::optional<std::int64_t> opt_integer(const std::string& key) const;
  std::uint64_t count(const std::string& key) const;
  double number(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::optional<bool> opt_boolean(const std::string& key) const;
  std::string text(const std::string& key) const;
  std::optional<std::string> opt_text(const std::string& key) const;
  std::vector<std::int64_t> integers(const std::string& key) const;
  std::vector<std::string> texts(const std::string& key) const;
  std::map<std::string, std::string> text_map(const std::string& key) const;
  const nlohmann::json& value(const std::string& key) const;  // any JSON value, required
  std::vector<nlohmann::json> values(const std::string& key) const;
  // The raw member for readers of their own (list of Step); null when absent.
  const nlohmann::json& raw(const std::string& key) const;
  // The invalid-args error for a key, with the given reason.
  [[noreturn]] void fail(const std::string& key, const std::string& reason) const;

  const std::string& command() const { return command_; }

 private:
  const nlohmann::json* member(const std::string& key, bool required) const;
  std::string command_;
  nlohmann::json args_;
};

// The answer to arguments nested deeper than platform::kMaxJsonDepth levels.
inline constexpr const char* kTooDeepArgs = "invalid args: nested deeper than 256 levels";

// How the JSON reader names a value it did not expect ("string \"x\"", "integer `2`", "map").
std::string describe_json(const nlohmann::json& v);

}  // namespace command

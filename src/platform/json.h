#pragma once
// Reading JSON text from outside or from the store, and loosely shaped JSON objects (rows,
// settings, step configurations).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Deeper text is refused: building, copying or destroying it recurses and overflows the stack.
inline constexpr int kMaxJsonDepth = 256;

struct JsonRead {
  nlohmann::json
      value;  // discarded when invalid; when too deep, what is left without the deep parts
  bool too_deep = false;
  bool number_overflow = false;  // valid JSON, but a number beyond the range of a double
};

// The one reader of received or stored JSON text: nothing nested deeper than `max_depth` levels
// is built.
JsonRead read_json_checked(std::string_view text, int max_depth = kMaxJsonDepth);
// Invalid or too deep text reads as a discarded value.
nlohmann::json read_json(std::string_view text, int max_depth = kMaxJsonDepth);
// Invalid or too deep text throws nlohmann::json::parse_error.
nlohmann::json read_json_or_throw(std::string_view text, int max_depth = kMaxJsonDepth);

// Compact JSON text that never throws on text: invalid UTF-8 in a string is written as U+FFFD.
// Every answer on its way to a front door is written with it.
std::string json_text(const nlohmann::json& value);

// The string member `key` of an object; `fallback` when the value is no object, the member is
// missing or it is not a string.
inline std::string text_member(const nlohmann::json& obj, std::string_view key,
                               std::string_view fallback = "") {
  if (!obj.is_object()) return std::string(fallback);
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

// The member `key` of an object; null when the value is no object or has no such member.
const nlohmann::json& member(const nlohmann::json& obj, std::string_view key);

// Loose truth as outside services mean it: false, 0, "", "0", an empty list or object and null
// are false.
bool truthy(const nlohmann::json& value);

// The string elements of an array, in order; other elements are skipped, anything but an array
// gives none.
std::vector<std::string> string_elements(const nlohmann::json& value);
// An array made only of strings, in order; nothing for anything else (a non-string element
// included).
std::optional<std::vector<std::string>> string_array(const nlohmann::json& value);

}  // namespace platform

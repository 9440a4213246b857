#pragma once
// Reading loosely shaped JSON objects (rows, settings, step configurations).
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace platform {

// The string member `key` of an object; `fallback` when the value is no object, the member is
// missing or it is not a string.
inline std::string text_member(const nlohmann::json& obj, std::string_view key,
                               std::string_view fallback = "") {
  if (!obj.is_object()) return std::string(fallback);
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

}  // namespace platform

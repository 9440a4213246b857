#pragma once
// Small text helpers shared by the prompt builders, the steps and the version parser.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::strings {

// The first `limit` items with `sep` between them.
inline std::string join(const std::vector<std::string>& items, std::string_view sep,
                        std::size_t limit = std::string::npos) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

inline std::string in_quotes(std::string_view s) {
  std::string out = "\"";
  out += s;
  out += '"';
  return out;
}

// True for a non-empty run of ASCII digits.
inline bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace platform::strings

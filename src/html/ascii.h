/*
 * Byte-wise tests and comparisons that fold only A to Z and ignore the locale, so bytes of a
 * multi-byte UTF-8 character are never folded and must match exactly.
 */
#pragma once
// The ASCII tests the HTML tokenizer makes: its white space, letters and case folding.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace sanitize::ascii {

inline bool space(char c) {
  // Vertical tab is left out, unlike in the C library's isspace.
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
inline bool alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool alnum(char c) {
  return alpha(c) || (c >= '0' && c <= '9');
}
inline char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
inline bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}
// True for an empty view as well.
inline bool all_space(std::string_view s) {
  return std::all_of(s.begin(), s.end(), space);
}

}  // namespace sanitize::ascii

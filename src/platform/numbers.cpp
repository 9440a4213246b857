/*
 * Converts whole texts to numbers and gives nothing on any leftover character. The integer readers
 * check sign and digits before std::from_chars checks the range; the floating-point one screens
 * characters, then relies on strtod.
 */
#include "platform/numbers.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/strings.h"

namespace platform::numbers {

using platform::strings::all_digits;

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // std::from_chars accepts no leading "+".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!all_digits(text)) return std::nullopt;
  // The minus goes back on before conversion because 9223372036854775808 fits only as a negative.
  std::string s = (negative ? "-" : "") + std::string(text);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> parse_f64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // strtod itself would skip leading blanks and read hex.
  for (char c : text)
    if (std::isspace(static_cast<unsigned char>(c)) || c == 'x' || c == 'X') return std::nullopt;
  std::string s(text);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // "7e1" is used up and gives 70; "70px" stops at "p" and is refused.
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

}  // namespace platform::numbers

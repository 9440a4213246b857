#pragma once
// Strict readers for numeric settings: the whole text must be the number, no blanks allowed.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::numbers {

// An optional "+" then digits only, within 0..4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text);
// An optional "+" or "-" then digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_i64(std::string_view text);
// A decimal number ("70", "-1.5", ".5", "7e1", "inf", "nan"); no blanks, no hex.
std::optional<double> parse_f64(std::string_view text);

}  // namespace platform::numbers

/*
 * Turns JSON values and doubles into numbers or display text, and looks up details of seven
 * languages. number_of is lenient: input it can't read as a number becomes 0. show formats floats
 * itself and leaves other non-string, non-integer values to val_str. The language getters share
 * one constant table through find_language and differ in what an unknown code yields: English, the
 * country us, or no value.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/unicode.h"
#include "products/product.h"

using json = nlohmann::json;

namespace product {

namespace {

// A decimal number with optional sign, fraction and exponent, or inf, infinity, nan in any
// case; the whole text must be the number.
double parse_decimal(const std::string& text) {
  std::string_view s = text;
  // from_chars would also accept the form nan(chars), so a parenthesis is refused up front.
  if (s.empty() || s.find('(') != std::string_view::npos) return 0;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // The first sign is removed by hand because from_chars rejects a leading plus; a second one is
  // refused here, or +-5 would read as -5.
  if (s.empty() || s.front() == '+' || s.front() == '-') return 0;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (end != s.data() + s.size()) return 0;
  // from_chars leaves value untouched when out of range, so strtod supplies the limit: 1e999
  // becomes infinity, 1e-999 becomes 0.
  if (ec == std::errc::result_out_of_range)
    value = std::strtod(std::string(s).c_str(), nullptr);
  else if (ec != std::errc())
    return 0;
  return negative ? -value : value;
}

}  // namespace

double number_of(const json& v) {
  if (v.is_string()) return parse_decimal(platform::unicode::trim(v.get_ref<const std::string&>()));
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  return 0;
}

std::string val_str(const json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  // Invalid UTF-8 is replaced; the default handler would throw.
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string show(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) {
    // The shortest fixed form that reads back to the same value: never an exponent, no ".0".
    char buf[400];
    // 400 chars hold any double in fixed form: the largest has 309 digits.
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, v.get<double>(), std::chars_format::fixed);
    if (ec == std::errc()) return std::string(buf, end);
  }
  return val_str(v);
}

std::string nf(double x) {
  std::string digits;
  if (std::isnan(x)) {
    digits = "NaN";
  } else if (std::isinf(x)) {
    digits = "inf";
  } else {
    // glibc prints the exact binary value rounded to two places, ties to even.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(x));
    digits = buf;
  }
  const auto dot = digits.find('.');
  const std::string whole = digits.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "00" : digits.substr(dot + 1);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1234567.891 gives 1,234,567.89.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  std::string out = grouped + "." + fraction;
  // Negatives that round to zero lose their sign: -0.001 gives 0.00.
  if (x < 0 && out != "0.00") out = "-" + out;
  return out;
}

namespace {

struct Language {
  std::string_view code, name, country;
};
constexpr Language kLanguages[] = {
    {"nl", "Dutch", "nl"},   {"en", "English", "us"}, {"es", "Spanish", "es"},
    {"de", "German", "de"},  {"fr", "French", "fr"},  {"pt", "Portuguese", "br"},
    {"it", "Italian", "it"},
};

const Language* find_language(std::string_view code) {
  for (const auto& l : kLanguages)
    if (l.code == code) return &l;
  return nullptr;
}

const Language& language(std::string_view code) {
  const Language* l = find_language(code);
  // Index 1 is English, so reordering the table changes the fallback.
  return l ? *l : kLanguages[1];
}

}  // namespace

std::string lang_name(std::string_view code) {
  return std::string(language(code).name);
}
std::optional<std::string> known_language(std::string_view code) {
  const Language* l = find_language(code);
  return l ? std::optional<std::string>(l->name) : std::nullopt;
}
std::string gl_for(std::string_view code) {
  return std::string(language(code).country);
}

}  // namespace product

/*
 * Turns loosely typed JSON into text, counts, prices and members without throwing on an unexpected
 * shape: what cannot be read becomes an empty optional, an empty vector or a JSON null. Scalars
 * become text first, and the key lookup builds on that by trimming and skipping blanks. Prices go
 * through a prefix measurer that decides how much of the text is a number before it is converted.
 * The navigation helpers return references into the caller's document or to one shared null, so
 * the document must outlive them.
 */
#include "affiliate/values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/unicode.h"

using json = nlohmann::json;

namespace affiliate {

std::optional<std::string> vs(const json& v) {
  switch (v.type()) {
    case json::value_t::string:
      return v.get<std::string>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
    case json::value_t::boolean:
      return v.dump();
    default:
      return std::nullopt;
  }
}

std::optional<std::string> fs(const json& v, std::initializer_list<std::string_view> keys) {
  if (!v.is_object()) return std::nullopt;
  for (auto key : keys) {
    auto it = v.find(key);
    if (it == v.end()) continue;
    auto text = vs(*it);
    if (!text) continue;
    // A blank value does not end the search: with {"title": "  ", "name": "Lamp"} and the keys
    // title, name, the result is "Lamp".
    std::string trimmed = platform::unicode::trim(*text);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

std::optional<std::string> fs(const json& v, std::string_view key) {
  return fs(v, {key});
}

std::optional<std::uint64_t> vu(const json& v) {
  // Comes before the signed branch because is_number_integer is also true for unsigned values, and
  // those above the int64 range would not survive the signed read.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isnan(d) || d < 0) return std::nullopt;
    // The constant is 2^64, the first double that no longer fits. Casting it or anything larger,
    // infinity included, would be undefined, so it saturates; below it the cast truncates, 4.9 to
    // 4.
    if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(d);
  }
  if (v.is_string()) {
    std::string t = platform::unicode::trim(v.get_ref<const std::string&>());
    std::string_view s = t;
    // from_chars accepts no "+", so one is removed; a second sign then fails the digit check.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
      if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t out = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::vector<json> arr(const json& v) {
  if (!v.is_array()) return {};
  return std::vector<json>(v.begin(), v.end());
}

Category cat(std::string id, std::string name, const std::optional<json>& count) {
  Category c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.has_children = false;
  if (count && !count->is_null()) c.product_count = *count;
  return c;
}

std::string err(const std::exception& e) {
  return e.what();
}

std::size_t decimal_prefix(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Counting digits apart from the position makes "-." or "EUR" give 0, while ".5" gives 2 and
  // "12.99 EUR" gives 5.
  return digits == 0 ? 0 : i;
}

std::optional<double> php_float(std::string_view text) {
  std::string t = platform::unicode::trim(text);
  for (char& c : t)
    if (c == ',') c = '.';
  const std::size_t i = decimal_prefix(t);
  if (i == 0) return std::nullopt;
  // from_chars takes neither a "+" nor a bare leading or trailing ".": normalise first.
  std::string number;
  // j skips the sign, which was copied only if negative. "-,5" arrives here as "-.5" with i = 3
  // and leaves as "-0.5"; "5." becomes "5.0".
  std::size_t j = 0;
  if (t[0] == '-') number += '-';
  if (t[0] == '+' || t[0] == '-') j = 1;
  if (t[j] == '.') number += '0';
  number.append(t, j, i - j);
  if (number.back() == '.') number += '0';
  double out = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), out);
  if (ec == std::errc::result_out_of_range)
    return number[0] == '-' ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
  if (ec != std::errc()) return std::nullopt;
  return out;
}

std::optional<double> number_of(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return php_float(v.get_ref<const std::string&>());
  return std::nullopt;
}

namespace {
const json& null_json() {
  // Static, so the references handed out stay valid after the call.
  static const json n = nullptr;
  return n;
}
}  // namespace

const json& at(const json& v, std::initializer_list<std::string_view> path) {
  // A pointer, because a reference cannot be moved on to the next member. After a missing step the
  // walk continues on null and stays null.
  const json* cur = &v;
  for (auto key : path) cur = &member(*cur, key);
  return *cur;
}

const json& first(const json& v) {
  if (!v.is_array() || v.empty()) return null_json();
  return v[0];
}

const json& first_present(const json& v, std::initializer_list<std::string_view> keys) {
  for (auto key : keys) {
    const json& m = member(v, key);
    if (!m.is_null()) return m;
  }
  return null_json();
}

}  // namespace affiliate

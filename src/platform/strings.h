#pragma once
// Small text helpers shared by the prompt builders, the steps and the version parser.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// A-Z folded to a-z; every other byte as it is (no locale, so UTF-8 bytes pass untouched).
inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Every occurrence of `from` replaced by `to`, left to right, in one pass that builds a new text
// (replacing in place would move the rest of a long page at every occurrence).
inline std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out += to;
    done = at + from.size();
  }
  out.append(text, done, std::string_view::npos);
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

// How a placeholder is written around its name.
struct Braces {
  std::string_view open = "{{";
  std::string_view close = "}}";
};

// The text to put in for a placeholder's name (`at`: the placeholder's offset in the template),
// or nothing to keep the placeholder as written.
using FillValue = std::function<std::optional<std::string>(std::string_view name, std::size_t at)>;

// One pass over the template: inserted text is never read again.
std::string fill_once(std::string_view tmpl, const FillValue& value, Braces braces = {});

using Fills = std::vector<std::pair<std::string, std::string>>;
// One pass; the first pair of a name gives its value and unlisted placeholders stay.
std::string fill_once(std::string_view tmpl, const Fills& fills, Braces braces = {});

// Pair by pair, in order, every placeholder of the pair's name in the text so far is replaced,
// so a value may carry a placeholder that a later pair fills.
std::string fill_each(std::string_view tmpl, const Fills& fills, Braces braces = {});

}  // namespace platform::strings

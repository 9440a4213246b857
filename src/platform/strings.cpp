/*
 * Fills named placeholders in templates in two ways. fill_once() scans the template once and never
 * rereads inserted text; fill_each() makes a pass for each pair over the growing result, so the
 * order of the pairs matters.
 */
#include "platform/strings.h"

namespace platform::strings {

std::string fill_once(std::string_view tmpl, const FillValue& value, Braces braces) {
  std::string out;
  out.reserve(tmpl.size());
  const std::size_t o = braces.open.size(), c = braces.close.size();
  std::size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl.compare(i, o, braces.open) == 0) {
      std::size_t close = tmpl.find(braces.close, i + o);
      if (close != std::string_view::npos) {
        if (auto v = value(tmpl.substr(i + o, close - i - o), i)) {
          out += *v;
          i = close + c;
          continue;
        }
      }
    }
    // An unfilled opening brace moves the scan on by one byte only, so a later start can still
    // match: in "{{{a}}" the name "{a" is unknown, then "a" is found one byte further.
    out += tmpl[i];
    ++i;
  }
  return out;
}

std::string fill_once(std::string_view tmpl, const Fills& fills, Braces braces) {
  return fill_once(
      tmpl,
      [&](std::string_view name, std::size_t) -> std::optional<std::string> {
        for (const auto& [k, v] : fills)
          if (k == name) return v;
        return std::nullopt;
      },
      braces);
}

std::string fill_each(std::string_view tmpl, const Fills& fills, Braces braces) {
  std::string text(tmpl);
  for (const auto& [name, value] : fills) {
    std::string placeholder(braces.open);
    placeholder += name;
    placeholder += braces.close;
    std::string out;
    std::size_t from = 0;
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, from)) {
      out.append(text, from, at - from);
      out += value;
      from = at + placeholder.size();
    }
    // Still 0 means no hit, so the text stays as it is instead of being replaced by the empty out.
    if (from == 0) continue;
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

}  // namespace platform::strings

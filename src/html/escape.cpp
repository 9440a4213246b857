/*
 * Converts between plain text and HTML text. The escaping functions share one replacement loop and
 * differ only in which quote characters it replaces; the marker variant also cuts its input at ']'
 * and '|' and writes their references itself. The reading direction walks the source once, tries a
 * reference at each '&', and records for every output byte the source offset it came from. Nothing
 * is kept between calls.
 */
#include "html/escape.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/unicode.h"

namespace html {
namespace {

enum class Quotes { none, double_only, both };

void append(std::string& out, std::string_view text, Quotes quotes) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (quotes != Quotes::none) {
          out += "&quot;";
          break;
        }
        out += c;
        break;
      case '\'':
        if (quotes == Quotes::both) {
          out += "&#039;";
          break;
        }
        // An apostrophe that needs no escape is copied like an ordinary character.
        [[fallthrough]];
      default:
        out += c;
    }
  }
}

// The character a reference at the start of `s` stands for, and its length; none when `s` does
// not start with one this reader knows.
struct Reference {
  std::string text;
  std::size_t length = 0;
};
std::optional<Reference> reference_at(std::string_view s) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNamed{{
      {"&amp;", "&"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&apos;", "'"},
      {"&nbsp;", "\u00a0"},
  }};
  // Each name includes its ';' and is compared by exact case, so "&amp" without one, or "&AMP;",
  // is not matched.
  for (const auto& [name, text] : kNamed)
    if (s.substr(0, name.size()) == name) return Reference{std::string(text), name.size()};
  // The shortest numeric form, "&#1;", has four bytes, so s[2] below exists.
  if (s.size() < 4 || s[1] != '#') return std::nullopt;
  const bool hex = s[2] == 'x' || s[2] == 'X';
  const std::size_t digits = hex ? 3 : 2;
  // At most eight digits: the search for ';' stays short on text full of "&#".
  const std::size_t end = s.substr(0, digits + 9).find(';', digits);
  if (end == std::string_view::npos || end == digits) return std::nullopt;
  std::uint32_t cp = 0;
  // Eight digits fit 32 bits even in hex. Parsing must reach the ';': "&#12a;" stops at 'a' and is
  // refused.
  auto [stop, ec] = std::from_chars(s.data() + digits, s.data() + end, cp, hex ? 16 : 10);
  if (ec != std::errc() || stop != s.data() + end) return std::nullopt;
  // Browsers show U+FFFD for NUL, surrogates and values past Unicode.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  return Reference{platform::unicode::to_utf8(static_cast<char32_t>(cp)), end + 1};
}

}  // namespace

ReadText read_text(std::string_view html) {
  ReadText out;
  out.text.reserve(html.size());
  out.from.reserve(html.size() + 1);
  for (std::size_t i = 0; i < html.size();) {
    std::optional<Reference> ref;
    if (html[i] == '&') ref = reference_at(html.substr(i));
    if (!ref) {
      out.text += html[i];
      out.from.push_back(i++);
      continue;
    }
    out.text += ref->text;
    // Every byte of a decoded character maps to its '&': "a&lt;b" gives "a<b" with offsets 0, 1, 5
    // and the final 6.
    out.from.insert(out.from.end(), ref->text.size(), i);
    // Skipping the whole reference keeps decoding to one pass: "&amp;lt;" reads as "&lt;", not
    // "<".
    i += ref->length;
  }
  out.from.push_back(html.size());
  return out;
}

void append_escaped_text(std::string& out, std::string_view text) {
  append(out, text, Quotes::none);
}

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append(out, text, Quotes::none);
  return out;
}

std::string escape_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append(out, text, Quotes::double_only);
  return out;
}

std::string escape_all(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append(out, text, Quotes::both);
  return out;
}

std::string escape_marker_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t done = 0; done < text.size();) {
    const std::size_t stop = std::min(text.find_first_of("]|", done), text.size());
    append(out, text.substr(done, stop - done), Quotes::none);
    // Added directly to `out`, since append would escape the '&' of these references again.
    if (stop < text.size()) out += text[stop] == ']' ? "&#93;" : "&#124;";
    // Without a further delimiter, stop is text.size(), so this passes the end and the loop
    // finishes.
    done = stop + 1;
  }
  return out;
}

}  // namespace html

/*
 * Cuts HTML down by searching text, without building a tree, so malformed markup passes through as
 * ordinary characters. Tag and element removal are single forward scans that copy the stretches
 * between matches; wrapper stripping and link deduplication use regular expressions. The two
 * plain-text functions share the tag scan and the white space collapse, and keep no state between
 * calls.
 */
#include "html/cleanup.h"

#include <set>

#include "platform/regex.h"
#include "platform/strings.h"
#include "platform/unicode.h"

namespace html {
namespace {

namespace rx = platform::regex;
namespace uc = platform::unicode;

// Joins the pieces between runs of Unicode white space with one blank.
std::string collapse_whitespace(std::string_view text) {
  std::string out;
  bool pending_blank = false;
  for (char32_t c : uc::to_u32(text)) {
    if (uc::is_whitespace(c)) {
      // Stays false until something has been written, which drops leading white space; a trailing
      // run sets it but no character follows to write the blank.
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out += ' ';
    pending_blank = false;
    out += uc::to_utf8(c);
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  text = platform::strings::replace_all(text, from, to);
}

}  // namespace

std::string replace_tags(std::string_view html, std::string_view with) {
  std::string out;
  out.reserve(html.size());
  std::size_t from = 0;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    // The pattern needs at least one character between the brackets, so "<>" stays as text.
    if (at + 1 < html.size() && html[at + 1] == '>') continue;
    const std::size_t end = html.find('>', at + 1);
    if (end == std::string_view::npos) break;
    // A '<' inside the tag is swallowed with it: "a<b<c>d" with a blank gives "a d".
    out.append(html, from, at - from);
    out += with;
    from = end + 1;
    at = end;
  }
  out.append(html, from, std::string_view::npos);
  return out;
}

std::string strip_wrapper(std::string_view html) {
  static const rx::Regex patterns[] = {
      rx::Regex("(?is)<!doctype[^>]*>"),
      rx::Regex("(?is)<head>.*?</head>"),
      rx::Regex("(?is)</?(html|body)[^>]*>"),
      rx::Regex("(?is)<meta[^>]*>"),
  };
  std::string out(html);
  // Each pattern works on the result of the one before. The head goes with its contents, while
  // html and body lose just their tags.
  for (const auto& re : patterns) out = re.replace_all(out, "");
  return uc::trim(out);
}

std::string remove_elements(std::string_view html, std::string_view tag, std::string_view with) {
  // Left without '>' so that openers carrying attributes match too.
  const std::string open = "<" + platform::strings::ascii_lower(tag);
  const std::string close = "</" + platform::strings::ascii_lower(tag) + ">";
  // Matches are found in this copy but cut from html, which relies on lowering keeping every byte
  // at its offset.
  const std::string lower = platform::strings::ascii_lower(html);
  std::string out;
  out.reserve(html.size());
  std::size_t from = 0;
  for (std::size_t at = lower.find(open); at != std::string::npos; at = lower.find(open, from)) {
    const std::size_t end = lower.find(close, at + open.size());
    if (end == std::string::npos) break;
    out.append(html, from, at - from);
    out += with;
    from = end + close.size();
  }
  out.append(html, from, std::string_view::npos);
  return out;
}

std::string strip_html(std::string_view html) {
  std::string out(html);
  // Must precede tag removal, which would leave script and style contents behind as text.
  for (std::string_view element : {"script", "style", "nav", "footer", "header", "aside"})
    out = remove_elements(out, element, "");
  out = replace_tags(out, " ");
  // In sequence, so "&amp;lt;" ends as "<".
  replace_all(out, "&nbsp;", " ");
  // Decoding follows tag removal, so "&lt;b&gt;" survives as the text "<b>".
  replace_all(out, "&amp;", "&");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&quot;", "\"");
  return collapse_whitespace(out);
}

std::string text_of(std::string_view html) {
  return collapse_whitespace(replace_tags(html, " "));
}

std::string dedupe_links_per_block(std::string_view html) {
  // The \b keeps "<pre>" from matching as a "p".
  static const rx::Regex block("(?is)<(?:p|li)\\b[^>]*>.*?</(?:p|li)>");
  static const rx::Regex link("(?is)<a\\s[^>]*?href\\s*=\\s*[\"']([^\"']+)[\"'][^>]*>(.*?)</a>");
  return block.replace_all(html, [](const rx::Match& b) {
    // Fresh for each block, so a target may be linked again in the next one.
    std::set<std::string> seen;
    return link.replace_all(b.str(), [&seen](const rx::Match& a) {
      std::string key = a.str(1);
      while (!key.empty() && key.back() == '/') key.pop_back();
      key = uc::to_lower(key);
      // "/A/" and then "/a" both give the key "/a": the first link stays whole, the second falls
      // through.
      if (seen.insert(key).second) return a.str();
      return a.str(2);
    });
  });
}

}  // namespace html

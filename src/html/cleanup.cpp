#include "html/cleanup.h"

#include <set>

#include "platform/regex.h"
#include "platform/unicode.h"

namespace html {
namespace {

namespace rx = platform::regex;
namespace uc = platform::unicode;

const rx::Regex& tag_pattern() {
  static const rx::Regex re("<[^>]+>");
  return re;
}

// Joins the pieces between runs of Unicode white space with one blank.
std::string collapse_whitespace(std::string_view text) {
  std::string out;
  bool pending_blank = false;
  for (char32_t c : uc::to_u32(text)) {
    if (uc::is_whitespace(c)) {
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
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

}  // namespace

std::string strip_wrapper(std::string_view html) {
  static const rx::Regex patterns[] = {
      rx::Regex("(?is)<!doctype[^>]*>"),
      rx::Regex("(?is)<head>.*?</head>"),
      rx::Regex("(?is)</?(html|body)[^>]*>"),
      rx::Regex("(?is)<meta[^>]*>"),
  };
  std::string out(html);
  for (const auto& re : patterns) out = re.replace_all(out, "");
  return uc::trim(out);
}

std::string strip_html(std::string_view html) {
  static const rx::Regex elements[] = {
      rx::Regex("(?is)<script[\\s\\S]*?</script>"), rx::Regex("(?is)<style[\\s\\S]*?</style>"),
      rx::Regex("(?is)<nav[\\s\\S]*?</nav>"),       rx::Regex("(?is)<footer[\\s\\S]*?</footer>"),
      rx::Regex("(?is)<header[\\s\\S]*?</header>"), rx::Regex("(?is)<aside[\\s\\S]*?</aside>"),
  };
  std::string out(html);
  for (const auto& re : elements) out = re.replace_all(out, "");
  out = tag_pattern().replace_all(out, " ");
  // In sequence, so "&amp;lt;" ends as "<".
  replace_all(out, "&nbsp;", " ");
  replace_all(out, "&amp;", "&");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&quot;", "\"");
  return collapse_whitespace(out);
}

std::string text_of(std::string_view html) {
  return collapse_whitespace(tag_pattern().replace_all(html, " "));
}

std::string dedupe_links_per_block(std::string_view html) {
  static const rx::Regex block("(?is)<(?:p|li)\\b[^>]*>.*?</(?:p|li)>");
  static const rx::Regex link("(?is)<a\\s[^>]*?href\\s*=\\s*[\"']([^\"']+)[\"'][^>]*>(.*?)</a>");
  return block.replace_all(html, [](const rx::Match& b) {
    std::set<std::string> seen;
    return link.replace_all(b.str(), [&seen](const rx::Match& a) {
      std::string key = a.str(1);
      while (!key.empty() && key.back() == '/') key.pop_back();
      key = uc::to_lower(key);
      if (seen.insert(key).second) return a.str();
      return a.str(2);
    });
  });
}

}  // namespace html

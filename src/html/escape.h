#pragma once
// Text put into HTML: escaped so that it reads as text, never as markup.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace html {

// & < > escaped, for an element's text; appended to `out`.
void append_escaped_text(std::string& out, std::string_view text);
std::string escape_text(std::string_view text);
// & " < > escaped, for a double-quoted attribute value.
std::string escape_attribute(std::string_view text);
// & " ' < > escaped (' as &#039;), for a value that may stand in either kind of quotes.
std::string escape_all(std::string_view text);
// A part of a content marker ("[INTERNAL_LINK: anchor | key]", "[PRODUCT_BLOCK: name]"):
// escaped as text, and ']' and '|' as &#93; and &#124;, so that no part ends the marker or its
// first part early. Every reader of markers decodes references in the parts.
std::string escape_marker_text(std::string_view text);

// An element's text as a reader sees it: numeric references and &amp; &lt; &gt; &quot; &apos;
// &nbsp; decoded, any other '&' kept as written. `from[i]` is the offset in `html` where byte i of
// `text` comes from, and `from[text.size()]` is html.size(), so a span of the text maps back to
// the bytes that show it.
struct ReadText {
  std::string text;
  std::vector<std::size_t> from;
};
ReadText read_text(std::string_view html);

}  // namespace html

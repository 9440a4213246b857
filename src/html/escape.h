#pragma once
// Text put into HTML: escaped so that it reads as text, never as markup.
#include <string>
#include <string_view>

namespace html {

// & < > escaped, for an element's text; appended to `out`.
void append_escaped_text(std::string& out, std::string_view text);
std::string escape_text(std::string_view text);
// & " < > escaped, for a double-quoted attribute value.
std::string escape_attribute(std::string_view text);
// & " ' < > escaped (' as &#039;), for a value that may stand in either kind of quotes.
std::string escape_all(std::string_view text);

}  // namespace html

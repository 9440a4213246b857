#pragma once
// Text functions on article HTML that the step engine and the generation driver share. Pure,
// and none of them fails.
#include <string>
#include <string_view>

namespace html {

// The article without the document wrapper a model sometimes puts around it (doctype, a head
// element without attributes, html and body tags, meta tags), trimmed.
std::string strip_wrapper(std::string_view html);

// What "<[^>]+>" replaced by `with` gives, in one pass: once a '<' has no '>' after it, no later
// one has either, so hostile pages full of unclosed tags stay linear.
std::string replace_tags(std::string_view html, std::string_view with);

// Every "<tag" up to the nearest "</tag>" after it (ASCII case-insensitive) replaced by `with`,
// in one pass: once an opener has no closing tag after it, no later opener has one either.
std::string remove_elements(std::string_view html, std::string_view tag, std::string_view with);

// The visible text of a whole web page: script, style, nav, footer, header and aside elements
// dropped, tags removed, five common entities decoded, white space collapsed.
std::string strip_html(std::string_view html);

// Plain text of an HTML fragment: tags become blanks, white space collapses. Entities stay.
std::string text_of(std::string_view html);

// At most one link per target (trailing slashes and case ignored) inside each paragraph or list
// item; later duplicates become their anchor text.
std::string dedupe_links_per_block(std::string_view html);

}  // namespace html

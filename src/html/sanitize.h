#pragma once
// The one sanitiser that article HTML from language models passes before it is stored, shown,
// published or exported.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sanitize {

// The error article_html throws for input whose parse would take far more time or memory than
// HTML of its size needs (deep nesting, formatting re-created in every later paragraph).
inline constexpr const char* kTooComplex =
    "This HTML is too complex to check safely: it would take far more time or memory than HTML "
    "of its length needs. Simplify deeply nested or repeated formatting and try again.";

// Removes script, style, iframe, frame, object, embed, link, meta and base elements with their
// content, every on* attribute, srcdoc, and URL attributes (href, src, srcset, action,
// formaction, xlink:href, poster, background, cite) with a URL whose scheme is not http, https or
// mailto (relative URLs stay; data: only as an image's source). Before parsing, a tag's attributes
// past the 64th go and numeric references beyond Unicode become &#xFFFD;. Every byte that needs
// no change is copied as it was: clean input comes back identical. The parse may use time and
// memory in proportion to the input; past that it throws Error(kTooComplex), and nothing of the
// input is kept as text instead of markup.
std::string article_html(std::string_view html);

// The quick test article_html makes first: true only for input in a plain subset of HTML (known
// elements closed in order where they may stand, nothing to remove), which comes back as it is.
// False says nothing either way.
bool plainly_clean(std::string_view html);

// article_html without the quick test: every input goes through the parser. For tests.
std::string parsed_article_html(std::string_view html);

// The same with the parse's memory budget given in bytes, for tests that stop a parse at any
// point; nullopt measures it from the input.
std::string parsed_article_html(std::string_view html, std::optional<size_t> byte_budget);

}  // namespace sanitize

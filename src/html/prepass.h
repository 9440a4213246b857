#pragma once
// What the sanitiser does to its input before counting and parsing it: it takes out what the
// Cleaner drops anyway and whose extent gumbo's tree builder would decide, never more than the
// parser itself would drop, so that the count and the parser read the remaining bytes alike, and
// it drops the attributes the Cleaner drops whatever their value.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sanitize {

// Whether the pre-pass drops the attributes the Cleaner drops anyway (event handlers, srcdoc,
// names with '<' or NUL, those past the 64th) or keeps them, for the test that dropping them
// changes nothing the Cleaner keeps. Repeated names and names with a leading '=' go either way:
// gumbo keeps the first of a name, and with no errors recorded reports the attribute after a
// repeated one with a span over both, which the Cleaner would drop; and a leading '=' would join
// the attribute before once the separators of a tag that lost one are rewritten.
enum class Attributes : unsigned char { dropped, kept };

// The input with, read as the tokenizer reads it from its data state:
// - script, style, iframe, noembed and noframes taken out from their start tag through the first
//   end tag of their name as their own state reads it (script data with its escapes, raw text),
//   or to the end; of title and textarea, read the same way, every '<' of the text escaped, so
//   that it reads the same as RCDATA or as data; object and template through the first end tag
//   of their name read as markup (an object in a cell, or with a table part before that end tag,
//   stays as it is, and so do its end tags: the cell's end would end it); applet, marquee, embed
//   (but where svg or math may be open, which it ends), frame and frameset tags taken out (their
//   content stays); xmp, plaintext (to the end) and CDATA
//   sections
//   ("<![CDATA[" to "]]>", where no '>' comes before it: else HTML reads a bogus comment up to
//   that '>', and the section stays as it is) replaced by their content as escaped text; end tags
//   of these names taken out but title's and textarea's, and so are start tags that close
//   themselves ("<script/>"), alone;
// - where svg or math may be open, or a select that ignores the start tag, the above only where
//   every reading drops the same bytes (the content is text, comments and CDATA sections up to
//   the end tag); else nothing: an object or template stays as it is, and from any other such
//   start tag on the input stays as it stands but for the references below, as the pass cannot
//   tell how the tokenizer reads on;
// - tags that end with the text taken out with the rest, as the tokenizer drops them; "</>" too;
// - numeric references beyond Unicode in text and attribute values written &#xFFFD; (as browsers
//   read them; gumbo's sum may wrap round). Where the pass cannot tell how the tokenizer reads
//   on (what stays as it stands; a CDATA section where svg or math may be open, after the first
//   '>' that would end it as a bogus comment), wherever any reading the tree builder may choose
//   reads them (at a start tag of script or of a raw-text or RCDATA element the tokenizer
//   switches or not; a CDATA section ends at its "]]>" or at its first '>'). In tag and attribute
//   names, comments, doctypes and CDATA sections that every reading finds they stay;
// - comments, bogus comments, doctypes, noscript and every other byte copied as they are.
// So nothing switches the tokenizer out of its data state where the tree builder is certainly in
// HTML, before what the pass leaves as it stands, and nothing the parser keeps is taken out. Linear
// in the input. Nothing when nothing changes.
std::optional<std::string> prepass(std::string_view html,
                                   Attributes attributes = Attributes::dropped);

// Where the comment that starts at s[i] ("<!--") ends, as the tokenizer reads it; npos when the
// text ends first.
size_t comment_end(std::string_view s, size_t i);

// Where the tag, end tag, declaration or bogus comment that starts with the '<' at s[i] ends, as
// the tokenizer reads it from its data state; npos when the text ends first.
size_t token_end(std::string_view s, size_t i);

// Whether the start tag that `tag` begins with ends in "/>" as the tokenizer reads it, not in a
// value's '/'.
bool closes_itself(std::string_view tag);

// Whether s holds a numeric reference whose value lies beyond Unicode.
bool has_reference_beyond_unicode(std::string_view s);

// What may follow an item of a start tag: after the tag name, an attribute without a value or
// an unquoted value, a tokenizer needs a separator; after a quoted value it does not.
enum class Ends : unsigned char { bare, unquoted, quoted };

// Whether the bytes before a tag's closing '>' are only separators, not part of the last item.
bool ends_tag(std::string_view gap, Ends prev);

}  // namespace sanitize

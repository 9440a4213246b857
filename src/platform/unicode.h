#pragma once
// ICU-backed Unicode helpers on UTF-8 text. An ill-formed UTF-8 sequence reads as one U+FFFD
// (casing and conversions write U+FFFD; trim and substr keep the original bytes).
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::unicode {

// Full Unicode lower-casing (root locale), with a fast path for ASCII and Latin-1 letters.
std::string to_lower(std::string_view s);
// Simple Unicode case folding, code point by code point. Case-insensitive matching of
// literal text (as a pattern's (?i) does it) is plain matching on folded text.
std::string fold(std::string_view s);
std::string to_upper(std::string_view s);
bool is_whitespace(char32_t c);  // Unicode White_Space property
bool is_alphabetic(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_uppercase(char32_t c);
bool is_punctuation(char32_t c);
std::string trim(std::string_view s);  // strips Unicode white space at both ends
std::string trim_start(std::string_view s);
std::string trim_end(std::string_view s);
std::size_t length(std::string_view s);  // number of code points
// Runs of code points that are not white space.
std::size_t count_words(std::string_view s);
// Code points [start, start + count) as UTF-8; clamps at the end of the text.
std::string substr(std::string_view s, std::size_t start, std::size_t count = std::string::npos);

// One UTF-8 sequence at byte i (< s.size()): its code point and byte length. An ill-formed
// sequence reads as U+FFFD of length 1.
struct Decoded {
  char32_t cp;
  std::size_t len;
};
Decoded decode_multibyte(std::string_view s, std::size_t i);
inline Decoded decode(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  return decode_multibyte(s, i);
}
// The code point that ends just before byte offset i (i > 0); U+FFFD when no whole sequence
// ends there.
char32_t decode_before(std::string_view s, std::size_t i);

// The text with each ill-formed UTF-8 sequence replaced by one U+FFFD; valid UTF-8 unchanged.
// Every text taken from outside goes through it (or from_charset) before it enters a JSON value.
std::string valid_utf8(std::string_view bytes);
// Whether valid_utf8 would return the bytes unchanged.
bool is_valid_utf8(std::string_view bytes);

// Bytes in the named character set (any name ICU knows, "" = UTF-8) as UTF-8; sequences that
// do not decode become U+FFFD. An unknown name decodes as UTF-8.
std::string from_charset(std::string_view bytes, std::string_view charset);

std::u32string to_u32(std::string_view s);
std::string to_utf8(std::u32string_view s);
std::string to_utf8(char32_t c);

}  // namespace platform::unicode

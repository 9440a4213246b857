/*
 * Provides casing, character classes, trimming, slicing, decoding and charset conversion for UTF-8
 * text. Lower-casing and folding first handle ASCII and Latin-1 in place, and hand just the
 * remaining characters to ICU; full case mappings make a round trip through UTF-16. Two decoders
 * are used: next() wraps ICU's macro and advances an index, while decode_multibyte is written out
 * by hand and returns a code point with its length. The functions keep no state between calls, and
 * a failed or oversized case mapping throws Error.
 */
#include "platform/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/error.h"

namespace platform::unicode {
namespace {

// Decodes the code point at i and moves i past it; an ill-formed sequence gives U+FFFD.
char32_t next(std::string_view s, std::size_t& i) {
  UChar32 c;
  U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), i, s.size(), c);
  return static_cast<char32_t>(c);
}

// Surrogates and values above U+10FFFF are written as U+FFFD, so the appended bytes are
// well-formed UTF-8. U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int32_t checked_len(std::size_t n) {
  // ICU counts in int32_t; a UTF-16 copy can be as long as the UTF-8 text.
  if (n > static_cast<std::size_t>(INT32_MAX / 2)) throw Error("Text is too long");
  return static_cast<int32_t>(n);
}

std::u16string to_u16(std::string_view s) {
  if (s.empty()) return {};
  // One UTF-16 unit per input byte is enough: sequences of one to three bytes need one unit and
  // four bytes need two. No sizing call is needed, and the resize below trims the excess.
  std::u16string out(s.size(), u'\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), checked_len(out.size()), &len, s.data(), checked_len(s.size()),
                       0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) throw Error("Text could not be converted");
  out.resize(len);
  return out;
}

std::string from_u16(const std::u16string& s) {
  if (s.empty()) return {};
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  // A sizing call without a buffer: the overflow error is the expected answer, and len receives
  // the length needed.
  u_strToUTF8WithSub(nullptr, 0, &len, s.data(), checked_len(s.size()), 0xFFFD, nullptr, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) throw Error("Text could not be converted");
  std::string out(len, '\0');
  // ICU functions return at once when handed an error code that already holds a failure, so it has
  // to be cleared before the second call.
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), len, &len, s.data(), checked_len(s.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) throw Error("Text could not be converted");
  return out;
}

using CaseFn = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::string map_case(std::string_view s, CaseFn fn) {
  std::u16string src = to_u16(s);
  if (src.empty()) return {};
  // Full mappings can grow the text (ß -> SS, İ -> i̇): size the result by preflighting.
  std::u16string dst(src.size() + 16, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  // The empty locale name selects the root locale, so results do not follow the language settings
  // of the machine.
  int32_t len = fn(reinterpret_cast<UChar*>(dst.data()), checked_len(dst.size()),
                   reinterpret_cast<const UChar*>(src.data()), checked_len(src.size()), "", &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    // The failed call still reported the full length, so the second attempt fits exactly.
    dst.assign(len, u'\0');
    err = U_ZERO_ERROR;
    len = fn(reinterpret_cast<UChar*>(dst.data()), len, reinterpret_cast<const UChar*>(src.data()),
             checked_len(src.size()), "", &err);
  }
  if (U_FAILURE(err)) throw Error("Text could not be converted");
  dst.resize(len);
  return from_u16(dst);
}

// Lower-cases ASCII and Latin-1 letters in place (both map one to one, without context) and
// tells whether the text holds any other non-ASCII character.
bool lower_latin1_in_place(std::string& s) {
  bool other = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') s[i] = static_cast<char>(c - 'A' + 'a');
      continue;
    }
    if (c == 0xC3 && i + 1 < s.size()) {
      auto n = static_cast<unsigned char>(s[i + 1]);
      if (n >= 0x80 && n <= 0xBF) {
        // U+00C0..U+00DE are the capitals of U+00E0..U+00FE (U+00D7 is the sign ×).
        if (n <= 0x9E && n != 0x97) s[i + 1] = static_cast<char>(n + 0x20);
        // Steps over the trail byte too, which would otherwise be taken for another character.
        ++i;
        continue;
      }
    }
    other = true;
  }
  return other;
}

// Whether the character at i is neither ASCII nor a Latin-1 letter (the lead byte C3).
bool other_at(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return false;
  if (c == 0xC3 && i + 1 < s.size()) {
    auto n = static_cast<unsigned char>(s[i + 1]);
    return n < 0x80 || n > 0xBF;
  }
  // A trail byte right after C3 belongs to a Latin-1 letter already accounted for. In C3 A9
  // neither byte counts; in E2 82 AC the lead E2 does.
  return (c & 0xC0) != 0x80 || i == 0 || static_cast<unsigned char>(s[i - 1]) != 0xC3;
}

}  // namespace

std::string to_lower(std::string_view s) {
  // ASCII and Latin-1 letters are lowered in one pass; a word holding other characters then
  // goes to ICU whole. The only context rule of root-locale lower-casing (final sigma) never
  // looks past a space or line break, so lowering word by word gives the same text.
  std::string quick(s);
  if (!lower_latin1_in_place(quick)) return quick;
  auto boundary = [](char c) { return c == ' ' || c == '\n'; };
  std::string out;
  out.reserve(s.size() + 16);
  // Everything before done has been written to out. For "AB ΟΔΟΣ X" the first other character is
  // at 3: "ab " is copied from quick, bytes 3 to 11 go to ICU, done becomes 11, and " x" follows
  // after the loop.
  std::size_t done = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!other_at(s, i)) {
      ++i;
      continue;
    }
    // Widens to the whole word around i, never reaching back past done. ICU must see the full word
    // to choose the final form of sigma.
    std::size_t b = i;
    while (b > done && !boundary(s[b - 1])) --b;
    std::size_t e = i;
    while (e < s.size() && !boundary(s[e])) ++e;
    out.append(quick, done, b - done);
    // ICU gets the word from the original text, not from the partly lowered copy.
    out.append(map_case(s.substr(b, e - b), u_strToLower));
    done = i = e;
  }
  out.append(quick, done);
  return out;
}

// The result can differ in length from the input, so offsets into folded text do not carry over:
// the Kelvin sign U+212A takes three bytes and folds to the one-byte "k".
std::string fold(std::string_view s) {
  // Simple case folding has no context: ASCII and Latin-1 fold as they lower (ß stays), any
  // other character through ICU.
  std::string quick(s);
  if (!lower_latin1_in_place(quick)) return quick;
  std::string out;
  out.reserve(s.size());
  std::size_t done = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (!other_at(s, i)) {
      ++i;
      continue;
    }
    Decoded d = decode(s, i);
    auto f = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(d.cp), U_FOLD_CASE_DEFAULT));
    // Characters that fold to themselves stay part of the pending run of quick, which is copied in
    // one piece before the next changed character.
    if (f != d.cp) {
      out.append(quick, done, i - done);
      out.append(to_utf8(f));
      done = i + d.len;
    }
    i += d.len;
  }
  out.append(quick, done);
  return out;
}

std::string to_upper(std::string_view s) {
  return map_case(s, u_strToUpper);
}

bool is_whitespace(char32_t c) {
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}
bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}
bool is_alphanumeric(char32_t c) {
  if (is_alphabetic(c)) return true;
  // Adds the number categories to the alphabetic property, so "½" counts as well as "7".
  auto t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}
bool is_uppercase(char32_t c) {
  return u_hasBinaryProperty(c, UCHAR_UPPERCASE);
}
bool is_punctuation(char32_t c) {
  // Covers the punctuation categories, not symbols: "$" and "+" are not punctuation here.
  return u_ispunct(c);
}

std::string trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Decodes on a copy of the index, so i still points at the first character to keep when the
    // loop breaks.
    std::size_t j = i;
    if (!is_whitespace(next(s, j))) break;
    i = j;
  }
  return std::string(s.substr(i));
}

std::string trim_end(std::string_view s) {
  // Walk forward (backward decoding of ill-formed text is ambiguous) and remember where the
  // last non-white-space character ended.
  std::size_t i = 0, end = 0;
  while (i < s.size()) {
    if (!is_whitespace(next(s, i))) end = i;
  }
  return std::string(s.substr(0, end));
}

std::string trim(std::string_view s) {
  // The temporary from trim_start lives until trim_end has returned its own copy.
  return trim_end(trim_start(s));
}

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) next(s, i);
  return n;
}

std::string substr(std::string_view s, std::size_t start, std::size_t count) {
  std::size_t i = 0, n = 0;
  while (i < s.size() && n < start) {
    next(s, i);
    ++n;
  }
  std::size_t from = i;
  // Counts up from zero again instead of comparing with start + count, which would wrap for the
  // default count of npos.
  for (n = 0; i < s.size() && n < count; ++n) next(s, i);
  return std::string(s.substr(from, i - from));
}

std::size_t count_words(std::string_view s) {
  std::size_t words = 0;
  bool in_word = false;
  for (char32_t c : to_u32(s)) {
    bool space = is_whitespace(c);
    // A word is counted at its first character, so runs of white space and white space at the ends
    // add nothing.
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  // Each code point takes at least one byte, so this is enough for the whole result.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out += next(s, i);
  return out;
}

std::string to_utf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

std::string to_utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// Expects a byte of 0x80 or more at i; decode() answers ASCII itself. Length 1 signals failure,
// since a well-formed sequence here has 2 to 4 bytes.
Decoded decode_multibyte(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  // Leads C0 and C1 are left out because they could just spell ASCII in an overlong form.
  if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
    return {static_cast<char32_t>(((c & 0x1F) << 6) | (b(i + 1) & 0x3F)), 2};
  }
  if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
    char32_t cp = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    // Refuses overlong forms and surrogates: E0 80 80 has valid trail bytes but yields 0, below
    // 0x800.
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    char32_t cp = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) |
                  (b(i + 3) & 0x3F);
    if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
  }
  return {0xFFFD, 1};
}

char32_t decode_before(std::string_view s, std::size_t i) {
  std::size_t k = i - 1;
  // A sequence has at most four bytes, so the search for its lead byte goes no further back than
  // that.
  std::size_t stop = i >= 4 ? i - 4 : 0;
  while (k > stop && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  auto d = decode(s, k);
  // The sequence found must end exactly at i. For "a" followed by a stray 80 and i = 2, the walk
  // reaches "a", whose length ends at 1, so the answer is U+FFFD.
  return k + d.len == i ? d.cp : 0xFFFD;
}

std::string valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  if (i == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  out.append(bytes.substr(0, i));
  while (i < bytes.size()) {
    Decoded d = decode(bytes, i);
    // A U+FFFD that really stands in the input has length 3 and is copied like other valid text.
    if (d.cp == 0xFFFD && !(d.len == 3 && bytes.substr(i, 3) == "\xEF\xBF\xBD"))
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(i, d.len));
    i += d.len;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  for (std::size_t i = 0; i < bytes.size();) {
    if (i + 8 <= bytes.size()) {  // ASCII runs eight bytes at a time
      std::uint64_t word;
      // Copying into a word avoids any alignment demand on the text. The test holds in either byte
      // order, since it asks whether any byte has its high bit set.
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode_multibyte(bytes, i);
    // The length is tested, not the code point, because an encoded U+FFFD is valid input.
    if (d.len == 1) return false;
    i += d.len;
  }
  return true;
}

std::string from_charset(std::string_view bytes, std::string_view charset) {
  std::string name(trim(charset));
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.empty() || name == "utf-8" || name == "utf8") return valid_utf8(bytes);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || !conv) return valid_utf8(bytes);
  // The default substitution of ICU's to-Unicode side is U+FFFD.
  std::u16string wide(bytes.size() * 2 + 16, u'\0');
  int32_t n = ucnv_toUChars(conv, wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status);
  // Closed before the status is looked at, so the failure return below does not leak the
  // converter.
  ucnv_close(conv);
  if (U_FAILURE(status)) return valid_utf8(bytes);
  // Three bytes per UTF-16 unit is the most UTF-8 needs: a surrogate pair takes four bytes for two
  // units.
  std::string out(static_cast<std::size_t>(n) * 3 + 1, '\0');
  int32_t written = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written,
                     reinterpret_cast<const UChar*>(wide.data()), n, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return valid_utf8(bytes);
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace platform::unicode

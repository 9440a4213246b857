#pragma once
// Text helpers shared by the quality checks. Their exact rules decide every count and ratio
// of the checks, so they are written out by hand (plain byte scanning, linear time) rather
// than left to a general HTML or Unicode library.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex.h"
#include "platform/unicode.h"

namespace quality {

// Compiles a constant pattern. A pattern that does not compile is a programming error: the
// process ends with "bad regex {pattern}: {message}".
platform::regex::Regex re(std::string_view pattern);

// HTML to plain text: removes comments and tags, changes nothing else (no spaces inserted,
// entities kept, white space kept).
std::string strip_tags(std::string_view html);

// Runs of ASCII letters, continued (never started) by an apostrophe or a hyphen.
std::size_t word_count(std::string_view text);
// The same count, counting no further than limit.
std::size_t word_count(std::string_view text, std::size_t limit);

// Pieces between runs of . ! ?, trimmed, longer than 5 bytes.
std::vector<std::string> get_sentences(std::string_view text);

// Pieces between blank lines, trimmed, longer than 20 bytes.
std::vector<std::string> get_paragraphs(std::string_view text);

// The first n pieces of the trimmed text split at single spaces, joined by one space,
// lower-cased.
std::string first_n_words_lower(std::string_view text, std::size_t n);

// Trims NUL, tab, line feed, vertical tab, carriage return and space; a view of the argument.
std::string_view php_trim(std::string_view text);

// The text cut at every run of Unicode white space; no piece is dropped.
std::vector<std::string> split_ws(std::string_view text);

// Folds the accented lower-case Latin letters of the slug table to ASCII.
std::string strip_diacritics(std::string_view text);

// Share of the words contained in the text, directly or through their stem.
double word_match_ratio(std::string_view text, const std::vector<std::string>& words);

// Every word of three or more characters is contained in the text, directly or by its stem.
bool all_words_present(std::string_view text, const std::vector<std::string>& words);

namespace text {

// Views-only variants of get_sentences / get_paragraphs, for callers that keep the text alive.
std::vector<std::string_view> sentence_views(std::string_view text);
// The number of sentences get_sentences finds, counting no further than limit.
std::size_t count_sentences(std::string_view text, std::size_t limit);
// The first n pieces of the trimmed text split at single spaces (first_n_words_lower before
// its lower-casing); a view of the argument.
std::string_view first_n_pieces(std::string_view text, std::size_t n);
std::vector<std::string_view> paragraph_views(std::string_view text);
// Pieces between blank lines ("\n\s*\n" only), neither trimmed nor filtered; empty pieces kept.
std::vector<std::string_view> split_blank_lines(std::string_view text);
// The number of non-empty pieces split_sentence_marks finds.
std::size_t count_mark_pieces(std::string_view text);
// Pieces between runs of . ! ?, untrimmed; empty pieces kept.
std::vector<std::string_view> split_sentence_marks(std::string_view text);
// Pieces between runs of Unicode white space; empty pieces kept.
std::vector<std::string_view> split_ws_views(std::string_view text);

// Full Unicode lower-casing (root locale).
inline std::string lower(std::string_view s) {
  return platform::unicode::to_lower(s);
}
using platform::unicode::fold;
// Simple case folding of one code point.
char32_t fold_char(char32_t c);

using platform::unicode::decode;
using platform::unicode::decode_before;
using platform::unicode::Decoded;

bool is_space_multibyte(char32_t c);
bool is_word_multibyte(char32_t c);
// Unicode white space, as the regular-expression class \s.
inline bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return is_space_multibyte(c);
}
// Unicode word character, as the regular-expression class \w: letters, numbers, underscore.
inline bool is_word(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return is_word_multibyte(c);
}
// Is there a word boundary (\b) at byte offset i?
bool word_boundary(std::string_view s, std::size_t i);
// Calls fn(run) for every maximal run of word characters, in order.
template <typename Fn>
void for_each_word_run(std::string_view s, Fn&& fn);
// Calls fn(piece) for every piece between runs of Unicode white space, in order, empty
// pieces included (split_ws_views without the list).
template <typename Fn>
void for_each_ws_piece(std::string_view s, Fn&& fn);
// Byte offset just past the run of white space that starts at i.
std::size_t skip_space(std::string_view s, std::size_t i);

// How many of the words word_match_ratio counts as matched.
std::size_t words_matched(std::string_view text, const std::vector<std::string>& words);

// A share of whole counts (hits of n). Rounding it works on the exact fraction, so a share
// that is exactly halfway rounds away from zero as the arithmetic says (0.5 x 15 + 3 = 10.5
// gives 11), where the binary value of 0.7 x 15 would fall just short of the half.
struct Share {
  std::size_t hits = 0;
  std::size_t n = 0;
  double value() const { return n == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(n); }
  // hits / n x scale, rounded to a whole number, halves away from zero (0 when n is 0).
  long long scaled(long long scale) const;
  // min(hits / n + 0.2, 1) x scale, rounded the same way.
  long long long_tail(long long scale) const;
  // hits / n to two decimals.
  double two_decimals() const { return static_cast<double>(scaled(100)) / 100; }
};

// Number of code points.
std::size_t char_count(std::string_view s);
// The first n code points.
std::string_view first_chars(std::string_view s, std::size_t n);

bool contains(std::string_view haystack, std::string_view needle);
// The first occurrence of a non-empty needle at or after from, or npos (memmem: faster than
// string_view::find for needles that start with a common letter).
std::size_t find(std::string_view haystack, std::string_view needle, std::size_t from = 0);
// Non-overlapping occurrences, scanning left to right (needle not empty).
std::size_t count_occurrences(std::string_view haystack, std::string_view needle);
// Case-insensitive (ASCII) search for an ASCII needle given in lower case.
std::size_t find_ci(std::string_view haystack, std::string_view needle, std::size_t from = 0);
std::size_t count_ci(std::string_view haystack, std::string_view needle);

// A text field is present when it is neither empty nor exactly "0".
bool present(std::string_view field);

// x rounded to n decimals, halves away from zero.
double round_to(double x, int decimals);
// x rounded to a whole number, halves away from zero.
long long round_int(double x);

// The first max(n/2, 3) code points of a word of n code points.
std::string_view stem(std::string_view word);
bool is_stop_word(std::string_view word);
// The words of three or more code points that are not stop words, in order, repeats kept.
std::vector<std::string> core_words(const std::vector<std::string>& words);

template <typename Fn>
void for_each_ws_piece(std::string_view s, Fn&& fn) {
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80 && c != ' ' && (c < 0x09 || c > 0x0D)) {
      ++i;
      continue;
    }
    Decoded d = decode(s, i);
    if (!is_space(d.cp)) {
      i += d.len;
      continue;
    }
    fn(s.substr(start, i - start));
    i = skip_space(s, i);
    start = i;
  }
  fn(s.substr(start));
}

template <typename Fn>
void for_each_word_run(std::string_view s, Fn&& fn) {
  std::size_t start = std::string_view::npos;
  std::size_t i = 0;
  while (i < s.size()) {
    Decoded d = decode(s, i);
    bool word = is_word(d.cp);
    if (word && start == std::string_view::npos) start = i;
    if (!word && start != std::string_view::npos) {
      fn(s.substr(start, i - start));
      start = std::string_view::npos;
    }
    i += d.len;
  }
  if (start != std::string_view::npos) fn(s.substr(start));
}

}  // namespace text
}  // namespace quality

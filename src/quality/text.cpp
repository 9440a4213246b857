/*
 * Turns article markup and text into the pieces the quality checks measure, and searches those
 * pieces for keyword words. Tags are stripped first, then the text is split at sentence marks,
 * blank lines or white space, and words are matched whole or by stem. The splitters return views
 * into the caller's text, which must outlive them; the std::string versions copy those views. Most
 * searches compare bytes, so callers lower both sides beforehand. Trimming handles ASCII alone,
 * while white-space splitting also knows Unicode spaces.
 */
#include "quality/text.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/unicode.h"

namespace quality {

using text::decode;
using text::is_space;

// A pattern that does not compile ends the process with a message on stderr, so callers need no
// error path. Pass fixed patterns here, not text that comes from input.
platform::regex::Regex re(std::string_view pattern) {
  try {
    return platform::regex::Regex(pattern);
  } catch (const std::exception& e) {
    std::fputs(fmt::format("bad regex {}: {}\n", pattern, e.what()).c_str(), stderr);
    std::abort();
  }
}

namespace {

// Finds the next occurrence of a fixed needle at or after a position. Callers ask with
// positions that never go back, so a failed search is remembered and the total work stays
// linear however many times the question is asked.
class NextFind {
 public:
  NextFind(std::string_view hay, std::string_view needle) : hay_(hay), needle_(needle) {}
  std::size_t next(std::size_t from) {
    if (exhausted_) return std::string_view::npos;
    // A hit at or beyond from is still the nearest one, because the positions asked for do not go
    // back.
    if (found_ != std::string_view::npos && found_ >= from) return found_;
    found_ = hay_.find(needle_, from);
    if (found_ == std::string_view::npos) exhausted_ = true;
    return found_;
  }

 private:
  std::string_view hay_;
  std::string_view needle_;
  std::size_t found_ = std::string_view::npos;
  bool exhausted_ = false;
};

// Tells markup from a plain "<": in "a < b" or "<3" the next character fails this test and the
// text is kept. Letters cover tags, "!" doctypes and unclosed comments, "?" processing
// instructions.
bool is_tag_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '!' || c == '?';
}

// The default set of PHP's trim. Form feeds and non-breaking spaces are not in it, so they survive
// trimming.
bool is_trim_char(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\v' || c == '\r' || c == ' ';
}

bool is_sentence_mark(char c) {
  return c == '.' || c == '!' || c == '?';
}

// Offset of the next . ! or ? at or after from, or npos. A table lookup per byte: the
// sentence split runs over every article several times.
std::size_t next_sentence_mark(std::string_view s, std::size_t from) {
  static constexpr auto kMark = [] {
    std::array<bool, 256> t{};
    t['.'] = t['!'] = t['?'] = true;
    return t;
  }();
  for (std::size_t i = from; i < s.size(); ++i) {
    // The cast matters where char is signed: a UTF-8 byte above 127 would otherwise become a
    // negative index.
    if (kMark[static_cast<unsigned char>(s[i])]) return i;
  }
  return std::string_view::npos;
}

// Calls fn(piece) for every non-empty piece between runs of . ! ?, in order, until fn
// returns false.
template <typename Fn>
void for_each_mark_piece(std::string_view s, Fn&& fn) {
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t i = next_sentence_mark(s, start);
    std::size_t end = i == std::string_view::npos ? s.size() : i;
    // A text that opens with a mark yields an empty piece, which is skipped: "...Hi. Ok?!" calls
    // fn with "Hi" and " Ok".
    if (end > start && !fn(s.substr(start, end - start))) return;
    if (i == std::string_view::npos) return;
    while (i < s.size() && is_sentence_mark(s[i])) ++i;
    start = i;
  }
}

// End of the blank-line separator that starts at i ("\n\s*\n", or with crlf also
// "\r\n\s*\r\n"), or npos. The greedy \s* backs off to the last line break of the run.
std::size_t blank_separator_end(std::string_view s, std::size_t i, bool crlf) {
  if (s[i] == '\n') {
    std::size_t end = text::skip_space(s, i + 1);
    // Walks back from the end of the white space to just after its last line feed. In "a\n \n  b"
    // the separator ends before the two spaces, so the next piece keeps its indentation. Stopping
    // above i + 1 makes sure a second line feed is found, not the first one again.
    for (std::size_t k = end; k > i + 1; --k) {
      if (s[k - 1] == '\n') return k;
    }
    return std::string_view::npos;
  }
  if (crlf && s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
    std::size_t end = text::skip_space(s, i + 2);
    // The shortest CRLF separator is four bytes long, so a lower k would reuse the opening pair.
    for (std::size_t k = end; k >= i + 4; --k) {
      if (s[k - 2] == '\r' && s[k - 1] == '\n') return k;
    }
  }
  return std::string_view::npos;
}

// Keeps empty pieces and returns at least one, even for empty text; callers filter what they don't
// want.
std::vector<std::string_view> split_blank(std::string_view s, bool crlf) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c != '\n' && !(crlf && c == '\r')) {
      ++i;
      continue;
    }
    std::size_t end = blank_separator_end(s, i, crlf);
    if (end != std::string_view::npos) {
      pieces.push_back(s.substr(start, i - start));
      start = i = end;
    } else if (c == '\n') {
      // The white space after this line feed holds no line feed, so no separator can start
      // inside it either.
      i = std::max(i + 1, text::skip_space(s, i + 1));
    } else {
      // Moving by one byte gives the line feed behind this carriage return its own try, which is
      // how "\r\n\n" still splits.
      ++i;
    }
  }
  pieces.push_back(s.substr(start));
  return pieces;
}

}  // namespace

// Copies the stretches between tags and drops the tags without putting a space in their place, so
// "a<br>b" becomes "ab". The index i scans ahead while last marks where uncopied text begins; both
// jump together when something is removed.
std::string strip_tags(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  NextFind comment_end(html, "-->");
  NextFind tag_end(html, ">");
  std::size_t last = 0;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.compare(i, 4, "<!--") == 0) {
      // A comment that is not closed falls through to the tag rule below, where "!" counts as a
      // tag start and the next ">" ends it.
      std::size_t e = comment_end.next(i + 4);
      if (e != std::string_view::npos) {
        out.append(html.substr(last, i - last));
        i = last = e + 3;
        continue;
      }
    }
    std::size_t j = i + 1;
    if (j < html.size() && html[j] == '/') ++j;
    if (j < html.size() && is_tag_start(html[j])) {
      std::size_t e = tag_end.next(j + 1);
      if (e != std::string_view::npos) {
        out.append(html.substr(last, i - last));
        i = last = e + 1;
        continue;
      }
    }
    // last stays put, so a "<" that opens no tag is copied later as ordinary text.
    ++i;
  }
  out.append(html.substr(last));
  return out;
}

namespace {

// 1: ASCII letter (starts or continues a word), 2: apostrophe or hyphen (continues one),
// 0: anything else (ends it).
constexpr auto kWordClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = 1;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = 1;
  t['\''] = 2;
  t['-'] = 2;
  return t;
}();

}  // namespace

// A word is counted at its first letter; apostrophes and hyphens extend a word but cannot start
// one. "don't stop - go" gives 3, as the lone hyphen finds in_word false.
std::size_t word_count(std::string_view text) {
  std::size_t count = 0;
  bool in_word = false;
  for (char ch : text) {
    unsigned char k = kWordClass[static_cast<unsigned char>(ch)];
    count += (k == 1 && !in_word) ? 1 : 0;
    in_word = k == 1 || (k == 2 && in_word);
  }
  return count;
}

// Follows the same rules as the full count but stops once limit is reached, so the result is the
// smaller of the two. Cheap for "at least n words" questions; keep both loops in step.
std::size_t word_count(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size() && count < limit; ++i) {
    unsigned char k = kWordClass[static_cast<unsigned char>(text[i])];
    count += (k == 1 && !in_word) ? 1 : 0;
    in_word = k == 1 || (k == 2 && in_word);
  }
  return count;
}

// Returns a view into text, empty if nothing but trimmed characters is there.
std::string_view php_trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && is_trim_char(text[b])) ++b;
  while (e > b && is_trim_char(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Copies the views, so the result may outlive text.
std::vector<std::string> get_sentences(std::string_view text) {
  auto views = text::sentence_views(text);
  return {views.begin(), views.end()};
}

std::vector<std::string> get_paragraphs(std::string_view text) {
  auto views = text::paragraph_views(text);
  return {views.begin(), views.end()};
}

std::string first_n_words_lower(std::string_view text, std::size_t n) {
  return text::lower(text::first_n_pieces(text, n));
}

std::vector<std::string> split_ws(std::string_view text) {
  auto views = text::split_ws_views(text);
  return {views.begin(), views.end()};
}

// Replaces accented Latin letters by ASCII, one code point at a time, so "straße" becomes
// "strasse". The table holds lowercase letters alone; uppercase accented ones pass through
// unchanged, hence callers lower the text first.
std::string strip_diacritics(std::string_view text) {
  static const std::unordered_map<char32_t, std::string_view> kFold = [] {
    const std::pair<std::string_view, std::string_view> table[] = {
        {"àáâãäåāăą", "a"}, {"æ", "ae"},      {"çćĉč", "c"}, {"ďđ", "d"},  {"èéêëēėęě", "e"},
        {"ğ", "g"},         {"ìíîïīįı", "i"}, {"ľł", "l"},   {"ñńň", "n"}, {"òóôõöøōő", "o"},
        {"œ", "oe"},        {"ř", "r"},       {"śşšș", "s"}, {"ß", "ss"},  {"ťț", "t"},
        {"ùúûüūůűų", "u"},  {"ýÿ", "y"},      {"źżž", "z"}};
    std::unordered_map<char32_t, std::string_view> m;
    for (const auto& [letters, ascii] : table) {
      // The letters take several bytes each, so they must be decoded rather than walked byte by
      // byte. The mapped views point at string literals and stay valid for the life of the
      // program.
      for (std::size_t i = 0; i < letters.size();) {
        auto d = decode(letters, i);
        m.emplace(d.cp, ascii);
        i += d.len;
      }
    }
    return m;
  }();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out.push_back(text[i++]);
      continue;
    }
    auto d = decode(text, i);
    auto it = kFold.find(d.cp);
    if (it != kFold.end()) {
      out.append(it->second);
    } else {
      // Characters outside the table keep their original bytes.
      out.append(text.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

double word_match_ratio(std::string_view text, const std::vector<std::string>& words) {
  return text::Share{text::words_matched(text, words), words.size()}.value();
}

// Words under three characters are skipped, not required, so a list made up of such words yields
// true. A longer word may be present by its stem: "machines" is satisfied by "mach".
bool all_words_present(std::string_view text, const std::vector<std::string>& words) {
  for (const auto& w : words) {
    if (text::char_count(w) < 3) continue;
    if (!text::contains(text, w) && !text::contains(text, text::stem(w))) return false;
  }
  return true;
}

namespace text {

// Pieces are cut at single spaces, not at white-space runs, so a double space makes an empty piece
// that counts: the first 2 of "a  b" are "a" and "", returned as "a ".
std::string_view first_n_pieces(std::string_view text, std::size_t n) {
  if (n == 0) return {};
  std::string_view t = php_trim(text);
  // The first n pieces end at the n-th space (or at the end of the text).
  std::size_t spaces = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == ' ' && ++spaces == n) return t.substr(0, i);
  }
  return t;
}

// A word adds one at most, however often it occurs, while a word listed twice adds two. Unlike
// all_words_present, short words are not skipped and lower the share if absent.
std::size_t words_matched(std::string_view text, const std::vector<std::string>& words) {
  std::size_t matched = 0;
  for (const auto& w : words) {
    if (contains(text, w)) {
      ++matched;
      continue;
    }
    std::string_view st = stem(w);
    if (char_count(st) >= 3 && contains(text, st)) ++matched;
  }
  return matched;
}

// Rounds hits / n x scale half up in whole numbers, which avoids floating-point error: 2 of 3 at
// scale 100 is (2 x 200 + 3) / 6 = 67.
long long Share::scaled(long long scale) const {
  if (n == 0) return 0;
  auto num = static_cast<long long>(hits) * scale;
  auto den = static_cast<long long>(n);
  return (2 * num + den) / (2 * den);
}

long long Share::long_tail(long long scale) const {
  // (hits / n + 1/5) x scale = (5 hits + n) x scale / (5 n)
  if (n == 0) return 0;
  auto h = static_cast<long long>(hits);
  auto d = static_cast<long long>(n);
  // The bonus of one fifth reaches the cap at 80%: with 4 of 5 hits, 5 x 4 + 5 = 25 equals 5 x 5,
  // so the full scale is returned.
  if (5 * h + d >= 5 * d) return scale;
  // Wrapping the fraction in a Share rounds once, at the end. For 2 of 4 at scale 10 this is (14 x
  // 10) / 20 = 7.
  return Share{static_cast<std::size_t>((5 * h + d) * scale), static_cast<std::size_t>(5 * d)}
      .scaled(1);
}

std::vector<std::string_view> sentence_views(std::string_view text) {
  std::vector<std::string_view> out;
  for_each_mark_piece(text, [&](std::string_view piece) {
    std::string_view t = php_trim(piece);
    // Six bytes is the minimum after trimming, which drops the scraps left by abbreviations such
    // as "e.g.". Bytes are counted, so accented letters weigh more.
    if (t.size() > 5) out.push_back(t);
    return true;
  });
  return out;
}

// Must use the same length rule as sentence_views, or counts and lists would disagree. Returning
// false at the limit ends the scan early; with a limit of at least 1, the result does not exceed
// it.
std::size_t count_sentences(std::string_view text, std::size_t limit) {
  std::size_t n = 0;
  for_each_mark_piece(text, [&](std::string_view piece) {
    n += php_trim(piece).size() > 5 ? 1 : 0;
    return n < limit;
  });
  return n;
}

std::size_t count_mark_pieces(std::string_view text) {
  std::size_t n = 0;
  // Has no length rule, so a piece of mere white space counts too. The condition holds after the
  // increment, which keeps the scan going to the end.
  for_each_mark_piece(text, [&](std::string_view) { return ++n > 0; });
  return n;
}

std::vector<std::string_view> paragraph_views(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view piece : split_blank(text, true)) {
    if (piece.empty()) continue;
    std::string_view t = php_trim(piece);
    // Fragments of 20 bytes or fewer, such as short headings, are not treated as paragraphs.
    if (t.size() > 20) out.push_back(t);
  }
  return out;
}

// Splits on line feeds alone and leaves pieces untrimmed, empty ones included.
std::vector<std::string_view> split_blank_lines(std::string_view text) {
  return split_blank(text, false);
}

// Keeps the empty pieces that for_each_mark_piece drops: "Hi!" gives "Hi" and "". Text without a
// mark comes back as one piece.
std::vector<std::string_view> split_sentence_marks(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i;
  while ((i = next_sentence_mark(text, start)) != std::string_view::npos) {
    pieces.push_back(text.substr(start, i - start));
    while (i < text.size() && is_sentence_mark(text[i])) ++i;
    start = i;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// A whole run of white space is one separator, but runs at the edges still cut: " a " gives "",
// "a" and "". Empty text gives one empty piece.
std::vector<std::string_view> split_ws_views(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    auto d = decode(text, i);
    if (!is_space(d.cp)) {
      i += d.len;
      continue;
    }
    pieces.push_back(text.substr(start, i - start));
    i = skip_space(text, i);
    start = i;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

bool is_space_multibyte(char32_t c) {
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The zero-width space, U+200B, lies just outside this range and does not separate words.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Simple folding maps one code point to one, so "ß" is not expanded to "ss".
char32_t fold_char(char32_t c) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

bool is_word_multibyte(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The ends of the text count as non-word, so a word at the very start or end has a boundary there.
// i must lie between characters, not inside one.
bool word_boundary(std::string_view s, std::size_t i) {
  bool before = i > 0 && is_word(decode_before(s, i));
  bool after = i < s.size() && is_word(decode(s, i).cp);
  return before != after;
}

std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    auto d = decode(s, i);
    if (!is_space(d.cp)) break;
    i += d.len;
  }
  return i;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) {
    // Continuation bytes look like 10xxxxxx; skipping them counts "é" as one character though it
    // takes two bytes.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string_view first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  std::size_t seen = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // The cut falls at the lead byte of character n + 1, so the last character kept has all its
      // continuation bytes. Shorter text is returned whole.
      if (seen == n) break;
      ++seen;
    }
    ++i;
  }
  return s.substr(0, i);
}

bool contains(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

std::size_t find(std::string_view haystack, std::string_view needle, std::size_t from) {
  // Also keeps the subtraction below from wrapping around.
  if (from >= haystack.size()) return std::string_view::npos;
  const void* hit =
      memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  if (hit == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
}

std::size_t count_occurrences(std::string_view haystack, std::string_view needle) {
  // An empty needle would leave p where it is and loop forever.
  if (needle.empty()) return 0;
  std::size_t count = 0;
  const char* p = haystack.data();
  const char* end = p + haystack.size();
  while (p < end) {
    const void* hit = memmem(p, static_cast<std::size_t>(end - p), needle.data(), needle.size());
    if (hit == nullptr) break;
    ++count;
    // Moves past the whole hit, so matches don't overlap: "aa" occurs twice in "aaaa".
    p = static_cast<const char*>(hit) + needle.size();
  }
  return count;
}

// The needle must be lowercase, because only the haystack side is lowered, and for ASCII letters
// alone.
std::size_t find_ci(std::string_view haystack, std::string_view needle, std::size_t from) {
  auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  char first = needle[0];
  bool letter = first >= 'a' && first <= 'z';
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    // A first byte that is not a letter, such as "<", has a single form, so memchr can jump
    // straight to it. A letter may appear in either case and is compared position by position.
    if (!letter) {
      const void* hit = std::memchr(haystack.data() + i, first, haystack.size() - i);
      if (hit == nullptr) return std::string_view::npos;
      i = static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
      // memchr may land too near the end for the whole needle, and the comparison below would read
      // past the text.
      if (i + needle.size() > haystack.size()) return std::string_view::npos;
    } else if (low(haystack[i]) != first) {
      continue;
    }
    std::size_t k = 1;
    while (k < needle.size() && low(haystack[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// Needs a non-empty needle, since the position moves forward by the needle's length.
std::size_t count_ci(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  std::size_t i = 0;
  while ((i = find_ci(haystack, needle, i)) != std::string_view::npos) {
    ++count;
    i += needle.size();
  }
  return count;
}

// Treats "0" as empty, as PHP does; a field of spaces counts as present.
bool present(std::string_view field) {
  return !field.empty() && field != "0";
}

double round_to(double x, int decimals) {
  double p = std::pow(10.0, decimals);
  return std::round(x * p) / p;
}

long long round_int(double x) {
  return static_cast<long long>(std::round(x));
}

// Keeps the first half of the word, but at least three characters: "running" gives "run",
// "keyboards" gives "keyb". Words of up to three characters come back whole. The result is a view
// into word.
std::string_view stem(std::string_view word) {
  std::size_t n = char_count(word);
  return first_chars(word, std::max<std::size_t>(n / 2, 3));
}

// Expects lowercase input. Words shared by several languages, such as "die" or "la", are listed
// more than once and merge in the set.
bool is_stop_word(std::string_view word) {
  static const std::unordered_set<std::string_view> kStop = {
      // Dutch
      "de", "het", "een", "van", "in", "op", "aan", "met", "bij", "voor", "uit", "tot", "naar",
      "over", "door", "om", "als", "dan", "nog", "wel", "niet", "maar", "die", "dat", "wat", "wie",
      "hoe",
      // English
      "the", "a", "an", "of", "in", "on", "at", "to", "for", "with", "by", "from", "and", "or",
      "is", "are", "was", "were",
      // Spanish
      "el", "la", "los", "las", "un", "una", "del", "al", "con", "por", "para",
      // German
      "der", "die", "das", "den", "dem", "des", "ein", "eine", "und", "mit", "für",
      // French
      "le", "la", "les", "un", "une", "des", "du", "au", "aux", "avec", "pour"};
  return kStop.count(word) > 0;
}

// Keeps order and duplicates. "how to brew coffee at home" leaves how, brew, coffee and home;
// three or more core words are what opens the long-tail tiers of the SEO rules.
std::vector<std::string> core_words(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) {
    if (char_count(w) >= 3 && !is_stop_word(w)) out.push_back(w);
  }
  return out;
}

}  // namespace text
}  // namespace quality

#include "quality/matchers.h"

#include <algorithm>
#include <cstdint>

#include "quality/phrases.h"
#include "quality/text.h"

namespace quality::detail {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t digits_end(std::string_view s, std::size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// Calls fn(begin, end) for every maximal run of ASCII digits until fn returns true. A match
// of a pattern that opens with [0-9]+ can always be taken from the start of its run, so
// looking at run starts alone finds the same matches in linear time.
template <typename Fn>
bool any_digit_run(std::string_view s, Fn&& fn) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_digit(s[i])) {
      ++i;
      continue;
    }
    std::size_t e = digits_end(s, i);
    if (fn(i, e)) return true;
    i = e;
  }
  return false;
}

// Length of the first of the words that s holds at byte offset i, or std::string_view::npos.
std::size_t prefix_any(std::string_view s, std::size_t i,
                       std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (s.compare(i, w.size(), w) == 0) return w.size();
  }
  return std::string_view::npos;
}

}  // namespace

// [0-9]+\s*%
bool number_percent(std::string_view s) {
  return any_digit_run(s, [&](std::size_t, std::size_t e) {
    std::size_t j = text::skip_space(s, e);
    return j < s.size() && s[j] == '%';
  });
}

// [0-9]+[.,]?[0-9]*\s*%
bool decimal_percent(std::string_view s) {
  return any_digit_run(s, [&](std::size_t, std::size_t e) {
    std::size_t k = e;
    if (k < s.size() && (s[k] == '.' || s[k] == ',')) k = digits_end(s, k + 1);
    std::size_t j = text::skip_space(s, k);
    return j < s.size() && s[j] == '%';
  });
}

// (?i)[0-9]+\s*(tot|to|bis|à)\s*[0-9]+\s*(units), on case-folded text.
bool number_range(std::string_view folded, std::initializer_list<std::string_view> units) {
  return any_digit_run(folded, [&](std::size_t, std::size_t e) {
    std::size_t j = text::skip_space(folded, e);
    for (std::string_view w : {"tot", "to", "bis", "à"}) {
      if (folded.compare(j, w.size(), w) != 0) continue;
      std::size_t k = text::skip_space(folded, j + w.size());
      if (k >= folded.size() || !is_digit(folded[k])) continue;
      std::size_t m = text::skip_space(folded, digits_end(folded, k));
      if (prefix_any(folded, m, units) != std::string_view::npos) return true;
    }
    return false;
  });
}

// (?i)[0-9]+\s*(units), on case-folded text.
bool number_unit(std::string_view folded, std::initializer_list<std::string_view> units) {
  return any_digit_run(folded, [&](std::size_t, std::size_t e) {
    return prefix_any(folded, text::skip_space(folded, e), units) != std::string_view::npos;
  });
}

// [€$£]\s*[0-9.,]+
bool currency_amount(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = text::decode(s, i);
    i += d.len;
    if (d.cp != U'€' && d.cp != U'$' && d.cp != U'£') continue;
    std::size_t j = text::skip_space(s, i);
    if (j < s.size() && (is_digit(s[j]) || s[j] == '.' || s[j] == ',')) return true;
  }
  return false;
}

// [0-9]+\.\s+\w+ : a numbered item.
bool numbered_item(std::string_view s) {
  return any_digit_run(s, [&](std::size_t, std::size_t e) {
    if (e >= s.size() || s[e] != '.') return false;
    std::size_t j = text::skip_space(s, e + 1);
    return j > e + 1 && j < s.size() && text::is_word(text::decode(s, j).cp);
  });
}

// (?i)blijkt uit.*(onderzoek|studie|research|study), on case-folded text: the dot stops at
// a line feed, so a later opening on the same line can only see less.
bool blijkt_uit_research(std::string_view folded) {
  std::size_t pos = 0;
  while ((pos = text::find(folded, "blijkt uit", pos)) != std::string_view::npos) {
    std::size_t from = pos + 10;
    std::size_t line_end = folded.find('\n', from);
    if (line_end == std::string_view::npos) line_end = folded.size();
    std::string_view rest = folded.substr(from, line_end - from);
    for (std::string_view w : {"onderzoek", "studie", "research", "study"}) {
      if (text::contains(rest, w)) return true;
    }
    pos = line_end;
  }
  return false;
}

// lead\s+(tails), on case-folded text. The tails begin with a letter, so \s+ takes the
// whole run of white space.
bool lead_space_tail(std::string_view folded, std::initializer_list<std::string_view> leads,
                     std::initializer_list<std::string_view> tails) {
  for (std::string_view lead : leads) {
    for (std::size_t p = 0; (p = text::find(folded, lead, p)) != std::string_view::npos; ++p) {
      std::size_t e = p + lead.size();
      std::size_t j = text::skip_space(folded, e);
      if (j > e && prefix_any(folded, j, tails) != std::string_view::npos) return true;
    }
  }
  return false;
}

bool according_to_research(std::string_view folded) {
  const std::initializer_list<std::string_view> kWhat = {"study", "research", "survey", "report",
                                                         "data"};
  for (std::size_t p = 0; (p = text::find(folded, "according", p)) != std::string_view::npos; ++p) {
    std::size_t e = p + 9;
    std::size_t j = text::skip_space(folded, e);
    if (j == e || folded.compare(j, 2, "to") != 0) continue;
    std::size_t k = text::skip_space(folded, j + 2);
    if (k == j + 2) continue;
    if (prefix_any(folded, k, kWhat) != std::string_view::npos) return true;
    if (folded.compare(k, 1, "a") == 0) {
      std::size_t m = text::skip_space(folded, k + 1);
      if (m > k + 1 && prefix_any(folded, m, kWhat) != std::string_view::npos) return true;
    }
  }
  return false;
}

bool moz_reports(std::string_view folded, const std::vector<std::size_t>& moz) {
  for (std::size_t m : moz) {
    std::size_t j = text::skip_space(folded, m + 3);
    if (j > m + 3 &&
        prefix_any(folded, j, {"report", "show", "research", "data", "study", "blog"}) !=
            std::string_view::npos) {
      return true;
    }
  }
  return false;
}

namespace {

// End of the case-insensitive match of a lower-case literal at byte i of s, or npos. The
// characters compare by simple case folding, as (?i) does (so K, the Kelvin sign, is a k).
std::size_t ci_literal_at(std::string_view s, std::size_t i, std::string_view literal) {
  for (std::size_t k = 0; k < literal.size();) {
    if (i >= s.size()) return std::string_view::npos;
    auto want = text::decode(literal, k);
    auto got = text::decode(s, i);
    char32_t c = got.cp;
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    } else {
      c = text::fold_char(c);
    }
    if (c != want.cp) return std::string_view::npos;
    k += want.len;
    i += got.len;
  }
  return i;
}

// [A-Z] and [a-zA-Z\s&] after an attribution, with or without (?i): the capital and one more
// letter, white space or ampersand. Under (?i) a letter is any that folds into a-z.
bool names_someone(std::string_view s, std::size_t i, bool icase) {
  if (i >= s.size()) return false;
  auto letter = [&](char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return icase && (c == U'\u017F' || c == U'\u212A');  // long s and the Kelvin sign
  };
  auto first = text::decode(s, i);
  bool capital = icase ? letter(first.cp) : (first.cp >= 'A' && first.cp <= 'Z');
  if (!capital || i + first.len >= s.size()) return false;
  char32_t next = text::decode(s, i + first.len).cp;
  return letter(next) || next == '&' || text::is_space(next);
}

}  // namespace

bool attributed(std::string_view html) {
  // volgens\s+(het\s+|de\s+|een\s+)?[A-Z][a-zA-Z\s&]+, case-sensitive.
  for (std::size_t p = 0; (p = text::find(html, "volgens", p)) != std::string_view::npos; ++p) {
    std::size_t e = p + 7;
    std::size_t j = text::skip_space(html, e);
    if (j == e) continue;
    if (names_someone(html, j, false)) return true;
    for (std::string_view article : {"het", "de", "een"}) {
      if (html.compare(j, article.size(), article) != 0) continue;
      std::size_t k = text::skip_space(html, j + article.size());
      if (k > j + article.size() && names_someone(html, k, false)) return true;
    }
  }
  // The others under (?i): there [A-Z] also takes the first letter of the optional article,
  // so the article needs no test of its own.
  for (std::size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::size_t e = std::string_view::npos;
    if (c == 'a') {
      e = ci_literal_at(html, i, "according");
      if (e != std::string_view::npos) {
        std::size_t j = text::skip_space(html, e);
        e = j > e ? ci_literal_at(html, j, "to") : std::string_view::npos;
      }
    } else if (c == 's' || static_cast<unsigned char>(c) == 0xC5) {  // also the long s
      e = ci_literal_at(html, i, "según");
      if (e == std::string_view::npos) e = ci_literal_at(html, i, "selon");
    } else if (c == 'l') {
      e = ci_literal_at(html, i, "laut");
    }
    if (e == std::string_view::npos) continue;
    std::size_t j = text::skip_space(html, e);
    if (j > e && names_someone(html, j, true)) return true;
  }
  return false;
}

// Offsets of \bmoz\b in case-folded text.
std::vector<std::size_t> moz_positions(std::string_view folded) {
  std::vector<std::size_t> out;
  std::size_t pos = 0;
  while ((pos = text::find(folded, "moz", pos)) != std::string_view::npos) {
    if (text::word_boundary(folded, pos) && text::word_boundary(folded, pos + 3)) {
      out.push_back(pos);
    }
    pos += 1;
  }
  return out;
}

// (?i)\b(?:volgens|according to|según|laut|selon)\s+(?:.*?)?\bmoz\b, on case-folded text.
// The white space may span lines; after it, moz must follow on the same line.
bool attributed_to_moz(std::string_view folded, const std::vector<std::size_t>& moz) {
  if (moz.empty()) return false;
  std::vector<std::size_t> line_feeds;
  for (std::size_t i = 0; (i = folded.find('\n', i)) != std::string_view::npos; ++i)
    line_feeds.push_back(i);
  for (std::string_view trigger : {"volgens", "according to", "según", "laut", "selon"}) {
    for (std::size_t p = 0; (p = text::find(folded, trigger, p)) != std::string_view::npos; ++p) {
      if (p > 0 && text::is_word(text::decode_before(folded, p))) continue;
      std::size_t e = p + trigger.size();
      std::size_t ws_end = text::skip_space(folded, e);
      if (ws_end == e) continue;
      auto m = std::lower_bound(moz.begin(), moz.end(), ws_end);
      if (m == moz.end()) continue;
      auto lf = std::lower_bound(line_feeds.begin(), line_feeds.end(), ws_end);
      if (lf == line_feeds.end() || *lf > *m) return true;
    }
  }
  return false;
}

// "\b[A-Z]{2,}\b|[a-zA-Z]+-[a-zA-Z]+", counted as non-overlapping matches. Scanned by hand:
// the second alternative would otherwise rescan a long letter run from each of its letters.
std::size_t count_acronyms_and_compounds(std::string_view s) {
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto letter = [&](char c) { return upper(c) || (c >= 'a' && c <= 'z'); };
  auto run_end = [&](std::size_t i, auto pred) {
    while (i < s.size() && pred(s[i])) ++i;
    return i;
  };
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!letter(s[i])) {
      i += text::decode(s, i).len;
      continue;
    }
    // Capitals with a word boundary on both sides.
    if (upper(s[i]) && text::word_boundary(s, i)) {
      std::size_t e = run_end(i, upper);
      if (e - i >= 2 && text::word_boundary(s, e)) {
        ++count;
        i = e;
        continue;
      }
    }
    // Two letter runs joined by a hyphen. Started anywhere inside the first run it ends the
    // same way, and no acronym can start inside it (no word boundary there), so a failure
    // skips the whole run.
    std::size_t e = run_end(i, letter);
    if (e + 1 < s.size() && s[e] == '-' && letter(s[e + 1])) {
      ++count;
      i = run_end(e + 1, letter);
    } else {
      i = e;
    }
  }
  return count;
}

// [0-9]+%|[0-9]+\.[0-9]+
bool percent_or_decimal(std::string_view s) {
  return any_digit_run(s, [&](std::size_t, std::size_t e) {
    if (e < s.size() && s[e] == '%') return true;
    return e + 1 < s.size() && s[e] == '.' && is_digit(s[e + 1]);
  });
}

// "\s[A-Z][a-z]{2,}": a capitalised word after white space.
bool capitalised_word(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = text::decode(s, i);
    i += d.len;
    if (!text::is_space(d.cp)) continue;
    if (i + 2 < s.size() && s[i] >= 'A' && s[i] <= 'Z' && s[i + 1] >= 'a' && s[i + 1] <= 'z' &&
        s[i + 2] >= 'a' && s[i + 2] <= 'z') {
      return true;
    }
  }
  return false;
}

const std::vector<std::string_view>& organisation_names() {
  static const std::vector<std::string_view> kNames = {"google",
                                                       "wordpress",
                                                       "woocommerce",
                                                       "shopify",
                                                       "microsoft",
                                                       "amazon",
                                                       "linkedin",
                                                       "youtube",
                                                       "w3c",
                                                       "ieee",
                                                       "wikipedia",
                                                       "fci",
                                                       "akc",
                                                       "raad van beheer",
                                                       "dierenbescherming",
                                                       "voedingscentrum",
                                                       "rivm",
                                                       "who",
                                                       "nhs",
                                                       "red cross",
                                                       "rode kruis",
                                                       "autodesk",
                                                       "revit",
                                                       "archicad",
                                                       "sketchup",
                                                       "mckinsey",
                                                       "gartner",
                                                       "forrester",
                                                       "deloitte",
                                                       "pwc",
                                                       "kpmg",
                                                       "accenture",
                                                       "ibm",
                                                       "oracle",
                                                       "salesforce",
                                                       "harvard",
                                                       "stanford",
                                                       "mit",
                                                       "oxford",
                                                       "cambridge",
                                                       "cbs",
                                                       "cpb",
                                                       "scp",
                                                       "nivel",
                                                       "knmg",
                                                       "kvk"};
  return kNames;
}

bool organisation_named(std::string_view folded) {
  static const PhraseSet kNames(organisation_names());
  auto bounded = [&](std::size_t b, std::size_t e) {
    return text::word_boundary(folded, b) && text::word_boundary(folded, e);
  };
  if (kNames.any_where(folded, bounded)) return true;
  // kennel\s*club
  for (std::size_t p = 0; (p = text::find(folded, "kennel", p)) != std::string_view::npos; ++p) {
    std::size_t c = text::skip_space(folded, p + 6);
    if (folded.compare(c, 4, "club") == 0 && bounded(p, c + 4)) return true;
  }
  return false;
}

std::size_t count_words(const std::vector<std::string_view>& runs,
                        std::initializer_list<std::string_view> words) {
  std::size_t longest = 0;
  for (auto w : words) longest = std::max(longest, w.size());
  auto lower_ascii = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  auto matches = [&](std::string_view run) {
    // Folding shrinks a character to no less than a third of its bytes, and leaves ASCII
    // as long as it is.
    if (run.size() > 3 * longest) return false;
    bool ascii = true;
    for (char c : run) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && run.size() > longest) return false;
    if (!ascii) {
      std::string f = text::fold(run);
      return std::find(words.begin(), words.end(), f) != words.end();
    }
    for (auto w : words) {
      if (w.size() != run.size()) continue;
      std::size_t i = 0;
      while (i < run.size() && lower_ascii(run[i]) == w[i]) ++i;
      if (i == run.size()) return true;
    }
    return false;
  };
  // Short ASCII runs, the most common by far, compare as one number each: their bytes
  // lowered and packed (no word character is NUL, so lengths cannot collide).
  auto pack = [&](std::string_view w, std::uint64_t& key) {
    key = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      auto c = static_cast<unsigned char>(w[i]);
      if (c >= 0x80) return false;
      key |= static_cast<std::uint64_t>(static_cast<unsigned char>(lower_ascii(w[i]))) << (8 * i);
    }
    return true;
  };
  std::uint64_t keys[32];
  std::size_t n_keys = 0;
  bool packed = longest <= 8 && words.size() <= 32;
  for (auto w : words) {
    if (packed && pack(w, keys[n_keys])) ++n_keys;
  }
  std::size_t count = 0;
  for (auto run : runs) {
    std::uint64_t key;
    if (packed && run.size() <= 8 && pack(run, key)) {
      count += std::find(keys, keys + n_keys, key) != keys + n_keys ? 1 : 0;
      continue;
    }
    count += matches(run) ? 1 : 0;
  }
  return count;
}

std::size_t count_words(std::string_view s, std::initializer_list<std::string_view> words) {
  std::vector<std::string_view> runs;
  text::for_each_word_run(s, [&](std::string_view run) { runs.push_back(run); });
  return count_words(runs, words);
}

}  // namespace quality::detail

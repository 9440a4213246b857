// SEO sub-results for meta data, headings, slug and secondary keywords.
#include <fmt/format.h>

#include <algorithm>

#include "quality/internal.h"
#include "quality/text.h"

namespace quality::detail {

namespace {

// Facts about one meta field, worked out once so that the length tiers can test them repeatedly.
// The lowered text is kept for the core-word match in seo_meta_title.
struct MetaField {
  long long length;
  bool exact;
  bool has_keyword;
  std::string lowered;
};

MetaField meta_field(const SeoContext& c, std::string_view field) {
  // Length is in UTF-8 characters, not bytes, so an accented letter does not use up extra room in
  // the limits.
  MetaField m{static_cast<long long>(text::char_count(field)), false, false, text::lower(field)};
  m.exact = text::contains(m.lowered, c.keyword);
  // The looser test needs at least two words; a single-word keyword must appear as it is.
  m.has_keyword = m.exact || (c.words.size() >= 2 && all_words_present(m.lowered, c.words));
  return m;
}

bool between(long long v, long long lo, long long hi) {
  return v >= lo && v <= hi;
}

}  // namespace

// The length ranges widen from tier to tier, so their order decides the points. A 68-character
// title with the keyword misses 45-65 and gets 8 points from 40-70; tested the other way round,
// ideal titles would get 8 too.
json seo_meta_title(const SeoContext& c) {
  MetaField f = meta_field(c, c.post.meta_title);
  text::Share r;
  if (c.core.size() >= 3) r = {text::words_matched(f.lowered, c.core), c.core.size()};
  if (between(f.length, 45, 65) && f.has_keyword) {
    return {{"passed", true}, {"points", 10}, {"length", f.length}};
  }
  if (between(f.length, 40, 70) && f.has_keyword) {
    return {{"passed", true},
            {"points", 8},
            {"length", f.length},
            {"note", "Length slightly outside ideal"}};
  }
  if (between(f.length, 71, 85) && f.has_keyword) {
    return {{"passed", true},
            {"points", 5},
            {"length", f.length},
            {"note", f.exact ? "Length off (truncation likely)" : "Use exact keyword phrase"}};
  }
  // What is left for this tier is 30-39 and 86-100, as the tiers above have taken the lengths
  // between.
  if (between(f.length, 30, 100) && f.has_keyword) {
    return {{"passed", false},
            {"points", 3},
            {"length", f.length},
            {"note", "Length suboptimal but keyword present"}};
  }
  // Reached without has_keyword, since a title of 40-85 characters that has it returned earlier.
  // With 2 of 3 core words, (2/3 + 1/5) x 8 = 6.93 rounds to 7 points.
  if (c.core.size() >= 3 && between(f.length, 40, 85) && r.value() >= 0.5) {
    return {{"passed", true},
            {"points", r.long_tail(8)},
            {"length", f.length},
            {"note", fmt::format("Long-tail: {}% core words", r.scaled(100))}};
  }
  return {{"passed", false}, {"points", 0}, {"length", f.length}, {"has_keyword", f.exact}};
}

json seo_meta_description(const SeoContext& c) {
  MetaField f = meta_field(c, c.post.meta_description);
  // Full points need the exact phrase. A 150-character description that merely holds the words
  // drops to the next tier, with 5 points and a note asking for the phrase.
  if (between(f.length, 140, 160) && f.exact) {
    return {{"passed", true}, {"points", 10}, {"length", f.length}};
  }
  if (between(f.length, 120, 170) && f.has_keyword) {
    return {{"passed", false},
            {"points", 5},
            {"length", f.length},
            {"note", f.exact ? "Length slightly off" : "Use exact keyword phrase"}};
  }
  if (f.length > 0 && f.has_keyword) {
    return {{"passed", false},
            {"points", 3},
            {"length", f.length},
            {"note", "Has keyword but length is off (need 140-160 chars)"}};
  }
  return {{"passed", false}, {"points", 0}, {"length", f.length}, {"has_keyword", f.exact}};
}

json seo_heading_structure(const SeoContext& c) {
  // Leaving out the closing bracket lets tags with attributes match as well.
  bool h2 = c.text.tags.find("<h2") != std::string_view::npos;
  bool h3 = c.text.tags.find("<h3") != std::string_view::npos;
  if (h2 && h3) return {{"passed", true}, {"points", 10}, {"has_h2", true}, {"has_h3", true}};
  if (h2) return {{"passed", true}, {"points", 8}, {"has_h2", true}, {"has_h3", false}};
  // An h3 without an h2 earns nothing, though has_h3 still reports it.
  return {{"passed", false}, {"points", 0}, {"has_h2", false}, {"has_h3", h3}};
}

// Keeps the best result over all headings: exact phrase, then all words in one heading, then the
// highest share of long words in one heading. Shares are not summed across headings.
json seo_keyword_in_heading(const SeoContext& c) {
  std::vector<std::string_view> long_words;
  for (const auto& w : c.words) {
    // The same three-character limit as in all_words_present. If no word passes it, that call
    // returns true for a heading, so the ratio below is not built with a zero denominator.
    if (text::char_count(w) > 2) long_words.push_back(w);
  }
  bool exact = false;
  bool all_words = false;
  text::Share best;
  for (std::string_view inner : heading_inners(c.text.tags)) {
    // Stripping tags first lets a phrase match even when inline markup splits it, as in "best
    // <b>coffee</b>".
    std::string heading = text::lower(strip_tags(inner));
    if (text::contains(heading, c.keyword)) {
      exact = true;
      break;
    }
    if (c.words.size() < 2) continue;
    if (all_words_present(heading, c.words)) {
      all_words = true;
      // The search goes on because a later heading may hold the exact phrase, which returns
      // without a note.
      continue;
    }
    text::Share ratio{0, long_words.size()};
    for (auto w : long_words) ratio.hits += text::contains(heading, w) ? 1 : 0;
    if (ratio.value() > best.value()) best = ratio;
  }
  if (exact) return {{"passed", true}, {"points", 10}};
  if (all_words) {
    return {{"passed", true}, {"points", 10}, {"note", "Keyword words present in heading"}};
  }
  // With three long words, two in one heading give 67% and 7 points; one gives 33% and falls to
  // the 5-point tier.
  if (best.value() >= 0.5) {
    return {{"passed", true},
            {"points", 7},
            {"note", fmt::format("Keyword words found in headings ({}% match)", best.scaled(100))}};
  }
  if (best.value() > 0) {
    return {{"passed", true},
            {"points", 5},
            {"note",
             fmt::format("Partial keyword presence in headings ({}% match)", best.scaled(100))}};
  }
  return {{"passed", false}, {"points", 0}};
}

json seo_keyword_in_slug(const SeoContext& c) {
  // Keyword and slug are folded alike, so "café tips" becomes "cafe-tips" and is found in
  // "best-cafe-tips". Lowercasing must come first, as the fold table holds lowercase letters.
  std::string slug_keyword = strip_diacritics(c.keyword);
  std::replace(slug_keyword.begin(), slug_keyword.end(), ' ', '-');
  std::string slug = strip_diacritics(text::lower(c.post.slug));
  if (text::contains(slug, slug_keyword)) return {{"passed", true}, {"points", 10}};
  if (c.core.size() < 3) return {{"passed", false}, {"points", 0}};
  std::replace(slug.begin(), slug.end(), '-', ' ');
  std::vector<std::string> folded;
  for (const auto& w : c.core) folded.push_back(strip_diacritics(w));
  text::Share r{text::words_matched(slug, folded), folded.size()};
  if (r.value() >= 0.6) {
    // Points follow the plain share without the long_tail bonus: 2 of 3 core words give 6.67,
    // rounded to 7.
    return {{"passed", true},
            {"points", r.scaled(10)},
            {"note", fmt::format("Long-tail: {}% match", r.scaled(100))}};
  }
  return {{"passed", false}, {"points", 0}, {"match_ratio", r.two_decimals()}};
}

json seo_secondary_keywords(const SeoContext& c) {
  const auto& entries = c.post.secondary_keywords;
  long long total = static_cast<long long>(entries.size());
  long long found = 0;
  for (const auto& entry : entries) {
    std::string e = text::lower(entry);
    if (text::contains(c.text.lower, e)) {
      ++found;
      continue;
    }
    auto core = text::core_words(split_ws(e));
    // At 0.7 a phrase with three core words needs all of them (2/3 is too low), while one with
    // four needs three.
    if (!core.empty() && word_match_ratio(c.text.lower, core) >= 0.7) ++found;
  }
  // Testing total here also keeps the division below from a zero divisor.
  if (total == 0 || found == 0) {
    return {{"passed", false}, {"points", 0}, {"found", 0}, {"total", total}};
  }
  // One of two entries found gives 10 points; one of three gives 5 and does not pass.
  if (static_cast<double>(found) / static_cast<double>(total) >= 0.5) {
    return {{"passed", true}, {"points", 10}, {"found", found}, {"total", total}};
  }
  return {{"passed", false}, {"points", 5}, {"found", found}, {"total", total}};
}

}  // namespace quality::detail

// SEO check: nine sub-results of keyword placement, density and meta data; their points add
// up to the score.
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "quality/internal.h"
#include "quality/text.h"

namespace quality {
namespace detail {

namespace {

// Shared by the title and first-paragraph rules, which differ only in their points and notes.
json keyword_in_text(const SeoContext& c, std::string_view lowered, long long full,
                     std::string_view all_words_note, std::string_view long_tail_note) {
  // Both sides must already be lowercase, since the search compares raw bytes; seo_check lowers
  // the keyword and the text before it calls this.
  if (text::contains(lowered, c.keyword)) return {{"passed", true}, {"points", full}};
  // Scattered or inflected words still earn full points, because all_words_present accepts a stem
  // in place of a word.
  if (c.words.size() >= 2 && all_words_present(lowered, c.words)) {
    return {{"passed", true}, {"points", full}, {"note", all_words_note}};
  }
  if (c.core.size() >= 3) {
    text::Share r{text::words_matched(lowered, c.core), c.core.size()};
    // Half of the core words is the floor for partial credit. With 2 of 3 core words and full =
    // 15, long_tail gives (2/3 + 1/5) x 15 = 13 points, while the note shows the plain share, 67%.
    if (r.value() >= 0.5) {
      return {{"passed", true},
              {"points", r.long_tail(full)},
              {"note", fmt::format(fmt::runtime(long_tail_note), r.scaled(100))}};
    }
    return {{"passed", false}, {"points", 0}, {"match_ratio", r.two_decimals()}};
  }
  return {{"passed", false}, {"points", 0}};
}

// Two measures pick the tier. Exact density weighs a phrase hit by its word count: a two-word
// keyword found 5 times in 1000 words gives 2 x 5 / 1000 = 1%. Loose density averages the counts
// of the single words, so split or inflected usage counts too. The order of the tiers matters, as
// a later one sees just what the earlier ones refused.
json keyword_density(const SeoContext& c) {
  std::size_t total_words = c.text.plain_words;
  std::size_t exact = text::count_occurrences(c.text.lower, c.keyword);
  std::size_t n = c.words.size();
  double density = total_words > 0 ? static_cast<double>(n) * static_cast<double>(exact) /
                                         static_cast<double>(total_words) * 100
                                   : 0.0;
  double avg = 0;
  std::size_t min = 0;
  double loose = 0;
  if (n >= 2) {
    std::vector<std::size_t> counts;
    for (const auto& w : c.words) {
      // If all words are this short, counts stays empty and avg, min and loose stay 0, which
      // closes the loose tiers below.
      if (text::char_count(w) < 3) continue;
      std::size_t k = text::count_occurrences(c.text.lower, w);
      // The stem replaces a word that is absent in full; adding both counts would count the same
      // hits twice.
      if (k == 0) k = text::count_occurrences(c.text.lower, text::stem(w));
      counts.push_back(k);
    }
    if (!counts.empty()) {
      std::size_t sum = 0;
      min = std::numeric_limits<std::size_t>::max();
      for (std::size_t k : counts) {
        sum += k;
        min = std::min(min, k);
      }
      avg = static_cast<double>(sum) / static_cast<double>(counts.size());
    }
    loose = total_words > 0 ? avg / static_cast<double>(total_words) * 100 : 0.0;
  }
  double d2 = text::round_to(density, 2);
  double loose2 = text::round_to(loose, 2);
  double avg0 = text::round_to(avg, 0);
  if (density >= 1.0 && density <= 3.0) {
    return {{"passed", true}, {"points", 15}, {"density", d2}, {"exact_matches", exact}};
  }
  // Rescues a density outside 1 to 3. In 1000 words, a two-word phrase used once gives 0.2%, but
  // if its words occur 4 and 6 times, loose is 0.5% and min is 4, so full points follow.
  if (exact > 0 && loose >= 0.3 && min > 0) {
    return {{"passed", true},
            {"points", 15},
            {"density", d2},
            {"exact_matches", exact},
            {"loose_density", loose2},
            {"min_word_count", min},
            {"note", "Good keyword coverage: exact matches + adapted usage"}};
  }
  if (exact == 0 && loose >= 0.3 && min > 0) {
    return {{"passed", true},
            {"points", 15},
            {"density", 0},
            {"exact_matches", 0},
            {"loose_density", loose2},
            {"avg_word_count", avg0},
            {"min_word_count", min},
            {"note", "Good keyword word coverage with proper grammar"}};
  }
  if (density > 0 && density <= 4.0) {
    return {{"passed", false},
            {"points", 8},
            {"density", d2},
            {"exact_matches", exact},
            {"note", "Suboptimal density"}};
  }
  // min is not tested here, so a word may be missing altogether as long as the average reaches
  // 0.15%.
  if (n >= 2 && loose >= 0.15) {
    return {{"passed", true},
            {"points", 10},
            {"density", 0},
            {"exact_matches", 0},
            {"loose_density", loose2},
            {"avg_word_count", avg0},
            {"min_word_count", min},
            {"note", "Keyword words present throughout article"}};
  }
  // A one-word keyword above 4% also ends here with zero points, since the loose tiers need two
  // words.
  return {{"passed", false}, {"points", 0}, {"density", d2}, {"exact_matches", exact}};
}

}  // namespace

CheckResult seo_check(const PostInput& post, const Prepared& a) {
  std::string keyword = text::lower(post.focus_keyword);
  // An empty keyword must stop here: contains finds an empty needle in any text, so the placement
  // rules would pass.
  if (!text::present(keyword)) {
    return {"seo_score", 0.0, false, {{"error", "No focus keyword set"}}};
  }
  SeoContext c{post, a, std::move(keyword), {}, {}};
  // Split from c.keyword, because the local string has been moved from.
  c.words = split_ws(c.keyword);
  c.core = text::core_words(c.words);

  json details = json::object();
  details["keyword_in_title"] =
      keyword_in_text(c, text::lower(post.title), 15, "All keyword words present in title",
                      "Long-tail keyword: {}% of core words present");
  std::string first;
  if (auto p = first_paragraph(a.tags)) {
    first = text::lower(strip_tags(*p));
  } else {
    // Content without a paragraph tag is judged on its first 600 characters of plain text instead.
    first = text::lower(text::first_chars(a.plain, 600));
  }
  details["keyword_in_first_paragraph"] = keyword_in_text(
      c, first, 10, "Keyword words present with proper grammar", "Long-tail: {}% core words");
  details["keyword_density"] = keyword_density(c);
  details["meta_title"] = seo_meta_title(c);
  details["meta_description"] = seo_meta_description(c);
  details["heading_structure"] = seo_heading_structure(c);
  details["keyword_in_heading"] = seo_keyword_in_heading(c);
  details["keyword_in_slug"] = seo_keyword_in_slug(c);
  details["secondary_keywords"] = seo_secondary_keywords(c);

  long long total = 0;
  // A sub-result without "points" makes at() throw, so failing rules must carry a zero as well.
  for (const auto& sub : details) total += sub.at("points").get<long long>();
  // The nine maxima add up to exactly 100 (two of 15, seven of 10), so the cap matters only once a
  // rule's points are raised. The pass mark looks at the sum alone: a failed sub-result does not
  // block it.
  return {"seo_score", static_cast<double>(std::min<long long>(total, 100)), total >= 70,
          std::move(details)};
}

}  // namespace detail

CheckResult seo_check(const PostInput& post) {
  return detail::seo_check(post, detail::Prepared(post.content));
}

}  // namespace quality

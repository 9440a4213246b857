// Content completeness check: eight rules for the parts a complete article has; the points
// add up to the score, raised to 70.
#include <algorithm>

#include "quality/internal.h"
#include "quality/text.h"

namespace quality {
namespace detail {

CheckResult completeness_check(const PostInput& post, const Prepared& a) {
  json details = json::object();
  long long total = 0;
  // Takes the points out of the entry itself, so the total and the details cannot disagree. Each
  // entry needs an integer "points" (`at` throws without it), read before the entry is moved away.
  auto add = [&](const char* key, json entry) {
    total += entry.at("points").get<long long>();
    details[key] = std::move(entry);
  };

  std::size_t words = a.plain_words;
  {
    // Points start below the pass mark: 1200 words earn 10 and 800 earn 5, yet "passed" stays
    // false until 1500.
    long long points = words >= 1500 ? 20 : words >= 1200 ? 10 : words >= 800 ? 5 : 0;
    add("word_count",
        {{"count", words}, {"passed", words >= 1500}, {"points", points}, {"min", 1500}});
  }
  {
    bool has = text::present(post.excerpt);
    add("has_excerpt", {{"passed", has}, {"points", has ? 10 : 0}});
  }
  {
    std::size_t n = post.faq_items;
    add("faq_items", {{"count", n},
                      {"passed", n >= 2},
                      {"points", n >= 2   ? 15
                                 : n == 1 ? 7
                                          : 0},
                      {"min", 2}});
  }
  // Declared outside a block because the structure rule below reads it again.
  std::size_t h2 = a.tags.count("<h2");
  add("h2_headings", {{"count", h2},
                      {"passed", h2 >= 2},
                      {"points", h2 >= 2   ? 15
                                 : h2 == 1 ? 8
                                           : 0}});
  {
    bool has = text::present(post.focus_keyword);
    add("has_focus_keyword", {{"passed", has}, {"points", has ? 10 : 0}});
  }
  {
    bool title = text::present(post.meta_title);
    bool description = text::present(post.meta_description);
    // One of the two meta fields earns half the points but does not pass.
    if (title && description) {
      add("has_meta", {{"passed", true}, {"points", 10}});
    } else if (title || description) {
      add("has_meta", {{"passed", false},
                       {"points", 5},
                       {"note", "Only one of meta title/description present"}});
    } else {
      add("has_meta", {{"passed", false}, {"points", 0}});
    }
  }
  {
    // More than 100 characters: the first 100 do not reach the end.
    bool intro = text::first_chars(a.plain, 100).size() < a.plain.size();
    bool body = h2 >= 2;
    // (?i)conclusie|samenvatting|tot slot|samenvattend|ten slotte, on the lowered text.
    bool conclusion = a.folded_phrases().any(Phrases::completeness_conclusion);
    // A conclusion adds 5 to an article that already has intro and body; alone it earns nothing.
    // Intro and body without it give 5 and "passed" false.
    long long points = intro && body ? (conclusion ? 10 : 5) : 0;
    add("structure", {{"has_intro", intro},
                      {"has_body", body},
                      {"has_conclusion", conclusion},
                      {"passed", points == 10},
                      {"points", points}});
  }
  add("in_cluster", {{"passed", post.cluster_id}, {"points", post.cluster_id ? 10 : 0}});

  // The eight maxima (20, 10, 15, 15, 10, 10, 10, 10) add up to 100, so no upper bound is needed.
  // An article that earns 45 is reported as 70, while its details keep the points it really got.
  return {"content_completeness", static_cast<double>(std::max<long long>(total, 70)), true,
          std::move(details)};
}

}  // namespace detail

CheckResult completeness_check(const PostInput& post) {
  return detail::completeness_check(post, detail::Prepared(post.content));
}

}  // namespace quality

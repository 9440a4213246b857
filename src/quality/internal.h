#pragma once
// Pieces shared by the checks inside this folder: the article text prepared once per report,
// the check bodies working on it, and the HTML scanners.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quality/phrase_lists.h"
#include "quality/quality.h"

namespace quality::detail {

// The article body in the forms the checks read, worked out once per report. It holds views
// into itself, so it is built in place and never copied or moved.
struct Prepared {
  explicit Prepared(std::string_view html);
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  std::string_view html;
  std::string plain;                        // strip_tags(html)
  std::string lower;                        // plain, lower-cased
  std::string folded;                       // lower, case-folded: what (?i) patterns on lower see
  std::size_t plain_words = 0;              // word_count(plain)
  std::size_t lower_words = 0;              // word_count(lower)
  std::vector<std::string_view> sentences;  // get_sentences(plain), views into plain
  PhraseCounts phrases;                     // the fixed phrase lists counted in lower
};

// Rounds each score to two decimals, sets passed from its pass mark and works out the overall
// score and verdict.
QualityReport judge(std::vector<CheckResult> checks, double threshold);

CheckResult ai_check(const Prepared& a);
CheckResult seo_check(const PostInput& post, const Prepared& a);
CheckResult eeat_check(const PostInput& post, const Prepared& a);
CheckResult readability_check(const Prepared& a);
CheckResult completeness_check(const PostInput& post, const Prepared& a);
CheckResult tone_check(const Prepared& a, const std::optional<ToneSettings>& tone);
CheckResult density_check(const Prepared& a);

// Values the nine SEO sub-results share.
struct SeoContext {
  const PostInput& post;
  const Prepared& text;
  std::string keyword;             // focus keyword, lower-cased, not trimmed
  std::vector<std::string> words;  // split_ws(keyword), empty pieces included
  std::vector<std::string> core;   // words of 3+ characters that are not stop words
};
// Sub-results of the meta data, headings, slug and secondary keywords; each object carries
// its "points".
json seo_meta_title(const SeoContext& c);
json seo_meta_description(const SeoContext& c);
json seo_heading_structure(const SeoContext& c);
json seo_keyword_in_heading(const SeoContext& c);
json seo_keyword_in_slug(const SeoContext& c);
json seo_secondary_keywords(const SeoContext& c);

// The paragraphs the information-density check analyses (views into html or plain).
std::vector<std::string_view> analysed_paragraphs(std::string_view html, std::string_view plain);

// The HTML scanners below match as "(?is)<p[^>]*>(.*?)</p>" and
// "(?is)<h[23][^>]*>(.*?)</h[23]>" would, but by plain scanning, so that unclosed tags cost
// linear time rather than a rescan from every opening.

// Inner HTML of the first paragraph element, if any.
std::optional<std::string_view> first_paragraph(std::string_view html);
// Inner HTML of every paragraph element, in order.
std::vector<std::string_view> paragraph_inners(std::string_view html);
// Inner HTML of every h2/h3 element, in order.
std::vector<std::string_view> heading_inners(std::string_view html);

struct HeadingWithParagraph {
  std::string_view heading;
  std::optional<std::string_view> paragraph;  // a p element after it, only white space between
};
// Every match of "(?si)<h[23][^>]*>(.*?)</h[23]>\s*(?:<p[^>]*>(.*?)</p>)?", in order.
std::vector<HeadingWithParagraph> headings_with_paragraph(std::string_view html);

}  // namespace quality::detail

#pragma once
// Pieces shared by the checks inside this folder: the article text prepared once per report,
// the check bodies working on it, and the HTML scanners.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quality/phrase_lists.h"
#include "quality/quality.h"
#include "quality/text.h"

namespace quality::detail {

// The article body in the forms the checks read, worked out once per report. It holds views
// into itself, so it is built in place and never copied or moved.
// The '<' of an HTML text, found once, so that the many tag scans of the checks walk a short
// list instead of the text.
class TagIndex {
 public:
  explicit TagIndex(std::string_view html);
  std::string_view html() const { return html_; }
  // Case-insensitive search of an ASCII tag opening given in lower case ("<h2", "</p>") at or
  // after from; npos when there is none.
  std::size_t find(std::string_view open, std::size_t from = 0) const;
  std::size_t count(std::string_view open) const;

 private:
  bool opens_at(std::uint32_t at, std::string_view open) const;
  std::string_view html_;
  std::vector<std::uint32_t> lt_;
};

struct Prepared {
  explicit Prepared(std::string_view html);
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  std::string_view html;
  TagIndex tags;
  std::string plain;  // strip_tags(html)
  std::string lower;  // plain, lower-cased
  // Whether lower keeps the byte layout of plain, so that a piece of plain, lower-cased, is
  // the same piece of lower (true unless the text holds a character whose lower case has
  // another length, or a capital sigma, whose lower case depends on what follows).
  bool aligned = false;
  std::string_view folded;                   // lower, case-folded: what (?i) patterns on lower see
  std::size_t plain_words = 0;               // word_count(plain)
  std::vector<std::uint32_t> word_starts;    // where each word of word_count(plain) starts
  std::size_t lower_words = 0;               // word_count(lower)
  std::vector<std::string_view> sentences;   // get_sentences(plain), views into plain
  std::vector<std::string_view> paragraphs;  // get_paragraphs(plain), views into plain
  std::vector<std::string_view> word_runs;   // maximal runs of \w in plain
  PhraseCounts phrases;                      // the fixed phrase lists counted in lower
  // The lists matched case-insensitively, counted in folded.
  const PhraseCounts& folded_phrases() const { return folded_differs_ ? folded_phrases_ : phrases; }

  // A piece of plain, lower-cased: a view into lower when aligned, else lowered into scratch.
  std::string_view lowered(std::string_view piece, std::string& scratch) const;
  // Calls fn(run) for every maximal run of \w in lower, in order.
  template <typename Fn>
  void for_each_lower_run(Fn&& fn) const {
    // Lower-casing keeps letters and digits what they are, so with the layout kept the runs
    // stand where they stand in plain.
    if (!aligned) return text::for_each_word_run(lower, fn);
    std::string_view l = lower;
    for (auto r : word_runs)
      fn(l.substr(static_cast<std::size_t>(r.data() - plain.data()), r.size()));
  }

 private:
  void walk();
  std::string folded_storage_;
  bool folded_differs_ = false;
  PhraseCounts folded_phrases_;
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

// A paragraph the information-density check analyses: a view into html or plain, and its
// text without tags, as written and lower-cased.
struct AnalysedParagraph {
  std::string_view source;
  std::string text;
  std::string lower;  // text, lower-cased
};
std::vector<AnalysedParagraph> analysed_paragraphs(const Prepared& a);

// The HTML scanners below match as "(?is)<p[^>]*>(.*?)</p>" and
// "(?is)<h[23][^>]*>(.*?)</h[23]>" would, but by plain scanning, so that unclosed tags cost
// linear time rather than a rescan from every opening.

// Inner HTML of the first paragraph element, if any.
std::optional<std::string_view> first_paragraph(const TagIndex& html);
// Inner HTML of every paragraph element, in order.
std::vector<std::string_view> paragraph_inners(const TagIndex& html);
// Inner HTML of every h2/h3 element, in order.
std::vector<std::string_view> heading_inners(const TagIndex& html);

struct HeadingWithParagraph {
  std::string_view heading;
  std::optional<std::string_view> paragraph;  // a p element after it, only white space between
};
// Every match of "(?si)<h[23][^>]*>(.*?)</h[23]>\s*(?:<p[^>]*>(.*?)</p>)?", in order.
std::vector<HeadingWithParagraph> headings_with_paragraph(const TagIndex& html);

inline std::optional<std::string_view> first_paragraph(std::string_view html) {
  return first_paragraph(TagIndex(html));
}
inline std::vector<std::string_view> paragraph_inners(std::string_view html) {
  return paragraph_inners(TagIndex(html));
}
inline std::vector<std::string_view> heading_inners(std::string_view html) {
  return heading_inners(TagIndex(html));
}
inline std::vector<HeadingWithParagraph> headings_with_paragraph(std::string_view html) {
  return headings_with_paragraph(TagIndex(html));
}

}  // namespace quality::detail

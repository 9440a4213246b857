/*
 * Builds the named HTML strings that drive the sanitiser tests. The valid list repeats small
 * fragments through units() and reuses one article read from disk, alone, repeated and wrapped as
 * a whole page. The hostile list leaves tags open and then pads the text to a set size, mostly
 * through paragraphs(). Sizes are lower bounds, because growth stops at the first whole piece that
 * reaches them.
 */
#include "support/article_shapes.h"

#include <cmath>
#include <string>
#include <vector>

#include "support/files.h"

namespace testsupport {
namespace {

// `unit` with every "{i}" replaced by i, for i in [0, n).
std::string units(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::string u = unit;
    // The search resumes at the digits just written, which cannot contain "{i}", so it always
    // moves on. With i = 12, "/r/{i}" becomes "/r/12".
    for (size_t at = u.find("{i}"); at != std::string::npos; at = u.find("{i}", at))
      u.replace(at, 3, std::to_string(i));
    out += u;
  }
  return out;
}

// head, then "</p><p>x" up to `size` bytes.
std::string paragraphs(std::string head, size_t size) {
  while (head.size() < size) head += "</p><p>x";
  // The piece is 8 bytes long, so the result overshoots `size` by at most 7; a head already that
  // long comes back unchanged.
  return head;
}

}  // namespace

std::vector<ArticleShape> valid_article_shapes() {
  const std::string page = read_file(case_dir("html/cases") / "clean_article.html");
  std::string long_page;
  while (long_page.size() < 540'000) long_page += page;
  return {
      {"linked_headings", units("<a href=\"/r/{i}\"><h3>Title {i}</h3><p>Text.</p></a>", 40)},
      {"linked_div_cards",
       units("<a class=\"card\" href=\"/c/{i}/\"><div class=\"card\"><img src=\"/i/{i}.jpg\" "
             "alt=\"Card {i}\"><div class=\"body\"><h3>Card {i}</h3><p>What card {i} "
             "holds.</p></div></div></a>\n",
             300)},
      {"linked_pictures",
       units("<p><a href=\"/p/{i}\"><picture><source srcset=\"/i/{i}.webp\" type=\"image/webp\">"
             "<img src=\"/i/{i}.jpg\" alt=\"Photo {i}\"></picture></a></p>\n",
             500)},
      {"linked_prices", units("<p>Now <a href=\"/d/{i}\"><del>EUR 20</del> EUR 10</a></p>\n", 300)},
      {"items_with_unclosed_strong",
       "<ul>\n" + units("<li><strong>Name {i}: what it is</li>\n", 400) + "</ul>"},
      {"paragraphs_with_unclosed_bold", units("<p><b>Note {i}:</p>\n", 1000)},
      {"article_page", page},
      {"long_article_page", long_page},
      {"whole_page",
       "<!DOCTYPE html>\n<html lang=\"en\"><head><title>Tents</title></head>\n<body>\n" + page +
           "</body></html>\n"},
  };
}

std::vector<ArticleShape> hostile_article_shapes() {
  std::string b500 = "<p>";
  // The number makes each tag distinct: an HTML parser keeps at most three identical formatting
  // elements to reopen, which would cap the work.
  for (int i = 0; i < 500; ++i) b500 += "<b a" + std::to_string(i) + ">";
  std::string attr64 = "<p><b";
  for (int i = 0; i < 64; ++i) attr64 += " a" + std::to_string(i);
  // The open <b> is reopened in each new paragraph with its 75,000-byte title; padding to 300,000
  // bytes adds about 28,000 paragraphs.
  const std::string long_attribute = "<p><b title=\"" + std::string(75'000, 'a') + "\">x";
  const size_t four_mb = 4u << 20;
  std::string distinct = "<p>";
  // The square root of 4,194,304 is 2048, so tags a0 to a2047 stay open while the <i></i> pairs
  // fill the rest.
  for (int i = 0; i < static_cast<int>(std::sqrt(four_mb)); ++i)
    distinct += "<b a" + std::to_string(i) + ">";
  while (distinct.size() < four_mb) distinct += "<i></i>";
  std::string divs;
  for (int i = 0; i < 100'000; ++i) divs += "<div>";
  std::string deep_text;
  for (int i = 0; i < 20'000; ++i) deep_text += "<div>";
  deep_text += "<b>" + std::string(900'000, 'x');
  return {
      {"b500_100k", paragraphs(b500 + "x", 100'000)},
      {"attr64_1m", paragraphs(attr64 + ">x", 1'000'000)},
      {"long_attribute_300k", paragraphs(long_attribute, 300'000)},
      {"long_attribute_1m", paragraphs(long_attribute, 1'000'000)},
      {"sqrt_b_then_i_4m", distinct},
      {"nested_divs_500k", divs},
      // The tree builder looks through the open elements for every character of the text.
      {"text_after_deep_nesting_1m", deep_text},
  };
}

}  // namespace testsupport

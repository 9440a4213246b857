/*
 * Checks the string functions that put pictures into article html: finding heading ends, spreading
 * pictures over them, building and splicing the figure, and escaping, encoding or screening what
 * goes in. The tests need no store or server; they feed short literal inputs, mostly from tables,
 * straight to the media functions. Positions are byte offsets just past a closing tag, so an
 * offset no longer fits once something is inserted before it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "images/media.h"

namespace {

using media::Headings;

std::string h2s(int n) {
  std::string html;
  for (int i = 1; i <= n; ++i) html += "<h2>Part " + std::to_string(i) + "</h2><p>text</p>";
  return html;
}

// Which H2 (counted from 1) each position ends.
std::vector<std::size_t> heading_numbers(
    const std::string& html, const std::vector<std::pair<std::size_t, std::size_t>>& pts) {
  auto ends = media::h2_ends(html, Headings::all);
  std::vector<std::size_t> out;
  for (auto [pos, k] : pts) {
    // The second member numbers the pictures 0, 1, 2 in the order of their positions.
    EXPECT_EQ(k, out.size());
    // A position that ends no heading becomes ends.size() + 1, which fails the caller's
    // comparison.
    out.push_back(std::find(ends.begin(), ends.end(), pos) - ends.begin() + 1);
  }
  return out;
}

// The rows fit a step of max(2, m / c) headings and at most c pictures: 5 headings for 3 pictures
// give step 2, so 2 and 4; 9 for 3 give 3, 6 and 9.
TEST(Placement, InsertionPointsSpreadImagesOverQualifyingHeadings) {
  struct Case {
    int m;
    std::size_t c;
    std::vector<std::size_t> under;
  } cases[] = {
      {1, 3, {}},        {2, 1, {2}},       {3, 3, {2}},         {4, 1, {4}}, {5, 3, {2, 4}},
      {6, 3, {2, 4, 6}}, {9, 3, {3, 6, 9}}, {12, 3, {4, 8, 12}}, {0, 2, {}},  {5, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(heading_numbers(h2s(c.m), media::n8n_insertion_points(h2s(c.m), c.c)), c.under)
        << "m=" << c.m << " c=" << c.c;
}

TEST(Placement, FaqAndConclusionHeadingsAreSkippedOnlyWhenAsked) {
  // The third heading has its "faq" in a link address alone, so the match must read the markup
  // inside a heading, not just its visible text. Case, attributes and a line break hide nothing.
  const std::string html =
      "<H2 class=\"x\">Veelgestelde vragen</H2>"
      "<h2>About FAQ pages</h2>"
      "<h2>See <a href=\"/faq\">this</a></h2>"
      "<h2>In summary</h2>"
      "<h2>Conclusie</h2>"
      "<h2 id=s>Samenvatting\nkort</h2>";
  auto all = media::h2_ends(html, Headings::all);
  ASSERT_EQ(all.size(), 6u);
  auto kept = media::h2_ends(html, Headings::skip_faq_and_conclusion);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(html.substr(kept[0] - 15, 15), "In summary</h2>");
}

// An empty caption leaves out the figcaption. The source is copied byte for byte, which keeps data
// URIs and query strings whole.
TEST(Placement, FigureMarkupEscapesTextsButNotTheSource) {
  EXPECT_EQ(media::figure_html("https://x.test/a.jpg?a=1&b=\"2\"", "Tom & \"Jerry\"", ""),
            "\n<figure class=\"article-image\"><img src=\"https://x.test/a.jpg?a=1&b=\"2\"\" "
            "alt=\"Tom &amp; &quot;Jerry&quot;\" loading=\"lazy\" /></figure>\n");
  EXPECT_EQ(media::figure_html("data:image/jpeg;base64,AAA=", "a", "It's <big>"),
            "\n<figure class=\"article-image\"><img src=\"data:image/jpeg;base64,AAA=\" alt=\"a\" "
            "loading=\"lazy\" /><figcaption>It&#039;s &lt;big&gt;</figcaption></figure>\n");
}

// Were < replaced before &, its &lt; would end up as &amp;lt;. Text that is already escaped gets
// escaped once more.
TEST(Placement, EscapeReplacesAmpersandFirstAndKnowsNoEntities) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"&lt;", "&amp;lt;"},
      {"<a href='x'>\"q\"</a>", "&lt;a href=&#039;x&#039;&gt;&quot;q&quot;&lt;/a&gt;"},
      {"caf\xC3\xA9 & co", "caf\xC3\xA9 &amp; co"},
  };
  for (const auto& c : cases) EXPECT_EQ(media::esc(c.in), c.out) << c.in;
}

// The index counts from 0. Past the last heading the last one is used; without headings the figure
// follows the first closing p tag in either case, and without paragraphs it goes to the end.
TEST(Placement, InsertFigureUnderHeadingWithFallbacks) {
  const std::string fig = media::figure_html("https://i.test/1.jpg", "alt", "");
  struct Case {
    std::string html;
    std::size_t index;
    std::string expected;
  } cases[] = {
      {"<h2>A</h2><p>a</p><h2>B</h2><p>b</p>", 0,
       "<h2>A</h2>" + fig + "<p>a</p><h2>B</h2><p>b</p>"},
      {"<h2>A</h2><p>a</p><h2>B</h2><p>b</p>", 1,
       "<h2>A</h2><p>a</p><h2>B</h2>" + fig + "<p>b</p>"},
      {"<h2>A</h2><p>a</p><h2>B</h2><p>b</p>", 5,
       "<h2>A</h2><p>a</p><h2>B</h2>" + fig + "<p>b</p>"},
      // FAQ headings count here.
      {"<h2>FAQ</h2><p>a</p>", 0, "<h2>FAQ</h2>" + fig + "<p>a</p>"},
      {"<p>one</P><p>two</p>", 3, "<p>one</P>" + fig + "<p>two</p>"},
      {"just text", 0, "just text" + fig},
  };
  for (const auto& c : cases)
    EXPECT_EQ(media::insert_figure_after_h2(c.html, c.index, "https://i.test/1.jpg", "alt", ""),
              c.expected)
        << c.html << " @" << c.index;
}

TEST(Placement, InsertAtSplicesAtTheByteOffset) {
  EXPECT_EQ(media::insert_at("abcd", 2, "XY"), "abXYcd");
  EXPECT_EQ(media::insert_at("abcd", 4, "XY"), "abcdXY");
  EXPECT_EQ(media::insert_at("", 0, "XY"), "XY");
}

// The tag name must be exactly img in any case, ended by a space, line break, slash or bracket.
TEST(Placement, ImageTagsAreCountedByName) {
  struct Case {
    const char* html;
    std::size_t n;
  } cases[] = {
      {"", 0},
      {"<img src=a>", 1},
      {"<IMG SRC=a><img/><img>", 3},
      {"<image src=a><imgx>", 0},
      {"<p><img\nsrc=a></p><figure><Img src=b /></figure>", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(media::count_img_tags(c.html), c.n) << c.html;
}

// Encoding works byte by byte, so the two UTF-8 bytes of é become %C3%A9.
TEST(Placement, PercentEncodingKeepsOnlyUnreservedCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"a b", "a%20b"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"-._~", "-._~"},
      {"AZaz09", "AZaz09"},
      {"tents & tarps/?=+", "tents%20%26%20tarps%2F%3F%3D%2B"},
  };
  for (const auto& c : cases) EXPECT_EQ(media::pct(c.in), c.out) << c.in;
}

// Accepted are http and https in any case; a quote, angle bracket, space or control byte refuses
// the address.
TEST(Placement, SafeImageAddresses) {
  struct Case {
    const char* address;
    bool safe;
  } cases[] = {
      {"https://cdn.pixabay.com/photo/a_1280.jpg", true},
      {"HTTP://cdn.test/a.jpg?x=1&y=2", true},
      {"ftp://cdn.test/a.jpg", false},
      {"javascript:alert(1)", false},
      {"https://cdn.test/a.jpg\" onerror=\"alert(1)", false},
      {"https://cdn.test/a'.jpg", false},
      {"https://cdn.test/<b>.jpg", false},
      {"https://cdn.test/a b.jpg", false},
      {"https://cdn.test/a\tb.jpg", false},
      {"https://cdn.test/a\x01.jpg", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(media::safe_image_address(c.address), c.safe) << c.address;
}

}  // namespace

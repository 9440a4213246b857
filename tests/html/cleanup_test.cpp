/*
 * Pins the exact output of the HTML cleanup functions with tables of input and expected text. Each
 * test runs its table through one function and shares only the row type, so the tests can run in
 * any order. Tags are matched as text patterns, not parsed, and several rows fix the results of
 * that on nested or unclosed markup.
 */
#include "html/cleanup.h"

#include <gtest/gtest.h>

namespace {

// Compared byte for byte, so spacing and letter case in the expected text count.
struct Case {
  const char* input;
  const char* expected;
};

TEST(HtmlCleanup, StripWrapper) {
  const Case cases[] = {
      {"<!DOCTYPE html>\n<html lang=\"en\"><head><title>T</title><meta charset=\"utf-8\"></head>"
       "<body>\n<h1>Hi</h1><meta name=\"x\"><p>Text</p>\n</body></html>\n",
       "<h1>Hi</h1><p>Text</p>"},
      // A head start tag with attributes is not a wrapper the pattern knows.
      {"<html><head lang=\"en\"><title>T</title><meta a=1></head><BODY><p>x</p></BODY></html>",
       "<head lang=\"en\"><title>T</title></head><p>x</p>"},
      {"  <p>plain</p>  ", "<p>plain</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(html::strip_wrapper(c.input), c.expected) << c.input;
}

// The entity row fixes the decoding order: "&amp;lt;" becomes "&lt;" and then "<", while
// "&amp;nbsp;" stops at "&nbsp;" because that entity is replaced before "&amp;". In the navbar row
// "<navbar>" counts as a nav opener, so everything up to the first "</nav>" goes, "mid" included.
TEST(HtmlCleanup, StripHtml) {
  const Case cases[] = {
      {"<html><head><style>p{}</style><script>var x;</script></head><body><nav><a>Menu</a></nav>"
       "<main><p>Hello&nbsp;<b>world</b></p></main><footer>f</footer><aside>a</aside>"
       "<header>h</header></body></html>",
       "Hello world"},
      {"a &amp;lt; b &amp;nbsp; c &quot;q&quot; &gt; &#39;", "a < b &nbsp; c \"q\" > &#39;"},
      {"<navbar>x</navbar><p>mid</p><nav>y</nav> rest", "rest"},
      {"  lots \n\t of   space  ", "lots of space"},
  };
  for (const auto& c : cases) EXPECT_EQ(html::strip_html(c.input), c.expected) << c.input;
}

// A tag leaves a space, so "b<i>c" gives "b c"; entities stay encoded, unlike in strip_html.
TEST(HtmlCleanup, TextOf) {
  const Case cases[] = {
      {"<p>Hello <b>world</b></p>", "Hello world"},
      {"<h2>One</h2>\n<p>Two</p>", "One Two"},
      {"<p>Fish &amp; chips</p>", "Fish &amp; chips"},
      {"", ""},
      // "<>" is no tag; a '<' without a later '>' ends the tags.
      {"a <> b<i>c</i>", "a <> b c"},
      {"<b>x</b> y < z <i", "x y < z <i"},
      {"<p\n class=\"a\">multi-line tag</p>", "multi-line tag"},
  };
  for (const auto& c : cases) EXPECT_EQ(html::text_of(c.input), c.expected) << c.input;
}

TEST(HtmlCleanup, RemoveElements) {
  const Case cases[] = {
      {"a<NAV class=x>menu</Nav>b<nav>c</nav>d", "a#b#d"},
      // The nearest closing tag ends the element; an opener without one ends the removal.
      {"<nav>1<nav>2</nav>3</nav>", "#3</nav>"},
      {"x<nav>open<nav>open", "x<nav>open<nav>open"},
      {"<navbar>x</nav> y", "# y"},
      {"</nav><nav>", "</nav><nav>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(html::remove_elements(c.input, "nav", "#"), c.expected) << c.input;
}

// Links match regardless of letter case and a trailing slash; a repeat keeps its text but loses
// its tag. The count restarts with each p or li, and a div is not such a block.
TEST(HtmlCleanup, DedupeLinksPerBlock) {
  const Case cases[] = {
      {"<p>A <a href=\"/tents\">one</a> and <a href='/TENTS/'>two</a>.</p>",
       "<p>A <a href=\"/tents\">one</a> and two.</p>"},
      {"<p><a href=\"/x\">a</a></p><p><a href=\"/x\">b</a></p>",
       "<p><a href=\"/x\">a</a></p><p><a href=\"/x\">b</a></p>"},
      {"<div><a href=\"/x\">a</a><a href=\"/x\">b</a></div>",
       "<div><a href=\"/x\">a</a><a href=\"/x\">b</a></div>"},
      {"<ul><li><a href=\"/y\">1</a> <a href=\"/y\">2</a></li></ul>",
       "<ul><li><a href=\"/y\">1</a> 2</li></ul>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(html::dedupe_links_per_block(c.input), c.expected) << c.input;
}

}  // namespace

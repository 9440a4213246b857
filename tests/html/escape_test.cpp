#include "html/escape.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlReadText, DecodesWhatItKnowsAndMapsBack) {
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"B&amp;B &quot;x&quot; &lt;3&gt; it&apos;s", "B&B \"x\" <3> it's"},
      {"a&nbsp;b", "a\u00a0b"},
      {"&#39;&#x27;&#X27;&#252;", "'''\u00fc"},
      {"&#0;&#xD800;&#x110000;", "\ufffd\ufffd\ufffd"},
      // Not references this reader knows: kept as written.
      {"&amp &eacute; &#; &#x; &#12a; &#123456789; & x",
       "&amp &eacute; &#; &#x; &#12a; &#123456789; & x"},
  };
  for (const auto& c : cases) {
    const std::string html = c.html;
    html::ReadText read = html::read_text(html);
    EXPECT_EQ(read.text, c.text) << html;
    ASSERT_EQ(read.from.size(), read.text.size() + 1) << html;
    EXPECT_EQ(read.from.back(), html.size()) << html;
  }
  // Each decoded byte points at the reference that shows it.
  EXPECT_EQ(html::read_text("x&amp;y&#252;z").from,
            (std::vector<std::size_t>{0, 1, 6, 7, 7, 13, 14}));
}

}  // namespace

#include "html/sanitize.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz/sanitize_oracle.h"
#include "html/memory_ceiling.h"
#include "html/parse_limits.h"
#include "platform/error.h"
#include "support/article_shapes.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testsupport::read_file;

// Each cases/NAME.html is sanitised and compared with NAME.out.html.
const fs::path kCases = testsupport::case_dir("html/cases");

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class SanitizeCase : public testing::TestWithParam<std::string> {};

TEST_P(SanitizeCase, MatchesExpectedOutput) {
  std::string input = read_file(kCases / (GetParam() + ".html"));
  fs::path expected = kCases / (GetParam() + ".out.html");
  ASSERT_TRUE(fs::exists(expected)) << expected;
  std::string out = sanitize::article_html(input);
  EXPECT_EQ(out, read_file(expected));
  EXPECT_EQ(sanitize::parsed_article_html(input), out);
  EXPECT_EQ(sanitize_oracle::violation(out), "");
  EXPECT_TRUE(sanitize::within_steps(input));
  // Stored articles are sanitised again when edited or published; that must change nothing.
  EXPECT_EQ(sanitize::article_html(out), out);
}

INSTANTIATE_TEST_SUITE_P(Cases, SanitizeCase,
                         testing::ValuesIn(testsupport::case_names(kCases, ".html", ".out.html")),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST(Sanitize, CleanArticleComesBackByteForByte) {
  std::string article = read_file(kCases / "clean_article.html");
  ASSERT_FALSE(article.empty());
  EXPECT_EQ(sanitize::article_html(article), article);
  // What generated articles look like needs no parse.
  EXPECT_TRUE(sanitize::plainly_clean(article));
}

// Random documents near the edges of the quick test's subset: nested elements placed rightly or
// not, closed or not, with attributes, comments and text the parser or the Cleaner treats
// specially. Whatever the quick test passes, the parser's pass must give back unchanged.
TEST(Sanitize, QuickTestPassesOnlyWhatTheParserKeeps) {
  const std::vector<std::string> elements = {
      "p",      "h2",     "div",      "span",  "a",      "strong",     "em",      "b",
      "ul",     "ol",     "li",       "dl",    "dt",     "dd",         "table",   "thead",
      "tbody",  "tr",     "td",       "th",    "br",     "img",        "hr",      "wbr",
      "code",   "q",      "s",        "small", "figure", "blockquote", "caption", "form",
      "select", "option", "textarea", "title", "svg",    "script",     "nobr",    "button",
      "pre",    "P",      "body",     "html",  "frame",  "input"};
  const std::vector<std::string> attributes = {"",
                                               " class=\"a\"",
                                               " id='x'",
                                               " width=800",
                                               " itemscope",
                                               " href=\"/gear/\"",
                                               " href=\"https://x.example/?a=1&amp;b=2\"",
                                               " href=\"java&#115;cript:x\"",
                                               " href=\"javascript:x\"",
                                               " href=\" javascript:x\"",
                                               " href=\"mailto:a@b.example\"",
                                               " href",
                                               " src=\"data:image/png;base64,AA\"",
                                               " src=\"data:text/html,x\"",
                                               " onclick=\"x()\"",
                                               " srcdoc=\"x\"",
                                               " class=\"a\" class=\"b\"",
                                               " title=\"a>b\"",
                                               " title=\"a<b\"",
                                               " alt=x/",
                                               " a=1 b=2",
                                               " a =\"1\"",
                                               "  data-x=\"y\"\n",
                                               " /",
                                               "/",
                                               " xlink:href=\"javascript:x\"",
                                               " title=\"a\"b=\"c\""};
  const std::vector<std::string> texts = {"text",
                                          " ",
                                          "\n",
                                          "3 < 4",
                                          "a &amp; b",
                                          "&lt;x&gt;",
                                          "\xff\xfe",
                                          "caf\xc3\xa9",
                                          "<!-- c -->",
                                          "<!---->",
                                          "<!-- a-b -->",
                                          "<!-->",
                                          "<!-- -- -->",
                                          "<!-- x",
                                          "<",
                                          "</>",
                                          "</ p>",
                                          "<?x?>",
                                          "<!x>",
                                          ">",
                                          "\r",
                                          "a\0b"s,
                                          "[INTERNAL_LINK: a | b]"};
  std::mt19937 rng(37);
  auto pick = [&rng](const std::vector<std::string>& from) -> const std::string& {
    return from[rng() % from.size()];
  };
  std::function<void(std::string&, int)> content = [&](std::string& out, int depth) {
    for (int n = static_cast<int>(rng() % 4); n > 0; --n) {
      if (depth > 4 || rng() % 3 == 0) {
        out += pick(texts);
        continue;
      }
      const std::string& name = pick(elements);
      out += "<" + name + (rng() % 3 == 0 ? pick(attributes) : "") + ">";
      content(out, depth + 1);
      switch (rng() % 8) {
        case 0:
          break;  // left open
        case 1:
          out += "</" + pick(elements) + ">";
          break;
        default:
          out += "</" + name + ">";
      }
    }
  };
  int passed = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string html;
    content(html, 0);
    if (!sanitize::plainly_clean(html)) continue;
    ++passed;
    ASSERT_EQ(sanitize::parsed_article_html(html), html);
  }
  EXPECT_GT(passed, 3000);  // the check above ran on enough documents
}

TEST(Sanitize, InputsWithoutMarkup) {
  const std::vector<std::string> same = {
      "",
      "   \n\t",
      "plain text & more",
      "[INTERNAL_LINK: best tents | best-tents] [PRODUCT_BLOCK: 123]",
      "nul\0byte"s,
      "caf\xc3\xa9 \xff\xfe invalid utf-8",
  };
  for (const std::string& s : same) EXPECT_EQ(sanitize::article_html(s), s) << s;
}

// Each fix-up gumbo makes to its tree (implied tbody, closed paragraphs, html/head/body) stays out
// of the output.
TEST(Sanitize, ParserRepairsAreNotWritten) {
  const std::vector<std::string> same = {
      "<table><tr><td>1</td></tr></table>",
      "<p>one<p>two",
      "<ul><li>a<li>b</ul>",
      "<b><i>x</b></i>",
      "text before <h2>a heading",
      "<div><span>unclosed",
  };
  for (const std::string& s : same) EXPECT_EQ(sanitize::article_html(s), s) << s;
}

// Valid and plausibly sloppy articles at real sizes. Among them the shapes a parser re-creates
// formatting elements for (a link around blocks, unclosed <strong> or <b> in every item), deep
// nesting, and many siblings; and, past the memory budget's floor, end tags left out where they
// may be: the shapes that take the most of the parser's memory per byte.
std::vector<testsupport::ArticleShape> valid_rows() {
  const std::string paragraph =
      "<p>Words about tents, a <a href=\"/gear/\">link</a> and <em>stress</em>.</p>\n";
  std::vector<testsupport::ArticleShape> rows = testsupport::valid_article_shapes();
  rows.insert(
      rows.end(),
      {
          {"nested_divs", repeat("<div>", 2000) + "x" + repeat("</div>", 2000)},
          {"siblings", repeat("<p>a</p>", 600) + "<ul>" + repeat("<li>a", 600) + "</ul>"},
          {"deep_then_raw_text", repeat("<div>", 600) + repeat("<br><img src=\"a.png\">", 3) +
                                     "<textarea>a</textarea><!-- c --><span>x</span>"},
          {"unclosed_link", "<p><a href=\"/gear/\" class=\"c\" rel=\"r\">an unclosed link " +
                                repeat(paragraph, 2000)},
          {"unclosed_formatting", "<p><strong><em>unclosed " + repeat(paragraph, 2000)},
          {"commented_out_markup", repeat("<p>a</p><!-- <h3>D</h3> <p>b</p> -->\n", 2000)},
          {"paragraphs_omitted", repeat("<p>a", 250'000)},
          {"items_omitted", "<ul>" + repeat("<li>a", 300'000)},
          {"cells_omitted", "<table><tr>" + repeat("<td>1", 300'000)},
      });
  return rows;
}

// Each comes back byte for byte, through the parser too: every link, tag and text, none of it
// escaped.
void expect_whole(const std::vector<testsupport::ArticleShape>& rows) {
  for (const auto& [name, html] : rows) {
    std::string out;
    try {
      out = sanitize::parsed_article_html(html);
    } catch (const Error& e) {
      ADD_FAILURE() << name << ": " << e.what();
      continue;
    }
    size_t same =
        std::mismatch(out.begin(), out.end(), html.begin(), html.end()).first - out.begin();
    EXPECT_TRUE(out == html) << name << " differs from byte " << same << ": "
                             << out.substr(same, 80);
    EXPECT_TRUE(sanitize::article_html(html) == html) << name;
  }
}

TEST(Sanitize, ValidAndSloppyArticlesComeBackWhole) {
  expect_whole(valid_rows());
}

// Articles whose end tags are left out where they may be, the shapes that take the parser the most
// memory per byte, and a list of links, from a quarter megabyte up to the size limit: stored
// whole, each with a wide margin under both counts.
class ValidShapeAtSize : public testing::TestWithParam<std::string> {};

TEST_P(ValidShapeAtSize, StoredWholeUpToTheSizeLimit) {
  for (size_t size :
       {size_t{256} << 10, size_t{1} << 20, size_t{5} << 19, sanitize::kMaxArticleBytes}) {
    std::string html = GetParam() == "items"   ? "<ul>"
                       : GetParam() == "cells" ? "<table><tr>"
                       : GetParam() == "links" ? "<p>Een overzicht.<ul>"
                                               : "";
    for (int i = 0; html.size() < size - 24; ++i) {
      if (GetParam() == "paragraphs")
        html += "<p>a";
      else if (GetParam() == "items")
        html += "<li>a";
      else if (GetParam() == "cells")
        html += "<td>1";
      else if (GetParam() == "links")
        html += "<li><a href=\"/product/" + std::to_string(i) + "\">Product " +
                std::to_string(i) + "</a></li>";
      else
        html += "<p>Zin " + std::to_string(i) + ".";
    }
    if (GetParam() == "links") html += "</ul>";
    const sanitize::Limits limits = sanitize::limits_for(html.size());
    const sanitize::Work work = sanitize::tree_builder_work(html);
    EXPECT_LE(work.steps * 4, limits.steps) << GetParam() << " " << size;
    EXPECT_LE(work.deepest, 8u) << GetParam() << " " << size;
    sanitize::Parsed parsed;
    try {
      parsed = sanitize::parse_with_memory(html);
    } catch (const Error& e) {
      ADD_FAILURE() << GetParam() << " " << size << ": " << e.what();
      continue;
    }
    EXPECT_TRUE(parsed.html == html) << GetParam() << " " << size;
    EXPECT_LE(parsed.held * 5 / 4, limits.memory) << GetParam() << " " << size;
    std::printf("%s %zu: %.1f steps and %.1f bytes held a byte\n", GetParam().c_str(), size,
                double(work.steps) / double(html.size()),
                double(parsed.held) / double(html.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ValidShapeAtSize,
                         testing::Values("paragraphs", "items", "cells", "sentences", "links"));

// Which count refused the input article_html just threw for; a stop by the CPU guard, which
// nothing within the counts may reach, fails the test.
sanitize::Refusal refusal_of(const Error& e, const std::string& name) {
  const sanitize::Refusal why = sanitize::last_refusal();
  EXPECT_NE(static_cast<int>(why), static_cast<int>(sanitize::Refusal::guard))
      << name << ": stopped by the CPU guard";
  EXPECT_NE(static_cast<int>(why), static_cast<int>(sanitize::Refusal::none)) << name;
  EXPECT_STREQ(e.what(), why == sanitize::Refusal::size ? sanitize::kTooLarge
                                                        : sanitize::kTooComplex)
      << name;
  return why;
}

using Refusal = sanitize::Refusal;

// "<b a b c ... zz=k>": 63 distinct names, the last value telling the tags apart.
std::string many_names(std::string_view tag, int k) {
  std::string t = "<" + std::string(tag);
  for (int i = 0; i < 62; ++i) {
    t += ' ';
    if (i >= 26) t += static_cast<char>('a' + i / 26 - 1);
    t += static_cast<char>('a' + i % 26);
  }
  return t + " zz=" + std::to_string(k) + ">";
}

// Shapes whose work the tree builder spends comparing and merging attributes, or rescanning the
// elements the adoption agency algorithm and foreign content leave open.
std::vector<testsupport::ArticleShape> rescanning_shapes() {
  std::string nested_b;
  for (int k = 0; k < 1950; ++k) nested_b += many_names("b", k);
  std::string bodies = "<p>x</p>";
  for (int i = 0; i < 2000; ++i) {
    bodies += "<body";
    for (int j = 0; j < 64; ++j) bodies += " n" + std::to_string(i) + "_" + std::to_string(j);
    bodies += ">";
  }
  return {
      {"nested_b_63_names", nested_b + "x"},
      {"bodies_of_new_names", bodies},
      {"furthest_block_then_text",
       "<b>" + repeat("<div>", 20'000) + "</b><i>" + std::string(6'000'000, 'x')},
      {"svg_breakout_then_text",
       repeat("<div>", 20'000) + "<svg><b>" + std::string(5'900'000, 'x')},
  };
}

// What decides for each input is a count, the same on every machine: the tree builder's steps,
// counted before parsing, or the memory the parser holds; never the CPU guard.
TEST(Sanitize, HostileShapesAreAnsweredByTheirCounts) {
  const std::map<std::string, Refusal> expected = {
      {"b500_100k", Refusal::steps},
      {"attr64_1m", Refusal::memory},
      {"long_attribute_300k", Refusal::memory},
      {"long_attribute_1m", Refusal::memory},
      {"sqrt_b_then_i_4m", Refusal::steps},
      {"nested_divs_500k", Refusal::steps},
      {"text_after_deep_nesting_1m", Refusal::steps},
      {"nested_b_63_names", Refusal::steps},
      {"bodies_of_new_names", Refusal::steps},
      {"furthest_block_then_text", Refusal::steps},
      {"svg_breakout_then_text", Refusal::steps},
  };
  std::vector<testsupport::ArticleShape> shapes = testsupport::hostile_article_shapes();
  for (auto& shape : rescanning_shapes()) shapes.push_back(std::move(shape));
  for (const auto& [name, html] : shapes) {
    ASSERT_TRUE(expected.count(name)) << name;
    Refusal answer = Refusal::none;
    try {
      EXPECT_EQ(sanitize::article_html(html).find("&lt;"), std::string::npos) << name;
    } catch (const Error& e) {
      answer = refusal_of(e, name);
    }
    EXPECT_EQ(static_cast<int>(answer), static_cast<int>(expected.at(name))) << name;
    EXPECT_EQ(sanitize::within_steps(html), answer != Refusal::steps) << name;
  }
  // A refusal leaves nothing behind for the next input.
  EXPECT_EQ(sanitize::article_html("<p><b>x</p>"), "<p><b>x</p>");
  EXPECT_EQ(static_cast<int>(sanitize::last_refusal()), static_cast<int>(Refusal::none));
}

// The scan follows the tree builder where it keeps elements open: after the adoption agency
// algorithm the furthest block and what is above it, and a formatting element that leaves svg
// or math for HTML; and it drops what the tree builder drops: closed links leave the list.
TEST(Sanitize, ScanFollowsTheTreeBuilder) {
  struct Case {
    std::string name, html;
    size_t deepest_at_least, deepest_at_most;
    uint64_t steps_at_least;
  };
  const std::string text(1000, 'x');
  // Each character looks the formatting element up through the thousand open elements below
  // it, a quarter step an element.
  const uint64_t looked_up = 1000 * 1000 / 4;
  const std::string links = "<li><a href=\"/p/1\">Product</a></li><li><a href=/p/2>P</a></li>";
  const std::vector<Case> cases = {
      {"furthest_block", "<b>" + repeat("<div>", 1000) + "</b><i>" + text, 1000, 1010,
       looked_up},
      {"svg_breakout", repeat("<div>", 1000) + "<svg><b>" + text, 1000, 1010, looked_up},
      {"foreign_object", repeat("<div>", 1000) + "<svg><foreignObject><b>" + text, 1000, 1010,
       looked_up},
      {"no_furthest_block", "<b>" + repeat("<span>", 1000) + "</b><i>" + text, 0, 1010, 0},
      {"closed_links", "<ul>" + repeat(links, 5000) + "</ul>", 0, 8, 0},
  };
  for (const Case& c : cases) {
    const sanitize::Work work = sanitize::tree_builder_work(c.html);
    EXPECT_GE(work.deepest, c.deepest_at_least) << c.name;
    EXPECT_LE(work.deepest, c.deepest_at_most) << c.name;
    EXPECT_GE(work.steps, c.steps_at_least) << c.name;
  }
  // The work on the links grows with their number, not its square.
  EXPECT_LE(sanitize::tree_builder_work(repeat(links, 20'000)).steps,
            41 * sanitize::tree_builder_work(repeat(links, 1'000)).steps / 2);
}

// The scan's own tables grow with the open elements and active entries only, each of which costs
// steps at every later tag: within the steps a 6 MB input may take they hold a few megabytes,
// whatever the shape, besides the ceiling that holds the parses.
TEST(Sanitize, ScanHoldsLittle) {
  auto numbered = [](const std::string& before, const std::string& after) {
    std::string html;
    for (int i = 0; html.size() < sanitize::kMaxArticleBytes - 64; ++i)
      html += before + std::to_string(i) + after;
    return html;
  };
  const std::vector<testsupport::ArticleShape> shapes = {
      {"closed_formatting", numbered("<b a=", "></b>")},
      {"closed_links", numbered("<li><a href=/p/", ">P</a></li>")},
      {"recreated", numbered("<p><b a=", ">x")},
      {"misnested", numbered("<b><i a=", "></b>x</i>")},
      {"nested", numbered("<div a=", ">")},
      {"cells", numbered("<table><tr><td a=", ">")},
  };
  for (const auto& [name, html] : shapes) {
    const sanitize::Work work =
        sanitize::tree_builder_work(html, sanitize::limits_for(html.size()).steps);
    EXPECT_LE(work.held, size_t{8} << 20) << name;
    std::printf("%s: %zu KB held\n", name.c_str(), work.held >> 10);
  }
}

// Attributes the allow-list drops whatever their value, and repeated names, go before parsing,
// so the tree builder never compares or merges them; what stays comes back as it was.
TEST(Sanitize, AttributesDroppedBeforeParsing) {
  struct Case {
    std::string html, parsed, out;
  };
  const std::vector<Case> cases = {
      {"<p class=a class=b id=c>x</p>", "<body><p class=a id=c>x</p>",
       "<p class=a id=c>x</p>"},
      {"<b onclick=x title=t OnMouseOver=y>x</b>", "<body><b title=t>x</b>", "<b title=t>x</b>"},
      {"<body onload=x a=1 A=2><p>y", "<body a=1><p>y", "<body a=1><p>y"},
      {"<p><body srcdoc=x n=1><body n=1 m=2>", "<body><p><body n=1><body n=1 m=2>", "<p>"},
      {"<a href=\"/x\" href=/y>a</a>", "<body><a href=\"/x\">a</a>", "<a href=\"/x\">a</a>"},
      {"<img src=x\nonerror=y\n/>", "<body><img src=x\n/>", "<img src=x\n/>"},
      // Text of a textarea keeps its bytes but its '<', read the same as text or as markup.
      {"<textarea><b onclick=x></textarea>", "<body><textarea>&lt;b onclick=x></textarea>",
       "<textarea>&lt;b onclick=x></textarea>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize::parser_input(c.html).bytes, c.parsed) << c.html;
    EXPECT_EQ(sanitize::article_html(c.html), c.out) << c.html;
  }
}

// Article HTML holds at most kMaxArticleBytes, plain or not, refused at once past that; a large
// hostile input is refused by its counts, four at once as well, without holding the ceiling they
// share, and conforming HTML of several megabytes is stored whole. Their peak memory is measured
// in bench/sanitize_serve.sh.
TEST(Sanitize, LargeInputsWithinTheCeiling) {
  std::string b500 = "<p>";
  for (int i = 0; i < 500; ++i) b500 += "<b a" + std::to_string(i) + ">";
  b500 += "x";
  while (b500.size() < (4 << 20)) b500 += "</p><p>x";
  const std::string conforming = repeat("<p>a", 1 << 20);  // 4 MiB
  std::string past_limit = conforming;
  while (past_limit.size() <= sanitize::kMaxArticleBytes) past_limit += "<p>a";
  std::string plain_past_limit;
  while (plain_past_limit.size() <= sanitize::kMaxArticleBytes) plain_past_limit += "<p>a</p>";
  ASSERT_TRUE(sanitize::plainly_clean(plain_past_limit));

  auto answer = [](const std::string& html) {
    try {
      return sanitize::article_html(html) == html ? std::string("whole") : std::string("changed");
    } catch (const Error& e) {
      refusal_of(e, html.substr(0, 20));
      return std::string(e.what());
    }
  };
  EXPECT_EQ(answer(b500), sanitize::kTooComplex);
  EXPECT_EQ(static_cast<int>(sanitize::last_refusal()), static_cast<int>(Refusal::steps));
  EXPECT_EQ(answer(conforming), "whole");
  EXPECT_EQ(answer(past_limit), sanitize::kTooLarge);
  EXPECT_EQ(static_cast<int>(sanitize::last_refusal()), static_cast<int>(Refusal::size));
  EXPECT_EQ(answer(plain_past_limit), sanitize::kTooLarge);
  EXPECT_NE(std::string(sanitize::kTooLarge).find("6 MB"), std::string::npos);

  // Four at once take turns under the ceiling, however busy the machine: each is refused for its
  // shape, none because the others hold the ceiling.
  std::vector<std::string> answers(4);
  std::vector<std::thread> saves;
  for (std::string& a : answers) saves.emplace_back([&] { a = answer(b500); });
  for (std::thread& t : saves) t.join();
  for (const std::string& a : answers) EXPECT_EQ(a, sanitize::kTooComplex);
  EXPECT_EQ(answer("<p><b>x</p>"), "whole");
}

// Plain input holds its copy within the same ceiling as parses: while the ceiling is full it
// waits its turn, and it takes it once room is freed.
TEST(Sanitize, PlainInputWaitsForRoomInTheCeiling) {
  const std::string plain = repeat("<p>a</p>", 1000);
  ASSERT_TRUE(sanitize::plainly_clean(plain));
  auto hold = sanitize::hold_ceiling_but(plain.size() - 1);
  std::atomic<bool> done{false};
  std::string out;
  std::thread save([&] {
    try {
      out = sanitize::article_html(plain);
    } catch (const Error& e) {
      out = e.what();
    }
    done = true;
  });
  sanitize::await_ceiling_waiters(1);
  EXPECT_FALSE(done);
  hold.reset();
  save.join();
  EXPECT_TRUE(out == plain);
  EXPECT_EQ(sanitize::ceiling_count().held, 0u);
  EXPECT_EQ(sanitize::ceiling_count().waiting, 0u);
}

// Inputs that make the parser's work grow far beyond their size are stored whole or refused with
// the error; nothing is ever kept as escaped text. Their time and memory are measured in bench/.
TEST(Sanitize, HostileShapesAreStoredWholeOrRefused) {
  for (const auto& [name, html] : testsupport::hostile_article_shapes()) {
    try {
      std::string out = sanitize::article_html(html);
      EXPECT_EQ(out.find("&lt;"), std::string::npos) << name;
    } catch (const Error& e) {
      EXPECT_NE(static_cast<int>(refusal_of(e, name)), static_cast<int>(Refusal::size)) << name;
    }
  }
  // A refusal leaves nothing behind for the next input.
  EXPECT_EQ(sanitize::article_html("<p><b>x</p>"), "<p><b>x</p>");
}

// Gumbo asks the allocator for memory everywhere in a parse, and the arena may stop it at any of
// those calls: inputs that pass the limits at every stage of the tokenizer and the tree builder
// (inside a tag, an attribute value, a comment, raw text, a table, foreign content) are refused
// cleanly, with the input left in no state a parse could trip over.
TEST(Sanitize, RefusalAtAnyPointOfTheParse) {
  // A bold element with a long title, re-created in every paragraph: few steps, much memory.
  auto after = [&](const std::string& tail) {
    std::string html = "<p><b title=\"" + std::string(2'000, 'a') + "\">x";
    while (html.size() < 100'000) html += "</p><p>x";
    return html + tail;
  };
  struct Case {
    std::string html;
    Refusal by;
  };
  const std::vector<Case> cases = {
      {after("<p title=\"" + std::string(50'000, 'a')), Refusal::memory},
      {after("<!-- " + std::string(50'000, 'c')), Refusal::memory},
      {after("<textarea>" + std::string(50'000, 'a')), Refusal::memory},
      {after("<table>" + repeat("<tr><td>x", 5'000)), Refusal::memory},
      {after("<svg>" + repeat("<g>x", 10'000)), Refusal::memory},
      {after(repeat("<x>", 2'000)), Refusal::memory},
      {after(repeat("<i a=\"1\">", 2'000)), Refusal::memory},
      {after("<script>" + repeat("</scrip>", 5'000)), Refusal::memory},
      // past the steps counted for a run of text, where gumbo allocates nothing
      {repeat("<div>", 40'000) + "<b>" + std::string(900'000, 'x'), Refusal::steps},
      {repeat("<em>", 40'000) + repeat("<", 900'000), Refusal::steps},
      {repeat("<em>", 40'000) + repeat("x'>", 300'000), Refusal::steps},
  };
  for (const Case& c : cases) {
    try {
      sanitize::article_html(c.html);
      ADD_FAILURE() << "stored " << c.html.substr(c.html.size() - 40);
    } catch (const Error& e) {
      EXPECT_EQ(static_cast<int>(refusal_of(e, c.html.substr(c.html.size() - 20))),
                static_cast<int>(c.by))
          << c.html.substr(c.html.size() - 20);
    }
  }
}

// Where this thread's CPU clock can drive no timer (every timer reserves room for one queued
// signal, and RLIMIT_SIGPENDING 0 leaves none), the Watcher guards the parse instead: runs of text
// after deep nesting are refused by their count as with the timer, and valid articles come back
// whole. When the Watcher's thread cannot be started, the parse is refused for that, not for the
// article, and the next parse starts it. In a child process, which the limit binds alone.
TEST(SanitizeDeathTest, WithoutACpuTimer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto check = [] {
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_SIGPENDING, &none) != 0) std::_Exit(10);
    sigevent event{};
    event.sigev_notify = SIGEV_NONE;
    timer_t timer;
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer) == 0) std::_Exit(11);
    int failed = 0;
    sanitize::set_test_seams({.failed_watcher_starts = 1});
    for (const char* expected : {sanitize::kNoWatcher, "<p><b>x</p>"}) {
      std::string answer;
      try {
        answer = sanitize::article_html("<p><b>x</p>");
      } catch (const Error& e) {
        answer = e.what();
      }
      if (answer == expected) continue;
      std::fprintf(stderr, "answered %s\n", answer.c_str());
      ++failed;
    }
    for (const std::string& html : {repeat("<div>", 40'000) + "<b>" + std::string(900'000, 'x'),
                                    repeat("<em>", 40'000) + repeat("<", 900'000),
                                    repeat("<em>", 40'000) + repeat("x'>", 300'000)}) {
      try {
        sanitize::article_html(html);
        std::fprintf(stderr, "stored %s\n", html.substr(html.size() - 20).c_str());
        ++failed;
      } catch (const Error& e) {
        if (std::string(e.what()) != sanitize::kTooComplex) ++failed;
      }
    }
    for (const auto& [name, html] : testsupport::valid_article_shapes()) {
      try {
        if (sanitize::parsed_article_html(html) == html) continue;
        std::fprintf(stderr, "%s changed\n", name.c_str());
      } catch (const Error& e) {
        std::fprintf(stderr, "%s refused\n", name.c_str());
      }
      ++failed;
    }
    std::_Exit(failed);
  };
  EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

// Gumbo asks the allocator for memory everywhere in a parse, and the arena may stop the parse at
// any of those calls: stopped at each (the memory budget growing by small steps), a parse of every
// case, and of tags whose ends hide behind quotes, is refused cleanly, and once the budget
// suffices it gives the output the measured budget gives.
TEST(Sanitize, StoppedAtAnyAllocation) {
  std::vector<std::string> inputs = {
      repeat("<em>", 2000) + repeat("x'>", 200),
      "<p><a title=\"x>y\" href='/a'>a</a><b title=\"<i x='>'>\">b</b><a<b>c</a<b>",
      "<table><tr><td>1<svg><g>x</g></svg><textarea><b></textarea><script>a<b</script>",
      "<",
      "x</",
      "<script></script</p",
      "<script><!></script>",
      "<title>a</tit</title>",
  };
  for (const std::string& name : testsupport::case_names(kCases, ".html", ".out.html")) {
    std::string html = read_file(kCases / (name + ".html"));
    if (html.size() < 20'000) inputs.push_back(html);
  }
  for (const std::string& html : inputs) {
    const std::string whole = sanitize::parsed_article_html(html);
    for (size_t budget = 0;; budget += 16 + budget / 32) {
      try {
        EXPECT_EQ(sanitize::parsed_article_html(html, budget), whole) << html.substr(0, 60);
        break;
      } catch (const Error& e) {
        ASSERT_STREQ(e.what(), sanitize::kTooComplex);
        ASSERT_EQ(static_cast<int>(sanitize::last_refusal()), static_cast<int>(Refusal::memory));
      }
    }
  }
}

// Megabyte inputs of one shape come out whole: a body of comments as it was, a tag of a hundred
// thousand attributes with its first 64.
TEST(Sanitize, MegabyteInputsOfOneShape) {
  std::string comments = "<P>";
  while (comments.size() < (1 << 20)) comments += "<!-- c -->";
  std::string many = "<p", kept = "<p";
  for (int i = 0; many.size() < (1 << 20); ++i) {
    std::string attribute = " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    many += attribute;
    if (i < 64) kept += attribute;
  }
  many += ">x</p>";
  kept += ">x</p>";
  for (const auto& [html, expected] : std::vector<std::pair<std::string, std::string>>{
           {comments, comments},
           {comments + "<!-- d --!>", comments + "<!-- d -->"},
           {many, kept}}) {
    std::string out = sanitize::article_html(html);
    EXPECT_TRUE(out == expected) << out.substr(0, 40) << " ... " << out.substr(out.size() - 40);
    EXPECT_TRUE(sanitize::parsed_article_html(html) == out);
  }
}

TEST(Sanitize, TagsAndAttributesWithUnsafeNames) {
  struct Case {
    std::string html, expected;
  };
  const std::vector<Case> cases = {
      // gumbo skips the first NUL and would read the attribute as href on a second pass
      {"<a \0\0href=\"javascript:x\">a</a>"s, "<a>a</a>"},
      {"<scr\0ipt>b</scr\0ipt>"s, "b"},
      {"c<\0script>"s, "c"},
      {"<a<b>d</a<b>", "d"},
      {"<scriptx>e</scriptx>", "e"},
      {"<p =x title=y>f</p>", "<p title=y>f</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize::article_html(c.html), c.expected) << c.html;
}

// Scheme detection sees through entities, case and the characters browsers strip.
TEST(Sanitize, UrlAttributesByScheme) {
  struct Case {
    std::string html, expected;
  };
  const std::vector<Case> cases = {
      {"<a href=\"javascript:x\">a</a>", "<a>a</a>"},
      {"<a href=\"&#x4A;&#x41;vascript:x\">a</a>", "<a>a</a>"},
      {"<a href=\"&#0000106avascript:x\">a</a>", "<a>a</a>"},
      {"<a href=\"java\nscript:x\">a</a>", "<a>a</a>"},
      {"<a href=\"\x01\x02javascript:x\">a</a>", "<a>a</a>"},
      {"<a href=\"java&#0;script:x\">a</a>", "<a>a</a>"},
      {"<a href='javascript&#58;x'>a</a>", "<a>a</a>"},
      {"<a href=\"https://x.example/javascript:y\">a</a>",
       "<a href=\"https://x.example/javascript:y\">a</a>"},
      {"<a href=\"/search?q=javascript:y\">a</a>", "<a href=\"/search?q=javascript:y\">a</a>"},
      {"<a href=\"#javascript:y\">a</a>", "<a href=\"#javascript:y\">a</a>"},
      {"<a href=\"MAILTO:a@b.example\">a</a>", "<a href=\"MAILTO:a@b.example\">a</a>"},
      {"<img src=\"data:image/webp;base64,AA\">", "<img src=\"data:image/webp;base64,AA\">"},
      {"<img src=\"data:;base64,AA\">", "<img>"},
      {"<img src=\"data:text/html,<b>\">", "<img>"},
      {"<source src=\"data:image/png;base64,AA\">", "<source>"},
      {"<svg><use href=\"data:image/svg+xml;base64,AA\"/></svg>", "<svg><use/></svg>"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize::article_html(c.html), c.expected) << c.html;
}

// Text that is escaped grows: what would be stored keeps to the size limit as what was sent does,
// so every stored article can be saved back unchanged and sent.
TEST(Sanitize, WhatIsStoredKeepsToTheSizeLimit) {
  auto plaintext = [](size_t bytes) {  // every '<' of it is escaped: 4 bytes become 7
    std::string html = "<plaintext>";
    while (html.size() + 4 <= bytes) html += "x<b>";
    return html;
  };
  struct Case {
    const char* name;
    std::string html;
    const char* refused;  // nullptr: stored
  };
  const Case cases[] = {
      {"at the limit", plaintext(sanitize::kMaxArticleBytes), sanitize::kEscapedTooLarge},
      {"past the limit once escaped", plaintext(size_t{7} << 19), sanitize::kEscapedTooLarge},
      {"within the limit once escaped", plaintext(size_t{2} << 20), nullptr},
      // 1.4 MB whose every '&' is written out as "&amp;".
      {"xmp of ampersands", "<xmp>" + std::string(1'400'000, '&'), sanitize::kEscapedTooLarge},
      {"past the limit as sent", plaintext(sanitize::kMaxArticleBytes + 8), sanitize::kTooLarge},
  };
  for (const Case& c : cases) {
    try {
      const std::string out = sanitize::article_html(c.html);
      EXPECT_FALSE(c.refused) << c.name << ": stored " << out.size() << " bytes";
      EXPECT_LE(out.size(), sanitize::kMaxArticleBytes) << c.name;
      EXPECT_EQ(sanitize::article_html(out), out) << c.name;
    } catch (const Error& e) {
      ASSERT_TRUE(c.refused) << c.name << ": " << e.what();
      EXPECT_STREQ(e.what(), c.refused) << c.name;
    }
  }
}

}  // namespace

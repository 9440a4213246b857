#include "html/prepass.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "html/parse_limits.h"
#include "html/sanitize.h"
#include "support/files.h"

namespace {
// Its own name: a unity build puts this file in one unit with the sanitiser's tests.
namespace prepass_cases {

namespace fs = std::filesystem;

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string passed(std::string_view html) {
  std::optional<std::string> out = sanitize::prepass(html);
  return out ? *out : std::string(html);
}

// Tags read as the parser reads them: an attribute's unquoted value ends at white space or '>'
// only, so a dropped attribute after it must not leave its '/' joined to it; comments and CDATA
// are read whole, and their text is never taken for tags.
TEST(Prepass, KeepsWhatTheParserReads) {
  std::string attributes;
  for (int i = 0; i < 64; ++i) attributes += " a" + std::to_string(i);
  struct Case {
    std::string html, out;
  };
  const std::vector<Case> cases = {
      {"<a href=/tenten/koepeltent onclick=\"track()\"/>", "<a href=/tenten/koepeltent />"},
      {"<img alt=Tent onerror=\"alert(1)\"/>", "<img alt=Tent />"},
      {"<p title=Gids title=\"dup\"/>", "<p title=Gids />"},
      {"<a href=/x onclick=y / >t</a>", "<a href=/x / >t</a>"},
      {"<p>Intro</p><noscript><!-- > <b" + attributes +
           " x=\"-->\"></noscript><p>Important paragraph</p><!-- note --><p>End</p>",
       "<p>Intro</p><noscript><!-- > <b" + attributes +
           " x=\"-->\"></noscript><p>Important paragraph</p><!-- note --><p>End</p>"},
      {"<svg><text><![CDATA[a > <b onclick=x> & c]]></text></svg>",
       "<svg><text>a &gt; &lt;b onclick=x&gt; &amp; c</text></svg>"},
      {"<p>a</p><!-- &#x110000; <b onclick=x title=1 title=2> --><p>&#x110000;</p>",
       "<p>a</p><!-- &#x110000; <b onclick=x title=1 title=2> --><p>&#xFFFD;</p>"},
      {"<p>a<!-- x --!><b onclick=y>b</b></p>", "<p>a<!-- x --><b>b</b></p>"},
      {"<p =x a b='1'/c>", "<p a b='1' c>"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize::article_html(c.html), c.out) << c.html;
}

// Each construct whose extent the tree builder would decide goes by its own reading wherever the
// tree builder is certainly in HTML: in a body, a table cell, formatting, after svg and math have
// closed. Each output differs from what the parser
// would make of the input alone, for the reason the row names.
TEST(Prepass, TakesOutWhatTheCleanerDropsInHtml) {
  const std::vector<std::string> contexts = {"", "<table><tr><td>", "<p><b>",
                                             "<svg><g></g></svg><math><mi></mi></math>"};
  struct Case {
    std::string why, html, out;
  };
  const std::vector<Case> cases = {
      {"script data ends at its end tag, after the escapes a comment starts",
       "<script>a<!--<script>x</script>y</script>z</script>after", "zafter"},
      {"raw text: a comment or tag inside is text", "<style><!--</style><i>after</i>",
       "<i>after</i>"},
      {"raw text to the end", "<iframe><p>gone", ""},
      {"noembed, noframes: hidden in every browser", "<noembed>a</noembed><noframes>b</noframes>c",
       "c"},
      {"noscript: markup to gumbo, which the Cleaner keeps or drops",
       "<noscript><p>x</p></noscript>y", "<noscript><p>x</p></noscript>y"},
      {"xmp: its text stays as text, the element goes", "<xmp><b>&amp;</b></xmp>",
       "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
      {"CDATA: its text stays as text where HTML's bogus comment ends with it", "<![CDATA[a&b]]>c",
       "a&amp;bc"},
      {"CDATA: else HTML's bogus comment stays", "<![CDATA[a<b>]]>c", "<![CDATA[a<b>]]>c"},
      {"object, template: gone with their content, read as markup",
       "<object><p title=\"</object>\">f</p></object><template><b>t</template>after", "after"},
      {"applet, marquee: their content shows, the tags that would put a marker go",
       "<applet code=x>a</applet><marquee>m</marquee>", "am"},
      {"embed, frame, frameset: void or never shown", "<embed src=x>e<frameset><frame></frameset>",
       "e"},
      {"title, textarea stay, '<' in their text escaped, so it reads the same as data",
       "<textarea><b>x</textarea>y", "<textarea>&lt;b>x</textarea>y"},
      {"a start tag that closes itself goes alone: empty in svg, script data in HTML",
       "<script src=\"x\"/><style/><b>k</b>", "<b>k</b>"},
      {"a '<' before what goes does not open a tag with what follows", "<<script></script>p>",
       "&lt;p>"},
      {"nor does a '&' join the letters after into a reference", "&am<embed>p;", "&amp;amp;"},
  };
  for (const Case& c : cases) {
    for (const std::string& context : contexts)
      EXPECT_EQ(passed(context + c.html), context + c.out) << c.why << " after " << context;
  }
}

// Where svg or math may be open, or a select (which ignores most start tags), the readings of a
// construct differ: what goes is what all of them drop; where they disagree nothing goes, and
// the rest stays as it stands, for the parser to read.
TEST(Prepass, TakesOutNoMoreThanTheParser) {
  struct Case {
    std::string html, out;
  };
  const std::vector<Case> cases = {
      {"<svg><style>.a{fill:red}</style><path/></svg>", "<svg><path/></svg>"},
      {"<svg><style><![CDATA[ .a > .b {} ]]><!-- x --></style></svg>", "<svg></svg>"},
      {"<svg><style></svg><p>KEPT</p>", "<svg><style></svg><p>KEPT</p>"},
      {"<svg><script></svg><p>KEPT</p>", "<svg><script></svg><p>KEPT</p>"},
      {"<svg><style><p>KEPT</p></style></svg>", "<svg><style><p>KEPT</p></style></svg>"},
      {"<svg><title>Chart</title></svg>", "<svg><title>Chart</title></svg>"},
      {"<svg><title>Chart</svg><p>KEPT</p>", "<svg><title>Chart</svg><p>KEPT</p>"},
      {"<svg><textarea></svg><p>KEPT</p>", "<svg><textarea></svg><p>KEPT</p>"},
      {"<svg><xmp>a<b</xmp></svg>", "<svg><xmp>a<b</xmp></svg>"},
      {"<svg><object><p>KEPT</p></object></svg>", "<svg><object><p>KEPT</p></object></svg>"},
      {"<svg><![CDATA[ x > <b onclick=y> ]]></svg>", "<svg><![CDATA[ x > <b onclick=y> ]]></svg>"},
      {"<math><mi><script>x</script></mi></math>", "<math><mi></mi></math>"},
      {"<svg><foreignObject><div><style><b></style>",
       "<svg><foreignObject><div><style><b></style>"},
      {"<svg><style><!--a</style>--><p>KEPT</p>", "<svg><style><!--a</style>--><p>KEPT</p>"},
      {"<svg><script>a<b title='</script><p>KEPT</p>'>",
       "<svg><script>a<b title='</script><p>KEPT</p>'>"},
      {"<select><style> </style>a</select>", "<select>a</select>"},
      {"<select><noembed>KEPT</noembed></select>", "<select><noembed>KEPT</noembed></select>"},
      {"<select><script>x</script></select>", "<select></select>"},
      // In HTML a CDATA section is a bogus comment up to the first '>': its text goes in as text
      // only where that '>' is the one of its "]]>". An object in a cell ends with the cell.
      {"<p><![CDATA[ a & b ]]></p>", "<p> a &amp; b </p>"},
      {"<p>a</p><![CDATA[ <p>rest</p><h2>More</h2>", "<p>a</p><![CDATA[ <p>rest</p><h2>More</h2>"},
      {"<![CDATA[ x > y ]]><p>z</p>", "<![CDATA[ x > y ]]><p>z</p>"},
      {"<table><tr><td><object></td><td>KEPT</td></tr></table>",
       "<table><tr><td><object></td><td>KEPT</td></tr></table>"},
      {"<object><svg><style></object><p>KEPT</p>", "<p>KEPT</p>"},
      {"<template><svg><style></template><p>KEPT</p>", "<p>KEPT</p>"},
      {"</><table><tr><td>a</table>", "<table><tr><td>a</table>"},
  };
  for (const Case& c : cases) EXPECT_EQ(passed(c.html), c.out) << c.html;
}

// A reference beyond Unicode becomes U+FFFD only where the tokenizer reads references: in text,
// RCDATA and attribute values. In names, comments, doctypes and CDATA sections the parser keeps it
// as written, and so does the pre-pass, also in what it leaves as it stands after a construct
// whose reading it cannot tell (here a style in svg that formatting may end); there it goes
// where any reading the tree builder may choose reads it.
TEST(Prepass, RewritesReferencesBeyondUnicodeOnlyWhereTheParserReadsThem) {
  const std::string unsure = "<svg><style><b>x</b></style>";
  struct Case {
    std::string where, html, out;
  };
  const std::vector<Case> cases = {
      {"a tag name", unsure + "<a&#x110000;>t</a&#x110000;>",
       unsure + "<a&#x110000;>t</a&#x110000;>"},
      {"an attribute name", unsure + "<p x&#99999999;y=1>t</p>",
       unsure + "<p x&#99999999;y=1>t</p>"},
      {"a comment", unsure + "<!-- &#x110000; -->", unsure + "<!-- &#x110000; -->"},
      {"a CDATA section in math", unsure + "<math><![CDATA[&#x110000;]]></math>",
       unsure + "<math><![CDATA[&#x110000;]]></math>"},
      {"a CDATA section in svg", unsure + "<svg><![CDATA[&#X110000]]></svg>",
       unsure + "<svg><![CDATA[&#X110000]]></svg>"},
      {"a bogus comment and a doctype", unsure + "<?x &#x110000;><!DOCTYPE &#x110000;>",
       unsure + "<?x &#x110000;><!DOCTYPE &#x110000;>"},
      {"raw text, then a comment that every reading finds",
       "<svg><style><i>&#x110000;</style><!-- &#x110000; -->",
       "<svg><style><i>&#xFFFD;</style><!-- &#x110000; -->"},
      {"text", "<p>&#x110000;</p>", "<p>&#xFFFD;</p>"},
      {"an attribute value", "<p title=\"&#99999999;\">t</p>", "<p title=\"&#xFFFD;\">t</p>"},
      {"text and a value after what stays as it stands",
       unsure + "<p title='&#x110000;'>&#x110000;</p>",
       unsure + "<p title='&#xFFFD;'>&#xFFFD;</p>"},
      {"RCDATA of a textarea after what stays as it stands",
       unsure + "<textarea><i>&#x110000;</textarea>", unsure + "<textarea><i>&#xFFFD;</textarea>"},
      {"a comment that raw text in HTML ends before: text there",
       "<svg><style><!--</style> &#x110000; -->", "<svg><style><!--</style> &#xFFFD; -->"},
      {"a tag name that a title in HTML reads as RCDATA", "<svg><title><b&#x110000;>x</title>",
       "<svg><title><b&#xFFFD;>x</title>"},
      {"a CDATA section that HTML ends at its first '>': text after it",
       unsure + "<svg><![CDATA[ a > &#x110000; ]]></svg>",
       unsure + "<svg><![CDATA[ a > &#xFFFD; ]]></svg>"},
      {"the same without its end", unsure + "<svg><![CDATA[ a > &#x110000;",
       unsure + "<svg><![CDATA[ a > &#xFFFD;"},
      // An end tag of an element svg opened within closes svg: the pass cannot tell it is open.
      {"a CDATA section where svg may be open, after its first '>' (a comment there either way)",
       "<p><svg></p><![CDATA[ a > &#x110000; <!-- &#x110000; --> ]]>",
       "<p><svg></p><![CDATA[ a > &#xFFFD; <!-- &#x110000; --> ]]>"},
  };
  for (const Case& c : cases) EXPECT_EQ(passed(c.html), c.out) << "in " << c.where;
}

// Sloppy HTML of word processors and CMS pastes has nothing to take out or drop: the pre-pass
// gives it back byte for byte.
const std::vector<std::string>& sloppy_shapes() {
  static const std::vector<std::string> shapes = {
      "<font face=\"Arial\" size=\"2\"><p>A sentence about tents.</font></p>\n",
      "<p class=MsoNormal><font face=Calibri size=3><span>Word's run.</span></p>\n",
      "<p><strong>Unclosed bold</p><p>next paragraph</p>\n",
      "<ul><li><strong>Name: what it is</li><li><b>b</li><li><em>c</li></ul>\n",
      "<p><a href=\"/gear/\">an unclosed link</p>\n",
      "<table><tr><td>1<td>2<tr><td>3</table>\n",
      "<h2>Heading</h3><p>closed by another level</p>\n",
  };
  return shapes;
}

TEST(Prepass, SloppyContentIsKeptByteForByte) {
  for (const std::string& shape : sloppy_shapes()) {
    EXPECT_FALSE(sanitize::prepass(shape)) << shape;
    EXPECT_FALSE(sanitize::prepass(repeat(shape, 2000))) << shape;
  }
}

// Deterministic choices: the engine's output is the same everywhere, unlike the distributions'.
struct Dice {
  std::mt19937 engine;
  size_t below(size_t n) { return engine() % n; }
  template <typename T, size_t N>
  const T& pick(const std::array<T, N>& from) {
    return from[below(N)];
  }
};

constexpr std::array<std::string_view, 24> kNames = {
    "p",  "div",   "span", "a",  "b",  "strong", "em",   "i",  "font",   "img",     "br",   "li",
    "ul", "table", "td",   "tr", "h2", "svg",    "math", "mi", "select", "caption", "body", "P"};
constexpr std::array<std::string_view, 17> kAttributeNames = {
    "href", "src", "title",  "alt",        "class", "onclick", "OnMouseOver", "srcdoc", "face",
    "size", "=x",  "data-x", "xlink:href", "TITLE", "id",      "on",          "a<b"};
constexpr std::array<std::string_view, 12> kValues = {
    "/tenten/koepeltent", "Tent", "a b", "javascript:x()", "&amp;",      "&quot;x",
    "&#x6A;avascript:1",  "x>y",  "",    "a/b/",           "&#x110000;", "http://e.test/?a=1&b=2"};
constexpr std::array<std::string_view, 6> kValueForms = {"", "=", "=\"", "='", " = \"", "= "};
constexpr std::array<std::string_view, 6> kSeparators = {" ", "\n", "/", " / ", "", "\t"};
constexpr std::array<std::string_view, 5> kEndings = {">", "/>", " />", "//>", " / >"};
constexpr std::array<std::string_view, 16> kOthers = {"<!-- c -->",
                                                      "<!-->",
                                                      "<!--->",
                                                      "<!-- a --!> b",
                                                      "<!-- <!-- n -->",
                                                      "<!-- <b onclick=x title=1 title=2> -->",
                                                      "<!---->",
                                                      "<?php x ?>",
                                                      "</1>",
                                                      "<!x>",
                                                      "</>",
                                                      "<!DOCTYPE html>",
                                                      "a < b",
                                                      "x & y &amp; &#x110000;",
                                                      "Q&A\n",
                                                      "3<4"};
constexpr std::array<std::string_view, 9> kConstructs = {"<script>x</script>",
                                                         "<style>p{}</style>",
                                                         "<noscript><p>x</p></noscript>",
                                                         "<svg><![CDATA[<b onclick=x>]]></svg>",
                                                         "<xmp><b></xmp>",
                                                         "<textarea><b></textarea>",
                                                         "<title>t</title>",
                                                         "<object><p>o</object>",
                                                         "<marquee>m</marquee>"};

std::string generated_tag(Dice& dice) {
  std::string tag = "<";
  if (dice.below(5) == 0) tag += '/';
  tag += dice.pick(kNames);
  const size_t attributes = dice.below(6);
  for (size_t k = 0; k < attributes; ++k) {
    std::string_view separator = dice.pick(kSeparators);
    tag += k == 0 && separator.empty() ? " " : separator;
    tag += dice.pick(kAttributeNames);
    const std::string_view form = dice.pick(kValueForms);
    tag += form;
    if (form.empty()) continue;
    tag += dice.pick(kValues);
    if (form.back() == '"' || form.back() == '\'') tag += form.back();
  }
  tag += dice.pick(kEndings);
  return tag;
}

std::string generated(Dice& dice) {
  std::string html;
  const size_t pieces = 1 + dice.below(40);
  for (size_t k = 0; k < pieces; ++k) {
    switch (dice.below(10)) {
      case 0:
      case 1:
        html += dice.pick(kOthers);
        break;
      case 2:
        html += dice.below(4) == 0 ? std::string(dice.pick(kConstructs))
                                   : sloppy_shapes()[dice.below(sloppy_shapes().size())];
        break;
      default:
        html += generated_tag(dice);
        if (dice.below(2)) html += "Tent ";
    }
  }
  return html;
}

// Bytes a mutation puts in: those that start, end or split tags, attributes and comments.
constexpr std::string_view kMutationBytes = "<>/=\"' \n!-?&;ao";

std::string mutated(Dice& dice, std::string html) {
  const size_t edits = 1 + dice.below(4);
  for (size_t k = 0; k < edits && !html.empty(); ++k) {
    const size_t at = dice.below(html.size());
    const char c = kMutationBytes[dice.below(kMutationBytes.size())];
    switch (dice.below(3)) {
      case 0:
        html.insert(at, 1, c);
        break;
      case 1:
        html.erase(at, 1);
        break;
      default:
        html[at] = c;
    }
  }
  return html;
}

// The tree a parser builds from the sanitiser's output, written out: what the output keeps,
// whichever separators it writes between attributes.
void write_tree(const GumboNode* node, std::string& out) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      for (unsigned k = 0; k < node->v.document.children.length; ++k)
        write_tree(static_cast<const GumboNode*>(node->v.document.children.data[k]), out);
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& el = node->v.element;
      GumboStringPiece name = el.original_tag;
      if (el.tag != GUMBO_TAG_UNKNOWN || !name.data) {
        out += "<" + std::string(gumbo_normalized_tagname(el.tag));
      } else {
        gumbo_tag_from_original_text(&name);
        out += "<" + std::string(name.data, name.length);
      }
      for (unsigned k = 0; k < el.attributes.length; ++k) {
        const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[k]);
        out += " " + std::string(a->name) + "=\"" + a->value + "\"";
      }
      out += ">";
      for (unsigned k = 0; k < el.children.length; ++k)
        write_tree(static_cast<const GumboNode*>(el.children.data[k]), out);
      out += "</>";
      return;
    }
    case GUMBO_NODE_COMMENT:
      out += "<!--" + std::string(node->v.text.text) + "-->";
      return;
    default:
      out += node->v.text.text;
  }
}

std::string tree_of(const std::string& html) {
  GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  std::string out;
  write_tree(parsed->document, out);
  gumbo_destroy_output(&kGumboDefaultOptions, parsed);
  return out;
}

// What one way of cleaning stores for `html`, or its refusal.
std::string stored_by(std::string (*clean)(std::string_view), const std::string& html) {
  try {
    return clean(html);
  } catch (const std::exception& e) {
    return std::string("refused: ") + e.what();
  }
}

void expect_same_without_dropping(const std::string& html) {
  const std::string with =
      stored_by([](std::string_view h) { return sanitize::parsed_article_html(h); }, html);
  const std::string without = stored_by(sanitize::parsed_keeping_attributes, html);
  if (with != without) EXPECT_EQ(tree_of(with), tree_of(without)) << "input: " << html;
}

// Dropping the attributes the Cleaner drops anyway before parsing changes nothing it keeps: for
// generated tags of every attribute form (quoted, unquoted, '/', "/>", '=', repeated names,
// handlers, references) among comments, bogus comments, text, sloppy shapes and taken-out
// constructs, and for byte mutations of the sanitiser's cases. (Tags of more than 64 attributes
// are left out: those past the 64th go only with the pre-pass.)
TEST(Prepass, DroppingAttributesChangesNothingTheCleanerKeeps) {
  Dice dice{std::mt19937(20261216)};
  for (int i = 0; i < 2000; ++i) expect_same_without_dropping(generated(dice));

  const fs::path cases = testsupport::case_dir("html/cases");
  for (const std::string& name : testsupport::case_names(cases, ".html", ".out.html")) {
    if (name == "many_attributes" || name.rfind("hostile_", 0) == 0) continue;
    const std::string fixture = testsupport::read_file(cases / (name + ".html"));
    expect_same_without_dropping(fixture);
    for (int i = 0; i < 30; ++i) expect_same_without_dropping(mutated(dice, fixture));
  }
}

// What editors write between and around blocks, a unit at a time: a block, unclosed formatting,
// text, the block's end or not, and between units line breaks, comments, <br>, no-break spaces or
// an opening formatting tag; now and then a place where white space shows or goes elsewhere (pre,
// tables, selects, svg) or that the Cleaner drops opens or closes.
constexpr std::array<std::string_view, 11> kBlockOpen = {"<p>",
                                                         "<li>",
                                                         "<div>",
                                                         "<h2>",
                                                         "<dd>",
                                                         "<blockquote>",
                                                         "<ul>",
                                                         "<p onclick=x() id=k>",
                                                         "<P class=MsoNormal>",
                                                         "<span>",
                                                         ""};
constexpr std::array<std::string_view, 8> kFormatting = {
    "<b>", "<strong>", "<em class=e>", "<a href=/x>", "<font size=2>", "</b>", "</a>", ""};
constexpr std::array<std::string_view, 9> kBlockClose = {
    "</p>", "</li>", "</div>", "</h2>", "</ul>", "</font>", "<br>", "", ""};
constexpr std::array<std::string_view, 17> kSpace = {"\n",
                                                     "\r\n",
                                                     " \n\t",
                                                     "\n\n",
                                                     "",
                                                     "x\n",
                                                     "<!-- /wp:paragraph -->\n\n",
                                                     "\n<!-- x --!>",
                                                     "<br>\n",
                                                     "<br class=c/>",
                                                     "&nbsp;",
                                                     "&#160;\r\n",
                                                     "<font face=\"Arial\" size=\"2\">",
                                                     "<em>\n",
                                                     "</br>",
                                                     "\n</BR class=c/>",
                                                     "<!-- </p> -->"};
constexpr std::array<std::string_view, 13> kPlaces = {
    "<pre>",    "</pre>",    "<table>",   "<td>",     "</table>",  "<svg>",   "</svg>",
    "<select>", "</select>", "<listing>", "<object>", "</object>", "<button>"};

std::string generated_flow(Dice& dice) {
  std::string html;
  const size_t units = 1 + dice.below(24);
  for (size_t k = 0; k < units; ++k) {
    if (dice.below(8) == 0) html += dice.pick(kPlaces);
    html += dice.pick(kBlockOpen);
    html += dice.pick(kFormatting);
    html += "Tent";
    html += dice.pick(kBlockClose);
    html += dice.pick(kSpace);
  }
  return html;
}

// Reading what stands between blocks within the next one changes nothing the Cleaner keeps: what
// is stored is the same, byte for byte, as when the parser reads it where it stands.
TEST(Prepass, ReadingWhatStandsBetweenBlocksWithinTheNextChangesNothingStored) {
  Dice dice{std::mt19937(20261217)};
  size_t moved = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string html = generated_flow(dice);
    const std::string passed = sanitize::prepass(html).value_or(html);
    if (!sanitize::reading_for_parser(passed).moves.empty()) ++moved;
    EXPECT_EQ(stored_by([](std::string_view h) { return sanitize::parsed_article_html(h); }, html),
              stored_by(sanitize::parsed_reading_space_as_given, html))
        << "input: " << html;
  }
  EXPECT_GT(moved, 900u) << moved;  // the units do make the case often
}

// What a reader is given of a fragment as gumbo parses it alone: its text (white space aside) and
// the start tags of its elements, in source order; without what the Cleaner drops with its
// content, what readers never see (noscript, noembed, noframes, templates) and the content of
// elements read as text, and without the elements whose tags the pre-pass may take out alone.
struct Seen {
  std::string text;
  std::vector<std::string> elements;
};

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Without the numeric references beyond Unicode, or to U+FFFD, that `s` holds as written: where the
// pre-pass cannot tell whether the tokenizer reads one in a name or a CDATA section, it writes
// U+FFFD there, as protection; that it does so only there is for the rows of cases to show.
int digit(char c, bool hex) {
  const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l >= '0' && l <= '9' ? l - '0' : hex && l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

std::string without_written_references(std::string_view s) {
  std::string out;
  size_t copied = 0;
  for (size_t at = s.find("&#"); at != std::string_view::npos; at = s.find("&#", at + 1)) {
    const bool hex =
        at + 2 < s.size() && std::tolower(static_cast<unsigned char>(s[at + 2])) == 'x';
    const size_t digits = at + 2 + (hex ? 1 : 0);
    size_t p = digits;
    uint64_t value = 0;
    for (int d = 0; p < s.size() && (d = digit(s[p], hex)) >= 0; ++p)
      value = std::min<uint64_t>(value * (hex ? 16 : 10) + static_cast<uint64_t>(d), 0x110000);
    if (p == digits || (value <= 0x10FFFF && value != 0xFFFD)) continue;
    out.append(s.substr(copied, at - copied));
    copied = p + (p < s.size() && s[p] == ';' ? 1 : 0);
  }
  out.append(s.substr(copied));
  return out;
}

Seen seen_in(const std::string& fragment) {
  const std::string html = "<body>" + fragment;
  GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  std::vector<std::pair<size_t, std::string>> texts, elements;
  std::vector<const GumboNode*> todo = {parsed->document};
  while (!todo.empty()) {
    const GumboNode* node = todo.back();
    todo.pop_back();
    const GumboVector* children = &node->v.document.children;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
      const GumboStringPiece& at = node->v.text.original_text;
      std::string text;
      for (const char* c = node->v.text.text; *c; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c))) text += *c;
      texts.push_back({static_cast<size_t>(at.data - html.data()), text});
      continue;
    }
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      const GumboElement& el = node->v.element;
      GumboStringPiece name = el.original_tag;
      if (name.length < 2 || name.data[1] == '/') {
        name = {};
      } else {
        gumbo_tag_from_original_text(&name);
      }
      const std::string tag = lowered(name.data ? std::string_view(name.data, name.length)
                                                : gumbo_normalized_tagname(el.tag));
      // The Cleaner drops a noscript that a browser, reading it as text, would end elsewhere.
      if (tag == "noscript" && el.original_tag.data) {
        const size_t after =
            static_cast<size_t>(el.original_tag.data - html.data()) + el.original_tag.length;
        const size_t closer = lowered(html).find("</noscript", after);
        const GumboStringPiece& end = el.original_end_tag;
        if (closer != std::string::npos &&
            (end.length < 2 ||
             lowered(std::string_view(end.data, end.length)).rfind("</noscript", 0) != 0 ||
             closer < static_cast<size_t>(end.data - html.data())))
          continue;
      }
      if (node->type == GUMBO_NODE_TEMPLATE ||
          one_of(tag, {"script", "style", "iframe", "frame", "object", "embed", "link", "meta",
                       "base", "noembed", "noframes", "template", "frameset", "title", "textarea",
                       "xmp", "plaintext"}))
        continue;
      // Copies the tree builder makes of formatting elements are counted by their original.
      const bool copy = node->parse_flags & (GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT |
                                             GUMBO_INSERTION_ADOPTION_AGENCY_CLONED);
      if (name.data && !copy && !one_of(tag, {"applet", "marquee", "body", "html", "head"}) &&
          tag.find('<') == std::string::npos && tag.rfind("script", 0) != 0)
        elements.push_back({static_cast<size_t>(el.original_tag.data - html.data()), tag});
      children = &el.children;
    } else if (node->type != GUMBO_NODE_DOCUMENT) {
      continue;
    }
    for (unsigned k = children->length; k-- > 0;)
      todo.push_back(static_cast<const GumboNode*>(children->data[k]));
  }
  gumbo_destroy_output(&kGumboDefaultOptions, parsed);
  std::sort(texts.begin(), texts.end());
  std::sort(elements.begin(), elements.end());
  elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
  Seen seen;
  for (const auto& t : texts) seen.text += without_written_references(t.second);
  // Where gumbo's sum wraps the generated reference beyond Unicode round, a reader sees U+FFFD.
  for (size_t at = seen.text.find("\u2603"); at != std::string::npos; at = seen.text.find("\u2603"))
    seen.text.replace(at, 3, "\uFFFD");
  for (const auto& e : elements) seen.elements.push_back(without_written_references(e.second));
  return seen;
}

// Whether `part` is `whole` with some items left out.
template <typename Items>
bool within(const Items& part, const Items& whole) {
  size_t k = 0;
  for (size_t i = 0; i < whole.size() && k < part.size(); ++i)
    if (part[k] == whole[i]) ++k;
  return k == part.size();
}

std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += "<" + n + ">";
  return out;
}

// Everything gumbo keeps of the input alone is stored: the pre-pass takes out only what the
// parser drops itself, whatever the context. What is missing, or nothing.
std::string missing_of_parsed(const std::string& html) {
  const std::string stored =
      stored_by([](std::string_view h) { return sanitize::parsed_article_html(h); }, html);
  const Seen parsed = seen_in(html);
  const Seen kept = seen_in(stored);
  if (within(parsed.text, kept.text) && within(parsed.elements, kept.elements)) return {};
  return "input: " + ::testing::PrintToString(html) +
         "\nstored: " + ::testing::PrintToString(stored) + "\nparsed: " + parsed.text + " " +
         listed(parsed.elements) + "\nkept:   " + kept.text + " " + listed(kept.elements);
}

void expect_kept_as_parsed(const std::string& html) {
  std::string missing = missing_of_parsed(html);
  if (missing.empty()) return;
  // The shortest part of the input that still shows it, found by leaving out ever shorter runs.
  std::string shown = html;
  for (size_t run = shown.size() / 2; run > 0; run /= 2) {
    for (size_t at = 0; at + run <= shown.size();) {
      std::string shorter = shown.substr(0, at) + shown.substr(at + run);
      if (missing_of_parsed(shorter).empty())
        at += run;
      else
        shown = shorter;
    }
  }
  ADD_FAILURE() << missing << "\nshortest that shows it:\n" << missing_of_parsed(shown);
}

// Where the tree builder, not the tokenizer, decides an element's extent: in svg and math and
// their integration points, in a select, in a cell, in a page's head, with the end missing.
TEST(Prepass, KeepsWhatTheParserKeeps) {
  const std::vector<std::string> rows = {
      "<svg><style></svg><p>KEPT</p>",
      "<svg><script></svg><p>KEPT</p>",
      "<svg><title>Chart</svg><p>KEPT</p>",
      "<svg><textarea></svg><p>KEPT</p>",
      "<p>a</p><![CDATA[ <p>rest of the article</p><h2>More</h2>",
      "<p>a</p><![CDATA[ x > <p>rest of the article</p><h2>More</h2> ]]>",
      "<svg><style><p>KEPT</p></style></svg>",
      "<svg><xmp><b>KEPT</b></xmp></svg>",
      "<math><mi><noscript></math><p>KEPT</p>",
      "<table><tr><td><object></td><td>KEPT</td></tr></table><p>more</p>",
      "<object><svg><style></object><p>KEPT</p>",
      "<select><noscript>KEPT</noscript></select>",
      "<select><style>KEPT</style></select><p>more</p>",
      "<select>a<select>b<p>KEPT</p>",
      "<svg><![CDATA[ a <b>]]>KEPT</svg>",
      "<svg><foreignObject><div></svg></div></foreignObject><style></svg><p>KEPT</p>",
      // An end tag the parser reads closes what opened within: a select, an integration point.
      "<svg><foreignObject><d><script><select></script><s>",
      "<svg><textarea><desc></textarea><select><h>",
      "<math><style><mi></style><select><b>",
      "<math><foreignObject><i\n><textarea><select></textarea><t>",
      "<object><td><noscript><e</noscript></object>D",
      "<marquee><object></marquee><p>KEPT</p>",
      "<applet><object></applet><p>KEPT</p></object>",
      "<marquee><object><object></marquee><p>KEPT</p>",
      "<marquee><marquee><object></marquee>KEPT</marquee><p>KEPT</p>",
      // A comment that one reading opens within the text another reads to its end.
      "<select><xmp><!--</xmp><script>-->D",
      "<math><title><b><script><!--</script>D",
      "<select><select><title><script><!--</title>D",
      "<svg><textarea><noscript></textarea>4<i</noscript>",
      // An element that goes without its own end tag leaves its ancestor's.
      "<svg><xmp><style><i-></xmp>D",
      // gumbo closes svg and math only at a plain end tag.
      "<svg></svg ><style><i/>",
      "<svg></svg ><![CDATA[><k",
      // An end tag implied for a table part within an object is the template's own.
      "<select><title><template><object><table><td></template>T",
      // Start tags that end svg and math though the Cleaner drops them, or the parser ignores
      // them: the stored output ends them alike.
      "<math><textarea><meta>D",
      "<svg><plaintext><meta>D",
      "<math><textarea><embed src=x>D",
      "<svg><plaintext><body class=c>D",
      "<math><textarea><head>D",
      // gumbo leaves svg open at an end tag with more than its name, dropped attributes or not.
      "<svg></svg /><title>Chart</svg><p>KEPT</p>",
      "<svg></svg class=c><title>Chart</svg><p>KEPT</p>",
      "<svg></svg onclick=x><title>Chart</svg><p>KEPT</p>",
  };
  for (const std::string& row : rows) expect_kept_as_parsed(row);
}

// Whether a start tag ends svg and math is the parser's to say: every tag it knows, in svg, in
// math and with the attributes that make a font end them, before content that reads otherwise
// in HTML.
TEST(Prepass, KeepsWhatTheParserKeepsAfterEveryStartTagInSvgAndMath) {
  const std::array<std::string_view, 3> contexts = {"<svg><g>", "<math><textarea>", "<svg>"};
  const std::array<std::string_view, 3> afters = {"D", "<style></svg><p>KEPT</p>",
                                                  "<title>a</svg><p>KEPT</p>"};
  for (int t = 0; t < GUMBO_TAG_UNKNOWN; ++t) {
    const std::string name = gumbo_normalized_tagname(static_cast<GumboTag>(t));
    for (const std::string_view attributes : {"", " color=red", " x=1"})
      for (const std::string_view context : contexts)
        for (const std::string_view after : afters)
          expect_kept_as_parsed(std::string(context) + "<" + name + std::string(attributes) + ">" +
                                std::string(after));
  }
}

// Pieces whose reading depends on where the tree builder stands or on an end that may be missing.
constexpr std::array<std::string_view, 50> kContextPieces = {"<svg>",
                                                             "</svg>",
                                                             "<math>",
                                                             "</math>",
                                                             "<mi>",
                                                             "<foreignObject>",
                                                             "</foreignObject>",
                                                             "<desc>",
                                                             "<title>",
                                                             "</title>",
                                                             "<textarea>",
                                                             "</textarea>",
                                                             "<style>",
                                                             "</style>",
                                                             "<script>",
                                                             "</script>",
                                                             "<xmp>",
                                                             "</xmp>",
                                                             "<noscript>",
                                                             "</noscript>",
                                                             "<object>",
                                                             "</object>",
                                                             "<template>",
                                                             "</template>",
                                                             "<select>",
                                                             "</select>",
                                                             "<table><tr><td>",
                                                             "</td>",
                                                             "<![CDATA[ a ",
                                                             "]]>",
                                                             "<![CDATA[x]]>",
                                                             "<!-- c --!>",
                                                             "-->",
                                                             "<!--",
                                                             "<script><!--a-->",
                                                             "<script><!--<script>",
                                                             "<p>",
                                                             "</p>",
                                                             "<div>",
                                                             "<b>",
                                                             "KEPT",
                                                             " x > y ",
                                                             "<iframe>",
                                                             "<plaintext>",
                                                             "&#x100002603;",
                                                             "<!-- &#x100002603; -->",
                                                             "<![CDATA[&#x100002603;]]>",
                                                             "<![CDATA[ > &#x100002603; ]]>",
                                                             "<i&#x100002603; x&#x100002603;=1>",
                                                             "<b title='&#x100002603;'>"};

std::string generated_in_context(Dice& dice) {
  std::string html;
  const size_t pieces = 1 + dice.below(12);
  for (size_t k = 0; k < pieces; ++k) {
    if (dice.below(6) == 0) {
      html += generated_tag(dice);
    } else {
      html += dice.pick(kContextPieces);
    }
    if (dice.below(3) == 0) html += "T" + std::to_string(k);
  }
  return html + "\nEND";
}

// Whether gumbo, reading what the pre-pass gives, reads a reference beyond Unicode as one (in
// text or an attribute value). The generated ones, &#x100002603;, wrap round in gumbo's int to
// U+2603, a character the generated input has nowhere else.
bool reference_read_by_parser(const std::string& html) {
  const std::string bytes = sanitize::parser_input(html).bytes;
  GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.data(), bytes.size());
  auto wrapped = [](const char* text) {
    return std::string_view(text).find("\u2603") != std::string_view::npos;
  };
  bool read = false;
  std::vector<const GumboNode*> todo = {parsed->document};
  while (!todo.empty() && !read) {
    const GumboNode* node = todo.back();
    todo.pop_back();
    if (node->type == GUMBO_NODE_TEXT) {
      read = wrapped(node->v.text.text);
      continue;
    }
    const GumboVector* children = &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      const GumboVector& attributes = node->v.element.attributes;
      for (unsigned k = 0; k < attributes.length; ++k)
        read = read || wrapped(static_cast<const GumboAttribute*>(attributes.data[k])->value);
      children = &node->v.element.children;
    } else if (node->type != GUMBO_NODE_DOCUMENT) {
      continue;
    }
    for (unsigned k = 0; k < children->length; ++k)
      todo.push_back(static_cast<const GumboNode*>(children->data[k]));
  }
  gumbo_destroy_output(&kGumboDefaultOptions, parsed);
  return read;
}

TEST(Prepass, KeepsWhatTheParserKeepsOverGeneratedInput) {
  for (const uint32_t seed : {20261218u, 1u, 17u, 4242u}) {
    Dice dice{std::mt19937(seed)};
    for (int i = 0; i < 5000; ++i) {
      const std::string html = generated_in_context(dice);
      expect_kept_as_parsed(html);
      EXPECT_FALSE(reference_read_by_parser(html))
          << "input: " << html << "\nparser input: " << sanitize::parser_input(html).bytes;
      if (HasFailure()) return;
    }
  }
}

}  // namespace prepass_cases
}  // namespace

/*
 * Checks the lenient XML reader on short literal documents: the tree from parse_xml, the JSON that
 * node_value makes of it, and the event stream of scan_xml. Further tests cover entities,
 * escaping, the nesting limit and the repair of invalid bytes. Expected errors are compared by
 * message, since callers pass these texts on.
 */
#include "affiliate/xml.h"

#include <gtest/gtest.h>

using json = nlohmann::json;
using namespace affiliate;

namespace xml_test {

// Returns the error message, or an empty string when parsing succeeds. The exception type is lost,
// which is why the depth test checks XmlTooDeep separately.
std::string error_of(std::string_view doc) {
  try {
    parse_xml(doc);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(AffiliateXml, Tree) {
  // Prefixes are dropped from element and attribute names, so xmlns:soap is stored as "soap".
  // Whatever follows the first root element is ignored.
  Node env = parse_xml(
      R"(<?xml version="1.0"?><!DOCTYPE x><soap:Envelope xmlns:soap="http://s"><!-- c -->)"
      R"(<soap:Body/></soap:Envelope>trailing<other/>)");
  EXPECT_EQ(env.name, "Envelope");
  ASSERT_EQ(env.attrs.size(), 1u);
  EXPECT_EQ(env.attrs[0], std::make_pair(std::string("soap"), std::string("http://s")));
  ASSERT_EQ(env.children.size(), 1u);
  EXPECT_EQ(env.children[0].name, "Body");
  EXPECT_EQ(env.find("Body"), &env.children[0]);
  EXPECT_EQ(env.find("body"), nullptr);

  // Entities are decoded in ordinary text but stay as written inside CDATA.
  Node a = parse_xml("<a>1 &amp; 2<![CDATA[ <&amp;> ]]></b>");  // closing names are not compared
  EXPECT_EQ(a.text, "1 & 2 <&amp;> ");

  Node mixed = parse_xml("<a>x<b/>y</a>");
  EXPECT_EQ(mixed.text, "xy");
  // Once an element has children, its own text no longer appears in the JSON value.
  EXPECT_EQ(node_value(mixed), json({{"b", ""}}));

  // A ">" inside a quoted value ends the tag: the attribute is dropped, the rest is text.
  Node cut = parse_xml(R"(<a k="1>2" j='3'>t</a>)");
  EXPECT_TRUE(cut.attrs.empty());
  EXPECT_EQ(cut.text, R"(2" j='3'>t)");

  // Blanks around "=" and both kinds of quotes are accepted. The unquoted value yields no
  // attribute, and neither does z after it.
  Node attrs = parse_xml(R"(<a  x:k = "a&lt;b"  j='c' broken=d z="e">)"
                         "</a>");
  ASSERT_EQ(attrs.attrs.size(), 2u);
  EXPECT_EQ(attrs.attrs[0].first, "k");
  EXPECT_EQ(attrs.attrs[0].second, "a<b");
  EXPECT_EQ(attrs.attrs[1].second, "c");
}

TEST(AffiliateXml, Values) {
  struct Case {
    const char* doc;
    json value;
  };
  // Text is trimmed and repeated names are gathered into one array. Children named item turn the
  // element itself into an array, even when there is just one. If such an array then meets a
  // further element of the same name, the value is appended, giving ["1","2"] and not a nested
  // list.
  const Case cases[] = {
      {"<a> 1 &amp; 2 </a>", "1 & 2"},
      {"<a><b>1</b><b>2</b><c/></a>", {{"b", {"1", "2"}}, {"c", ""}}},
      {"<a><item>1</item><item>2</item></a>", {"1", "2"}},
      {"<a><item>1</item></a>", json::array({"1"})},
      {"<a><b><item>1</item></b><b>2</b></a>", {{"b", {"1", "2"}}}},
      {"<a><b>1</b><b>2</b><b>3</b></a>", {{"b", {"1", "2", "3"}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(node_value(parse_xml(c.doc)), c.value) << c.doc;
}

TEST(AffiliateXml, Errors) {
  struct Case {
    std::string doc;
    const char* error;
  };
  // An element left open and a closing tag with nothing open are both unbalanced; a document
  // without any element is empty, even if it has text.
  const Case cases[] = {
      {"<a><!-- open", "unterminated XML comment"},
      {"<a><![CDATA[ open", "unterminated CDATA"},
      {"<?xml version", "unterminated XML declaration"},
      {"<!DOCTYPE", "unterminated XML doctype"},
      {"<a></a", "unterminated closing tag"},
      {"<a", "unterminated tag"},
      {"text <", "unterminated tag"},
      {"<a>", "unbalanced XML"},
      {"</a><b/>", "unbalanced XML"},
      {"just text", "empty XML"},
      {"", "empty XML"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.doc), c.error) << c.doc;
}

TEST(AffiliateXml, DepthBound) {
  auto nested = [](std::size_t n, bool self_closing_leaf) {
    std::string doc;
    for (std::size_t i = 0; i < n; ++i) doc += "<a>";
    if (self_closing_leaf) doc += "<b/>";
    for (std::size_t i = 0; i < n; ++i) doc += "</a>";
    return doc;
  };
  EXPECT_EQ(error_of(nested(kMaxXmlDepth, false)), "");
  EXPECT_EQ(error_of(nested(kMaxXmlDepth + 1, false)), "XML nested too deeply");
  // A self-closing element counts as a level too, so a leaf inside kMaxXmlDepth open elements is
  // one too many.
  EXPECT_EQ(error_of(nested(kMaxXmlDepth, true)), "XML nested too deeply");
  EXPECT_EQ(error_of(nested(100000, false)), "XML nested too deeply");
  EXPECT_THROW(parse_xml(nested(kMaxXmlDepth + 1, false)), XmlTooDeep);
  Node deep = parse_xml(nested(kMaxXmlDepth, false));
  // Converting the deepest tree the parser accepts must work as well.
  EXPECT_TRUE(node_value(deep).is_object());
}

TEST(AffiliateXml, InvalidBytesReadAsReplacementCharacters) {
  Node n =
      parse_xml("<r\xFF k=\"v\xC3\"><b\xFF>t\xE2\x82 &amp; \xF0<![CDATA[\xFF]]></b\xFF></r\xFF>");
  EXPECT_EQ(n.name, "r\uFFFD");
  EXPECT_EQ(n.attrs.at(0).second, "v\uFFFD");
  EXPECT_EQ(n.children.at(0).text, "t\uFFFD\uFFFD & \uFFFD\uFFFD");
  EXPECT_EQ(node_value(n).dump(), "{\"b\uFFFD\":\"t\uFFFD\uFFFD & \uFFFD\uFFFD\"}");
  Node valid = parse_xml("<a>caf\u00e9 \uFFFD</a>");  // valid text is left as it is
  EXPECT_EQ(valid.text, "caf\u00e9 \uFFFD");
}

// The events of one pass: depths, a self-closing element, CDATA, and no top-level text.
TEST(AffiliateXml, Events) {
  // Writes each event as a short token: "<" with name, depth and raw attributes, T or C with depth
  // for text or CDATA, and ">" with the depth being closed.
  struct Log : XmlEvents {
    std::string out;
    void open(const Tag& tag, std::size_t depth) override {
      out += "<" + std::string(tag.name) + "@" + std::to_string(depth) + "[" +
             std::string(tag.rest) + "]";
    }
    void text(std::string_view run, bool cdata, std::size_t depth) override {
      out += (cdata ? "C" : "T") + std::to_string(depth) + ":" + std::string(run);
    }
    void close(std::size_t depth) override { out += ">" + std::to_string(depth); }
  } log;
  scan_xml("top<s:a k='1'>x<b/><![CDATA[y]]><!-- c --><c>z</d></a>tail<e/>", log);
  // The root has depth 0 and text carries the depth of its element. The self-closing b produces
  // both an open and a close, </d> closes c, and scanning goes on to a second top-level element.
  EXPECT_EQ(log.out, "<a@0[ k='1']T0:x<b@1[]>1C0:y<c@1[]T1:z>1>0<e@0[]>0");
}

TEST(AffiliateXml, Entities) {
  struct Case {
    const char* in;
    const char* out;
  };
  // References that are unknown, malformed, surrogates or above 10FFFF are left as written. The
  // ";" may stand at most 10 characters after the "&", so one more leading zero stops the
  // decoding.
  const Case cases[] = {
      {"plain", "plain"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&#65;&#x42;&#X43;&#+68;&#x+45;", "ABCDE"},
      {"&#x20AC;", "\u20ac"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&nbsp;", "&nbsp;"},
      {"a & b", "a & b"},
      {"&#;", "&#;"},
      {"&#12a;", "&#12a;"},
      {"&#000000065;", "&#000000065;"},  // ";" 11 characters after "&"
      {"&#00000065;", "A"},
      {"&&amp;", "&&"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_entities(c.in), c.out) << c.in;
  // Apostrophes are not escaped, so the result fits text and double-quoted attributes.
  EXPECT_EQ(xml_esc("a<b & 'c' \"d\">"), "a&lt;b &amp; 'c' &quot;d&quot;&gt;");
}

}  // namespace xml_test

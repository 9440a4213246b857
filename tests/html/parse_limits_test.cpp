#include "html/parse_limits.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "html/prepass.h"
#include "html/sanitize.h"
#include "platform/error.h"

namespace {

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The deepest element of the tree gumbo builds for what the sanitiser gives it.
size_t parsed_depth(const std::string& html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* parsed = gumbo_parse_with_options(&options, html.data(), html.size());
  size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, size_t>> todo = {{parsed->document, 0}};
  while (!todo.empty()) {
    const auto [node, depth] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, depth);
    const GumboVector* children =
        node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
        : node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE
            ? &node->v.element.children
            : nullptr;
    if (!children) continue;
    for (unsigned k = 0; k < children->length; ++k)
      todo.push_back({static_cast<const GumboNode*>(children->data[k]), depth + 1});
  }
  gumbo_destroy_output(&options, parsed);
  return deepest;
}

// The count's deepest point and gumbo's tree for `html` as the sanitiser reads it.
struct Depths {
  size_t counted, parsed;
};

Depths depths_of(const std::string& html) {
  const std::string passed = sanitize::prepass(html).value_or(html);
  return {sanitize::reading_for_parser(passed).work.deepest,
          parsed_depth(sanitize::parser_input(html).bytes)};
}

size_t occurrences(std::string_view text, std::string_view word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// What editors and word processors produce, one unit each: formatting around and across
// paragraphs, unclosed formatting per paragraph or item, Word's runs, unclosed links, cells
// without end tags, long lists, headings closed by another level. Every unit holds "Tentpeg".
struct Unit {
  std::string name, before, unit, after;
};

const std::vector<Unit>& editor_units() {
  static const std::vector<Unit> units = {
      {"font_around_paragraph", "",
       "<font face=\"Arial\" size=\"2\"><p>Tentpeg sentence about the weather.</font></p>", ""},
      {"word_runs", "",
       "<p class=MsoNormal><font face=Calibri size=3><span>Tentpeg in a run.</span></p>", ""},
      {"strong_across_paragraphs", "", "<p><strong>Tentpeg note.</p><p>After the note.</p>", ""},
      {"short_lists", "", "<ul>" + repeat("<li><strong>Tentpeg: b</li>", 10) + "</ul>", ""},
      {"long_list", "<ul>", "<li><strong>Tentpeg: what it is</li>", "</ul>"},
      {"unclosed_links", "", "<p>See <a href=\"/tenten/koepeltent\">the Tentpeg</p>", ""},
      {"cells_without_end_tags", "<table>", "<tr><td>Tentpeg<td>2 kg<td>EUR 99", "</table>"},
      {"headings_closed_by_another_level", "", "<h2>Tentpeg<h3>Sub</h2><p>Text.</p>", ""},
      // The same with the line breaks editors put between units: at the body's level or the
      // list's, the white space re-creates the unclosed formatting around the next unit.
      {"font_around_paragraph_lines", "",
       "<font face=\"Arial\" size=\"2\"><p>Tentpeg sentence about the weather.</font></p>\n", ""},
      {"word_runs_lines", "",
       "<p class=MsoNormal><font face=Calibri size=3><span>Tentpeg in a run.</span></p>\r\n", ""},
      {"strong_across_paragraphs_lines", "",
       "<p><strong>Tentpeg note.</p>\n<p>After the note.</p>\n", ""},
      {"short_lists_lines", "", "<ul>\n" + repeat("<li><strong>Tentpeg: b</li>\n", 10) + "</ul>\n",
       ""},
      {"long_list_lines", "<ul>\n", "<li><strong>Tentpeg: what it is</li>\n", "</ul>\n"},
      {"unclosed_links_lines", "", "<p>See <a href=\"/tenten/koepeltent\">the Tentpeg</p>\n", ""},
      // Between the units a block editor's comments, a <br> or a no-break space, or two shapes in
      // turn: the closed formatting is re-created around the next unit just the same.
      {"block_editor_comments", "",
       "<!-- wp:paragraph -->\n<p><strong>Tentpeg note.</p>\n<!-- /wp:paragraph -->\n\n", ""},
      {"no_break_space_between", "", "<p><strong>Tentpeg note.</p>&nbsp;<p>After it.</p>", ""},
      {"br_between", "", "<p><b>Tentpeg note.</p><br>\n", ""},
      {"font_and_bold_in_turn", "",
       "<font face=\"Arial\" size=\"2\"><p>Tentpeg sentence.</font></p><p><b>Tentpeg note.</p>",
       ""},
      // An export of several editors' shapes, one after another.
      {"exports_mixed", "",
       "<!-- wp:paragraph -->\r\n<p><strong>Tentpeg in a block.</p>\r\n<!-- /wp:paragraph -->\r\n"
       "<font face=\"Arial\" size=\"2\"><p>Tentpeg sentence.</font></p><br>\n"
       "<ul><li><em>Tentpeg item</li>\n</ul>&nbsp;\n<h2><span><b>Tentpeg heading</h2>\n"
       "<!-- c --> <div><font size=2>Tentpeg in a div</div>&#160;<br/>\n"
       "<p class=MsoNormal><span style=\"font-size:11pt\"><i>Tentpeg run</p>\r\n",
       ""},
  };
  return units;
}

// The units of `rows` up to `bytes`, each shape a section of its own in turn.
std::string compose(const std::vector<const Unit*>& rows, size_t bytes) {
  const size_t section = bytes / rows.size();
  std::string html;
  for (const Unit* u : rows) {
    html += u->before;
    const size_t end = std::min(html.size() + section, bytes) - 64;
    while (html.size() + u->unit.size() + u->after.size() < end) html += u->unit;
    html += u->after;
  }
  return html;
}

// Each shape alone and all of them mixed pass the count with room to spare, and are stored byte
// for byte. A row for each, so that each megabyte-sized parse under the sanitizers has its own
// time-out and the rows spread over the test jobs.
class EditorShape : public testing::TestWithParam<std::string> {};

TEST_P(EditorShape, StoredWholeAtEverySize) {
  const std::string& name = GetParam();
  std::vector<const Unit*> units;
  for (const Unit& u : editor_units())
    if (name == "mixed" || u.name == name) units.push_back(&u);
  ASSERT_FALSE(units.empty()) << name;
  for (size_t bytes : {size_t{200'000}, size_t{1'000'000}, size_t{5'900'000}}) {
    const std::string html = compose(units, bytes);
    const std::string at = name + " at " + std::to_string(bytes);
    const uint64_t limit = sanitize::limits_for(html.size()).steps;
    const sanitize::Work work = sanitize::reading_for_parser(html).work;
    EXPECT_LE(work.steps * 2, limit) << at;
    if (bytes > 1'000'000 && name != "mixed") continue;  // the count alone; mixed is stored
    std::string out;
    try {
      out = sanitize::parsed_article_html(html);
    } catch (const Error& e) {
      ADD_FAILURE() << at << ": " << e.what();
      continue;
    }
    EXPECT_EQ(occurrences(out, "Tentpeg"), occurrences(html, "Tentpeg")) << at;
    EXPECT_TRUE(out == html) << at;
  }
}

std::vector<std::string> editor_shape_names() {
  std::vector<std::string> names;
  for (const Unit& u : editor_units()) names.push_back(u.name);
  names.push_back("mixed");
  return names;
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorShape, testing::ValuesIn(editor_shape_names()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

// What stands between blocks and would re-create closed formatting around the next block (white
// space, comments, <br>, no-break spaces, an opening formatting tag) is read just inside it, where
// it re-creates them as the block's own text would; stored, it stands where it stood. Where it
// shows, goes to a table, or holds text, a link or another element, it stays.
TEST(SanitizeEditorShapes, WhatStandsBeforeABlockIsReadWithinIt) {
  struct Case {
    std::string name, html, parser_reads;  // "" when the parser reads the input as it is
  };
  const std::vector<Case> cases = {
      {"bold_then_paragraph", "<p><b>a</p>\n<p>b</p>", "<p><b>a</p><p>\nb</p>"},
      {"word_run", "<p class=MsoNormal><font face=Calibri><span>a</span></p>\r\n<p class=x>b</p>",
       "<p class=MsoNormal><font face=Calibri><span>a</span></p><p class=x>\r\nb</p>"},
      {"items", "<ul><li><strong>a</li>\n <li>b</li>\n</ul>",
       "<ul><li><strong>a</li><li>\n b</li>\n</ul>"},
      {"after_a_heading", "<h2><em>T</h2>\n<div>d</div>", "<h2><em>T</h2><div>\nd</div>"},
      {"attributes_dropped_first", "<p><b>a</p>\n<p onclick=\"x()\" id=k>b</p>",
       "<p><b>a</p><p id=k>\nb</p>"},
      {"nothing_to_recreate", "<p><b>a</b></p>\n<p>b</p>", ""},
      {"text_not_space", "<p><b>a</p>\nx<p>b</p>", ""},
      {"in_pre", "<pre><p><b>a</p>\n\n<p>b</p></pre>", ""},
      {"in_a_table", "<table><tr><td><b>a</td></tr>\n<p>b</p></table>", ""},
      {"in_svg", "<p><b>a</p><svg>\n<p>b</p></svg>", ""},
      {"before_an_inline_tag", "<p><b>a</p>\n<span>b</span>", ""},
      {"comments_and_lines",
       "<p><b>a</p>\n<!-- /wp:paragraph -->\n\n<!-- wp:paragraph -->\n<p>b</p>",
       "<p><b>a</p><p>\n<!-- /wp:paragraph -->\n\n<!-- wp:paragraph -->\nb</p>"},
      {"br_and_no_break_space", "<p><b>a</p><br>&nbsp;\n<li>b</li>",
       "<p><b>a</p><li><br>&nbsp;\nb</li>"},
      {"br_end_tags", "<p><b>a</p></br>\n</BR><p>b</p>", "<p><b>a</p><p></br>\n</BR>b</p>"},
      {"formatting_before_the_block", "<p><b>a</p><font face=Arial><p>b</font></p>",
       "<p><b>a</p><p><font face=Arial>b</font></p>"},
      {"a_link_before_the_block", "<p><b>a</p><a href=/x><p>b</a></p>", ""},
      {"an_image", "<p><b>a</p><img src=x.png>\n<p>b</p>", ""},
  };
  for (const Case& c : cases) {
    const std::string passed = sanitize::prepass(c.html).value_or(c.html);
    const sanitize::Reading reading = sanitize::reading_for_parser(passed);
    EXPECT_EQ(reading.input.value_or(""), c.parser_reads) << c.name;
    EXPECT_EQ(sanitize::parsed_article_html(c.html), passed) << c.name;
  }
  // Read where it stands, it nests the items one level deeper each; read within them, it does
  // not.
  for (const std::string& items :
       {"<ul>" + repeat("<li><strong>a: b</li>\n", 500),
        repeat("<!-- wp:paragraph --><p><strong>a</p>\n<!-- /wp:paragraph -->\n", 500),
        repeat("<font face=Arial><p>a</font></p><p><b>b</p>", 500)}) {
    EXPECT_GE(sanitize::tree_builder_work(items).deepest, 500u) << items.substr(0, 60);
    EXPECT_LE(sanitize::reading_for_parser(items).work.deepest, 12u) << items.substr(0, 60);
  }
}

// The count follows what the tree builder keeps open: a formatting element closed across a block
// leaves with it (the adoption agency algorithm puts its copy above the block), identical ones
// stay three on the list, implied end tags close what they close; where it keeps elements open,
// so does the count.
TEST(SanitizeEditorShapes, CountFollowsWhatStaysOpen) {
  struct Case {
    std::string name, html;
    size_t deepest_at_least, deepest_at_most;
  };
  const std::vector<Case> cases = {
      {"font_around_paragraph", repeat("<font size=2><p>x</font></p>", 2000), 0, 8},
      {"bold_across_paragraphs", repeat("<p><b>x</p><p>y</p>", 2000), 0, 12},
      {"eight_rounds", "<b>" + repeat("<p>1<div>2", 4) + "</b>" + repeat("<b>x</b>", 100), 0, 16},
      // Three formatting elements kept between stay open around each block: the tree nests.
      {"three_kept_between", repeat("<b><i><u><s><em><tt><div>x</b>y</div>", 500), 1400, 1600},
      {"headings", repeat("<h2>T<h3>S</h2><p>t</p>", 2000), 0, 6},
      {"cells", "<table>" + repeat("<tr><td>a<td>b", 2000) + "</table>", 0, 8},
      // Whitespace between the items re-creates the <strong> in the list itself: the tree nests.
      {"items_with_newlines", "<ul>" + repeat("<li><strong>a: b</li>\n", 500), 500, 1100},
      {"identical_unclosed", repeat("<b>", 500) + "x", 500, 510},
  };
  for (const Case& c : cases) {
    const sanitize::Work work = sanitize::tree_builder_work(c.html);
    EXPECT_GE(work.deepest, c.deepest_at_least) << c.name;
    EXPECT_LE(work.deepest, c.deepest_at_most) << c.name;
  }
}

// Each text character looks the last active formatting element up in the stack from its bottom,
// a bare compare an element: text beside formatting left open low in deep markup, as in real
// documents concatenated, is cheap and stored, and where the element sits high in a deep stack
// the look-ups stay counted, so megabytes of it are refused.
TEST(SanitizeEditorShapes, TextLooksFormattingUpAtItsCost) {
  const std::string paragraph =
      "<p>" + repeat("A sentence of the manual about options and what they change. ", 4) + "</p>\n";
  struct Case {
    std::string name, head, unit;
    size_t bytes;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"formatting_low_deep", "<b>" + repeat("<div>", 300), paragraph, 1'000'000, true},
      {"formatting_low_deep", "<b>" + repeat("<div>", 300), paragraph, 5'900'000, true},
      {"formatting_high_deep", repeat("<div>", 2'000) + "<b>", paragraph, 5'900'000, false},
  };
  for (const Case& c : cases) {
    std::string html = c.head;
    while (html.size() + c.unit.size() < c.bytes) html += c.unit;
    const std::string at = c.name + " at " + std::to_string(c.bytes);
    const uint64_t limit = sanitize::limits_for(html.size()).steps;
    EXPECT_EQ(sanitize::reading_for_parser(html).work.steps <= limit, c.passes) << at;
  }
  std::string small = "<b>" + repeat("<div>", 300);
  while (small.size() < 200'000) small += paragraph;
  EXPECT_EQ(sanitize::parsed_article_html(small), small);
}

// Work the tree builder does on tags the tokenizer may read as text, or on a list that keeps a
// marker for every cell: counted, so at a few hundred kilobytes each is refused by its steps.
// Cells and captions closed alone leave no marker.
TEST(SanitizeEditorShapes, WorkOnTagsThatMayBeTextIsCounted) {
  struct Case {
    std::string name, html;
    bool within;
  };
  const std::string deep = repeat("<div>", 4000);
  const std::string scopes = repeat("</p>", 100'000);
  const std::vector<Case> cases = {
      {"select_then_raw_text", "<select><xmp></select>" + deep + scopes, false},
      {"select_then_rcdata", "<select><textarea></select>" + deep + scopes, false},
      {"annotation_raw_text", "<math><annotation-xml><xmp>" + deep + scopes, false},
      {"svg_cdata", "<svg><![CDATA[ > <p><xmp> ]]>" + deep + scopes, false},
      {"script_escape",
       deep + "<script><!--<script></script></div>-->" + deep + "</script>" + scopes, false},
      {"raw_text_closes_nothing",
       deep + "<textarea>" + repeat("</div>", 4000) + "</textarea>" + scopes, false},
      {"cell_markers_left_open",
       "<table><td>" + repeat("<object><td>", 20'000) + "</table>" + repeat("<b></b>", 20'000),
       false},
      {"cells_close_their_markers",
       "<table><td>" + repeat("<span><td>", 20'000) + "</table>" + repeat("<b></b>", 20'000), true},
      {"captions_close_their_markers",
       repeat("<table><caption>c</caption><tr><td>x</table>", 8'000) + repeat("<b></b>", 20'000),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize::within_steps(c.html), c.within) << c.name;
}

// Whole saves of those shapes at megabytes: stored whole or refused by a count, never by the CPU
// guard; which of the two depends on what the sanitiser takes out before parsing. A row a shape,
// for the reason above; each row builds only its own input.
struct HiddenWorkShape {
  const char* name;
  const char* before;  // raw text the select or foreign content hides, or
  const char* inner;   // an element that leaves a marker in every cell
  const char* after;   // what the cells are followed by
};

void PrintTo(const HiddenWorkShape& shape, std::ostream* os) {
  *os << shape.name;
}

class HiddenWork : public testing::TestWithParam<HiddenWorkShape> {};

TEST_P(HiddenWork, AnsweredByACount) {
  const HiddenWorkShape& shape = GetParam();
  std::string html;
  if (*shape.before) {
    html = std::string(shape.before) + "</select>" + repeat("<div>", 20'000) +
           repeat("</p>", 1'000'000);
  } else {
    const std::string inner = shape.inner;
    html = "<table><td>" + repeat("<" + inner + "><td>", 150'000) + "</table>";
    html +=
        std::string_view(shape.after) == "b" ? repeat("<b></b>", 400'000) : repeat("<a>", 600'000);
  }
  try {
    EXPECT_EQ(sanitize::article_html(html).find("&lt;"), std::string::npos);
  } catch (const Error&) {
    EXPECT_NE(static_cast<int>(sanitize::last_refusal()),
              static_cast<int>(sanitize::Refusal::guard));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HiddenWork,
    testing::Values(HiddenWorkShape{"select_xmp", "<select><xmp>", "", ""},
                    HiddenWorkShape{"select_style", "<select><style>", "", ""},
                    HiddenWorkShape{"select_title", "<select><title>", "", ""},
                    HiddenWorkShape{"select_iframe", "<select><iframe>", "", ""},
                    HiddenWorkShape{"select_noembed", "<select><noembed>", "", ""},
                    HiddenWorkShape{"select_noframes", "<select><noframes>", "", ""},
                    HiddenWorkShape{"select_plaintext", "<select><plaintext>", "", ""},
                    HiddenWorkShape{"annotation_xmp", "<math><annotation-xml><xmp>", "", ""},
                    HiddenWorkShape{"svg_mi_xmp", "<svg><mi><xmp>", "", ""},
                    HiddenWorkShape{"svg_cdata", "<svg><![CDATA[ > <p><xmp> ]]>", "", ""},
                    HiddenWorkShape{"object_b", "", "object", "b"},
                    HiddenWorkShape{"object_a", "", "object", "a"},
                    HiddenWorkShape{"applet_b", "", "applet", "b"},
                    HiddenWorkShape{"applet_a", "", "applet", "a"},
                    HiddenWorkShape{"marquee_b", "", "marquee", "b"},
                    HiddenWorkShape{"marquee_a", "", "marquee", "a"}),
    [](const testing::TestParamInfo<HiddenWorkShape>& i) { return std::string(i.param.name); });

// Rules of the tree builder the count once missed, each shown on the input that found it. Where
// gumbo's tree nests a level a unit, so does the count (a tree nests at most two levels for each
// the stack holds: elements taken from the middle of the stack leave their children in place),
// and at a megabyte each is refused by its steps, as "<p><b>x</p><br>" is.
TEST(SanitizeEditorShapes, CountFollowsRulesItOnceMissed) {
  struct Case {
    std::string name, before, unit;
    bool refused_at_a_megabyte = true;
  };
  std::string names = "<svg>";
  for (int i = 0; i < 100; ++i) names += "<g" + std::string(1400, 'a') + ">";
  const std::vector<Case> cases = {
      // </br> is read as <br>: it re-creates the bold closed with the paragraph, in the body.
      {"br_end_tag", "", "<p><b>x</p></br>y"},
      // Before a block either is read within it, so these do not nest at all.
      {"br_end_tag_before_a_block", "", "<p><b>x</p></br>", false},
      {"br_start_tag_before_a_block", "", "<p><b>x</p><br>", false},
      // </form> takes only the form off the stack: the div opened within it stays open.
      {"form_end_tag", "", "<form><div></form>"},
      // Every end tag in svg reads each open svg element's name again.
      {"foreign_end_tags_read_names", names, "</x>"},
  };
  for (const Case& c : cases) {
    const Depths small = depths_of(c.before + repeat(c.unit, 300));
    EXPECT_GE(2 * small.counted + 16, small.parsed) << c.name;
    std::string large = c.before;
    while (large.size() < (size_t{1} << 20)) large += c.unit;
    EXPECT_EQ(sanitize::within_steps(large), !c.refused_at_a_megabyte) << c.name;
  }
}

// Every tag name gumbo knows, and one it does not.
std::vector<std::string> known_names() {
  std::vector<std::string> names;
  for (int t = 0; t < GUMBO_TAG_UNKNOWN; ++t)
    names.emplace_back(gumbo_normalized_tagname(static_cast<GumboTag>(t)));
  names.emplace_back("x-y");
  return names;
}

// Notes `html` where gumbo's tree nests far deeper than the count's deepest point: a tree nests at
// most two levels for each the stack holds.
void note_miss(std::vector<std::string>& misses, const std::string& context,
               const std::string& html) {
  const Depths d = depths_of(html);
  if (2 * d.counted + 16 < d.parsed)
    misses.push_back(context + " " + html.substr(0, 80) + ": counted " + std::to_string(d.counted) +
                     ", parsed " + std::to_string(d.parsed));
}

std::string shown(const std::vector<std::string>& misses) {
  std::string out = std::to_string(misses.size()) + " misses:\n";
  for (size_t i = 0; i < std::min<size_t>(misses.size(), 40); ++i) out += misses[i] + "\n";
  return out;
}

// Every tag name gumbo knows, as start tag, end tag, self-closing tag, with attributes and as an
// element with its end, repeated in each context that changes how the tree builder reads it: where
// gumbo's tree nests with the units, the count's deepest point must follow. A rule the count
// misses shows here as a tree a hundred levels deep that the count holds shallow.
TEST(SanitizeEditorShapes, CountFollowsEveryTagInEveryContext) {
  struct Context {
    const char *name, *before, *unit;  // `unit` opens the context again in every unit
  };
  const Context contexts[] = {
      {"body", "", ""},
      {"formatting_open", "", "<p><b>x"},
      {"formatting_closed", "", "<p><b>x</p>"},
      {"heading", "", "<h2><i>x"},
      {"item", "<ul>", "<li><b>x"},
      {"button", "", "<button><em>x"},
      {"table", "<table>", ""},
      {"row", "<table><tr>", ""},
      {"cell", "<table><tr><td>", ""},
      {"cell_each", "<table>", "<tr><td><b>x"},
      {"caption", "<table><caption>", ""},
      {"select", "<select>", ""},
      {"option_each", "", "<select><option>"},
      {"svg", "<svg>", ""},
      {"svg_each", "", "<svg><g>"},
      {"foreign_object", "<svg><foreignObject>", ""},
      {"math", "<math>", ""},
      {"math_text", "<math><mi>", ""},
  };
  const std::vector<std::string> names = known_names();
  const std::vector<std::string> forms = {"<{}>", "</{}>", "<{}/>", "<{} a=1 b>", "<{}>x</{}>"};
  constexpr size_t kUnits = 100;
  std::vector<std::string> misses;
  for (const Context& c : contexts) {
    for (const std::string& name : names) {
      for (const std::string& form : forms) {
        std::string tag = form;
        for (size_t at = tag.find("{}"); at != std::string::npos; at = tag.find("{}", at))
          tag.replace(at, 2, name);
        note_miss(misses, c.name, c.before + repeat(c.unit + tag, kUnits));
      }
    }
  }
  EXPECT_TRUE(misses.empty()) << shown(misses);
}

// Every pair of those names, start tag then start or end tag, in the body and where a block
// closed formatting before them.
TEST(SanitizeEditorShapes, CountFollowsEveryPairOfTags) {
  const std::vector<std::string> names = known_names();
  constexpr size_t kUnits = 40;
  std::vector<std::string> misses;
  for (const char* before : {"", "<p><b>x</p>"})
    for (const std::string& first : names)
      for (const std::string& second : names)
        for (const std::string& pair :
             {"<" + first + "><" + second + ">", "<" + first + "></" + second + ">"})
          note_miss(misses, before, before + repeat(pair, kUnits));
  EXPECT_TRUE(misses.empty()) << shown(misses);
}

}  // namespace

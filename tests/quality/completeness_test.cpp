/*
 * Checks completeness_check, which awards points per part of a post and reports each part as an
 * entry in the details. Most tests build a PostInput, change one or two fields and compare a
 * single entry, either by value or as dumped JSON. The last test turns to the total, from an empty
 * post to one that earns every point. Inputs are chosen right at the limits, so a shifted
 * comparison shows up.
 */
#include <gtest/gtest.h>

#include <string>

#include "quality/quality.h"
#include "support/builders.h"

namespace quality {
namespace {

using testsupport::words;

// Runs the whole check again on every call, so changes made to a post between two calls are seen.
// The entry is returned by value because the result it comes from is a temporary. A missing key
// throws and fails the test.
json entry(const PostInput& p, const char* key) {
  return completeness_check(p).details.at(key);
}

PostInput with_content(std::string html) {
  PostInput p;
  p.content = std::move(html);
  return p;
}

TEST(Completeness, WordCountBands) {
  // The counts come in pairs around each limit: 799 and 800, 1199 and 1200, 1499 and 1500. Points
  // are given from 800 words on, but passed needs the full 1500.
  struct Case {
    int words, points;
  } cases[] = {{0, 0}, {799, 0}, {800, 5}, {1199, 5}, {1200, 10}, {1499, 10}, {1500, 20}};
  for (const auto& c : cases) {
    json e = entry(with_content(words(c.words, "woord")), "word_count");
    EXPECT_EQ(e.at("count"), c.words);
    EXPECT_EQ(e.at("points"), c.points) << c.words;
    EXPECT_EQ(e.at("passed"), c.words >= 1500);
    EXPECT_EQ(e.at("min"), 1500);
  }
  // Words in Greek or Cyrillic script and bare numbers do not count as words.
  EXPECT_EQ(entry(with_content("Ελληνικά 2024 Русский"), "word_count").at("count"), 0);
}

TEST(Completeness, HeadingsAndStructure) {
  // One character more than the 100 that still fall short of an introduction.
  const std::string intro = std::string(101, 'x');
  struct Case {
    std::string html;
    std::string h2, structure;
  } cases[] = {
      {intro + " tot slot", R"({"count":0,"passed":false,"points":0})",
       R"({"has_body":false,"has_conclusion":true,"has_intro":true,"passed":false,"points":0})"},
      {"<H2 class=\"x\">a</h2>" + intro, R"({"count":1,"passed":false,"points":8})",
       R"({"has_body":false,"has_conclusion":false,"has_intro":true,"passed":false,"points":0})"},
      {"<h2>Conclusion</h2><h2>b</h2>" + intro, R"({"count":2,"passed":true,"points":15})",
       R"({"has_body":true,"has_conclusion":false,"has_intro":true,"passed":false,"points":5})"},
      {"<h2></h2><h2></h2>ten slotte" + intro, R"({"count":2,"passed":true,"points":15})",
       R"({"has_body":true,"has_conclusion":true,"has_intro":true,"passed":true,"points":10})"},
      // 100 characters of plain text are not an introduction.
      {"<h2></h2><h2></h2>Samenvatting" + std::string(88, 'x'),
       R"({"count":2,"passed":true,"points":15})",
       R"({"has_body":true,"has_conclusion":true,"has_intro":false,"passed":false,"points":0})"},
      {"<h2></h2><h2></h2>" + std::string(98, 'x') + "éé",
       R"({"count":2,"passed":true,"points":15})",
       R"({"has_body":true,"has_conclusion":false,"has_intro":false,"passed":false,"points":0})"},
  };
  // Two h2 headings make a body, even when they are empty. Structure earns 5 points for
  // introduction plus body and 10 when a conclusion joins them; a conclusion without one of the
  // other two earns nothing. An English "Conclusion" heading is not recognised. The last row has
  // 98 + 2 = 100 characters but 102 bytes in UTF-8, so it shows that length is measured in
  // characters.
  for (const auto& c : cases) {
    PostInput p = with_content(c.html);
    EXPECT_EQ(entry(p, "h2_headings").dump(), c.h2) << c.html;
    EXPECT_EQ(entry(p, "structure").dump(), c.structure) << c.html;
  }
}

// One post is carried through the whole test and changed step by step, so the order of the blocks
// matters: the meta block, for instance, relies on meta_title being set before the description is
// filled.
TEST(Completeness, FieldsAndCounts) {
  PostInput p;
  EXPECT_EQ(entry(p, "faq_items").dump(), R"({"count":0,"min":2,"passed":false,"points":0})");
  p.faq_items = 1;
  EXPECT_EQ(entry(p, "faq_items").dump(), R"({"count":1,"min":2,"passed":false,"points":7})");
  p.faq_items = 3;
  EXPECT_EQ(entry(p, "faq_items").dump(), R"({"count":3,"min":2,"passed":true,"points":15})");

  // The text "0" counts as missing, just like an empty string.
  for (std::string v : {"", "0"}) {
    p.excerpt = p.focus_keyword = v;
    EXPECT_EQ(entry(p, "has_excerpt").dump(), R"({"passed":false,"points":0})");
    EXPECT_EQ(entry(p, "has_focus_keyword").dump(), R"({"passed":false,"points":0})");
  }
  // No trimming takes place: blanks alone, or a zero with anything beside it, count as filled in.
  for (std::string v : {" 0", "00", "  "}) {
    p.excerpt = p.focus_keyword = v;
    EXPECT_EQ(entry(p, "has_excerpt").dump(), R"({"passed":true,"points":10})");
    EXPECT_EQ(entry(p, "has_focus_keyword").dump(), R"({"passed":true,"points":10})");
  }

  p.meta_title = "";
  p.meta_description = "Omschrijving";
  EXPECT_EQ(entry(p, "has_meta").dump(),
            R"({"note":"Only one of meta title/description present","passed":false,"points":5})");
  p.meta_title = "Titel";
  // Now the title is present and the description counts as missing, which must give the same half
  // score and note as the reverse case above.
  p.meta_description = "0";
  EXPECT_EQ(entry(p, "has_meta").dump(),
            R"({"note":"Only one of meta title/description present","passed":false,"points":5})");
  p.meta_description = "Omschrijving";
  EXPECT_EQ(entry(p, "has_meta").dump(), R"({"passed":true,"points":10})");

  EXPECT_EQ(entry(p, "in_cluster").dump(), R"({"passed":false,"points":0})");
  p.cluster_id = true;
  EXPECT_EQ(entry(p, "in_cluster").dump(), R"({"passed":true,"points":10})");
}

TEST(Completeness, ScoreHasAFloorOf70) {
  PostInput p;
  // An empty post earns no points at all, so the 70 is purely the lower bound.
  EXPECT_EQ(completeness_check(p).score, 70.0);
  p.content = "<h2>a</h2><h2>b</h2>" + words(1500, "woord") + " tot slot";
  p.excerpt = p.focus_keyword = p.meta_title = p.meta_description = "x";
  p.faq_items = 2;
  p.cluster_id = true;
  CheckResult full = completeness_check(p);
  // The parts add up to 100: 20 for words, 15 for headings, 10 for structure, 15 for FAQ items and
  // 10 each for excerpt, keyword, meta and cluster.
  EXPECT_EQ(full.score, 100.0);
  EXPECT_TRUE(full.passed);
  p.cluster_id = false;
  p.excerpt = "0";
  p.meta_description = "";
  // The cluster and the excerpt are lost entirely and the meta pair by half. The sum stays above
  // 70, so the lower bound does not hide the subtraction.
  EXPECT_EQ(completeness_check(p).score, 75.0);  // 100 - 10 - 10 - 5
}

}  // namespace
}  // namespace quality

/*
 * Tests the rules for step lists without a store or a model. The built-in lists are read into
 * steps, normalize_steps turns any list into one that can run and returns notes on what it
 * changed, and two small rules decide whether a failure stops a run and whether a step needs an
 * article first. The cases are tables of input and expected output, so a new rule usually means a
 * new row.
 */
#include "pipelines/pipelines.h"

#include <gtest/gtest.h>

#include "pipeline_fixture.h"

namespace {

using json = nlohmann::json;
using flow::Step;
using pipetest::make_step;

std::vector<std::string> types_of(const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const auto& s : steps) out.push_back(s.type);
  return out;
}
std::vector<std::string> ids_of(const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const auto& s : steps) out.push_back(s.id);
  return out;
}

TEST(DefaultSteps, ListPerKind) {
  auto article = flow::read_default_steps(flow::default_steps("article"));
  EXPECT_EQ(types_of(article),
            (std::vector<std::string>{"research", "competitors", "write", "seo_review",
                                      "eeat_review", "tailored_rewrite", "resolve_sources",
                                      "final_polish", "clean_html", "validate_links", "images"}));
  // Index 7 is final_polish; its label is pinned here because the type list above doesn't cover
  // labels.
  EXPECT_EQ(article[7].label, "Final polish (Claude)");
  EXPECT_EQ(
      types_of(flow::read_default_steps(flow::default_steps("product"))),
      (std::vector<std::string>{"product_research", "competitors", "write", "ensure_product_blocks",
                                "clean_html", "validate_links", "images"}));
  auto rewrite = flow::read_default_steps(flow::default_steps("rewrite"));
  EXPECT_EQ(types_of(rewrite),
            (std::vector<std::string>{"rewrite", "clean_html", "validate_links", "images"}));
  EXPECT_EQ(rewrite[0].label, "Rewrite with the feedback");
  // Kinds compare exactly: anything else is an article.
  EXPECT_EQ(flow::default_steps("Product").size(), 11u);
  EXPECT_EQ(
      flow::step("write", "Write the article").dump(),
      R"({"config":{},"enabled":true,"id":"write","label":"Write the article","type":"write"})");
}

TEST(NormalizeSteps, PutsTheWritingStepBack) {
  // The ids show both which steps remain and where the missing one was put; the notes must match
  // in text and order.
  struct Case {
    const char* kind;
    std::vector<Step> steps;
    std::vector<std::string> ids;
    std::vector<std::string> notes;
  };
  // The writing step goes in front of the first step that needs an article, or at the end if there
  // is none. So it comes first before clean_html, last after research and competitors, and between
  // "rewrite" and "images" in the mixed list. Removal notes come before the note about the step
  // put back.
  const Case cases[] = {
      {"article", {}, {"write"}, {"'Write the article' is required and was put back"}},
      {"rewrite",
       {make_step("clean_html"), make_step("validate_links")},
       {"rewrite", "clean_html", "validate_links"},
       {"'Rewrite with the feedback' is required and was put back"}},
      {"article",
       {make_step("research"), make_step("competitors")},
       {"research", "competitors", "write"},
       {"'Write the article' is required and was put back"}},
      // A step of another type holding the id "write" pushes the put-back step to write_2.
      {"article",
       {Step{"write", "research", "", true, json::object()}},
       {"write", "write_2"},
       {"'Write the article' is required and was put back"}},
      {"article",
       {make_step("nope"), make_step("alsonope")},
       {"write"},
       {"Removed unknown step 'nope'", "Removed unknown step 'alsonope'",
        "'Write the article' is required and was put back"}},
      // In an article list a rewrite step is no writing step, and the reverse.
      {"article",
       {make_step("rewrite"), make_step("images")},
       {"rewrite", "write", "images"},
       {"'Write the article' is required and was put back"}},
      {"rewrite",
       {make_step("write")},
       {"write", "rewrite"},
       {"'Rewrite with the feedback' is required and was put back"}},
  };
  for (const auto& c : cases) {
    auto out = flow::normalize_steps(c.kind, c.steps);
    // The kind and the number of input steps are printed on failure, as the loop would otherwise
    // not show which case broke.
    EXPECT_EQ(ids_of(out.steps), c.ids) << c.kind << " " << c.steps.size();
    EXPECT_EQ(out.notes, c.notes);
  }
  auto empty = flow::normalize_steps("article", {});
  // The step put back is complete: it has a label, is switched on and has an empty object as
  // config.
  EXPECT_EQ(empty.steps[0], (Step{"write", "write", "Write the article", true, json::object()}));
}

TEST(NormalizeSteps, MakesIdsUniqueAndConfigsObjects) {
  std::vector<Step> steps = {
      Step{"x", "research", "", true, json::array()},
      Step{"x", "write", "", true, "text"},
      Step{"x", "images", "", true, json()},
      Step{"x_2", "clean_html", "", true, json{{"k", 1}}},
      Step{"  ", "images", "", true, json::object()},
      Step{"", "images", "", true, json::object()},
  };
  // Ids are settled from front to back. The first "x" stays, the next become "x_2" and "x_3", and
  // the fourth step's own "x_2" is then taken, so it becomes "x_2_2". Blank ids take the type as
  // their id: "images", then "images_2".
  auto out = flow::normalize_steps("article", steps);
  EXPECT_EQ(ids_of(out.steps),
            (std::vector<std::string>{"x", "x_2", "x_3", "x_2_2", "images", "images_2"}));
  // The first three configs are an array, a text and null, and each becomes {}. The fourth is
  // already an object and keeps its content.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out.steps[i].config, json::object());
  EXPECT_EQ(out.steps[3].config, json({{"k", 1}}));
  // Repairs to ids and configs are made without a note.
  EXPECT_TRUE(out.notes.empty());
}

TEST(NormalizeSteps, SwitchesTheFirstWritingStepOn) {
  // One active writer is enough, so just the first is forced on; the second stays off as the user
  // left it.
  auto out =
      flow::normalize_steps("article", {make_step("write", "", json::object(), false),
                                        Step{"write2", "write", "Second", false, json::object()}});
  EXPECT_TRUE(out.steps[0].enabled);
  EXPECT_FALSE(out.steps[1].enabled);
  EXPECT_EQ(out.notes,
            (std::vector<std::string>{"'write' cannot be switched off: it writes the article"}));

  // The note uses the label if there is one. Above, with an empty label, it says 'write'.
  auto labelled =
      flow::normalize_steps("article", {make_step("write", "My writer", json::object(), false)});
  EXPECT_EQ(
      labelled.notes,
      (std::vector<std::string>{"'My writer' cannot be switched off: it writes the article"}));
}

TEST(StepRules, StopsOnErrorAndNeedsArticle) {
  struct Case {
    const char* type;
    json config;
    bool stops;
  };
  // Without a setting, write and rewrite stop and the others go on. The exact texts "stop" and
  // "continue" override that. Anything else, such as "Continue", "Stop" or the number 1, is
  // ignored and leaves the type's default in force.
  const Case cases[] = {
      {"write", json::object(), true},
      {"rewrite", json::object(), true},
      {"research", json::object(), false},
      {"images", {{"on_error", "stop"}}, true},
      {"write", {{"on_error", "continue"}}, false},
      {"write", {{"on_error", "Continue"}}, true},
      {"research", {{"on_error", "Stop"}}, false},
      {"write", {{"on_error", 1}}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(flow::stops_on_error(make_step(c.type, "", c.config)), c.stops)
        << c.type << " " << c.config.dump();

  // These steps work on an existing article, so a run skips them while there is none.
  for (const char* t : {"images", "resolve_sources", "seo_review", "clean_html", "tailored_rewrite",
                        "ensure_product_blocks", "eeat_review", "final_polish", "validate_links"})
    EXPECT_TRUE(flow::needs_article(t)) << t;
  // These can run before there is an article. Types compare exactly, so "Images" and an empty type
  // don't count as needing one.
  for (const char* t : {"write", "rewrite", "research", "competitors", "product_research",
                        "custom_llm", "http_request", "Images", ""})
    EXPECT_FALSE(flow::needs_article(t)) << t;
}

}  // namespace

/*
 * Checks the table that maps a step type's name to its executor, catalogue entry and article flag.
 * The first tests use small tables of their own and executors that return fixed texts, which shows
 * which registration is in force. The later ones register types in the engine's shared table, or
 * replace its shared operations, and follow the effect through the catalogue, normalising and real
 * runs. Because that state is shared, their fixture copies it beforehand and puts it back after
 * each test.
 */
#include "pipelines/step_types.h"

#include <gtest/gtest.h>

#include <cctype>

#include "pipeline_fixture.h"
#include "pipelines/operations.h"
#include "platform/error.h"

namespace {

using json = nlohmann::json;
using pipetest::make_step;

// The text is captured by value, so the executor stays valid after this call returns. It ignores
// its arguments, which lets tests run it with an empty state.
flow::StepExecutor answering(std::string text) {
  return [text](const flow::Step&, const flow::Env&, flow::State&, const std::string&) {
    return text;
  };
}

// The type member has to equal the name it is registered under, or the table refuses the entry. A
// different label gives an entry that is valid but not equal to the first.
json entry_of(const std::string& type, const std::string& label = "Label") {
  return json{{"type", type},   {"label", label}, {"group", "Custom"},
              {"llm_calls", 0}, {"help", "Help"}, {"fields", json::array()}};
}

std::vector<std::string> names(const flow::StepTable& table) {
  std::vector<std::string> out;
  for (const auto& t : table.types()) out.push_back(t.name);
  return out;
}

// The name must be registered, as the result of find() is used without a check. Env and state are
// empty, so this suits executors that need neither.
std::string result_of(const flow::StepTable& table, const std::string& name) {
  flow::Env env;
  flow::State state;
  return table.find(name)->execute(make_step(name), env, state, "");
}

// Two built-in types: "a" needs an article, "b" does not.
flow::StepTable small_table() {
  // The values are, in order, name, executor, catalogue entry and article flag. In add(), a null
  // entry or an empty flag means that none is given.
  return flow::StepTable(
      {{"a", answering("a1"), entry_of("a"), true}, {"b", answering("b1"), entry_of("b"), false}});
}

TEST(StepTable, RefusesRegistrationsThatWouldBreakTheCatalogue) {
  flow::StepTable table = small_table();
  table.add({"c", answering("c1"), entry_of("c"), std::nullopt});
  struct Case {
    flow::StepType type;
    std::string error;
  };
  // The first five cases are refused for what they contain. The last is a sound registration by
  // itself and fails because "c" was added earlier with another label. The two wrong entries for
  // "d" are one of another type and an array that holds the right one.
  const Case cases[] = {
      {{"", answering("x"), entry_of(""), {}}, "A step type needs a name"},
      {{"d", nullptr, entry_of("d"), {}}, "Step type 'd' has nothing to run"},
      {{"d", answering("x"), entry_of("e"), {}},
       "The catalogue entry of step type 'd' is not of that type"},
      {{"d", answering("x"), json::array({entry_of("d")}), {}},
       "The catalogue entry of step type 'd' is not of that type"},
      {{"d", answering("x"), nullptr, true}, "Step type 'd' needs a catalogue entry"},
      {{"c", answering("x"), entry_of("c", "Other"), {}},
       "Step type 'c' is already registered with another entry"},
  };
  for (const auto& c : cases) {
    try {
      table.add(c.type);
      ADD_FAILURE() << "accepted: " << c.error;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  // A refused registration leaves no trace: "c" keeps its entry and executor, and "d" was not
  // added by any of its four attempts.
  EXPECT_EQ(names(table), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(table.find("c")->entry, entry_of("c"));
  EXPECT_EQ(result_of(table, "c"), "c1");
  EXPECT_EQ(table.find("d"), nullptr);
}

TEST(StepTable, TakesOverATypeInItsPlace) {
  flow::StepTable table = small_table();
  table.add({"c", answering("c1"), entry_of("c"), true});
  // Built-in types take a new executor, and a new entry or flag only where one is given.
  table.add({"a", answering("a2"), nullptr, std::nullopt});
  // Unlike an added type, a built-in one accepts a changed entry. The flag goes from false to true
  // with it.
  table.add({"b", answering("b2"), entry_of("b", "New label"), true});
  // An added type takes a new executor with its own entry again, or with none.
  table.add({"c", answering("c2"), entry_of("c"), std::nullopt});
  // For "c" the flag starts as true, is kept by the registration without one, and becomes false
  // here. The entry stays, since none is given.
  table.add({"c", answering("c3"), nullptr, false});

  // Taking over a type keeps its position, so the order is that of the first registrations.
  EXPECT_EQ(names(table), (std::vector<std::string>{"a", "b", "c"}));
  struct Expected {
    std::string name;
    json entry;
    bool needs_article;
    std::string result;
  };
  const Expected expected[] = {
      {"a", entry_of("a"), true, "a2"},
      {"b", entry_of("b", "New label"), true, "b2"},
      {"c", entry_of("c"), false, "c3"},
  };
  for (const auto& e : expected) {
    const flow::StepType* t = table.find(e.name);
    // Ends the test if the type is missing, before the pointer is used below.
    ASSERT_NE(t, nullptr) << e.name;
    EXPECT_EQ(t->entry, e.entry) << e.name;
    EXPECT_EQ(t->needs_article, e.needs_article) << e.name;
    EXPECT_EQ(result_of(table, e.name), e.result) << e.name;
  }
}

// Runs against the engine's own table and operations, and puts both back afterwards.
class RegisteredStepTest : public pipetest::PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    brief_ = make_brief(make_site("My Site"));
    env_ = env_for(brief_);
  }
  // Both objects are shared by the process. Without this, the types and operations registered here
  // would stay in place for later tests and upset their counts and catalogues.
  void TearDown() override {
    flow::step_table() = saved_table_;
    flow::operations() = saved_operations_;
    PipelineTest::TearDown();
  }
  // Copied at construction, before a test can register anything.
  const flow::StepTable saved_table_ = flow::step_table();
  const flow::Operations saved_operations_ = flow::operations();
  std::int64_t brief_ = 0;
  flow::Env env_;
};

TEST_F(RegisteredStepTest, NewTypesRunShowInTheCatalogueAndSurviveNormalising) {
  const json before = flow::catalog();
  // Writes its extra instructions into the article, so a run shows that they reach the executor.
  // With no flag given, the type counts as not needing an article.
  flow::register_step_type(
      {"outline",
       [](const flow::Step& step, const flow::Env&, flow::State& state, const std::string& extra) {
         state.article["content"] = "<p>" + extra + "</p>";
         return "outlined by " + step.display_name();
       },
       entry_of("outline"), std::nullopt});
  flow::register_step_type(
      {"shout",
       [](const flow::Step&, const flow::Env&, flow::State& state, const std::string&) {
         std::string content = flow::text_member(state.article, "content");
         // toupper takes an int that must be in the range of unsigned char, and a plain char may
         // be negative, hence the inner cast.
         for (char& c : content) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         state.article["content"] = content;
         // An empty result gives a progress line without a dash and detail.
         return std::string();
       },
       entry_of("shout"), true});

  // New entries go at the end of the catalogue, in the order of registration.
  json expected = before;
  expected.push_back(entry_of("outline"));
  expected.push_back(entry_of("shout"));
  EXPECT_EQ(flow::catalog(), expected);
  std::vector<std::string> types = flow::known_step_types();
  // 16 types were there before and two are new, so these have indexes 16 and 17. A new built-in
  // type shifts all three numbers.
  ASSERT_EQ(types.size(), 18u);
  EXPECT_EQ(types[16], "outline");
  EXPECT_EQ(types[17], "shout");
  EXPECT_TRUE(flow::needs_article("shout"));
  EXPECT_FALSE(flow::needs_article("outline"));

  // The writer goes back in before the first step that needs an article.
  auto normalized = flow::normalize_steps(
      "article", {make_step("shout"), make_step("outline"), make_step("nope")});
  std::vector<std::string> kept;
  for (const auto& s : normalized.steps) kept.push_back(s.type);
  // The unknown type is dropped and the missing writer put in front of "shout", the first step
  // that needs an article. The registered types stay, in their given order.
  EXPECT_EQ(kept, (std::vector<std::string>{"write", "shout", "outline"}));
  EXPECT_EQ(normalized.notes,
            (std::vector<std::string>{"Removed unknown step 'nope'",
                                      "'Write the article' is required and was put back"}));

  // The steps are run as given, without normalising, so no writer is added. The first "shout"
  // finds no article and is skipped, "outline" stores "<p>plan</p>", and the second "shout" turns
  // it into "<P>PLAN</P>", tags included.
  flow::State out = flow::run(
      env_, {make_step("shout"), make_step("outline", "Outline", {{"extra_instructions", "plan"}}),
             make_step("shout")});
  EXPECT_EQ(out.article["content"], "<P>PLAN</P>");
  EXPECT_EQ(log_lines(brief_),
            (std::vector<std::string>{
                "\u25b6 shout",
                "\u2713 shout (#s) \u2014 skipped (no article yet \u2014 put this step after "
                "'Write the article')",
                "\u25b6 Outline", "\u2713 Outline (#s) \u2014 outlined by Outline", "\u25b6 shout",
                "\u2713 shout (#s)"}));
}

TEST_F(RegisteredStepTest, TakingOverABuiltInTypeKeepsTheCatalogue) {
  const json before = flow::catalog();
  // With neither entry nor flag given, this swaps the executor and leaves the rest of the built-in
  // type as it was.
  flow::register_step_type(
      {"research",
       [](const flow::Step&, const flow::Env&, flow::State& state, const std::string& extra) {
         state.research_notes = "notes: " + extra;
         return "own research";
       },
       nullptr, std::nullopt});
  EXPECT_EQ(flow::catalog(), before);
  EXPECT_FALSE(flow::needs_article("research"));

  flow::State state;
  // Runs a single step directly. The extra instructions from its config arrive as the executor's
  // last argument, and the text it returns comes back unchanged.
  EXPECT_EQ(flow::exec(make_step("research", "", {{"extra_instructions", "x"}}), env_, state),
            "own research");
  EXPECT_EQ(state.research_notes, "notes: x");
}

TEST_F(RegisteredStepTest, StepsCallTheInstalledOperations) {
  auto& ops = flow::operations();
  ops.research_topic = [](const flow::RefineCtx&, const flow::ArticleInput& input,
                          const std::string&) {
    // Two queries and one source, the counts that the step's progress text reports below.
    return flow::ResearchResult{
        "facts on " + input.focus_keyword, {"q1", "q2"}, json::array({json::object()})};
  };
  ops.seo_review = [](const flow::RefineCtx&, const flow::ArticleInput&, const json& article,
                      const std::string& extra) {
    // Joins the extra instructions with the article's fact sheet, which makes both inputs of the
    // review visible in its summary.
    return json{{"summary", extra + " / " + flow::text_member(article, "research_fact_sheet")}};
  };
  ops.refine_prompt_template = [](std::string_view key) { return "template " + std::string(key); };

  flow::State state;
  // Content is set by hand, as no writer runs in this test.
  state.article = {{"content", "<p>x</p>"}};
  // Research has to run before the review: it fills research_notes, and the review then finds that
  // text as research_fact_sheet in the article it is given.
  EXPECT_EQ(flow::exec(make_step("research"), env_, state), "2 queries, 1 sources");
  EXPECT_EQ(state.research_notes, "facts on " + env_.focus_keyword);
  // A review's progress line says "done"; the review itself goes into its slot.
  EXPECT_EQ(
      flow::exec(make_step("seo_review", "", {{"extra_instructions", "be strict"}}), env_, state),
      "done");
  EXPECT_EQ(state.seo_review["summary"], "be strict / facts on " + env_.focus_keyword);
  // The default prompt for final_polish comes from the installed operation, which is called with
  // the step type as its key.
  EXPECT_EQ(flow::pipeline_default_prompt("final_polish", "en"), "template final_polish");
}

}  // namespace

/*
 * Checks how a pipeline's step list is read from JSON text and written back. The strict reader
 * turns text into Step records or throws for the whole list, while the reader for default lists
 * drops the elements it cannot use. Written text is read again to show that nothing is lost, and a
 * separate search reports repeated members, which an ordinary JSON parse would hide by keeping one
 * value.
 */
#include "pipelines/step.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace {

using json = nlohmann::json;
using flow::Step;

// Turns the outcome into a string so that tables can compare it: the error's text, or "(read)" if
// nothing was thrown. Exceptions of types other than Error pass through and fail the test.
std::string read_error(const std::string& text) {
  try {
    flow::read_steps_text(text);
  } catch (const Error& e) {
    return e.what();
  }
  return "(read)";
}

TEST(StepReader, FillsDefaultsAndIgnoresOtherMembers) {
  auto steps = flow::read_steps_text(R"([{"id":"w","type":"write","extra":1}])");
  ASSERT_EQ(steps.size(), 1u);
  // Label, enabled and config are optional and become an empty string, true and null.
  EXPECT_EQ(steps[0], (Step{"w", "write", "", true, json()}));
  // The unknown member does not survive a write.
  EXPECT_EQ(flow::write_steps_text(steps),
            R"([{"id":"w","type":"write","label":"","enabled":true,"config":null}])");
}

TEST(StepReader, RejectsWhatDoesNotFitTheRecord) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Values are not converted: 0 and "false" are no booleans, and a null label is an error although
  // a missing one is fine. The wording is compared in full, so changing a message in the reader
  // means changing it here.
  const Case cases[] = {
      {R"([{"type":"write"}])", "missing field `id`"},
      {R"([{"id":"w"}])", "missing field `type`"},
      {R"([{"id":"w","type":"write","label":"a","label":"b"}])", "duplicate field `label`"},
      {R"([{"id":"w","id":"x","type":"write"}])", "duplicate field `id`"},
      {R"([{"id":"w","type":"write","enabled":"false"}])",
       "invalid type: string \"false\", expected a boolean"},
      {R"([{"id":"w","type":"write","enabled":0}])",
       "invalid type: integer `0`, expected a boolean"},
      {R"([{"id":"w","type":"write","label":null}])", "invalid type: null, expected a string"},
      {R"([{"id":1,"type":"write"}])", "invalid type: integer `1`, expected a string"},
      {R"(["write"])", "invalid type: string \"write\", expected struct Step"},
      {R"({"id":"w","type":"write"})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

TEST(StepReader, OneBadElementFailsTheWholeList) {
  // Two good elements do not rescue the third; the caller gets an error and no partial list.
  EXPECT_EQ(read_error(R"([{"id":"a","type":"write"},{"id":"b","type":"images"},{"type":"x"}])"),
            "missing field `id`");
  // A repeated key inside config, or in a later element's nested object, is no duplicate of
  // the step's own members.
  auto steps = flow::read_steps_text(
      R"([{"id":"a","type":"write","config":{"id":1,"id":2}},{"id":"b","type":"images"}])");
  EXPECT_EQ(steps.size(), 2u);
  // Inside config the parser's usual rule holds, and the last of the repeated values wins: 2, not
  // 1.
  EXPECT_EQ(steps[0].config, json({{"id", 2}}));
}

TEST(StepReader, TextMustBeOneArray) {
  // Checks that reading fails but leaves the wording open. White space around the array is
  // accepted, other text after it is not.
  EXPECT_NE(read_error("[] x"), "(read)");
  EXPECT_NE(read_error("not json"), "(read)");
  EXPECT_TRUE(flow::read_steps_text(" [] \n").empty());
}

TEST(StepReader, DefaultListSkipsUnreadableElements) {
  // The middle element has no id and is dropped without an error, so "c" moves up to index 1.
  auto steps = flow::read_default_steps({json{{"id", "a"}, {"type", "write"}}, json{{"type", "x"}},
                                         json{{"id", "c"}, {"type", "y"}}});
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[1].id, "c");
}

TEST(StepWriter, TextKeepsFieldOrderAndSortsConfig) {
  std::vector<Step> steps = {{"w", "write", "Write \"it\"", false, json{{"b", 1}, {"a", 2}}},
                             {"x", "images", "", true, json::object()}};
  // The text form keeps the record's order, id, type, label, enabled, config, while the keys
  // inside config come out sorted: b and a were given, a and b are written. The JSON value form
  // further down sorts the step's own members too.
  const std::string text = flow::write_steps_text(steps);
  EXPECT_EQ(
      text,
      R"([{"id":"w","type":"write","label":"Write \"it\"","enabled":false,"config":{"a":2,"b":1}},)"
      R"({"id":"x","type":"images","label":"","enabled":true,"config":{}}])");
  EXPECT_EQ(flow::read_steps_text(text), steps);
  EXPECT_EQ(
      flow::write_steps_json(steps).dump(),
      R"([{"config":{"a":2,"b":1},"enabled":false,"id":"w","label":"Write \"it\"","type":"write"},)"
      R"({"config":{},"enabled":true,"id":"x","label":"","type":"images"}])");
}

}  // namespace

// The path leads to the step list, an empty one meaning the text itself. The result has one entry
// per step, the repeated member's name or "". In the second case x and enabled both repeat, yet
// "enabled" is reported, as x is no member of a step. The third case passes over repeats inside
// config and in a list off the path. A path that leads nowhere gives an empty result.
TEST(StepReaderTest, RepeatedMembersAreFoundAlongThePath) {
  struct Case {
    std::string text;
    std::vector<std::string> path, repeated;
  };
  const Case cases[] = {
      {R"([{"id":1,"id":2},{"label":1}])", {}, {"id", ""}},
      {R"({"steps":[{"id":"a"},{"enabled":1,"x":1,"x":2,"enabled":2}]})",
       {"steps"},
       {"", "enabled"}},
      {R"({"args":{"steps":[{"config":{"id":1,"id":2}}]},"steps":[{"id":1,"id":1}]})",
       {"args", "steps"},
       {""}},
      {R"({"other":[{"id":1,"id":2}]})", {"steps"}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(flow::repeated_step_members(c.text, c.path), c.repeated) << c.text;
}

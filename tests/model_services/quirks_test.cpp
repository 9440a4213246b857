#include "model_services/quirks.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

TEST(QuirksTest, LearningThinkingTypes) {
  struct Step {
    std::uint16_t status;
    std::string message;
    bool learned;
    std::string type_after;
    json budget = nullptr;  // "enabled" is sent with the least budget the API takes
  };
  // One model, steps in order: each sees what the ones before stored.
  const std::vector<Step> steps = {
      {400, "nothing to see", false, "disabled"},
      {401, R"(thinking: {"type": "enabled"})", false, "disabled"},
      {400, "thinking is not supported here", false, "disabled"},
      {400, R"(thinking: {'type': 'enabled'})", false, "disabled"},
      {400, R"("thinking": {"type": "disabled"} is wrong)", false, "disabled"},
      {400, R"(THINKING : { TYPE : enabled })", true, "enabled", 1024},
      {400, R"(thinking: {"type": "enabled"})", false, "enabled", 1024},
      {400, R"(thinking: {"type": "Enabled"})", true, "Enabled"},
      {400, R"({\"thinking\": {\"type\": \"adaptive_v2\"}})", true, "adaptive_v2"},
  };
  const std::string model = "claude-quirk-table";
  EXPECT_EQ(quirks::thinking_off(model), json({{"type", "disabled"}}));
  for (const auto& s : steps) {
    EXPECT_EQ(quirks::learn_thinking_fix(model, s.status, s.message), s.learned) << s.message;
    json want = {{"type", s.type_after}};
    if (!s.budget.is_null()) want["budget_tokens"] = s.budget;
    EXPECT_EQ(quirks::thinking_off(model), want) << s.message;
  }
  // Model ids are exact keys.
  EXPECT_EQ(quirks::thinking_off("Claude-quirk-table")["type"], "disabled");
}

TEST(QuirksTest, TemperatureMemory) {
  EXPECT_FALSE(quirks::rejects_temperature("o-temp-quirk"));
  quirks::remember_no_temperature("o-temp-quirk");
  quirks::remember_no_temperature("o-temp-quirk");
  EXPECT_TRUE(quirks::rejects_temperature("o-temp-quirk"));
  EXPECT_FALSE(quirks::rejects_temperature("O-temp-quirk"));
  EXPECT_FALSE(quirks::rejects_temperature("o-temp-quirk "));
}

}  // namespace

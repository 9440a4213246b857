#pragma once
// The writer-prompt sections that higher subsystems own. The application installs them at
// start-up; until then each contributes nothing.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace writer_hooks {

// A learned writing rule as the writer prompt includes it.
struct Lesson {
  std::int64_t id = 0;
  std::string rule;
};

struct Hooks {
  // The LEARNED RULES block for the kept lessons; "" when there is nothing to include.
  std::function<std::string(const std::vector<Lesson>& lessons)> lessons_block;
  // The numbered product list that fills {product_data} of the product user template.
  std::function<std::string(const nlohmann::json& plan)> product_data_section;
  // The PRODUCT RESEARCH addition from the run's product research results.
  std::function<std::string(const nlohmann::json& research)> product_research_addition;
};

// The installed hooks, every member set (the defaults answer "").
Hooks& hooks();

}  // namespace writer_hooks

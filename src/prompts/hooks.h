#pragma once
// The writer-prompt sections that other subsystems own. Each function is the one call site the
// owner replaces with its own; until then each contributes nothing.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace writer_hooks {

// A learned writing rule as the writer prompt includes it.
struct Lesson {
  std::int64_t id = 0;
  std::string rule;
};

// The LEARNED RULES block for the kept lessons; "" when there is nothing to include.
std::string lessons_block(const std::vector<Lesson>& lessons);

// The numbered product list that fills {product_data} of the product user template.
std::string product_data_section(const nlohmann::json& plan);

// The PRODUCT RESEARCH addition from the run's product research results.
std::string product_research_addition(const nlohmann::json& research);

}  // namespace writer_hooks

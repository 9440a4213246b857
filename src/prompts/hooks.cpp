#include "prompts/hooks.h"

namespace writer_hooks {

// Filled by the refinement subsystem (optimizer::lessons_block).
std::string lessons_block(const std::vector<Lesson>&) {
  return {};
}

// Filled by the affiliate catalogue subsystem (product::build_product_data_section).
std::string product_data_section(const nlohmann::json&) {
  return {};
}

// Filled by the affiliate catalogue subsystem (product::research_prompt_addition).
std::string product_research_addition(const nlohmann::json&) {
  return {};
}

}  // namespace writer_hooks

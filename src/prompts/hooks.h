#pragma once
// The writer-prompt sections that higher subsystems own. The application installs them at
// start-up; until then each contributes nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace writer_hooks {

// A learned writing rule as the writer prompt includes it.
struct Lesson {
  std::int64_t id = 0;
  std::string rule;
};

// What the writer asks of the learned rules for one brief.
struct LessonQuery {
  std::optional<std::string> openai_key;
  std::int64_t site_id = 0;  // 0: the global lessons only
  std::string language;
  std::string article_type;
  std::string text;  // "{title} - {focus_keyword}"
  std::size_t k = 6;
};

struct Hooks {
  // The lessons for the writer prompt, best first. Never fails. Takes the lock itself.
  std::function<std::vector<Lesson>(db::Db& db, const LessonQuery& query)> retrieve_lessons;
  // The LEARNED RULES block for the kept lessons; "" when there is nothing to include.
  std::function<std::string(const std::vector<Lesson>& lessons)> lessons_block;
  // The numbered product list that fills {product_data} of the product user template.
  std::function<std::string(const nlohmann::json& plan)> product_data_section;
  // The PRODUCT RESEARCH addition from the run's product research results.
  std::function<std::string(const nlohmann::json& research)> product_research_addition;
};

// The installed hooks, every member set (the defaults answer nothing).
Hooks& hooks();

}  // namespace writer_hooks

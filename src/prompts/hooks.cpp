/*
 * Holds the one process-wide set of hooks, which return empty results until a caller assigns
 * others through the reference.
 */
#include "prompts/hooks.h"

namespace writer_hooks {

Hooks& hooks() {
  static Hooks installed{
      [](db::Db&, const LessonQuery&) { return std::vector<Lesson>(); },
      [](const std::vector<Lesson>&) { return std::string(); },
      [](const nlohmann::json&) { return std::string(); },
      [](const nlohmann::json&) { return std::string(); },
  };
  return installed;
}

}  // namespace writer_hooks

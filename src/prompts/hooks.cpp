#include "prompts/hooks.h"

namespace writer_hooks {

Hooks& hooks() {
  static Hooks installed{
      [](const std::vector<Lesson>&) { return std::string(); },
      [](const nlohmann::json&) { return std::string(); },
      [](const nlohmann::json&) { return std::string(); },
  };
  return installed;
}

}  // namespace writer_hooks

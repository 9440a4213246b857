#pragma once
// The step types the engine runs and the catalogue shows, in catalogue order. The built-in
// types come first; a subsystem above adds its own types, or takes over a built-in one, when
// the application installs its services at start-up, before any run.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipelines/flow_types.h"
#include "pipelines/step.h"

namespace flow {

// Runs one step: changes the run's state and returns the text for the step's end line (possibly
// empty), or throws Error. `extra` is the step's config "extra_instructions" ("" when absent).
using StepExecutor = std::function<std::string(const Step& step, const Env& env, State& state,
                                               const std::string& extra)>;

struct StepType {
  std::string name;
  StepExecutor execute;
  // The catalogue entry: {"type": name, "label", "group", "llm_calls", "help", "fields"}. Null
  // in a registration that keeps the entry of a type already there.
  nlohmann::json entry;
  // Whether a run passes the step over while it has no article content. Unset in a
  // registration that keeps the value of a type already there; a new type then gets false.
  std::optional<bool> needs_article;
};

class StepTable {
 public:
  explicit StepTable(std::vector<StepType> built_in);

  // Adds a new type at the end, or takes over a type already there in its place, keeping its
  // entry and needs_article unless given. Throws Error for a type without a name or executor,
  // an entry that is not an object of its own type, a new type without an entry, and a second
  // registration of an added (not built-in) type with another entry.
  void add(StepType type);
  // The type of that name; null when there is none.
  const StepType* find(std::string_view name) const;
  const std::vector<StepType>& types() const { return types_; }

 private:
  std::vector<StepType> types_;
  std::size_t built_in_;
};

// The table the engine runs from: the built-in types and those registered since.
StepTable& step_table();
// step_table().add(type).
void register_step_type(StepType type);

}  // namespace flow

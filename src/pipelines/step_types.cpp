/*
 * Holds the ordered list of step types and lets a registration extend it or take over an entry in
 * place. The list is filled once, on first use, from the three built-in sources, and what lies at
 * or beyond index built_in_ was added later. Lookups go by exact name and give pointers into the
 * vector, so a later append can leave an earlier pointer dangling.
 */
#include "pipelines/step_types.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "pipelines/step_kit.h"
#include "platform/error.h"

namespace flow {

// types_ is declared before built_in_, so the count is read from the filled member after the move;
// swapping the two declarations would break it.
StepTable::StepTable(std::vector<StepType> built_in)
    : types_(std::move(built_in)), built_in_(types_.size()) {}

void StepTable::add(StepType type) {
  // A reference into `type`: it must not be read once `type` has been moved into types_.
  const std::string& name = type.name;
  if (name.empty()) throw Error("A step type needs a name");
  if (!type.execute) throw Error(fmt::format("Step type '{}' has nothing to run", name));
  if (!type.entry.is_null() && (!type.entry.is_object() || type.entry.value("type", "") != name))
    throw Error(fmt::format("The catalogue entry of step type '{}' is not of that type", name));

  auto it =
      std::find_if(types_.begin(), types_.end(), [&](const StepType& t) { return t.name == name; });
  if (it == types_.end()) {
    if (type.entry.is_null())
      throw Error(fmt::format("Step type '{}' needs a catalogue entry", name));
    type.needs_article = type.needs_article.value_or(false);
    types_.push_back(std::move(type));
    return;
  }
  // Built-in types are there to be taken over; an added one belongs to whoever added it first.
  const bool added = static_cast<std::size_t>(std::distance(types_.begin(), it)) >= built_in_;
  if (added && !type.entry.is_null() && type.entry != it->entry)
    throw Error(fmt::format("Step type '{}' is already registered with another entry", name));
  // Every check has passed by now, so a refused registration leaves the table as it was.
  it->execute = std::move(type.execute);
  if (!type.entry.is_null()) it->entry = std::move(type.entry);
  if (type.needs_article) it->needs_article = type.needs_article;
}

const StepType* StepTable::find(std::string_view name) const {
  for (const StepType& t : types_)
    if (t.name == name) return &t;
  return nullptr;
}

StepTable& step_table() {
  static StepTable table = [] {
    std::vector<StepType> all = steps::writing_types();
    for (auto* more : {&steps::own_types, &steps::custom_types}) {
      std::vector<StepType> part = more();
      all.insert(all.end(), std::make_move_iterator(part.begin()),
                 std::make_move_iterator(part.end()));
    }
    return StepTable(std::move(all));
  }();
  return table;
}

void register_step_type(StepType type) {
  step_table().add(std::move(type));
}

}  // namespace flow

#pragma once
// One configured pipeline step and its JSON forms: the stored text of a list, the command
// argument and the built-in steps all go through the same reader.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace flow {

struct Step {
  std::string id;
  std::string type;
  std::string label;
  bool enabled = true;
  nlohmann::json config;  // any value when read; an object after normalisation

  // The label, or the type when the label is empty: how logs and the progress view name it.
  std::string display_name() const { return label.empty() ? type : label; }
  bool operator==(const Step&) const = default;
};

// Reads one step object. "id" and "type" are required, "label" defaults to "", "enabled" to
// true and "config" to null; other members are ignored. Throws Error with the reader's message
// ("missing field `id`", "duplicate field `label`", "invalid type: ..., expected a string").
Step read_step(const nlohmann::json& value);
// Reads a JSON array of step objects; the first unreadable element fails the whole list.
// `duplicates` names, per element, a member its text repeats ("" when none): it is refused.
std::vector<Step> read_steps(const nlohmann::json& value,
                             const std::vector<std::string>& duplicates = {});
// Per element of the step array at `path` in the text (object members from the top), the first
// step member given twice, "" when none.
std::vector<std::string> repeated_step_members(std::string_view text,
                                               std::vector<std::string> path);
// Reads stored text. Unlike a parsed value, the text still shows a member given twice, which
// makes its step unreadable.
std::vector<Step> read_steps_text(std::string_view text);
// Reads the built-in step objects, leaving out any that cannot be read.
std::vector<Step> read_default_steps(const std::vector<nlohmann::json>& values);

// Compact JSON text with the keys in field order (id, type, label, enabled, config); the
// config's own keys come sorted.
std::string write_steps_text(const std::vector<Step>& steps);
// A JSON array of step objects, keys sorted like every dynamic JSON object.
nlohmann::json write_steps_json(const std::vector<Step>& steps);

}  // namespace flow

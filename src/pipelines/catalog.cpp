/*
 * Describes the pipeline's step types as JSON and lists them. The small field builders make the
 * form fields, built_in joins them with an executor into one StepType, and catalog and
 * known_step_types read the registered types back in the order of the step table.
 */
#include <utility>

#include "pipelines/pipelines.h"
#include "pipelines/step_kit.h"

using json = nlohmann::json;

namespace flow {
namespace steps {

json field(const char* key, const char* label, const char* type) {
  return json{{"key", key}, {"label", label}, {"type", type}};
}

// Takes and returns the field by value, so calls can be nested, each adding one member; a member
// of the same name is overwritten.
json with(json f, const char* member, json value) {
  f[member] = std::move(value);
  return f;
}

json extra_instructions() {
  return with(field("extra_instructions", "Extra instructions for this step", "textarea"), "help",
              "Added to the step's prompt. Leave empty for the default behaviour.");
}
json provider() {
  // The empty option means no choice, which llm_for answers with the run's own model settings.
  return with(field("provider", "AI provider (empty = your default)", "select"), "options",
              json::array({"", "anthropic", "openai"}));
}
json model() {
  return field("model", "Model (empty = default)", "text");
}
json on_error() {
  return with(with(field("on_error", "If this step fails", "select"), "help",
                   "continue = keep the previous version and go on"),
              "options", json::array({"continue", "stop"}));
}

StepType built_in(const char* type, Needs needs, StepExecutor execute, const char* label,
                  const char* group, int llm_calls, const char* help, json fields) {
  // The type name goes in twice: as the name known_step_types returns, and inside the entry that
  // catalog hands out.
  return StepType{type, std::move(execute),
                  json{{"type", type},
                       {"label", label},
                       {"group", group},
                       {"llm_calls", llm_calls},
                       {"help", help},
                       {"fields", std::move(fields)}},
                  needs == Needs::article};
}

}  // namespace steps

json catalog() {
  json out = json::array();
  for (const StepType& t : step_table().types()) out.push_back(t.entry);
  return out;
}

std::vector<std::string> known_step_types() {
  std::vector<std::string> out;
  for (const StepType& t : step_table().types()) out.push_back(t.name);
  return out;
}

}  // namespace flow

#pragma once
// The writer's system and user prompt for one brief: the library's base texts plus everything
// the system knows about the brief. Never fails; each source that cannot be read adds nothing.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pipelines/flow_types.h"
#include "prompts/hooks.h"

namespace flow {

// (system prompt, user prompt) for the write and rewrite steps. `config` is the step's config
// object. Writes at most one log line, the state's lesson ids and its variable "template".
// Blocks on the library searches and one embedding request.
std::pair<std::string, std::string> writer_prompts(const Env& env, State& state,
                                                   const nlohmann::json& config);

// "Use the (grammatically adapted) focus keyword maximum {band} times in body text. ..."
std::string keyword_frequency_rule(std::string_view focus_keyword);

// The fixed QUALITY RULES block every writer prompt ends its rules with.
std::string_view quality_rules();

// The learned rules the prompt would include: up to 6 active lessons matching the brief's
// site, language and type, ranked by similarity to the brief when there is a key, else in the
// order of the most used.
std::vector<writer_hooks::Lesson> select_lessons(const Env& env);

}  // namespace flow

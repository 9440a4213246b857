#pragma once
// Article templates: the built-in set and its seeding, the choice of a brief's template, its
// prompt block and the template commands.
#include <optional>
#include <string>
#include <vector>

#include "command/events.h"
#include "command/table.h"
#include "store/db.h"

namespace templates {

struct Builtin {
  const char* name;
  const char* description;
  const char* instructions;
  int word_count;
  const char* match_intents;  // compact JSON text
  const char* fields;         // compact JSON text
};

const std::vector<Builtin>& builtins();

// Inserts the built-in templates when the table is empty; never fails.
void seed(db::Conn& c);

// The template that applies to a brief row (members template_id, topic_id, content_intent,
// site_id): its own choice, its topic's choice, else the first matching by intent. The caller
// holds the lock; database failures count as no template at that step.
std::optional<json> resolve(db::Conn& c, const json& brief);

// The writer-prompt block of a template row with the brief's template data (null when absent).
std::string prompt_block(const json& row, const json& data, const std::string& language_name);

// Sets the template choice of briefs ("brief"), topics ("topic") or a cluster's open briefs
// ("cluster"); returns the number of brief rows changed. Emits "data-changed".
std::int64_t assign_template(command::App& app, db::Db& db, const std::string& scope,
                             const std::vector<std::int64_t>& ids,
                             std::optional<std::int64_t> template_id);

// list_templates, save_template, delete_template, assign_template, template_for_brief,
// set_template_data.
void register_commands(command::CommandTable& table);

}  // namespace templates

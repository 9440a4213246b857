/*
 * Builds the command table on first use: the lib commands are always in it, the other groups only
 * when their QUILLORY_WITH_ macro is defined.
 */
#include "shell/commands.h"
#include "store/records.h"
#ifdef QUILLORY_WITH_MODEL_SERVICES
#include "model_services/commands.h"
#endif
#ifdef QUILLORY_WITH_PROMPTS
#include "prompts/templates.h"
#endif
#ifdef QUILLORY_WITH_PIPELINES
#include "pipelines/commands.h"
#endif
#ifdef QUILLORY_WITH_LIFECYCLE
#include "lifecycle/commands.h"
#endif

namespace shell {

const CommandTable& command_table() {
  // Initialised once, even when several threads make the first call; later calls share the same
  // table.
  static const CommandTable table = [] {
    CommandTable t;
    lib::register_commands(t);
#ifdef QUILLORY_WITH_MODEL_SERVICES
    model_services::register_commands(t);
#endif
#ifdef QUILLORY_WITH_PROMPTS
    templates::register_commands(t);
#endif
#ifdef QUILLORY_WITH_PIPELINES
    flow::register_commands(t);
#endif
#ifdef QUILLORY_WITH_LIFECYCLE
    lifecycle::register_commands(t);
#endif
    return t;
  }();
  return table;
}

}  // namespace shell

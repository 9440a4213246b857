#pragma once
// The learning commands (lessons, dashboard, suggestions, the editor's rejection) and the
// learning services the writer prompt and the generation pass reach through their hooks.
#include "command/table.h"

namespace optimizer {

void register_commands(command::CommandTable& table);
// Fills writer_hooks::hooks() and the lesson members of lifecycle::services(). Idempotent.
void install_services();

}  // namespace optimizer

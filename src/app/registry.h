#pragma once
// The one place that knows every subsystem: their commands and the services they install into
// the layers below them.
#include "command/table.h"

namespace app {

// Every subsystem's commands; a name registered twice fails at first use (start-up).
const command::CommandTable& command_table();

// Installs the higher subsystems' services into the lower layers. Idempotent.
void install_services();

}  // namespace app

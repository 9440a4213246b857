#pragma once
// The analytics commands: connection, test, sync, reports, ROI settings, status, disconnect.
#include "command/table.h"

namespace analytics {

void register_commands(command::CommandTable& table);

}  // namespace analytics

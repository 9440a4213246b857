#pragma once
// The affiliate commands: the catalogue (search, product, categories, validate), the
// credential forms and site settings, product brief import and link finding.
#include "command/table.h"

namespace affiliate {

void register_commands(command::CommandTable& table);

}  // namespace affiliate

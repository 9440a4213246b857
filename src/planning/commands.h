#pragma once
// The planning commands: categories, topics, clusters, the planning jobs, keyword optimisation,
// outdated-year repair and the publish agenda.
#include "command/table.h"

namespace topics {

void register_commands(command::CommandTable& table);

}  // namespace topics

#pragma once
// The image commands of the article screen, and the image work the pipeline step hands over.
#include "command/table.h"

namespace images {

void register_commands(command::CommandTable& table);

// Fills the image members of flow::operations(). Idempotent.
void install_services();

}  // namespace images

#pragma once
// The product commands: product_page_create, the product brief and article lists, the price
// history and the manual price run; and the daily price run for the scheduler.
#include "command/table.h"

namespace prices {

void register_commands(command::CommandTable& table);

// Fills the scheduler's daily price refresh. Idempotent.
void install_services();

}  // namespace prices

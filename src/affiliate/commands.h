#pragma once
// The affiliate commands: affiliate_search, affiliate_product, affiliate_categories and
// affiliate_validate.
#include "command/table.h"

namespace affiliate {

void register_commands(command::CommandTable& table);

}  // namespace affiliate

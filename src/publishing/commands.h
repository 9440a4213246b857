#pragma once
// The publishing commands: translate_article, list_translations, export_site_zip,
// integration_download and test_site.
#include "command/table.h"

namespace publishing {

void register_commands(command::CommandTable& table);

}  // namespace publishing

#pragma once
// The publishing commands: translate_article, list_translations, export_site_zip and
// integration_download.
#include "command/table.h"

namespace publishing {

void register_commands(command::CommandTable& table);

}  // namespace publishing

// The layers this test program runs on.
#include "affiliate/commands.h"
#include "lifecycle/commands.h"
#include "lifecycle/services.h"
#include "prices/commands.h"
#include "prompts/templates.h"
#include "publishing/commands.h"
#include "publishing/driver.h"
#include "store/open.h"
#include "store/records.h"
#include "support/fixture.h"

namespace testsupport {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const command::CommandTable& layer_commands() {
  static const command::CommandTable table =
      table_of({lib::register_commands, lifecycle::register_commands, publishing::register_commands,
                affiliate::register_commands, prices::register_commands});
  return table;
}

// The three layers install their services before the store is opened and seeded; the App argument
// is not used.
db::DbPtr open_layers(command::App&) {
  lifecycle::install_services();
  publishing::install_services();
  prices::install_services();
  return db::open_store(templates::seed);
}

}  // namespace testsupport

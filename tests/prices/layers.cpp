// The layers this test program runs on.
#include "affiliate/commands.h"
#include "lifecycle/services.h"
#include "prices/commands.h"
#include "store/open.h"
#include "store/records.h"
#include "support/fixture.h"

namespace testsupport {

const command::CommandTable& layer_commands() {
  static const command::CommandTable table =
      table_of({lib::register_commands, affiliate::register_commands, prices::register_commands});
  return table;
}

db::DbPtr open_layers(command::App&) {
  lifecycle::install_services();
  prices::install_services();
  return db::open_store();
}

}  // namespace testsupport

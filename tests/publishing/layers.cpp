// The layers this test program runs on.
#include "publishing/commands.h"
#include "store/open.h"
#include "store/records.h"
#include "support/fixture.h"

namespace testsupport {

const command::CommandTable& layer_commands() {
  static const command::CommandTable table =
      table_of({lib::register_commands, publishing::register_commands});
  return table;
}

db::DbPtr open_layers(command::App&) {
  return db::open_store();
}

}  // namespace testsupport

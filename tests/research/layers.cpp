// The layers this test program runs on.
#include "model_services/commands.h"
#include "research/keyword_research.h"
#include "store/open.h"
#include "store/records.h"
#include "support/fixture.h"

namespace testsupport {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid for all tests.
const command::CommandTable& layer_commands() {
  static const command::CommandTable table =
      table_of({lib::register_commands, model_services::register_commands,
                keyword_research::register_commands});
  return table;
}

// The store needs nothing from the App argument.
db::DbPtr open_layers(command::App&) {
  return db::open_store();
}

}  // namespace testsupport

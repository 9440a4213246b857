// The layers this test program runs on.
#include "analytics/commands.h"
#include "analytics/sync.h"
#include "lifecycle/commands.h"
#include "lifecycle/services.h"
#include "prompts/templates.h"
#include "store/open.h"
#include "store/records.h"
#include "support/fixture.h"

namespace testsupport {

const command::CommandTable& layer_commands() {
  static const command::CommandTable table = table_of(
      {lib::register_commands, lifecycle::register_commands, analytics::register_commands});
  return table;
}

db::DbPtr open_layers(command::App&) {
  lifecycle::install_services();
  analytics::install_services();
  return db::open_store(templates::seed);
}

}  // namespace testsupport

// The layers this test program runs on.
#include "app/registry.h"
#include "app/setup.h"
#include "store/open.h"
#include "support/fixture.h"

namespace testsupport {

const command::CommandTable& layer_commands() {
  return app::command_table();
}

db::DbPtr open_layers(command::App& app) {
  return app::setup(app);
}

}  // namespace testsupport

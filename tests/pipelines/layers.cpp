// The layers this test program runs on.
#include "model_services/commands.h"
#include "pipelines/commands.h"
#include "prompts/templates.h"
#include "store/records.h"
#include "support/fixture.h"

namespace testsupport {

// Built once on first use and kept until the program ends, so the reference stays valid.
const command::CommandTable& layer_commands() {
  static const command::CommandTable table = [] {
    command::CommandTable t;
    lib::register_commands(t);
    model_services::register_commands(t);
    templates::register_commands(t);
    flow::register_commands(t);
    return t;
  }();
  return table;
}

// Passes the templates' seed to the store as it opens; the App argument is not used.
db::DbPtr open_layers(command::App&) {
  return open_store(templates::seed);
}

}  // namespace testsupport

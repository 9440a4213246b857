// The layers this test program runs on.
#include "lifecycle/commands.h"
#include "lifecycle/generation.h"
#include "lifecycle/scheduler.h"
#include "lifecycle/services.h"
#include "model_services/commands.h"
#include "pipelines/commands.h"
#include "prompts/templates.h"
#include "store/open.h"
#include "store/records.h"
#include "support/fixture.h"

namespace testsupport {

// The table is built on the first call and kept for the rest of the program, so the returned
// reference stays valid.
const command::CommandTable& layer_commands() {
  static const command::CommandTable table = table_of(
      {lib::register_commands, model_services::register_commands, templates::register_commands,
       flow::register_commands, lifecycle::register_commands});
  return table;
}

// Services are installed before the store opens, and pending work is resumed before the queue loop
// starts on the same app and database.
db::DbPtr open_layers(command::App& app) {
  lifecycle::install_services();
  auto db = db::open_store(templates::seed);
  lifecycle::resume_pending(app, db);
  lifecycle::start_queue_loop(app, db);
  return db;
}

}  // namespace testsupport

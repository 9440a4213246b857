/*
 * Opens the store once and gives that same handle to recovery, the queue loop and the caller.
 */
#include "app/setup.h"

#include "app/registry.h"
#include "lifecycle/generation.h"
#include "lifecycle/scheduler.h"
#include "prompts/templates.h"
#include "store/open.h"

namespace app {

db::DbPtr setup(command::App& app) {
  install_services();
  auto db = db::open_store(templates::seed);
  // Needs the opened store, and returns before the queue loop is started.
  lifecycle::resume_pending(app, db);
  lifecycle::start_queue_loop(app, db);
  return db;
}

}  // namespace app

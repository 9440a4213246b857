#include "app/setup.h"

#include "app/registry.h"
#include "lifecycle/scheduler.h"
#include "platform/secrets.h"
#include "prompts/templates.h"
#include "store/open.h"

namespace app {

db::DbPtr setup(command::App& app) {
  install_services();
  auto dir = db::data_dir();
  auto db = db::open_database(dir, templates::seed);
  secrets::init(dir);
  db::recover_interrupted(*db);
  lifecycle::start_queue_loop(app, db);
  return db;
}

}  // namespace app

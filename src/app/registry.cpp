/*
 * Gathers the subsystems' commands into one table, built on the first call and shared from then
 * on, and separately runs their service installers. Neither function calls the other, so a process
 * that needs both must call both.
 */
#include "app/registry.h"

#include "affiliate/commands.h"
#include "analytics/commands.h"
#include "analytics/sync.h"
#include "images/commands.h"
#include "lifecycle/commands.h"
#include "lifecycle/services.h"
#include "model_services/commands.h"
#include "onboarding/site_setup.h"
#include "pipelines/commands.h"
#include "planning/commands.h"
#include "planning/schedule.h"
#include "prices/commands.h"
#include "products/product.h"
#include "prompts/templates.h"
#include "publishing/commands.h"
#include "publishing/driver.h"
#include "refine/learning_commands.h"
#include "refine/refine_install.h"
#include "research/keyword_research.h"
#include "store/records.h"

namespace app {

const command::CommandTable& command_table() {
  // Initialised once even when threads race here; if a registration throws, nothing is kept and
  // the next call starts again with an empty table. Serve mode's commands hold a reference to it
  // that may outlive the server, which static storage allows.
  static const command::CommandTable table = [] {
    command::CommandTable t;
    lib::register_commands(t);
    model_services::register_commands(t);
    templates::register_commands(t);
    flow::register_commands(t);
    lifecycle::register_commands(t);
    images::register_commands(t);
    site_setup::register_commands(t);
    optimizer::register_commands(t);
    analytics::register_commands(t);
    affiliate::register_commands(t);
    topics::register_commands(t);
    publishing::register_commands(t);
    keyword_research::register_commands(t);
    prices::register_commands(t);
    return t;
  }();
  return table;
}

// This list is not the one above: refine and product appear only here, lib and flow only there.
void install_services() {
  // Each install only assigns, so a second call changes nothing.
  lifecycle::install_services();
  topics::install_services();
  images::install_services();
  optimizer::install_services();
  analytics::install_services();
  refine::install_services();
  publishing::install_services();
  prices::install_services();
  product::install_services();
}

}  // namespace app

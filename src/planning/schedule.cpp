#include "planning/schedule.h"

#include "store/services.h"

namespace topics {

void plan_schedule(db::Db&, std::int64_t) {
  // Filled in by content planning, which owns the publish schedule.
}

void install_services() {
  lib::services().plan_schedule = plan_schedule;
}

}  // namespace topics

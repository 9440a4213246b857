#pragma once
// The publish-date planner for a site's pending briefs.
#include <cstdint>

#include "store/db.h"

namespace topics {

// Gives the site's pending, unscheduled briefs planned publish times. Takes the Db lock
// itself; failures are silent.
void plan_schedule(db::Db& db, std::int64_t site_id);

}  // namespace topics

namespace topics {

// Installs the planner into the store's add_briefs and the year rule into the lifecycle.
// Idempotent.
void install_services();

}  // namespace topics

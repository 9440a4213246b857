#include "planning/schedule.h"

namespace topics {

void plan_schedule(db::Db&, std::int64_t) {
  // Filled in by content planning, which owns the publish schedule.
}

}  // namespace topics

#pragma once
// What record commands need of subsystems above the store. The application installs them at
// start-up; until then each does nothing.
#include <cstdint>
#include <functional>

namespace db {
class Db;
}

namespace lib {

struct Services {
  // Re-scores an article whose content an edit changed; callers ignore its failures.
  std::function<void(db::Db&, std::int64_t article_id)> rescore_article;
  // Gives the site's pending, unscheduled briefs planned publish times; failures are silent.
  std::function<void(db::Db&, std::int64_t site_id)> plan_schedule;
};

// The installed services (empty members do nothing).
Services& services();

}  // namespace lib

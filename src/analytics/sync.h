#pragma once
// The metrics sync: seven whole UTC days of GA4 and Search Console figures per page, by hand
// or from the scheduler's daily job.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "analytics/google.h"
#include "analytics/rows.h"
#include "command/table.h"
#include "store/db.h"

namespace analytics {

// Syncs the site and returns the summary; throws Error with the reason. Takes the lock itself,
// never across a request.
nlohmann::json sync_site(db::Db& db, const Google& google, std::int64_t site_id);

struct WriteCounts {
  std::int64_t matched = 0;
  std::int64_t upserted = 0;
};
// What a GA4 row does to the Search Console columns of a stored row: `keep` when this sync's
// Search Console phase failed, so one failure does not wipe the figures stored before.
enum class ScColumns { replace, keep };
// The write phase: every GA4 row merged with the Search Console row of its page and day, then
// the Search Console-only rows, in one transaction on the connection the caller holds locked.
// Throws when the commit fails (after rolling back).
WriteCounts write_rows(db::Conn& c, std::int64_t site_id, const std::vector<GaRow>& ga,
                       const ScData* sc, ScColumns sc_columns = ScColumns::replace);

// Marks the site's sync failed (when it is still connected) and logs the error. Never fails.
void record_failure(db::Db& db, std::int64_t site_id, const std::string& error);

// Starts a sync in a detached task.
nlohmann::json analytics_sync(command::Ctx& ctx, const command::Args& a);

// Fills the daily job's analytics hooks of the lifecycle.
void install_services();

}  // namespace analytics

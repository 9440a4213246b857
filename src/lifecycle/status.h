#pragma once
// The brief status writer and the process-wide registry of briefs whose generation is running.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace pipeline {

// Writes the status and its error text (none clears the column) and logs
// "status -> {status}[: {error}]". Takes the Db lock itself; never fails.
void set_status(db::Db& db, std::int64_t brief_id, const std::string& status,
                const std::optional<std::string>& error = std::nullopt);
// The same for a caller that already holds the lock, e.g. to write many briefs in one commit.
void set_status(db::Conn& c, std::int64_t brief_id, const std::string& status,
                const std::optional<std::string>& error = std::nullopt);

}  // namespace pipeline

namespace lifecycle {

// Marks a brief as held by a running generation until the returned handle (and every copy) is
// gone; null when another task already holds it. One brief never runs two passes at once.
std::shared_ptr<void> hold_brief(std::int64_t brief_id);
bool is_held(std::int64_t brief_id);
// The held ids as a JSON array text, for "id NOT IN (SELECT value FROM json_each(?))".
std::string held_briefs_json();

}  // namespace lifecycle

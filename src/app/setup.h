#pragma once
// Start-up: the data directory, the database and its schema, recovery of interrupted work, then
// the background scheduler.
#include "command/events.h"
#include "store/db.h"

namespace app {

// The setup hook: data directory, database, recovery, then the scheduler.
db::DbPtr setup(command::App& app);

}  // namespace app

#pragma once
// The background scheduler, started once by the setup hook.
#include "shell/app.h"
#include "store/db.h"

namespace lifecycle {

// Starts the scheduler loop as a detached task.
void start_queue_loop(shell::App& app, db::DbPtr db);

}  // namespace lifecycle

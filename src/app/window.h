#pragma once
// The desktop window (GTK 3 + WebKitGTK): only reached when a display exists, never in serve mode
// or tests.
#include <string>

#include "command/events.h"
#include "shell/context.h"
#include "store/db.h"

namespace app {

// True when DISPLAY or WAYLAND_DISPLAY is set.
bool display_available();

// Connects to the display; throws Error when it cannot.
void init_window_system(int& argc, char**& argv);

// Opens the window "main" of the context and runs the event loop until it is closed.
void run_window(command::App& app, db::DbPtr db, const shell::AppContext& ctx);

}  // namespace app

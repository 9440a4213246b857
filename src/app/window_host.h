#pragma once
// The program's side of the window module: finding and loading it, and the core it is given.
#include <filesystem>
#include <future>
#include <string>
#include <string_view>

#include "app/window.h"
#include "command/events.h"
#include "shell/context.h"
#include "store/db.h"

namespace app {

inline constexpr const char* kWindowModule = "libquillory-window.so";

// True when DISPLAY or WAYLAND_DISPLAY is set.
bool display_available();

// Loads the window module from the folder of the executable that runs (an update's restart runs
// whatever the recorded path holds, so the module is looked up beside it, not where this build
// put it). Throws Error with the reason.
const window::Module& load_window_module(const std::filesystem::path& executable);

// The colour the page sets on <html> in its style attribute ("#f6f7fb"); "" when it sets none.
std::string page_background(std::string_view html);

// The window's view of the core: its first page, assets, command channel and events. The store
// may still be opening: a command waits for it, pages and assets do not.
window::Host window_host(command::App& app, std::shared_future<db::DbPtr> store,
                         const shell::AppContext& ctx);

}  // namespace app

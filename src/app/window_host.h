#pragma once
// The program's side of the window module: finding and loading it, and the core it is given.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The store as the window sees it while it opens beside the window. Nothing on the main loop
// waits for it: messages that arrive before it is open are held and answered on the main loop
// once it is, in the order they came; a failure to open is shown in the window.
class OpeningStore : public std::enable_shared_from_this<OpeningStore> {
 public:
  // From the thread that opened it (or failed to).
  void opened(db::DbPtr db);
  void failed(std::string text);
  bool has_failed() const;
  // On the main loop: runs `use` now when the store is open, later when it is still opening,
  // never when it failed.
  void use(std::function<void(const db::DbPtr&)> use);
  // On the main loop, when the window shows.
  void shown(window::Loop loop);

 private:
  enum class State { opening, open, failed };
  mutable std::mutex mu_;
  State state_ = State::opening;
  db::DbPtr db_;
  std::vector<std::function<void(const db::DbPtr&)>> held_;
  std::optional<window::Loop> loop_;
  std::string failure_;
};

// The window's view of the core: its first page, assets, command channel and events. The store
// may still be opening: a command is held for it, pages and assets do not need it.
window::Host window_host(command::App& app, std::shared_ptr<OpeningStore> store,
                         const shell::AppContext& ctx);

}  // namespace app

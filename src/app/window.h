#pragma once
// The desktop window (GTK 3 + WebKitGTK) is a module of its own, libquillory-window.so, loaded
// beside the executable only when a window opens: serve mode never maps the toolkit. Program and
// module meet through these plain types alone, so the module links no part of the core.
#include <functional>
#include <optional>
#include <string>

namespace app::window {

// Raised whenever Host or Module change: a module from another build is refused, not called.
inline constexpr int kInterface = 3;

struct Page {
  std::string bytes;
  std::string content_type;
  std::string cache_control;
  bool html = false;
};

enum class Navigation { allow, open_external, refuse };

// The main loop as the core may use it once the window shows; both from any thread.
struct Loop {
  // Runs a task on the main loop as a message from the page runs there (a restart it asked for
  // follows).
  std::function<void(std::function<void()> task)> post;
  // Shows a failed start in the window; the loop ends once the user has closed the message.
  std::function<void(std::string text)> fail;
};

// What the window needs from the core.
struct Host {
  std::string title;
  std::string page_url;  // the first page, of the scheme below
  std::string scheme;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  int icon_width = 0, icon_height = 0;
  const unsigned char* icon_rgba = nullptr;
  std::string background;   // the page's colour, "#rrggbb"; empty when unknown
  std::string storage_dir;  // the web view's own storage
  std::string content_security_policy;
  // The asset for an address of the scheme; nullopt when there is none.
  std::function<std::optional<Page>(const std::string& uri, const std::string& path)> asset;
  std::function<Navigation(const std::string& uri)> navigation;
  // A message posted by the page shown at `page`; `reply` gets the answering script once, from
  // any thread.
  std::function<void(const std::string& page, const std::string& message,
                     std::function<void(std::string script)> reply)>
      message;
  // Sends every broadcast event as a script to run in the page, from any thread.
  std::function<void(std::function<void(std::string script)> run_script)> listen;
  // Called on the main loop when the window shows, before the page loads.
  std::function<void(Loop loop)> shown;
  // After a message: a restart the page asked for, then exec in place (returns only on failure).
  std::function<bool()> take_restart;
  std::function<std::string()> restart_now;
};

enum class Claim {
  primary,  // this process owns the application id
  raised,   // another process owns it and was asked to show its window
};

struct Module {
  int interface;
  // Connects to the display and claims the application id `app_id`. Throws std::runtime_error
  // when there is no display.
  Claim (*claim)(int& argc, char**& argv, const char* app_id, const char* product_name);
  // Opens the window and runs until it is closed.
  void (*run)(const Host& host);
};

}  // namespace app::window

// The module's one entry point.
extern "C" const app::window::Module* quillory_window_module();

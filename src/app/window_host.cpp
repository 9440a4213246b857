/*
 * Loads the window module from beside the executable and builds the callbacks through which the
 * window reaches the core. Assets and navigation are answered directly, while page messages pass
 * through OpeningStore, which holds them until the database is open. The opening thread reports
 * through opened() or failed() and the main loop through shown(). Either side may come first, so
 * they share their state under one mutex, and a failure is displayed by whichever comes second.
 */
#include "app/window_host.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>

#include "app/registry.h"
#include "platform/error.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/process.h"
#include "store/open.h"

namespace app {

bool display_available() {
  // A variable that is set but empty counts as missing.
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

const window::Module& load_window_module(const std::filesystem::path& executable) {
  std::filesystem::path file = executable.parent_path() / kWindowModule;
  // RTLD_NOW makes an unresolved symbol fail here, with a reason from dlerror(), instead of at a
  // later call. The handle stays open because the functions in the returned table need the library
  // mapped.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw Error(std::string("cannot load the window module: ") + ::dlerror());
  using Entry = const window::Module* (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, "quillory_window_module"));
  const window::Module* module = entry ? entry() : nullptr;
  // A missing entry point, a null table and a different interface number all end here, before
  // claim or run can be called.
  if (!module || module->interface != window::kInterface)
    throw Error("the window module " + file.string() + " belongs to another build");
  return *module;
}

std::string page_background(std::string_view html) {
  auto open = html.find("<html");
  if (open == std::string_view::npos) return "";
  // Without a '>' the count is huge, and substr clamps it to the rest of the text.
  auto tag = html.substr(open, html.find('>', open) - open);
  auto key = tag.find("background");
  if (key == std::string_view::npos) return "";
  auto hash = tag.find('#', key);
  // The '#' must belong to the background value: in "background:red;color:#123" the ';' comes
  // first, so the result is empty.
  if (hash == std::string_view::npos || tag.find_first_of(";\"", key) < hash) return "";
  std::size_t end = hash + 1;
  while (end < tag.size() && std::isxdigit(static_cast<unsigned char>(tag[end]))) ++end;
  std::size_t digits = end - hash - 1;
  // For "#f6f7fb" end stands 7 past hash, which gives 6 digits; "#abcd" has 4 and is dropped.
  if (digits != 3 && digits != 6) return "";
  return std::string(tag.substr(hash, end - hash));
}

void OpeningStore::opened(db::DbPtr db) {
  std::unique_lock lk(mu_);
  db_ = std::move(db);
  if (!loop_) {
    state_ = State::open;  // no page yet, so nothing is held
    return;
  }
  // The held messages run on the main loop, where later ones arrive: the order holds.
  auto post = loop_->post;
  lk.unlock();
  // Until this task runs the state stays opening, so a message that arrives after the post still
  // joins held_ and keeps its place. The captured shared pointer keeps the store alive until then.
  post([self = shared_from_this()] {
    std::unique_lock lk(self->mu_);
    auto held = std::move(self->held_);
    self->held_.clear();
    self->state_ = State::open;
    // The held calls run unlocked, since one that came back into this object would deadlock on
    // mu_.
    lk.unlock();
    for (auto& use : held) use(self->db_);
  });
}

void OpeningStore::failed(std::string text) {
  std::unique_lock lk(mu_);
  state_ = State::failed;
  failure_ = std::move(text);
  held_.clear();       // the process ends once the failure has been read
  if (!loop_) return;  // shown() shows it
  auto fail = loop_->fail;
  std::string shown = failure_;
  lk.unlock();
  fail(std::move(shown));
}

bool OpeningStore::has_failed() const {
  std::lock_guard lk(mu_);
  return state_ == State::failed;
}

void OpeningStore::use(std::function<void(const db::DbPtr&)> use) {
  std::unique_lock lk(mu_);
  switch (state_) {
    case State::opening:
      held_.push_back(std::move(use));
      return;
    case State::failed:
      return;
    case State::open:
      break;
  }
  // db_ is written before state_ becomes open, so it can be read below without the lock.
  lk.unlock();
  use(db_);
}

void OpeningStore::shown(window::Loop loop) {
  std::unique_lock lk(mu_);
  loop_ = std::move(loop);
  // While the store is still opening, keeping the loop is enough: opened() or failed() will find
  // it.
  if (state_ != State::failed) return;
  auto fail = loop_->fail;
  std::string shown = failure_;
  lk.unlock();
  fail(std::move(shown));
}

window::Host window_host(command::App& app, std::shared_ptr<OpeningStore> store,
                         const shell::AppContext& ctx) {
  const shell::WindowConfig& cfg = ctx.window("main");
  window::Host h;
  h.title = cfg.title;
  h.page_url = shell::bridge::page_url(cfg);
  h.scheme = std::string(shell::bridge::kScheme);
  h.width = static_cast<int>(cfg.width);
  h.height = static_cast<int>(cfg.height);
  h.min_width = static_cast<int>(cfg.min_width);
  h.min_height = static_cast<int>(cfg.min_height);
  h.icon_width = ctx.icon.width;
  h.icon_height = ctx.icon.height;
  // Only the pointer is copied, so the pixels must outlive the Host.
  h.icon_rgba = ctx.icon.rgba;
  if (auto page = ctx.assets ? shell::assets::serve(*ctx.assets, "/" + cfg.url) : std::nullopt)
    h.background = page_background(page->bytes);
  h.storage_dir = (db::data_dir() / "webview").string();
  h.content_security_policy = shell::assets::kContentSecurityPolicy;
  const shell::assets::Table* assets = ctx.assets;
  h.asset = [assets](const std::string& uri,
                     const std::string& path) -> std::optional<window::Page> {
    if (!assets || !shell::bridge::is_app_url(uri)) return std::nullopt;
    auto asset = shell::assets::serve(*assets, path);
    if (!asset) return std::nullopt;
    return window::Page{std::move(asset->bytes), asset->content_type,
                        std::string(asset->cache_control()), asset->is_html()};
  };
  h.navigation = [](const std::string& uri) {
    switch (shell::bridge::navigation(uri)) {
      case shell::bridge::Navigation::allow:
        return window::Navigation::allow;
      case shell::bridge::Navigation::open_external:
        return window::Navigation::open_external;
      case shell::bridge::Navigation::refuse:
        break;
    }
    return window::Navigation::refuse;
  };
  std::string label = cfg.label;
  h.message = [&app, store, label](const std::string& page, const std::string& message,
                                   std::function<void(std::string)> reply) {
    // This may run after the callback has returned, so the strings are captured by value; app is a
    // reference and must outlive every held message.
    store->use([&app, label, page, message, reply = std::move(reply)](const db::DbPtr& db) {
      shell::bridge::handle_message(app, db, command_table(), label, page, message, reply);
    });
  };
  h.shown = [store](window::Loop loop) { store->shown(std::move(loop)); };
  h.listen = [&app](std::function<void(std::string)> run_script) {
    app.listen([run_script](const std::string& event, const nlohmann::json& payload) {
      run_script(shell::bridge::event_script(event, payload));
    });
  };
  h.take_restart = [] { return shell::process::take_restart_request(); };
  h.restart_now = [] { return shell::process::restart_now(); };
  return h;
}

}  // namespace app

/*
 * Keeps a set of listeners and passes each event to them one after another on the emitting thread.
 */
#include "command/events.h"

#include <vector>

#include "platform/log.h"

namespace command {

std::uint64_t App::listen(Listener fn) {
  std::lock_guard lk(mu_);
  auto id = next_++;
  listeners_.emplace(id, std::move(fn));
  return id;
}

void App::unlisten(std::uint64_t id) {
  std::lock_guard lk(mu_);
  listeners_.erase(id);
}

void App::emit(const std::string& event, const nlohmann::json& payload) {
  std::vector<Listener> targets;
  {
    std::lock_guard lk(mu_);
    // Copied so that listeners run without mu_ and may call listen() or unlisten() themselves; one
    // removed meanwhile can still get this event.
    for (auto& [id, fn] : listeners_) targets.push_back(fn);
  }
  for (auto& fn : targets) {
    try {
      fn(event, payload);
    } catch (...) {
      platform::log::ignored("an event listener failed; the others still hear the event");
    }
  }
}

void changed(App& app) {
  app.emit("data-changed", nullptr);
}

}  // namespace command

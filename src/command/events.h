#pragma once
// The event hub: what commands and jobs need of the front doors besides the database.
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

namespace command {

class App {
 public:
  using Listener = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  // Listeners are the open front doors (the window, serve-mode event streams).
  std::uint64_t listen(Listener fn);
  void unlisten(std::uint64_t id);
  // Sends an event to every listener; a failing listener is skipped.
  void emit(const std::string& event, const nlohmann::json& payload);

 private:
  std::mutex mu_;
  std::uint64_t next_ = 1;
  std::unordered_map<std::uint64_t, Listener> listeners_;
};

// Broadcasts "data-changed" with a null payload; failures are ignored.
void changed(App& app);

}  // namespace command

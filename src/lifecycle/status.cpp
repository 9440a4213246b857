/*
 * Writes brief statuses and tracks which briefs are being generated in this process. hold_brief
 * enters an id into a mutex-guarded set and hands out a shared handle, whose last copy removes the
 * id again. The registry is separate from the status column and starts empty with each process.
 */
#include "lifecycle/status.h"

#include <mutex>
#include <set>

#include "platform/log.h"
#include "platform/secrets.h"

namespace pipeline {

void set_status(db::Db& db, std::int64_t brief_id, const std::string& status,
                const std::optional<std::string>& error) {
  auto lk = db.lock();
  set_status(lk.conn(), brief_id, status, error);
}

void set_status(db::Conn& c, std::int64_t brief_id, const std::string& status,
                const std::optional<std::string>& error) {
  std::optional<std::string> shown;
  // Redacted once, ahead of both the column and the log line.
  if (error) shown = secrets::redact(*error);
  try {
    c.run("UPDATE briefs SET status=?1, error=?2 WHERE id=?3", {status, shown, brief_id});
  } catch (const std::exception&) {
    platform::log::ignored(
        "the caller cannot act on it; the log line below still tells what was attempted");
  }
  db::log(c, brief_id, "status -> " + status + (shown ? ": " + *shown : ""));
}

}  // namespace pipeline

namespace lifecycle {
namespace {

std::mutex& registry_mutex() {
  static std::mutex mu;
  return mu;
}

// Touch it only with registry_mutex held.
std::set<std::int64_t>& registry() {
  static std::set<std::int64_t> held;
  return held;
}

// Releases its brief when the last copy of the handle goes.
struct Hold {
  explicit Hold(std::int64_t id) : brief_id(id) {}
  // A copied Hold would erase the id while the other one still stands for it.
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  std::int64_t brief_id;
  ~Hold() {
    std::lock_guard lk(registry_mutex());
    registry().erase(brief_id);
  }
};

}  // namespace

std::shared_ptr<void> hold_brief(std::int64_t brief_id) {
  std::lock_guard lk(registry_mutex());
  // insert reports false for an id already present, so check and entry are one step under the
  // mutex.
  if (!registry().insert(brief_id).second) return nullptr;
  return std::make_shared<Hold>(brief_id);
}

bool is_held(std::int64_t brief_id) {
  std::lock_guard lk(registry_mutex());
  return registry().count(brief_id) > 0;
}

std::string held_briefs_json() {
  std::lock_guard lk(registry_mutex());
  // Gives for example [3,7], or [] when nothing is held, which excludes no brief.
  return nlohmann::json(registry()).dump();
}

}  // namespace lifecycle

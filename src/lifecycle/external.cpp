#include "lifecycle/external.h"

#include "platform/error.h"

namespace lifecycle::external {

std::string enforce_current_year(const std::string& text, const std::string&, int) {
  return text;  // The keyword helpers fill this in.
}

void record_lesson_usage(db::Db&, std::int64_t, const std::vector<std::int64_t>&) {
  // The lessons of the refinement subsystem fill this in.
}

void update_lesson_stats(db::Db&, std::int64_t, double) {
  // The lessons of the refinement subsystem fill this in.
}

void learn_from_failed_article(db::Db&, std::int64_t) {
  // The lessons of the refinement subsystem fill this in (auto_learn_on, learn_from_article).
}

void do_publish(db::Db&, std::int64_t, const std::optional<std::string>&) {
  // The publishing subsystem fills this in.
  throw Error("Publishing is not available yet");
}

void update_due_prices(db::Db&) {
  // The price tracking of the affiliate catalogue fills this in.
}

bool analytics_connected(db::Conn&, std::int64_t) {
  return false;  // The analytics subsystem fills this in (analytics::load_cfg).
}

void analytics_sync_site(db::Db&, std::int64_t) {
  // The analytics subsystem fills this in (Google::with_bases, analytics::sync_site).
  throw Error("Analytics sync is not available yet");
}

void analytics_record_failure(db::Db&, std::int64_t, const std::string&) {
  // The analytics subsystem fills this in.
}

}  // namespace lifecycle::external

/*
 * Holds the process-wide table of replaceable operations that the lifecycle calls, filled with
 * defaults on first use so that a call before installation does not meet an empty std::function.
 * It also hooks article scoring into the store's own table.
 */
#include "lifecycle/services.h"

#include "lifecycle/quality_run.h"
#include "platform/error.h"
#include "store/services.h"

namespace lifecycle {
namespace {

Services defaults() {
  Services s;
  s.enforce_current_year = [](const std::string& text, const std::string&, int) { return text; };
  s.record_lesson_usage = [](db::Db&, std::int64_t, const std::vector<std::int64_t>&) {};
  s.update_lesson_stats = [](db::Db&, std::int64_t, double) {};
  s.learn_from_failed_article = [](db::Db&, std::int64_t) {};
  // Throws instead of doing nothing, so that an article is not taken for published.
  s.do_publish = [](db::Db&, std::int64_t, const std::optional<std::string>&) {
    throw Error("Publishing is not available yet");
  };
  s.update_due_prices = [](db::Db&) {};
  s.analytics_connected = [](db::Conn&, std::int64_t) { return false; };
  s.analytics_sync_site = [](db::Db&, std::int64_t) {
    throw Error("Analytics sync is not available yet");
  };
  s.analytics_record_failure = [](db::Db&, std::int64_t, const std::string&) {};
  return s;
}

}  // namespace

// No lock guards the members: replace them before other threads start calling.
Services& services() {
  static Services installed = defaults();
  return installed;
}

void install_services() {
  // run_quality takes the Db lock, so whoever calls this hook must not hold it.
  lib::services().rescore_article = [](db::Db& db, std::int64_t article_id) {
    pipeline::run_quality(db, article_id);
  };
}

}  // namespace lifecycle

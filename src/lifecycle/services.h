#pragma once
// The operations of higher subsystems that the lifecycle reaches. The application installs
// them at start-up; until one is installed it does nothing or fails with a clear message.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace lifecycle {

struct Services {
  // --- Keyword helpers ------------------------------------------------------------------------
  // The text with stale years removed (or replaced by the current year for "comparison").
  // Default: the text unchanged.
  std::function<std::string(const std::string& text, const std::string& content_intent, int year)>
      enforce_current_year;

  // --- Lessons --------------------------------------------------------------------------------
  // Records which lessons the writer prompt used for the article. Takes the lock itself.
  std::function<void(db::Db&, std::int64_t article_id, const std::vector<std::int64_t>& lesson_ids)>
      record_lesson_usage;
  // Feeds the article's overall score to the lessons it used. Takes the lock itself.
  std::function<void(db::Db&, std::int64_t article_id, double overall_score)> update_lesson_stats;
  // When automatic learning is on, learns lessons from the article's failed checks (waits for
  // the model). Errors are the caller's to ignore.
  std::function<void(db::Db&, std::int64_t article_id)> learn_from_failed_article;

  // --- Publishing -----------------------------------------------------------------------------
  // Sends the article to its site; `site_status` replaces the configured status when given.
  // Throws Error with the reason when publishing fails. Default: "Publishing is not available
  // yet".
  std::function<void(db::Db&, std::int64_t article_id,
                     const std::optional<std::string>& site_status)>
      do_publish;

  // --- Daily jobs -----------------------------------------------------------------------------
  // Refreshes the prices of due product articles; counts and errors are the job's own.
  std::function<void(db::Db&)> update_due_prices;
  // Whether the site has a usable analytics connection. The caller holds the lock. Default:
  // false.
  std::function<bool(db::Conn&, std::int64_t site_id)> analytics_connected;
  // Pulls the last 7 days of metrics for the site; throws Error with the reason. Default:
  // "Analytics sync is not available yet".
  std::function<void(db::Db&, std::int64_t site_id)> analytics_sync_site;
  // Stores a failed sync on the site and logs it.
  std::function<void(db::Db&, std::int64_t site_id, const std::string& error)>
      analytics_record_failure;
};

// The installed services, every member set (the defaults where nothing was installed).
Services& services();

// Installs the lifecycle's own services into the store (re-scoring after an edit). Idempotent.
void install_services();

}  // namespace lifecycle

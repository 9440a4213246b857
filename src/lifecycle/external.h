#pragma once
// The operations of subsystems not built yet that the lifecycle reaches. Each function is the
// one call site its owner fills in; until then it does nothing or fails with a clear message.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace lifecycle::external {

// --- Keyword helpers --------------------------------------------------------------------------
// The text with stale years removed (or replaced by the current year for "comparison").
// Unfilled: the text unchanged.
std::string enforce_current_year(const std::string& text, const std::string& content_intent,
                                 int year);

// --- Lessons ----------------------------------------------------------------------------------
// Records which lessons the writer prompt used for the article. Takes the lock itself.
void record_lesson_usage(db::Db& db, std::int64_t article_id,
                         const std::vector<std::int64_t>& lesson_ids);
// Feeds the article's overall score to the lessons it used. Takes the lock itself.
void update_lesson_stats(db::Db& db, std::int64_t article_id, double overall_score);
// When automatic learning is on, learns lessons from the article's failed checks (waits for
// the model). Errors are the caller's to ignore.
void learn_from_failed_article(db::Db& db, std::int64_t article_id);

// --- Publishing -------------------------------------------------------------------------------
// Sends the article to its site; `site_status` replaces the configured status when given.
// Throws Error with the reason when publishing fails.
void do_publish(db::Db& db, std::int64_t article_id, const std::optional<std::string>& site_status);

// --- Daily jobs -------------------------------------------------------------------------------
// Refreshes the prices of due product articles; counts and errors are the job's own.
void update_due_prices(db::Db& db);
// Whether the site has a usable analytics connection. The caller holds the lock.
bool analytics_connected(db::Conn& c, std::int64_t site_id);
// Pulls the last 7 days of metrics for the site; throws Error with the reason.
void analytics_sync_site(db::Db& db, std::int64_t site_id);
// Stores a failed sync on the site and logs it.
void analytics_record_failure(db::Db& db, std::int64_t site_id, const std::string& error);

}  // namespace lifecycle::external

/*
 * Runs the unattended work of the lifecycle in ticks. A tick puts stale briefs back in the queue,
 * starts the daily jobs on the first tick of a new local date, requeues failed briefs and then
 * generates at most one. pick_next makes the choice, either site by site within a daily quota or
 * over all active sites at once, and passes over briefs in the process-wide registry of held ones.
 * The Db lock is taken in short scopes and let go before generation, publishing and syncing, which
 * receive the database itself.
 */
#include "lifecycle/scheduler.h"

#include <thread>

#include "lifecycle/generation.h"
#include "lifecycle/services.h"
#include "lifecycle/status.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/runtime.h"
#include "platform/time.h"

using json = nlohmann::json;
namespace ptime = platform::time;

namespace lifecycle {
namespace {

constexpr std::chrono::seconds kTickPeriod{30};
// Far beyond any sensible planning horizon, and keeps the cut-off inside the clock's range.
constexpr std::int64_t kMaxLeadDays = 100000;

// The active sites with a usable analytics connection that were not synced in the last 20 hours.
void sync_due_analytics(db::Db& db) {
  // The ids are copied out first, so that the lock is not kept while the sites are synced one
  // after another.
  std::vector<std::int64_t> sites;
  {
    auto lk = db.lock();
    try {
      for (const auto& r : db::rows(lk.conn(), "SELECT id FROM sites WHERE is_active=1"))
        if (auto id = db::int_member(r, "id")) sites.push_back(*id);
    } catch (const std::exception&) {
      platform::log::ignored("the active sites could not be read; none this tick");
    }
  }
  for (std::int64_t site_id : sites) {
    // A site without a readable last_synced_at keeps this value and is synced, which covers the
    // first sync after connecting.
    bool due = true;
    {
      // Held for the two reads only; leaving the block, also through the continue, releases it
      // before the sync below.
      auto lk = db.lock();
      auto& c = lk.conn();
      bool connected = false;
      try {
        connected = services().analytics_connected(c, site_id);
      } catch (const std::exception&) {
        platform::log::ignored("the analytics state could not be read; it counts as not connected");
      }
      if (!connected) continue;
      try {
        auto r = db::row(c, "SELECT settings FROM sites WHERE id=?1", {site_id});
        if (!r) throw Error("Site not found");
        json settings = platform::read_json_or_throw(db::str_member(*r, "settings").value_or(""));
        if (!settings.is_object()) throw Error("Site settings are not an object");
        auto ga4 = settings.find("ga4");
        if (ga4 != settings.end() && ga4->is_object()) {
          // 72000 seconds are 20 hours: at 20:00 a sync from 00:30 the same day is 19.5 hours old
          // and the site is skipped, while one from 23:30 the day before makes it due.
          if (auto last = db::str_member(*ga4, "last_synced_at"))
            if (auto t = ptime::parse_rfc3339(*last))
              due = *t < ptime::now() - std::chrono::seconds(72000);
        }
      } catch (const std::exception&) {
        // Unreadable settings lead to a sync attempt, whereas an unreadable connection state above
        // skips the site.
        due = true;
      }
    }
    if (!due) continue;
    try {
      // Caught per site, so that one failing sync is recorded on its site and the remaining sites
      // still get their turn.
      services().analytics_sync_site(db, site_id);
    } catch (const std::exception& e) {
      services().analytics_record_failure(db, site_id, e.what());
    }
  }
}

// Cuts the fixed-width local time into its three numbers: "09:05:30" gives 9*3600 + 5*60 + 30 =
// 32730.
std::int64_t local_second_of_day(ptime::TimePoint now) {
  std::string hms = ptime::format_local(now, "%H:%M:%S");
  return std::stoll(hms.substr(0, 2)) * 3600 + std::stoll(hms.substr(3, 2)) * 60 +
         std::stoll(hms.substr(6, 2));
}

// No row and a failed query look the same to the caller, so a broken lookup means no work this
// tick rather than an error.
std::optional<std::int64_t> first_id(db::Conn& c, const std::string& sql, const db::Params& p) {
  try {
    auto r = db::row(c, sql, p);
    if (r) return db::int_member(*r, "id");
  } catch (const std::exception&) {
    platform::log::ignored("the lookup failed; it counts as finding nothing");
  }
  return std::nullopt;
}

// Takes the first active site that is below its daily cap, has waited long enough since its last
// start and has an eligible brief. The caller holds the Db lock, and `held` is the JSON array of
// brief ids to pass over.
std::optional<std::int64_t> pick_daily(db::Conn& c, const std::string& held) {
  const ptime::TimePoint now = ptime::now();
  const std::int64_t sec = local_second_of_day(now);
  // Work starts only from 07:00:00 (25200) through 20:59:59 (75599) local time.
  if (sec < 25200 || sec > 75599) return std::nullopt;
  // The end of the current UTC date, so a brief scheduled for later today is already eligible. SQL
  // compares it with scheduled_at as text.
  const std::string cutoff = ptime::utc_date(now) + "T23:59:59+00:00";
  std::vector<json> sites;
  try {
    sites =
        db::rows(c, "SELECT id, min_posts_per_day, max_posts_per_day FROM sites WHERE is_active=1");
  } catch (const std::exception&) {
    platform::log::ignored("the site list could not be read; nothing is queued this tick");
  }
  for (const auto& site : sites) {
    auto site_id = db::int_member(site, "id");
    if (!site_id) continue;
    std::int64_t cap = 1;
    if (auto m = site.find("max_posts_per_day"); m != site.end() && m->is_number_integer()) {
      std::int64_t v = m->get<std::int64_t>();
      if (v >= 0) cap = v;
    }
    // A missing, non-integer or negative maximum has left the cap at 1; here 0 becomes 1 and 9
    // becomes 5. The cap is a divisor below, so it must not be zero.
    cap = std::clamp<std::int64_t>(cap, 1, 5);
    try {
      // Counts the briefs started today by the local calendar, failed ones included. One that is
      // put back to pending drops out of the count until it starts again.
      auto r = db::row(c,
                       "SELECT COUNT(*) AS n FROM briefs WHERE site_id=?1 AND "
                       "date(started_at,'localtime')=date('now','localtime') AND status NOT IN "
                       "('pending')",
                       {*site_id});
      if (r && r->value("n", 0) >= cap) continue;
    } catch (const std::exception&) {
      platform::log::ignored("the daily count could not be read; the site is not held back");
    }
    try {
      auto r =
          db::row(c, "SELECT MAX(started_at) AS last FROM briefs WHERE site_id=?1", {*site_id});
      // MAX gives NULL when the site never started a brief, and then no pacing applies. The 19
      // characters are those of SQLite's "YYYY-MM-DD HH:MM:SS"; text of another length is not used
      // for pacing either.
      auto last_text = r ? db::str_member(*r, "last") : std::nullopt;
      auto last =
          last_text && last_text->size() == 19 ? ptime::parse_sqlite(*last_text) : std::nullopt;
      if (last) {
        // The 14 working hours are 840 minutes, shared out over the cap. With a cap of 3 the gap
        // is 280 minutes; the clock's seconds add 0 to 4 and two minutes come off, so the wait is
        // 278 to 282 minutes.
        const std::int64_t gap = 840 / cap;
        const std::int64_t unix_secs =
            std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        auto wait = std::chrono::minutes(gap + unix_secs % 5) - std::chrono::seconds(120);
        if (now - wait < *last) continue;
      }
    } catch (const std::exception&) {
      platform::log::ignored("the pacing check failed; the site is not held back");
    }
    // Pillar briefs come first, then the earliest schedule, then the lowest id. Unscheduled briefs
    // sort as '0', ahead of dated ones. A site with nothing eligible passes the turn to the next.
    auto id = first_id(c,
                       "SELECT id FROM briefs WHERE site_id=?1 AND status='pending' AND "
                       "(scheduled_at IS NULL OR scheduled_at <= ?2) AND id NOT IN (SELECT value "
                       "FROM json_each(?3)) ORDER BY CASE article_type WHEN 'pillar' THEN 0 ELSE 1 "
                       "END, COALESCE(scheduled_at,'0') ASC, id ASC LIMIT 1",
                       {*site_id, cutoff, held});
    if (id) return id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> pick_next(db::Db& db, std::int64_t lead_days) {
  auto lk = db.lock();
  auto& c = lk.conn();
  // Read while the Db lock is held, which sets the lock order: Db first, then the registry's
  // mutex.
  const std::string held = held_briefs_json();
  if (db::setting(c, "schedule_mode") == std::optional<std::string>("daily"))
    return pick_daily(c, held);
  lead_days = std::clamp(lead_days, -kMaxLeadDays, kMaxLeadDays);
  // A lead of 7 days puts the cut-off 604800 seconds ahead. A negative lead puts it in the past,
  // which leaves the unscheduled briefs and those overdue by at least that much.
  const std::string cutoff = ptime::rfc3339(ptime::now() + std::chrono::seconds(lead_days * 86400));
  return first_id(c,
                  "SELECT b.id FROM briefs b JOIN sites s ON s.id=b.site_id WHERE "
                  "b.status='pending' AND s.is_active=1 AND (b.scheduled_at IS NULL OR "
                  "b.scheduled_at <= ?1) AND b.id NOT IN (SELECT value FROM json_each(?2)) "
                  "ORDER BY CASE b.article_type WHEN 'pillar' THEN 0 ELSE 1 END, "
                  "COALESCE(b.scheduled_at,'0') ASC, b.id ASC LIMIT 1",
                  {cutoff, held});
}

// The reset and the daily jobs come before the auto_generate check, so they run with automatic
// generation switched off too.
void queue_tick(command::App& app, const db::DbPtr& dbp) {
  db::Db& db = *dbp;
  bool auto_generate = false, auto_retry = true;
  std::int64_t lead_days = 7;
  {
    auto lk = db.lock();
    auto& c = lk.conn();
    // The registry lives in memory, so briefs left in a running status by an earlier process are
    // not held and return to the queue here after 30 minutes.
    try {
      // A brief whose pass is still running keeps its status, however long the pass takes.
      c.run(
          "UPDATE briefs SET status='pending' WHERE status IN "
          "('writing','quality_check','rewriting') "
          "AND started_at < datetime('now','-30 minutes') AND id NOT IN (SELECT value FROM "
          "json_each(?1))",
          {held_briefs_json()});
    } catch (const std::exception&) {
      platform::log::ignored("stale briefs could not be reset this tick");
    }
    // Generation is opt-in and needs exactly "1"; retrying is opt-out, so a missing auto_retry
    // counts as on.
    auto_generate = db::setting(c, "auto_generate") == std::optional<std::string>("1");
    if (auto v = db::setting(c, "lead_days"))
      lead_days = platform::numbers::parse_i64(*v).value_or(7);
    auto_retry = db::setting(c, "auto_retry") != std::optional<std::string>("0");
  }

  const std::string today = ptime::local_date(ptime::now());
  std::optional<std::string> last_daily;
  {
    auto lk = db.lock();
    last_daily = db::setting(lk.conn(), "daily_jobs_date");
  }
  if (last_daily != today) {
    {
      auto lk = db.lock();
      // Stored before the jobs run: a job that fails is not repeated every 30 seconds but waits
      // for the next local date.
      try {
        lk->run(
            "INSERT INTO settings (key,value) VALUES ('daily_jobs_date',?1) ON CONFLICT(key) DO "
            "UPDATE SET value=?1",
            {today});
      } catch (const std::exception&) {
        platform::log::ignored("the daily jobs date could not be stored");
      }
    }
    try {
      services().update_due_prices(db);
    } catch (const std::exception&) {
      platform::log::ignored("due prices could not be updated");
    }
    sync_due_analytics(db);
    changed(app);
  }

  if (!auto_generate) return;
  if (auto_retry) {
    auto lk = db.lock();
    try {
      // The ten minutes count from the start of the failed pass. With max_retries 3, a brief at
      // retry_count 2 goes back once more as 3 and then stays failed.
      lk->run(
          "UPDATE briefs SET status='pending', retry_count=retry_count+1 WHERE status='failed' "
          "AND retry_count < max_retries AND started_at < datetime('now','-10 minutes')");
    } catch (const std::exception&) {
      platform::log::ignored("failed briefs could not be queued again this tick");
    }
  }
  auto picked = pick_next(db, lead_days);
  if (!picked) return;
  // A user's generate_brief may have taken the brief since the pick.
  auto hold = hold_brief(*picked);
  if (!hold) return;
  changed(app);
  try {
    std::int64_t article_id = pipeline::generate_with(dbp, *picked);
    if (pipeline::wants_auto_publish(db, *picked)) {
      // Has its own handler because the article already exists: a failed publish must not be
      // logged as a failed pass.
      try {
        services().do_publish(db, article_id, std::nullopt);
      } catch (const std::exception&) {
        platform::log::ignored("auto-publishing failed; publishing records its own outcome");
      }
    }
  } catch (const std::exception&) {
    platform::log::ignored("the pass recorded the failure on the brief");
  }
  // Released before the last call, so that whatever it sets off no longer finds the brief held by
  // this tick.
  hold.reset();
  changed(app);
}

void queue_loop(command::App& app, std::weak_ptr<db::Db> db, const TickWait& wait) {
  while (wait(kTickPeriod)) {
    // This is weak_ptr::lock, not the database lock. The strong reference lasts for one tick and
    // is gone during the wait, so the loop does not keep the database alive while it sleeps.
    db::DbPtr strong = db.lock();
    if (!strong) return;
    try {
      queue_tick(app, strong);
    } catch (const std::exception&) {
      platform::log::ignored(
          "one bad tick must not end background work for the rest of the session");
    }
  }
}

// The thread keeps `app` by reference and is never joined, so `app` must outlive it.
void start_queue_loop(command::App& app, db::DbPtr db) {
  std::weak_ptr<db::Db> weak = db;
  // A thread of its own rather than a pool task: it never ends, and the pool's idle wait (used
  // by tests) must not count it as pending work.
  std::thread([&app, weak] {
    queue_loop(app, weak, [](std::chrono::seconds d) {
      platform::runtime::sleep(d);
      return true;
    });
  }).detach();
}

}  // namespace lifecycle

/*
 * Drives the queue scheduler through its picks, ticks and loop, with a fixed clock and a chosen
 * time zone in place of real time. Results are observed through brief rows, settings and the event
 * count. Clock and zone are process-wide, so the fixture undoes both after each test. SQLite's
 * datetime('now') does not follow the fixed clock, so a test that uses both must keep them in step
 * or offset them on purpose.
 */
#include "lifecycle/scheduler.h"

#include <cstdlib>
#include <ctime>

#include "lifecycle/status.h"
#include "lifecycle_fixture.h"
#include "platform/numbers.h"
#include "platform/time.h"

namespace lifecycletest {
namespace {

namespace ptime = platform::time;
using namespace std::chrono_literals;

TEST(SettingNumbers, StrictForms) {
  using platform::numbers::parse_i64;
  using platform::numbers::parse_u32;
  EXPECT_EQ(parse_i64("+3"), 3);
  EXPECT_EQ(parse_i64("-1"), -1);
  EXPECT_FALSE(parse_i64("3 "));
  EXPECT_FALSE(parse_i64("three"));
  EXPECT_FALSE(parse_i64(""));
  // This exceeds the 64-bit maximum of 9223372036854775807, and overflow yields no value instead
  // of a clamped one.
  EXPECT_FALSE(parse_i64("99999999999999999999"));
  EXPECT_EQ(parse_u32("+5"), 5u);
  EXPECT_FALSE(parse_u32(" 5"));
  EXPECT_FALSE(parse_u32("-1"));
  EXPECT_EQ(platform::numbers::parse_f64("80"), 80.0);
  EXPECT_FALSE(platform::numbers::parse_f64(" 80"));
  EXPECT_FALSE(platform::numbers::parse_f64("abc"));
}

class Scheduler : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    // The value is copied because a later setenv may invalidate the pointer from getenv, and an
    // unset TZ is kept apart from an empty one.
    const char* tz = std::getenv("TZ");
    saved_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    clock_ = std::make_shared<ptime::FixedClock>(std::chrono::system_clock::now());
    ptime::set_clock(clock_);
  }
  void TearDown() override {
    ptime::set_clock(nullptr);
    if (saved_tz_)
      ::setenv("TZ", saved_tz_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    LifecycleTest::TearDown();
  }
  void set_tz(const std::string& tz) {
    ::setenv("TZ", tz.c_str(), 1);
    ::tzset();
  }
  // A zone in which the clock's local time is noon.
  void noon_zone() {
    // POSIX offsets count hours west of Greenwich, so local time is UTC minus the offset. At 15:20
    // UTC the zone is QQQ3, at 09:20 it is QQQ-3, and both show 12:20; minutes are kept.
    int h = std::stoi(ptime::format_utc(clock_->now(), "%H"));
    set_tz("QQQ" + std::to_string(h - 12));
  }
  std::int64_t planned(std::int64_t site, const std::string& type, std::optional<std::string> at) {
    auto id = make_brief(site);
    exec("UPDATE briefs SET article_type=?1, scheduled_at=?2 WHERE id=?3", {type, at, id});
    return id;
  }
  std::string in_days(int days) { return ptime::rfc3339(clock_->now() + days * 24h); }

  std::shared_ptr<ptime::FixedClock> clock_;
  std::optional<std::string> saved_tz_;
};

TEST_F(Scheduler, AheadModeOrderAndHorizon) {
  auto site = make_site();
  auto inactive = make_site("Off");
  exec("UPDATE sites SET is_active=0 WHERE id=?1", {inactive});
  planned(inactive, "pillar", std::nullopt);
  auto late = planned(site, "cluster", in_days(8));
  auto soon = planned(site, "cluster", in_days(6));
  EXPECT_EQ(lifecycle::pick_next(*db_, 7), soon);
  // Eight days lies past a horizon of seven but within nine, where the earlier date still wins.
  EXPECT_EQ(lifecycle::pick_next(*db_, 9), soon);
  auto unplanned = planned(site, "cluster", std::nullopt);
  EXPECT_EQ(lifecycle::pick_next(*db_, 7), unplanned);
  auto pillar = planned(site, "pillar", in_days(5));
  // A pillar precedes clusters, even an undated one, which itself goes ahead of dated ones. The
  // pillar of the inactive site is not picked.
  EXPECT_EQ(lifecycle::pick_next(*db_, 7), pillar);
  // Briefs held by a running pass are passed over.
  auto hold = lifecycle::hold_brief(pillar);
  EXPECT_EQ(lifecycle::pick_next(*db_, 7), unplanned);
  hold.reset();
  exec("UPDATE briefs SET status='approved' WHERE id IN (?1,?2,?3)", {pillar, unplanned, soon});
  EXPECT_FALSE(lifecycle::pick_next(*db_, 7));
  EXPECT_EQ(lifecycle::pick_next(*db_, 9), late);
  EXPECT_FALSE(lifecycle::pick_next(*db_, -1));
  // A capital D is not daily mode.
  set("schedule_mode", "Daily");
  EXPECT_EQ(lifecycle::pick_next(*db_, 9), late);
}

TEST_F(Scheduler, DailyModeWindow) {
  set("schedule_mode", "daily");
  set_tz("UTC0");
  auto site = make_site();
  auto id = planned(site, "cluster", std::nullopt);
  // UTC0 makes local time equal the given UTC time. The window includes 07:00:00 and excludes
  // 21:00:00.
  auto at = [&](const char* t) {
    clock_->set(ptime::parse_rfc3339(std::string("2026-06-01T") + t + "Z")->time_point());
    return lifecycle::pick_next(*db_, 7);
  };
  EXPECT_FALSE(at("06:59:59"));
  EXPECT_EQ(at("07:00:00"), id);
  EXPECT_EQ(at("20:59:59"), id);
  EXPECT_FALSE(at("21:00:00"));
}

TEST_F(Scheduler, DailyModeCapAndSpacing) {
  set("schedule_mode", "daily");
  auto site = make_site();
  auto next = planned(site, "cluster", std::nullopt);
  exec("UPDATE sites SET max_posts_per_day=2 WHERE id=?1", {site});
  // Spacing with cap 2: 418 to 422 minutes after the last start.
  auto started = make_brief(site, {{"status", "approved"}});
  auto started_ago = [&](std::chrono::minutes m) {
    exec("UPDATE briefs SET started_at=?1 WHERE id=?2",
         {ptime::sqlite_utc(clock_->now() - m), started});
  };
  noon_zone();
  // The window from 07:00 to 21:00 is 840 minutes, or 420 for each of two posts; 415 and 423 lie
  // on either side of the tolerated range.
  started_ago(415min);
  EXPECT_FALSE(lifecycle::pick_next(*db_, 7));
  started_ago(423min);
  EXPECT_EQ(lifecycle::pick_next(*db_, 7), next);

  // The daily count reads SQLite's own clock: two starts today reach the cap.
  clock_->set(std::chrono::system_clock::now() + 10h);
  // The clock moved ten hours, so the zone must be computed again. Starts stamped by SQLite now
  // look about 600 minutes old, beyond the spacing for two posts, which leaves the cap as the
  // reason to refuse.
  noon_zone();
  exec("UPDATE briefs SET started_at=datetime('now') WHERE id=?1", {started});
  EXPECT_EQ(lifecycle::pick_next(*db_, 7), next);
  auto second = make_brief(site, {{"status", "failed"}});
  exec("UPDATE briefs SET started_at=datetime('now') WHERE id=?1", {second});
  EXPECT_FALSE(lifecycle::pick_next(*db_, 7));
  // A brief that went back to pending does not count; 0 and 9 behave as 1 and 5.
  exec("UPDATE briefs SET status='pending', scheduled_at='9999' WHERE id=?1", {second});
  EXPECT_EQ(lifecycle::pick_next(*db_, 7), next);
  exec("UPDATE sites SET max_posts_per_day=0 WHERE id=?1", {site});
  // One start today already reaches a cap of 1, but not a cap of 5.
  EXPECT_FALSE(lifecycle::pick_next(*db_, 7));
  exec("UPDATE sites SET max_posts_per_day=9 WHERE id=?1", {site});
  EXPECT_EQ(lifecycle::pick_next(*db_, 7), next);
}

TEST_F(Scheduler, DailyModeTriesTheNextSite) {
  set("schedule_mode", "daily");
  noon_zone();
  // This site has nothing to pick, and the search must go on to the next one instead of ending
  // there.
  make_site("Empty");
  auto site = make_site("Full");
  auto id = planned(site, "cluster", std::nullopt);
  EXPECT_EQ(lifecycle::pick_next(*db_, 7), id);
}

TEST_F(Scheduler, TickResetsStaleBriefsButNotHeldOnes) {
  auto site = make_site();
  auto stale = make_brief(site, {{"status", "writing"}});
  auto fresh = make_brief(site, {{"status", "quality_check"}});
  auto never = make_brief(site, {{"status", "rewriting"}});
  auto held = make_brief(site, {{"status", "writing"}});
  // A start 31 minutes ago counts as stale and one 5 minutes ago does not; the brief without a
  // start time keeps its status. The held brief is as old as the stale one, so only the hold
  // protects it.
  exec("UPDATE briefs SET started_at=datetime('now','-31 minutes') WHERE id IN (?1,?2)",
       {stale, held});
  exec("UPDATE briefs SET started_at=datetime('now','-5 minutes') WHERE id=?1", {fresh});
  auto hold = lifecycle::hold_brief(held);
  lifecycle::queue_tick(app_, db_);
  EXPECT_EQ(brief(stale)["status"], "pending");
  EXPECT_EQ(brief(fresh)["status"], "quality_check");
  EXPECT_EQ(brief(never)["status"], "rewriting");
  EXPECT_EQ(brief(held)["status"], "writing");
}

TEST_F(Scheduler, DailyJobsRunOncePerLocalDay) {
  set_tz("UTC0");
  // Jobs run when the local date differs from the stored one, so a second tick at the same time
  // adds no event and one 24 hours later does.
  clock_->set(ptime::parse_rfc3339("2026-06-01T10:00:00Z")->time_point());
  int before = events();
  lifecycle::queue_tick(app_, db_);
  EXPECT_EQ(events(), before + 1);
  EXPECT_EQ(query("SELECT value FROM settings WHERE key='daily_jobs_date'")[0]["value"],
            "2026-06-01");
  lifecycle::queue_tick(app_, db_);
  EXPECT_EQ(events(), before + 1);
  clock_->advance(24h);
  lifecycle::queue_tick(app_, db_);
  EXPECT_EQ(events(), before + 2);
}

TEST_F(Scheduler, AutoRetryFollowsTheSettings) {
  // An inactive site: retried briefs are not picked in the same tick.
  auto site = make_site();
  exec("UPDATE sites SET is_active=0 WHERE id=?1", {site});
  // The due brief has one retry left and started 11 minutes ago; the spent one has used three, and
  // the recent one started only 5 minutes ago.
  auto due = make_brief(site, {{"status", "failed"}});
  auto spent = make_brief(site, {{"status", "failed"}});
  auto recent = make_brief(site, {{"status", "failed"}});
  exec("UPDATE briefs SET retry_count=2, started_at=datetime('now','-11 minutes') WHERE id=?1",
       {due});
  exec("UPDATE briefs SET retry_count=3, started_at=datetime('now','-11 minutes') WHERE id=?1",
       {spent});
  exec("UPDATE briefs SET started_at=datetime('now','-5 minutes') WHERE id=?1", {recent});

  set("auto_generate", "true");  // only "1" switches it on
  lifecycle::queue_tick(app_, db_);
  EXPECT_EQ(brief(due)["status"], "failed");

  set("auto_generate", "1");
  set("auto_retry", "0");
  lifecycle::queue_tick(app_, db_);
  EXPECT_EQ(brief(due)["status"], "failed");

  set("auto_retry", "false");  // only "0" switches it off
  lifecycle::queue_tick(app_, db_);
  EXPECT_EQ(brief(due)["status"], "pending");
  EXPECT_EQ(brief(due)["retry_count"], 3);
  EXPECT_EQ(brief(spent)["status"], "failed");
  EXPECT_EQ(brief(recent)["status"], "failed");
}

TEST_F(Scheduler, PickedBriefIsGeneratedAndFailureRecorded) {
  // No model keys: the pass fails at once with the client's error, recorded on the brief.
  auto id = make_brief(make_site());
  set("auto_generate", "1");
  int before = events();
  lifecycle::queue_tick(app_, db_);
  EXPECT_EQ(brief(id)["status"], "failed");
  EXPECT_EQ(brief(id)["error"], "Anthropic API key missing (Settings)");
  EXPECT_EQ(events(), before + 3);  // daily jobs, after the pick, after the generation
  // The hold must end on failure too, or later picks would pass the brief over.
  EXPECT_FALSE(lifecycle::is_held(id));
}

TEST_F(Scheduler, LoopWaitsBeforeEveryTickAndStops) {
  int waits = 0;
  std::vector<std::chrono::seconds> asked;
  int before = events();
  // The first two waits return true and allow a tick each; the third returns false and ends the
  // loop, giving three waits but two ticks.
  lifecycle::queue_loop(app_, db_, [&](std::chrono::seconds d) {
    asked.push_back(d);
    return ++waits <= 2;
  });
  EXPECT_EQ(asked, (std::vector<std::chrono::seconds>{30s, 30s, 30s}));
  EXPECT_EQ(events(), before + 1);  // the daily jobs, once

  // Nobody holds the database any more: the loop ends at its next wake-up.
  std::weak_ptr<db::Db> gone;
  int ticks = 0;
  // The first wait returns true and the empty pointer then ends the loop; the limit of 100 keeps
  // the test finite if the loop fails to notice.
  lifecycle::queue_loop(app_, gone, [&](std::chrono::seconds) { return ++ticks < 100; });
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace lifecycletest

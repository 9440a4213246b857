// The publish schedule and the agenda.
#include "planning/schedule.h"

#include "planning_fixture.h"

namespace planningtest {
namespace {

struct Existing {
  const char* status;
  const char* scheduled_at;
};

class Schedule : public PlanningTest {
 protected:
  // Adds pending unplanned briefs of the given types and plans the site; their dates in order
  // ("" for none).
  Strings place(const std::vector<std::string>& types) {
    std::vector<std::int64_t> ids;
    for (const auto& t : types) ids.push_back(make_brief(site_, {{"article_type", t}}));
    topics::plan_schedule(*db_, site_);
    Strings out;
    for (auto id : ids) {
      auto v = query("SELECT scheduled_at FROM briefs WHERE id=?1", {id})[0]["scheduled_at"];
      out.push_back(v.is_null() ? "" : v.get<std::string>().substr(0, 10));
    }
    return out;
  }
};

TEST_F(Schedule, FillsEachDayUpToTheCapacitySkippingExcludedWeekdays) {
  struct Case {
    const char* what;
    const char* capacity;  // min_posts_per_day as SQL
    const char* excluded;
    std::vector<Existing> existing;
    std::vector<std::string> types;
    Strings want;
  };
  const Strings three(3, "cluster");
  const Case cases[] = {
      {"two a day",
       "2",
       "[]",
       {},
       Strings(5, "cluster"),
       {"2026-06-10", "2026-06-10", "2026-06-11", "2026-06-11", "2026-06-12"}},
      {"zero means one", "0", "[]", {}, three, {"2026-06-10", "2026-06-11", "2026-06-12"}},
      {"negative means one", "-3", "[]", {}, three, {"2026-06-10", "2026-06-11", "2026-06-12"}},
      {"text means one", "'many'", "[]", {}, three, {"2026-06-10", "2026-06-11", "2026-06-12"}},
      {"weekends off",
       "1",
       "[0,6]",
       {},
       Strings(4, "cluster"),
       {"2026-06-10", "2026-06-11", "2026-06-12", "2026-06-15"}},
      {"text, bad JSON and objects exclude nothing",
       "1",
       "[\"3\", {}, -4, 3.5]",
       {},
       three,
       {"2026-06-10", "2026-06-11", "2026-06-12"}},
      {"not JSON", "1", "1,2", {}, three, {"2026-06-10", "2026-06-11", "2026-06-12"}},
      {"numbers wrap at 256: 259 is a Wednesday",
       "1",
       "[259]",
       {},
       three,
       {"2026-06-11", "2026-06-12", "2026-06-13"}},
      {"every weekday excluded", "1", "[0,1,2,3,4,5,6]", {}, three, {"", "", ""}},
      {"published and scheduled count, failed and rejected do not",
       "1",
       "[]",
       {{"published", "2026-06-10T09:00:00+00:00"},
        {"failed", "2026-06-11T09:00:00+00:00"},
        {"rejected", "2026-06-12T09:00:00+00:00"},
        {"writing", "2026-06-13T18:00:00+00:00"}},
       three,
       {"2026-06-11", "2026-06-12", "2026-06-14"}},
      {"the pillar goes first",
       "1",
       "[]",
       {},
       {"cluster", "cluster", "cluster", "pillar"},
       {"2026-06-11", "2026-06-12", "2026-06-13", "2026-06-10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM briefs");
    exec(std::string("UPDATE sites SET min_posts_per_day=") + c.capacity + ", excluded_days=?1",
         {c.excluded});
    for (const auto& e : c.existing)
      make_brief(site_, {{"status", e.status}, {"scheduled_at", e.scheduled_at}});
    EXPECT_EQ(place(c.types), c.want);
  }
}

TEST_F(Schedule, AYearAtCapacityOneLeavesTheRestUnplanned) {
  const auto past = make_brief(site_, {{"scheduled_at", "2020-01-01T09:00:00+00:00"}});
  auto dates = place(Strings(400, "cluster"));
  EXPECT_EQ(dates[0], "2026-06-10");
  EXPECT_EQ(dates[365], "2027-06-10");
  EXPECT_EQ(std::count(dates.begin(), dates.end(), ""), 34);
  EXPECT_EQ(query("SELECT scheduled_at FROM briefs WHERE id=?1", {past})[0]["scheduled_at"],
            "2020-01-01T09:00:00+00:00");
  EXPECT_EQ(query("SELECT scheduled_at FROM briefs WHERE id=?1", {past + 1})[0]["scheduled_at"],
            "2026-06-10T09:00:00+00:00");
}

TEST_F(Schedule, CommandsPlanAndListTheAgenda) {
  // The agenda's window runs on the database's own clock: plan on it too.
  clock_->set(std::chrono::system_clock::now());
  const auto other = make_site("Ander");
  // add_briefs with `schedule` dates its briefs; without it they stay unplanned.
  EXPECT_EQ(ok("add_briefs", {{"siteId", site_},
                              {"lines", "Een|een\nTwee|twee"},
                              {"articleType", "cluster"},
                              {"contentIntent", "informational"},
                              {"schedule", true}}),
            2);
  ok("add_briefs", {{"siteId", other},
                    {"lines", "Drie|drie"},
                    {"articleType", "cluster"},
                    {"contentIntent", "informational"},
                    {"schedule", false}});
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM briefs WHERE scheduled_at IS NOT NULL")[0]["n"], 2);

  const int before = events();
  EXPECT_TRUE(ok("replan_schedule", {{"siteId", 999}}).is_null());
  EXPECT_EQ(events() - before, 1);
  ok("replan_schedule", {{"siteId", other}});
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM briefs WHERE scheduled_at IS NULL")[0]["n"], 0);

  const auto old = make_brief(site_, {{"status", "approved"}});
  exec("UPDATE briefs SET created_at=datetime('now','-40 days') WHERE id=?1", {old});
  const auto yesterday = make_brief(site_, {{"status", "published"}});
  exec(
      "UPDATE briefs SET created_at=datetime('now','-40 days'), "
      "scheduled_at=date('now','-1 day')||'T09:00:00+00:00' WHERE id=?1",
      {yesterday});
  exec("INSERT INTO clusters (site_id, name, slug) VALUES (?1, 'Tenten', 'tenten')", {site_});
  exec("UPDATE briefs SET cluster_id=1 WHERE id=?1", {yesterday});

  auto all = ok("list_agenda", {{"siteId", nullptr}, {"clusterId", nullptr}});
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]["id"], yesterday);
  EXPECT_EQ(all[0]["is_estimate"], 0);
  EXPECT_EQ(all[0]["cluster_name"], "Tenten");
  EXPECT_EQ(all[1]["is_estimate"], 1);
  EXPECT_TRUE(all[1]["cluster_name"].is_null());
  EXPECT_EQ(all[0].size(), 11u);
  EXPECT_EQ(ok("list_agenda", {{"siteId", other}}).size(), 1u);
  EXPECT_EQ(ok("list_agenda", {{"clusterId", 1}}).size(), 1u);

  exec("DELETE FROM briefs");
  std::string lines;
  for (int i = 0; i < 250; ++i) lines += "T" + std::to_string(i) + "|k" + std::to_string(i) + "\n";
  ok("add_briefs", {{"siteId", site_},
                    {"lines", lines},
                    {"articleType", "cluster"},
                    {"contentIntent", "informational"},
                    {"schedule", false}});
  EXPECT_EQ(ok("list_agenda", json::object()).size(), 200u);
}

}  // namespace
}  // namespace planningtest

/*
 * Runs the lifecycle commands by name against a test store and checks their answers together with
 * what they leave behind: the brief's row, its log lines and the events sent. The first group
 * covers approving, publishing, resending and the statistics. The second covers the progress view,
 * which is worked out from the stored pipeline, the brief's status and its log. Starting states
 * are mostly written straight into the tables, so a test can begin in the middle of a pass without
 * running one.
 */
#include "lifecycle/status.h"
#include "lifecycle_fixture.h"

namespace lifecycletest {
namespace {

class Commands : public LifecycleTest {};

TEST_F(Commands, ApproveBriefChecksStatus) {
  auto site = make_site();
  auto waiting = make_brief(site, {{"status", "pending_approval"}});
  auto approved = make_brief(site, {{"status", "approved"}});
  EXPECT_EQ(fails("approve_brief", {{"id", 999}, {"publishNow", false}}), "Brief not found");
  EXPECT_EQ(fails("approve_brief", {{"id", approved}, {"publishNow", false}}),
            "Only briefs pending approval can be approved");

  // Read after the two refused calls, so that an event from those could not satisfy the check at
  // the end.
  int before = events();
  // No article to publish: approved, not published, answered null.
  EXPECT_TRUE(ok("approve_brief", {{"id", waiting}, {"publishNow", true}}).is_null());
  EXPECT_EQ(brief(waiting)["status"], "approved");
  EXPECT_TRUE(brief(waiting)["approved_at"].is_string());
  EXPECT_EQ(log_lines(waiting), (std::vector<std::string>{"approved manually"}));
  EXPECT_GT(events(), before);
}

// The approval is stored before publishing is tried and is not rolled back when that fails.
// Repeating the command is therefore refused: the brief is no longer pending approval.
TEST_F(Commands, ApproveBriefKeepsTheApprovalWhenPublishingFails) {
  auto site = make_site();
  auto id = make_brief(site, {{"status", "pending_approval"}});
  exec("INSERT INTO articles (site_id, brief_id, title, slug) VALUES (?1,?2,'t','t')", {site, id});
  // This must directly follow the insert of the article, because last_insert_rowid() gives the row
  // inserted last on the connection.
  exec("UPDATE briefs SET article_id=last_insert_rowid() WHERE id=?1", {id});
  int before = events();
  std::string error = fails("approve_brief", {{"id", id}, {"publishNow", true}});
  EXPECT_FALSE(error.empty());
  EXPECT_GT(events(), before);  // the approval was stored and shown
  EXPECT_EQ(brief(id)["status"], "approved");
  EXPECT_EQ(fails("approve_brief", {{"id", id}, {"publishNow", true}}),
            "Only briefs pending approval can be approved");
}

TEST_F(Commands, PublishArticleEmitsEvenOnFailure) {
  int before = events();
  auto a = call("publish_article", {{"id", 5}});  // asDraft absent is allowed
  EXPECT_FALSE(a.ok);
  // Exactly one event, although the command failed and no article was created here.
  EXPECT_EQ(events(), before + 1);
}

TEST_F(Commands, ResendBriefs) {
  auto site = make_site();
  auto id = make_brief(site, {{"status", "failed"}});
  exec("UPDATE briefs SET retry_count=3, error='boom' WHERE id=?1", {id});

  set("allow_brief_resend", "0");
  // Only "0" is shown to switch resending off; the text "false" below leaves it on.
  EXPECT_EQ(fails("resend_briefs", {{"ids", {id}}}), "Resending is disabled in Settings");
  EXPECT_EQ(brief(id)["status"], "failed");

  set("allow_brief_resend", "false");
  // The answer counts the ids passed in, not the briefs changed: the repeated id and the unknown
  // 999 count too, which makes 3.
  EXPECT_EQ(ok("resend_briefs", {{"ids", {id, id, 999}}}), 3);
  json b = brief(id);
  EXPECT_EQ(b["status"], "pending");
  EXPECT_EQ(b["retry_count"], 0);
  EXPECT_TRUE(b["error"].is_null());
  EXPECT_EQ(ok("resend_briefs", {{"ids", json::array()}}), 0);
}

TEST_F(Commands, ResendAndGenerateLeaveAHeldBriefAlone) {
  auto id = make_brief(make_site(), {{"status", "writing"}});
  auto hold = lifecycle::hold_brief(id);
  // Without the hold, the checks below would say nothing about a brief that is in use.
  ASSERT_TRUE(hold);
  // The answer is still 1, as it counts ids; that the brief was skipped shows only in its
  // unchanged status and empty log.
  EXPECT_EQ(ok("resend_briefs", {{"ids", {id}}}), 1);
  EXPECT_TRUE(ok("generate_brief", {{"id", id}}).is_null());
  EXPECT_EQ(brief(id)["status"], "writing");
  EXPECT_TRUE(log_lines(id).empty());
}

TEST_F(Commands, PipelineStats) {
  auto a = make_site("A");
  auto b = make_site("B");
  json empty = ok("pipeline_stats");
  EXPECT_EQ(empty["briefs"], json::array());
  EXPECT_EQ(empty["daily"], json::array());
  EXPECT_EQ(empty["sites"].size(), 2u);
  // Sites are listed even when they have no briefs, with a total of 0.
  EXPECT_EQ(empty["sites"][0]["total"], 0);

  make_brief(a, {{"status", "published"}});
  make_brief(a, {{"status", "pending_approval"}});
  auto old = make_brief(b, {{"status", "pending"}});
  // Eight days back puts this brief outside the daily figures, while the counts by status still
  // include it.
  exec("UPDATE briefs SET created_at=datetime('now','-8 days') WHERE id=?1", {old});
  exec(
      "INSERT INTO articles (site_id, title, slug, status, quality_score) VALUES "
      "(?1,'x','x','draft',80), (?1,'y','y','draft',NULL), (?1,'z','z','published',NULL)",
      {a});

  json all = ok("pipeline_stats");
  // A row stands for a status with its count, not for a brief; here three briefs in three statuses
  // give three rows.
  EXPECT_EQ(all["briefs"].size(), 3u);
  ASSERT_EQ(all["daily"].size(), 1u);  // the old brief is outside the seven days
  EXPECT_EQ(all["daily"][0]["total"], 2);
  EXPECT_EQ(all["daily"][0]["published"], 1);
  EXPECT_EQ(all["daily"][0]["pending_approval"], 1);
  for (const auto& row : all["articles"]) {
    if (row["status"] == "draft") {
      EXPECT_EQ(row["n"], 2);
      // SQL's AVG skips NULL: scores of 80 and NULL average to 80, not 40, though n counts both
      // drafts. With NULL alone, as for the published article, the average is null.
      EXPECT_EQ(row["avg_quality"], 80.0);
    } else {
      EXPECT_TRUE(row["avg_quality"].is_null());
    }
  }

  json one = ok("pipeline_stats", {{"siteId", b}});
  EXPECT_EQ(one["briefs"], json::parse(R"([{"n":1,"status":"pending"}])"));
  // The site filter narrows the briefs but not the list of sites.
  EXPECT_EQ(one["sites"].size(), 2u);
}

class Progress : public LifecycleTest {
 protected:
  // Stores the pipeline for the brief's own site and makes the brief as if a pass were under way.
  std::int64_t with_pipeline(const json& steps) {
    auto site = make_site();
    exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, ?2)",
         {site, steps.dump()});
    return make_brief(site, {{"status", "writing"}});
  }
  // Writes the line as it stands. The progress view matches on its text, so mark, label and
  // spacing must follow the form used in the test below.
  void log(std::int64_t id, const std::string& m) {
    exec("INSERT INTO logs (brief_id, message) VALUES (?1,?2)", {id, m});
  }
};

json step(const std::string& id, const std::string& type, const std::string& label,
          bool enabled = true) {
  return {{"id", id},
          {"type", type},
          {"label", label},
          {"enabled", enabled},
          {"config", json::object()}};
}

TEST_F(Progress, DerivesStepStatesFromTheCurrentRun) {
  auto id = with_pipeline(
      json::array({step("write", "write", "Write"), step("images", "images", "Images"),
                   step("x", "images", "Images (extra)"), step("off", "clean_html", "Off", false),
                   step("c", "clean_html", "")}));
  // The pipeline already has steps, but without a "pipeline:" line in the log no run has begun, so
  // none are shown.
  EXPECT_EQ(ok("brief_progress", {{"id", id}}),
            json::parse(R"({"error":null,"status":"writing","steps":[]})"));

  log(id, "pipeline: article (site, 4 steps)");
  log(id, "\u25b6 Write");
  log(id, "\u2717 Write (1.0s): old failure");  // an earlier pass
  // A new "pipeline:" line starts the current run, so the old failure of Write above it no longer
  // counts.
  log(id, "pipeline: article (site, 4 steps)");
  log(id, "status -> writing");
  log(id, "\u25b6 Write");
  log(id, "\u2713 Write (12.3s) \u2014 1532 words");
  log(id, "\u25b6 Images (extra)");
  log(id, "\u2713 Images (extra) (3.1s)");
  log(id, "\u25b6 clean_html");
  json p = ok("brief_progress", {{"id", id}});
  EXPECT_EQ(p["live"], true);
  // Five steps are stored; the disabled one is left out.
  ASSERT_EQ(p["steps"].size(), 4u);
  EXPECT_EQ(p["steps"][0]["status"], "done");
  // The note is what remains of the end line after the mark and the label.
  EXPECT_EQ(p["steps"][0]["note"], "(12.3s) \u2014 1532 words");
  EXPECT_EQ(p["steps"][1]["status"], "waiting");  // "Images (extra)" is another step
  EXPECT_EQ(p["steps"][1]["note"], "");
  EXPECT_EQ(p["steps"][2]["status"], "done");
  EXPECT_EQ(p["steps"][2]["note"], "(3.1s)");
  // An empty label falls back to the step's type, which is also the name its log line carries.
  EXPECT_EQ(p["steps"][3]["label"], "clean_html");
  EXPECT_EQ(p["steps"][3]["status"], "running");
  EXPECT_FALSE(p["steps"][3]["started_at"].get<std::string>().empty());

  // Once the pass is over, a step without an end line failed.
  exec("UPDATE briefs SET status='pending' WHERE id=?1", {id});
  // The log is the same as before; only the status has left "writing". That alone turns live to
  // false and the step from running to failed.
  p = ok("brief_progress", {{"id", id}});
  EXPECT_EQ(p["live"], false);
  EXPECT_EQ(p["steps"][3]["status"], "failed");
  EXPECT_EQ(fails("brief_progress", {{"id", 999}}), "Brief not found");
}

}  // namespace
}  // namespace lifecycletest

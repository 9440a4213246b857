// The editor's rejection: its refusals, the rewrite with the feedback and the failed checks,
// the final rejection, and the lessons learned from the feedback.
#include "learning_fixture.h"
#include "pipelines/operations.h"
#include "platform/runtime.h"

namespace learningtest {
namespace {

// Runs reject_brief with the rewrite step's prompt building replaced by a recording function, so
// tests can compare what the rewrite pass was given with the brief, its log, the events and the
// stored lessons. A rejection can start background work, hence the wait_idle calls before results
// are read.
class Rejection : public LearningTest {
 protected:
  void SetUp() override {
    LearningTest::SetUp();
    // The rewrite step's prompts belong to the refinement steps; here they only pass the
    // request on, so the test sees what the rewrite pass received.
    saved_ = flow::operations();
    // The function captures this, so it must be gone from the operations table before the fixture
    // is destroyed; TearDown sees to that.
    flow::operations().build_rewrite_prompts = [this](const std::string&, const std::string&,
                                                      const std::string& previous,
                                                      const json& context, const std::string&) {
      // The rewrite runs in the background, so the recording is guarded; tests read it after
      // wait_idle.
      std::lock_guard<std::mutex> g(mu_);
      rewrites_.push_back({context["feedback"].get<std::string>(), previous});
      return std::pair<std::string, std::string>("Rewrite system.", "Rewrite user.");
    };
    flow::operations().parse_rewrite = [](const json& reply) { return reply; };
    site_ = site("fr");
    set("auto_learn", "0");  // only the feedback teaches here, not the rewrite's own checks
    exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('rewrite', ?1, ?2)",
         {site_,
          R"([{"id":"rewrite","type":"rewrite","label":"Rewrite","enabled":true,"config":{}}])"});
  }
  // The wait comes first: work still running could call the replaced function or read the table
  // while it is being assigned. After it the saved operations are put back and the base fixture is
  // taken down.
  void TearDown() override {
    platform::runtime::wait_idle();
    flow::operations() = saved_;
    LearningTest::TearDown();
  }
  // A brief waiting for the editor, with an article whose checks are given.
  std::int64_t waiting(const json& columns = json::object(), bool with_article = true) {
    const auto b = make_brief(site_, columns);
    if (with_article) {
      const auto a = article(site_, 60.0, {{"brief_id", b}, {"content", "<p>Old text.</p>"}});
      // One check fails (seo_score, 52.5) and one passes (readability, 80.0), so a test can tell
      // that just the failed one is reported.
      check(a, "seo_score", 52.5, 0, "{\"h2\":1}");
      check(a, "readability", 80.0, 1);
      exec("UPDATE briefs SET article_id=?1 WHERE id=?2", {a, b});
    }
    exec("UPDATE briefs SET status='pending_approval' WHERE id=?1", {b});
    return b;
  }
  // Returns once the background work has finished; without the wait the assertions would race with
  // the rewrite and the learning.
  json reject(std::int64_t id, const std::string& action, const std::string& feedback) {
    auto r = ok("reject_brief", {{"id", id}, {"action", action}, {"feedback", feedback}});
    platform::runtime::wait_idle();
    return r;
  }

  flow::Operations saved_;
  std::int64_t site_ = 0;
  std::vector<std::pair<std::string, std::string>> rewrites_;
};

TEST_F(Rejection, RefusesUnknownAndWaitingBriefs) {
  EXPECT_EQ(fails("reject_brief", {{"id", 999}, {"action", "rewrite"}, {"feedback", "x"}}),
            "Brief not found");
  const auto b = make_brief(site_);
  // The action is unknown and the feedback empty as well, yet the refusal names the status, so the
  // status rule is the one that answers.
  for (const char* status : {"pending", "approved", "rejected"}) {
    exec("UPDATE briefs SET status=?1 WHERE id=?2", {status, b});
    EXPECT_EQ(fails("reject_brief", {{"id", b}, {"action", "other"}, {"feedback", ""}}),
              "Only briefs pending approval can be rejected");
  }
  EXPECT_TRUE(log_lines(b).empty());
}

TEST_F(Rejection, RewriteCarriesTheFeedbackAndTheFailedChecksAndLearns) {
  const auto b = waiting();
  // Three lessons are offered although the prompt asks for at most 2. The first names a check type
  // and has no rationale, the second the reverse, which shows how gaps are filled and the surplus
  // is dropped.
  learn_reply_ = {
      {"lessons",
       {{{"rule", "Keep the introduction to three sentences."}, {"check_type", "readability"}},
        {{"rule", "Name a concrete example in every section."},
         {"rationale", "Readers asked for examples."}},
        {{"rule", "A third rule is never looked at."}}}}};
  // The blanks at both ends matter: the rewrite and the learning prompt must both carry them
  // unchanged.
  const std::string feedback = "  The intro is far too long and says nothing.  ";
  const int before = events();
  EXPECT_TRUE(reject(b, "rewrite", feedback).is_null());
  EXPECT_GE(events(), before + 2);  // the rejection, then the end of the generation

  ASSERT_EQ(rewrites_.size(), 1u);
  // Just the failed check is appended, with its score and details; readability passed and does not
  // appear.
  EXPECT_EQ(rewrites_[0].first, feedback +
                                    "\n\nFailed quality checks:\n- seo_score (score 52.5): "
                                    "{\"h2\":1}");
  EXPECT_EQ(rewrites_[0].second, "<p>Old text.</p>");
  EXPECT_EQ(brief(b)["retry_count"], 1);
  auto lines = log_lines(b);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "rejected for rewrite");
  EXPECT_EQ(lines[1], "status -> rewriting");
  EXPECT_EQ(lines[2], "pipeline: rewrite (site, 1 steps)");

  // The feedback, exactly as received, was turned into two lessons of the site.
  auto sent = chats(kLearningSystemStart);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(message(sent[0], "user"),
            "An editor rejected an AI-written article with this feedback:\n\n\"" + feedback +
                "\"\n\nTurn it into at most 2 general, reusable writing rules (imperative, max "
                "200 characters each, not about this specific topic). If the feedback is only "
                "about this one topic, return an empty list. JSON: "
                R"({"lessons":[{"rule":"","check_type":"other","rationale":""}]})");
  auto stored = query("SELECT * FROM lessons ORDER BY id");
  ASSERT_EQ(stored.size(), 2u);
  for (const auto& l : stored) {
    EXPECT_EQ(l["source"], "feedback");
    EXPECT_EQ(l["status"], "active");
    // The type "readability" from the reply is not kept: a lesson learned from feedback is stored
    // as "other".
    EXPECT_EQ(l["check_type"], "other");
    EXPECT_EQ(l["site_id"], site_);
    EXPECT_EQ(l["language"], "fr");
  }
  EXPECT_EQ(stored[0]["rationale"], "editor feedback");
  EXPECT_EQ(stored[1]["rationale"], "Readers asked for examples.");
}

TEST_F(Rejection, FeedbackAloneWithoutArticleOrFailuresAndNoLearningUnderTwelveBytes) {
  // No article: the feedback alone and empty content. 11 bytes after trimming: nothing learned.
  const auto b = waiting(json::object(), false);
  reject(b, "rewrite", "  Too vague.  ");
  ASSERT_EQ(rewrites_.size(), 1u);
  EXPECT_EQ(rewrites_[0], (std::pair<std::string, std::string>("  Too vague.  ", "")));
  EXPECT_TRUE(chats(kLearningSystemStart).empty());

  // Every check passed: no failed-checks section. 12 bytes reach the model; a long feedback is
  // cut to 1500 characters for it and kept whole for the rewrite.
  const auto c = waiting();
  exec("UPDATE quality_checks SET passed=1");
  // 12 + 2000 = 2012 characters, so the cut leaves the twelve-byte start and 1488 exclamation
  // marks.
  const std::string long_feedback = "Twelve bytes" + std::string(2000, '!');
  reject(c, "rewrite", long_feedback);
  ASSERT_EQ(rewrites_.size(), 2u);
  EXPECT_EQ(rewrites_[1].first, long_feedback);
  auto sent = chats(kLearningSystemStart);
  ASSERT_EQ(sent.size(), 1u);
  // The closing quote right after character 1500 proves the cut; the 1500 characters alone would
  // also be found in an uncut text.
  EXPECT_NE(message(sent[0], "user").find("\"" + long_feedback.substr(0, 1500) + "\"\n\n"),
            std::string::npos);
}

TEST_F(Rejection, OtherActionsAndExhaustedRetriesRejectForGood) {
  struct Case {
    std::string action;
    json columns;
  };
  // The action is matched with its exact case, so "Rewrite" does not start a rewrite. The retries
  // are used up when retry_count is at or above max_retries: 3 of 3, and 1 of 0.
  const std::vector<Case> cases = {
      {"Rewrite", json::object()},
      {"reject", json::object()},
      {"rewrite", {{"retry_count", 3}, {"max_retries", 3}}},
      {"rewrite", {{"retry_count", 1}, {"max_retries", 0}}},
  };
  for (const auto& c : cases) {
    const auto b = waiting(c.columns);
    const int before = events();
    EXPECT_TRUE(reject(b, c.action, "This feedback is long enough to learn from.").is_null());
    EXPECT_EQ(events(), before + 1) << c.action;
    EXPECT_EQ(brief(b)["status"], "rejected") << c.action;
    EXPECT_EQ(log_lines(b), std::vector<std::string>{"rejected"}) << c.action;
  }
  EXPECT_TRUE(rewrites_.empty());
  EXPECT_TRUE(chats(kLearningSystemStart).empty());
  EXPECT_EQ(count("lessons"), 0);
}

TEST_F(Rejection, AFailedMoveToRewritingStartsNothing) {
  const auto b = waiting();
  // The trigger makes SQLite refuse the status update itself, so the rejection fails after its own
  // checks have passed and has to leave no trace.
  exec(
      "CREATE TRIGGER no_rewriting BEFORE UPDATE OF status ON briefs WHEN NEW.status='rewriting' "
      "BEGIN SELECT RAISE(ABORT, 'rewriting refused'); END");
  const int before = events();
  EXPECT_EQ(fails("reject_brief", {{"id", b},
                                   {"action", "rewrite"},
                                   {"feedback", "This feedback is long enough to learn from."}}),
            "rewriting refused");
  // This call does not go through reject, so the wait is done here; otherwise work started by
  // mistake could finish after the checks below.
  platform::runtime::wait_idle();
  EXPECT_EQ(events(), before);
  EXPECT_EQ(brief(b)["status"], "pending_approval");
  EXPECT_EQ(brief(b)["retry_count"], 0);
  EXPECT_TRUE(log_lines(b).empty());
  EXPECT_TRUE(rewrites_.empty());
  EXPECT_TRUE(chats(kLearningSystemStart).empty());
}

}  // namespace
}  // namespace learningtest

/*
 * Checks quality scoring of stored articles: they are inserted by raw SQL, scored directly or
 * through the check_quality command, and the resulting rows and events are read back. Scoring must
 * update its rows on a second run, tolerate malformed input and report a missing article without
 * an event. Feedback is built from stored rows, so its test inserts them without scoring.
 */
#include "lifecycle/quality_run.h"

#include "lifecycle_fixture.h"

namespace lifecycletest {
namespace {

class QualityRunTest : public LifecycleTest {
 protected:
  std::int64_t make_article(std::int64_t site_id, const std::string& faq = "[]",
                            const std::string& secondary = "[]") {
    // The lock spans the insert and the id lookup, so no other insert made under it can change the
    // last id in between.
    auto lk = db_->lock();
    lk->run(
        "INSERT INTO articles (site_id, title, slug, content, focus_keyword, secondary_keywords, "
        "faq_items) VALUES (?1,'Best tents','best-tents',?2,'best tents',?3,?4)",
        {site_id, "<h2>Best tents</h2><p>" + prose(300) + "</p>", secondary, faq});
    return lk->last_insert_id();
  }
};

TEST_F(QualityRunTest, SecondRunUpdatesTheSameSevenRows) {
  auto article = make_article(make_site());
  auto first = pipeline::run_quality(*db_, article);
  EXPECT_EQ(first.checks.size(), 7u);
  EXPECT_EQ(first.checks[0]["check_type"], "ai_detection");
  EXPECT_EQ(first.checks[6]["check_type"], "information_density");
  auto ids = query("SELECT id FROM quality_checks WHERE article_id=?1 ORDER BY id", {article});
  // Stamps have one-second resolution and both runs may fall in the same second, so the old date
  // and -1 make an untouched row visible.
  exec("UPDATE quality_checks SET checked_at='2000-01-01 00:00:00', score=-1");
  auto second = pipeline::run_quality(*db_, article);
  auto rows = query("SELECT * FROM quality_checks WHERE article_id=?1 ORDER BY id", {article});
  ASSERT_EQ(rows.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    // Equal ids show that rows are updated in place, not deleted and inserted again.
    EXPECT_EQ(rows[i]["id"], ids[i]["id"]);
    EXPECT_NE(rows[i]["checked_at"], "2000-01-01 00:00:00");
    EXPECT_EQ(rows[i]["score"], second.checks[i]["score"]);
    EXPECT_EQ(rows[i]["passed"], second.checks[i]["passed"].get<bool>() ? 1 : 0);
  }
  EXPECT_EQ(query("SELECT quality_score FROM articles WHERE id=?1", {article})[0]["quality_score"],
            second.score);
}

TEST_F(QualityRunTest, MalformedStoredValuesAndMissingSiteStillScore) {
  // No site row, FAQ text that is not JSON, secondary keywords that are numbers.
  exec("PRAGMA foreign_keys=OFF");
  // Site 777 does not exist, so this insert needs the foreign key check off.
  auto article = make_article(777, "not json", "[1,2]");
  exec("PRAGMA foreign_keys=ON");
  set("quality_threshold", " 80");
  auto run = pipeline::run_quality(*db_, article);
  EXPECT_EQ(run.checks.size(), 7u);
}

TEST_F(QualityRunTest, MissingArticle) {
  try {
    pipeline::run_quality(*db_, 12345);
    // FAIL returns from the test without throwing, so the handler sees only what run_quality
    // throws.
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "article not found");
  }
  int before = events();
  EXPECT_EQ(fails("check_quality", {{"id", 12345}}), "article not found");
  EXPECT_EQ(events(), before);
}

TEST_F(QualityRunTest, FeedbackListsStoredFailedChecks) {
  auto article = make_article(make_site());
  EXPECT_EQ(pipeline::quality_feedback(*db_, article), "");
  exec(
      "INSERT INTO quality_checks (article_id, check_type, score, passed, details) VALUES "
      "(?1,'seo_score',45,0,'{\"issues\":[\"x\"]}'), (?1,'readability',80,1,'{}'), "
      "(?1,'tone_of_voice',50.5,0,'{}')",
      {article});
  // The whole score 45 gains a decimal, the passed readability row is left out, and details are
  // copied as stored.
  EXPECT_EQ(pipeline::quality_feedback(*db_, article),
            "- seo_score (score 45.0): {\"issues\":[\"x\"]}\n- tone_of_voice (score 50.5): {}");
}

TEST_F(QualityRunTest, CheckQualityAnswersAndEmits) {
  auto article = make_article(make_site());
  int before = events();
  json out = ok("check_quality", {{"id", article}});
  EXPECT_EQ(out["checks"].size(), 7u);
  EXPECT_TRUE(out["passed"].is_boolean());
  EXPECT_TRUE(out["score"].is_number());
  EXPECT_EQ(events(), before + 1);
}

}  // namespace
}  // namespace lifecycletest

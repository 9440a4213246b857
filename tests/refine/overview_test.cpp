// The learning dashboard on fixture data: averages, the baseline and its fall-back, the weekly
// trend, the effect of the first prompt change, the lesson list and the newest rows.
#include <future>

#include "learning_fixture.h"
#include "platform/time.h"

namespace learningtest {
namespace {

class Overview : public LearningTest {
 protected:
  void SetUp() override {
    LearningTest::SetUp();
    site_ = site();
    other_ = site();
    // 40 scored articles: 10 at 80 on the last Saturday of 2022, then 30 at 86, of which 10 on
    // Sunday 1 January 2023 (before the year's first Monday: week 00) and 20 on that Monday.
    for (int i = 0; i < 40; ++i) {
      const char* day = i < 10   ? "2022-12-31 10:00:00"
                        : i < 20 ? "2023-01-01 10:00:00"
                                 : "2023-01-02 10:00:00";
      ids_.push_back(article(site_, i < 10 ? 80.0 : 86.0, {{"created_at", day}}));
    }
    article(site_, std::nullopt, {{"created_at", "2023-01-02 10:00:00"}});  // not scored
    article(other_, 10.0, {{"created_at", "2023-03-01 10:00:00"}});
  }
  json overview(const json& site_id) {
    const int before = events();
    json o = ok("learning_overview", {{"siteId", site_id}});
    EXPECT_EQ(events(), before);
    return o;
  }

  std::int64_t site_ = 0, other_ = 0;
  std::vector<std::int64_t> ids_;
};

TEST_F(Overview, NumbersTrendAndPromptChange) {
  exec(
      "INSERT INTO prompt_history (site_id, applied_at, rolled_back) VALUES (?1, '2023-01-02 "
      "00:00:00', 1), (?1, '2023-02-01 00:00:00', 0), (NULL, '2020-01-01 00:00:00', 0)",
      {site_});
  json o = overview(site_);
  std::vector<std::string> keys;
  for (const auto& [k, v] : o.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"after_prompt_change", "auto_learn", "baseline",
                                            "before_prompt_change", "history", "last30", "lessons",
                                            "prev30", "suggestions", "trend"}));
  EXPECT_DOUBLE_EQ(o["baseline"].get<double>(), 84.5);
  EXPECT_DOUBLE_EQ(o["last30"].get<double>(), 86.0);
  EXPECT_DOUBLE_EQ(o["prev30"].get<double>(), 80.0);
  EXPECT_EQ(o["trend"], json::parse(R"([{"avg":86.0,"n":20,"week":"2023-01"},
                                         {"avg":86.0,"n":10,"week":"2023-00"},
                                         {"avg":80.0,"n":10,"week":"2022-52"}])"));
  // The rolled-back entry still dates the first change.
  EXPECT_DOUBLE_EQ(o["before_prompt_change"].get<double>(), 83.0);
  EXPECT_DOUBLE_EQ(o["after_prompt_change"].get<double>(), 86.0);
  EXPECT_EQ(o["history"].size(), 2u);
  EXPECT_EQ(o["history"][0]["applied_at"], "2023-02-01 00:00:00");
  EXPECT_TRUE(o["auto_learn"].get<bool>());

  // All sites: the global history's first change, every article.
  json all = overview(nullptr);
  EXPECT_TRUE(all["before_prompt_change"].is_null());
  EXPECT_DOUBLE_EQ(all["after_prompt_change"].get<double>(), (3380.0 + 10.0) / 41.0);
  EXPECT_EQ(all["history"].size(), 3u);
  EXPECT_EQ(all["trend"][0]["week"], "2023-09");

  // The baseline leaves out articles written with lessons, and falls back when all were.
  const auto used = lesson("Rule.");
  for (std::size_t i = 10; i < 40; ++i)
    exec("INSERT INTO lesson_usage (article_id, lesson_id) VALUES (?1,?2)", {ids_[i], used});
  EXPECT_DOUBLE_EQ(overview(site_)["baseline"].get<double>(), 80.0);
  for (std::size_t i = 0; i < 10; ++i)
    exec("INSERT INTO lesson_usage (article_id, lesson_id) VALUES (?1,?2)", {ids_[i], used});
  EXPECT_DOUBLE_EQ(overview(site_)["baseline"].get<double>(), 84.5);

  // Thirty scored articles or fewer: no prev30.
  exec(
      "DELETE FROM articles WHERE id IN (SELECT id FROM articles WHERE site_id=?1 ORDER BY id "
      "LIMIT 10)",
      {site_});
  EXPECT_TRUE(overview(site_)["prev30"].is_null());
}

// Thirteen weeks of one article each, then a week of six: the trend keeps the newest 12 weeks, and
// a week's average adds its scores from the oldest article on (added newest first, these six
// would average 65.9).
TEST_F(Overview, TrendOfTheNewestWeeksAddedOldestFirst) {
  const auto fresh = site();
  for (int k = 0; k < 13; ++k)
    article(fresh, 70.0,
            {{"created_at", *platform::time::add_days_to_date("2025-01-06", 7 * k) + " 09:00:00"}});
  for (double score : {65.6, 58.3, 52.4, 69.8, 53.4, 95.6})
    article(fresh, score, {{"created_at", "2025-04-08 10:00:00"}});
  json trend = overview(fresh)["trend"];
  ASSERT_EQ(trend.size(), 12u);
  EXPECT_EQ(trend[0], json::parse(R"({"avg":65.8,"n":6,"week":"2025-14"})"));
  EXPECT_EQ(trend[1]["week"], "2025-13");
  EXPECT_EQ(trend[11]["week"], "2025-03");
}

TEST_F(Overview, LessonsInOrderWithTheirAverageAndEffect) {
  const auto measured =
      lesson("Measured.", {{"site_id", site_}, {"used_n", 2}, {"score_sum", 164.5}});
  const auto candidate = lesson("Candidate.", {{"status", "candidate"}, {"used_n", 50}});
  const auto off = lesson("Off.", {{"site_id", site_}, {"enabled", 0}, {"used_n", 100}});
  lesson("Other site.", {{"site_id", other_}});
  const auto tie = lesson("Tie, newer.", {{"used_n", 2}, {"score_sum", 200.0}});
  const auto unused = lesson("Unused.", {{"site_id", site_}});

  json o = overview(site_);
  std::vector<std::int64_t> order;
  for (const auto& l : o["lessons"]) order.push_back(l["id"].get<std::int64_t>());
  EXPECT_EQ(order, (std::vector<std::int64_t>{tie, measured, unused, candidate, off}));

  const json& m = o["lessons"][1];
  std::vector<std::string> keys;
  for (const auto& [k, v] : m.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"avg_score", "check_type", "confirmations",
                                            "created_at", "effect", "enabled", "id", "language",
                                            "note", "rationale", "rule", "score_sum", "site_id",
                                            "source", "status", "used_n"}));
  // 82.25 and -2.25 both round away from zero.
  EXPECT_DOUBLE_EQ(m["avg_score"].get<double>(), 82.3);
  EXPECT_DOUBLE_EQ(m["effect"].get<double>(), -2.3);
  EXPECT_TRUE(o["lessons"][2]["avg_score"].is_null());
  EXPECT_TRUE(o["lessons"][2]["effect"].is_null());

  // Without a baseline the average stays and the effect goes.
  exec("UPDATE articles SET quality_score=NULL");
  json bare = overview(site_);
  EXPECT_TRUE(bare["baseline"].is_null());
  EXPECT_DOUBLE_EQ(bare["lessons"][1]["avg_score"].get<double>(), 82.3);
  EXPECT_TRUE(bare["lessons"][1]["effect"].is_null());
  EXPECT_TRUE(bare["trend"].empty());
  EXPECT_TRUE(bare["last30"].is_null());
}

TEST_F(Overview, NewestRowsSettingAndAnUnknownSite) {
  for (int i = 0; i < 12; ++i)
    exec("INSERT INTO prompt_suggestions (site_id, proposed_text) VALUES (?1, ?2)",
         {site_, "Proposal " + std::to_string(i)});
  exec("INSERT INTO prompt_suggestions (site_id, proposed_text) VALUES (NULL, 'Global')");
  json o = overview(site_);
  ASSERT_EQ(o["suggestions"].size(), 10u);
  EXPECT_EQ(o["suggestions"][0]["proposed_text"], "Proposal 11");
  EXPECT_EQ(o["suggestions"][9]["proposed_text"], "Proposal 2");
  EXPECT_EQ(overview(nullptr)["suggestions"][0]["proposed_text"], "Global");

  for (const auto& [value, on] : std::vector<std::pair<std::string, bool>>{
           {"0", false}, {"1", true}, {"false", true}, {"off", true}}) {
    set("auto_learn", value);
    EXPECT_EQ(overview(site_)["auto_learn"], on) << value;
  }
  // learning_set_auto writes "1" or "0" and announces nothing.
  const int before = events();
  ok("learning_set_auto", {{"enabled", false}});
  EXPECT_EQ(query("SELECT value FROM settings WHERE key='auto_learn'")[0]["value"], "0");
  ok("learning_set_auto", {{"enabled", true}});
  EXPECT_EQ(query("SELECT value FROM settings WHERE key='auto_learn'")[0]["value"], "1");
  EXPECT_EQ(events(), before);

  lesson("Global.");
  json unknown = overview(999);
  EXPECT_EQ(unknown["lessons"].size(), 1u);
  for (const char* key :
       {"baseline", "last30", "prev30", "before_prompt_change", "after_prompt_change"})
    EXPECT_TRUE(unknown[key].is_null()) << key;
  EXPECT_TRUE(unknown["trend"].empty());
  EXPECT_TRUE(unknown["suggestions"].empty());
  EXPECT_TRUE(unknown["history"].empty());
}

// The dashboard reads one view on a reader of its own: a writer holding the lock does not keep
// it waiting.
TEST_F(Overview, AnswersWhileTheWriterHoldsTheLock) {
  auto writer = db_->lock();
  auto answer = std::async(std::launch::async, [&] {
    return call("learning_overview", {{"siteId", site_}});
  });
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    writer.unlock();  // lets the waiting dashboard end before the test does
    FAIL() << "learning_overview waited for the writer's lock";
  }
  auto got = answer.get();
  ASSERT_TRUE(got.ok) << got.value.dump();
  EXPECT_DOUBLE_EQ(got.value["last30"].get<double>(), 86.0);
}

}  // namespace
}  // namespace learningtest

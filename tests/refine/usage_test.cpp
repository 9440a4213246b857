// Lessons in the writer prompt of a generated brief, their measured use, the baseline switch-off
// and learning after failed checks, through generate_brief against a stub OpenAI server.
#include <cmath>
#include <limits>

#include "learning_fixture.h"
#include "platform/runtime.h"

namespace learningtest {
namespace {

TEST(Rank, HighestFirstStableAndWellDefinedWithNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::pair<std::vector<float>, std::vector<std::int64_t>>> cases = {
      {{}, {}},
      {{0.5f}, {1}},
      {{0.1f, 0.9f, -0.2f, 0.9f, 0.0f}, {2, 4, 1, 5, 3}},
      {{0, 0, 0}, {1, 2, 3}},
      // NaN is equal to everything: the merge keeps the left element then, and the outcome is
      // the same on every run.
      {{nan, 0.9f}, {1, 2}},
      {{0.2f, nan, 0.9f, 0.5f}, {3, 4, 1, 2}},
      {{0.1f, 0.3f, nan, 0.2f, 0.9f}, {5, 2, 1, 3, 4}},
  };
  for (const auto& [scores, want] : cases) {
    std::vector<optimizer::Scored> v;
    for (std::size_t i = 0; i < scores.size(); ++i)
      v.push_back({scores[i], {static_cast<std::int64_t>(i + 1), ""}});
    optimizer::rank(v);
    std::vector<std::int64_t> got;
    for (const auto& s : v) got.push_back(s.lesson.id);
    EXPECT_EQ(got, want) << ::testing::PrintToString(scores);
  }
}

TEST(LessonsBlock, HeaderAndOneLinePerRule) {
  EXPECT_EQ(optimizer::lessons_block({}), "");
  EXPECT_EQ(optimizer::lessons_block({{1, "First."}, {2, "Second."}}),
            "LEARNED RULES (from earlier articles that scored badly or were rejected \u2014 apply "
            "them, they are specific improvements for this site):\n- First.\n- Second.");
}

class Usage : public LearningTest {
 protected:
  void SetUp() override {
    LearningTest::SetUp();
    site_ = site("nl");
    exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, ?2)",
         {site_, json::array({{{"id", "write"},
                               {"type", "write"},
                               {"label", "Write"},
                               {"enabled", true},
                               {"config",
                                {{"use_style_library", false}, {"use_knowledge_library", false}}}}})
                     .dump()});
  }
  // Generates a brief to the end and returns its article id.
  std::int64_t generate(std::int64_t brief_id) {
    EXPECT_TRUE(ok("generate_brief", {{"id", brief_id}}).is_null());
    EXPECT_TRUE(platform::runtime::wait_idle());
    return brief(brief_id)["article_id"].get<std::int64_t>();
  }
  // The learned rules of the last writer request, in order.
  std::vector<std::string> rules_sent() {
    std::vector<std::string> out;
    std::string user;
    for (const auto& r : chats(""))
      if (message(r, "system").rfind(kLearningSystemStart, 0) != 0) user = message(r, "user");
    auto at = user.find("LEARNED RULES");
    if (at == std::string::npos) return out;
    at = user.find('\n', at);
    while (at != std::string::npos && user.compare(at, 3, "\n- ") == 0) {
      auto end = user.find('\n', at + 1);
      out.push_back(user.substr(at + 3, end == std::string::npos ? end : end - at - 3));
      at = end;
    }
    return out;
  }
  double score_of(std::int64_t article_id) {
    return query("SELECT quality_score FROM articles WHERE id=?1", {article_id})[0]["quality_score"]
        .get<double>();
  }

  std::int64_t site_ = 0;
};

TEST_F(Usage, TheWriterGetsTheRankedLessonsInScope) {
  const auto other = site("nl");
  embed_as("Best tents - best tents", {0, 1});
  // Out of scope: another site, another language, another type, a candidate, a disabled one.
  lesson("Other site.", {{"site_id", other}, {"used_n", 99}, {"embedding", {0, 1}}});
  lesson("English.", {{"language", "en"}, {"used_n", 99}, {"embedding", {0, 1}}});
  lesson("Pillar only.", {{"article_type", "pillar"}, {"used_n", 99}, {"embedding", {0, 1}}});
  lesson("Candidate.", {{"status", "candidate"}, {"used_n", 99}, {"embedding", {0, 1}}});
  lesson("Disabled.", {{"enabled", 0}, {"used_n", 99}, {"embedding", {0, 1}}});
  // In scope: seven lessons, one too many; similarity decides, then the most-used order. They
  // all score well, so the baseline rule leaves them on.
  lesson("Opposite.",
         {{"site_id", site_}, {"used_n", 12}, {"score_sum", 1200.0}, {"embedding", {0, -1}}});
  lesson("No vector.",
         {{"site_id", site_}, {"language", "nl"}, {"used_n", 8}, {"score_sum", 800.0}});
  lesson("Slightly against.",
         {{"used_n", 7}, {"score_sum", 700.0}, {"language", ""}, {"embedding", {1, -0.1f}}});
  lesson("Close.",
         {{"site_id", site_}, {"used_n", 1}, {"score_sum", 100.0}, {"embedding", {0.2f, 1}}});
  lesson(
      "Exact.",
      {{"used_n", 2}, {"score_sum", 200.0}, {"article_type", "general"}, {"embedding", {0, 3, 7}}});
  lesson("Orthogonal.", {{"used_n", 5}, {"score_sum", 500.0}, {"embedding", {1, 0}}});
  lesson("Also orthogonal.", {{"used_n", 4}, {"score_sum", 400.0}, {"embedding", {2, 0}}});

  const auto b = make_brief(site_, {{"article_type", "general"}});
  const auto a = generate(b);
  EXPECT_EQ(rules_sent(), (std::vector<std::string>{"Exact.", "Close.", "No vector.", "Orthogonal.",
                                                    "Also orthogonal.", "Slightly against."}));
  // The used lessons are recorded and scored with the article.
  auto used = query(
      "SELECT l.rule, l.used_n, l.score_sum FROM lesson_usage u JOIN lessons l ON "
      "l.id=u.lesson_id WHERE u.article_id=?1 ORDER BY l.id",
      {a});
  ASSERT_EQ(used.size(), 6u);
  EXPECT_EQ(used[0]["rule"], "No vector.");
  EXPECT_EQ(used[0]["used_n"], 9);
  EXPECT_DOUBLE_EQ(used[0]["score_sum"].get<double>(), 800.0 + score_of(a));
  EXPECT_EQ(used[1]["used_n"], 8);

  // Without a key: the most-used six, no embedding request.
  without_openai_key();
  exec("UPDATE briefs SET status='pending', article_id=NULL WHERE id=?1", {b});
  const auto embeddings = stub_.count("POST", "/v1/embeddings");
  generate(b);
  EXPECT_EQ(stub_.count("POST", "/v1/embeddings"), embeddings);
  EXPECT_EQ(rules_sent(), (std::vector<std::string>{"Opposite.", "No vector.", "Slightly against.",
                                                    "Orthogonal.", "Also orthogonal.", "Exact."}));
}

TEST_F(Usage, ARewriteCountsTheEarlierLessonsAgain) {
  without_openai_key();
  const auto first = lesson("First pass rule.", {{"used_n", 50}});
  const auto b = make_brief(site_);
  const auto a = generate(b);
  EXPECT_EQ(lesson_row(first)["used_n"], 51);

  // The second pass no longer includes the lesson, yet its recorded use is scored again.
  exec("UPDATE lessons SET enabled=0 WHERE id=?1", {first});
  exec("UPDATE briefs SET status='pending' WHERE id=?1", {b});
  EXPECT_EQ(generate(b), a);
  EXPECT_TRUE(rules_sent().empty());
  EXPECT_EQ(lesson_row(first)["used_n"], 52);
  EXPECT_DOUBLE_EQ(lesson_row(first)["score_sum"].get<double>(), 2 * score_of(a));
}

TEST_F(Usage, LessonsScoringClearlyBelowTheBaselineAreSwitchedOff) {
  without_openai_key();
  for (int i = 0; i < 3; ++i) article(site_, 99.0);  // written without lessons
  // Five earlier uses at 50: the sixth drops it; four earlier uses leave it at five.
  const auto low = lesson("Low.", {{"used_n", 5}, {"score_sum", 250.0}, {"site_id", site_}});
  const auto young = lesson("Young.", {{"used_n", 4}, {"score_sum", 0.0}, {"site_id", site_}});
  const auto good = lesson("Good.", {{"used_n", 5}, {"score_sum", 600.0}, {"site_id", site_}});
  generate(make_brief(site_));
  EXPECT_EQ(lesson_row(low)["enabled"], 0);
  EXPECT_EQ(lesson_row(low)["note"],
            "auto-disabled: articles using this rule scored clearly below the site baseline");
  EXPECT_EQ(lesson_row(young)["enabled"], 1);
  EXPECT_EQ(lesson_row(young)["used_n"], 5);
  EXPECT_EQ(lesson_row(good)["enabled"], 1);
}

class BaselineRule : public LearningTest {};

TEST_F(BaselineRule, SixUsesAveragingSeventy) {
  const auto s = site();
  const std::vector<std::pair<double, int>> cases = {{73.5, 0}, {73.0, 1}};
  for (const auto& [base, enabled] : cases) {
    exec("DELETE FROM articles");
    exec("DELETE FROM lessons");
    article(s, base);
    const auto scored = article(s, 70.0);
    const auto id = lesson("Rule.", {{"used_n", 5}, {"score_sum", 350.0}});
    exec("INSERT INTO lesson_usage (article_id, lesson_id) VALUES (?1,?2)", {scored, id});
    optimizer::update_usage_stats(*db_, scored, 70.0);
    EXPECT_EQ(lesson_row(id)["enabled"], enabled) << base;
  }
  // With no scored article there is no baseline at all.
  exec("DELETE FROM articles");
  auto lk = db_->lock();
  EXPECT_FALSE(optimizer::baseline(lk.conn(), s).has_value());
  EXPECT_FALSE(optimizer::baseline(lk.conn(), std::nullopt).has_value());
}

TEST_F(Usage, FailedChecksTeachUnlessAutoLearnIsOff) {
  without_openai_key();
  learn_reply_ = {{"lessons",
                   {{{"rule", "Write one clear answer in the first paragraph."},
                     {"check_type", "seo_score"}}}}};
  set("auto_learn", "0");
  auto b = make_brief(site_);
  generate(b);
  EXPECT_TRUE(chats(kLearningSystemStart).empty());
  EXPECT_EQ(count("lessons"), 0);

  set("auto_learn", "false");  // only "0" is off
  b = make_brief(site_, {{"title", "Other tents"}, {"focus_keyword", "other tents"}});
  generate(b);
  EXPECT_EQ(chats(kLearningSystemStart).size(), 1u);
  EXPECT_EQ(count("lessons WHERE source='quality' AND status='candidate'"), 1);
  auto lines = log_lines(b);
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "optimizer: 1 new lesson(s) from the failed checks"),
      lines.end());
  // The learning line comes before the review decision's.
  EXPECT_EQ(lines[lines.size() - 2], "optimizer: 1 new lesson(s) from the failed checks");
}

}  // namespace
}  // namespace learningtest

// Storing lessons: normalisation, confirmation of duplicates, promotion, the cap, and learning
// from an article's failed checks, through the dispatcher against a stub OpenAI server.
#include "html/cleanup.h"
#include "learning_fixture.h"
#include "platform/unicode.h"

namespace learningtest {
namespace {

TEST(Norm, LowerCasesAndCollapsesUnicodeWhiteSpace) {
  // U+0130 becomes two code points, i and a combining dot, so a mapping of one character to one
  // would fail here. Ends are trimmed as well as inner runs collapsed, and blank input gives an
  // empty string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Start Every Section", "start every section"},
      {"  start\tevery\n\nsection  ", "start every section"},
      {"start\u00a0every\u2003section", "start every section"},         // no-break and em space
      {"\u00c9T\u00c9 \u0130STANBUL", "\u00e9t\u00e9 i\u0307stanbul"},  // full lower-casing
      {"", ""},
      {" \t ", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(optimizer::norm(in), want) << in;
}

TEST(LearningPrompt, SystemPromptIsItsFixedText) {
  // Length and ending together pin the text, so a deliberate edit of the prompt has to change 951
  // too. The ending is the reply shape learning asks for: a `lessons` list whose entries carry
  // `rule`, `check_type` and `rationale`.
  const auto p = optimizer::learning_system_prompt();
  EXPECT_EQ(p.size(), 951u);
  EXPECT_TRUE(std::string_view(p).ends_with(
      R"(Respond with JSON only: {"lessons":[{"rule":"...","check_type":"seo_score|)"
      R"(ai_detection|eeat_compliance|readability|content_completeness|tone_of_voice|)"
      R"(information_density|other","rationale":"one sentence"}]})"));
}

class Lessons : public LearningTest {};

TEST_F(Lessons, MinimumConfirmationsReadsASignedInteger) {
  // The whole value has to be an optional sign and digits that fit 64 bits. Anything else, like a
  // missing row, gives the default of 2: " 1" is 2, not 1, and the last value, about 1e20, is too
  // large. Zero and negatives are passed through unclamped.
  const std::vector<std::pair<std::optional<std::string>, std::int64_t>> cases = {
      {std::nullopt, 2},
      {"3", 3},
      {"+1", 1},
      {"-4", -4},
      {"0", 0},
      {" 1", 2},
      {"1 ", 2},
      {"one", 2},
      {"+", 2},
      {"-", 2},
      {"+-1", 2},
      {"1.0", 2},
      {"99999999999999999999", 2},
  };
  for (const auto& [value, want] : cases) {
    exec("DELETE FROM settings WHERE key='lesson_min_confirmations'");
    if (value) set("lesson_min_confirmations", *value);
    // Held only to the end of this pass, so it is released before the next one changes the
    // setting.
    auto lk = db_->lock();
    EXPECT_EQ(optimizer::min_confirmations(lk.conn()), want) << value.value_or("(none)");
  }
}

TEST_F(Lessons, AddRefusesShortRulesAndStoresTheManualColumns) {
  const auto s = site("de");
  // The length is measured after trimming: 13 characters come down to 9 and are refused, while the
  // ten digits further down are just enough.
  EXPECT_EQ(fails("learning_add", {{"siteId", s}, {"rule", "  123456789  "}}),
            "Write the rule as a short instruction");
  EXPECT_EQ(fails("learning_add", {{"siteId", nullptr}, {"rule", ""}}),
            "Write the rule as a short instruction");
  EXPECT_EQ(count("lessons"), 0);

  const int before = events();
  EXPECT_TRUE(ok("learning_add", {{"siteId", s}, {"rule", "  1234567890  "}}).is_null());
  EXPECT_EQ(events(), before + 1);
  json r = lesson_row(1);
  EXPECT_EQ(r["site_id"], s);
  EXPECT_EQ(r["language"], "de");
  EXPECT_TRUE(r["article_type"].is_null());
  EXPECT_EQ(r["rule"], "1234567890");
  EXPECT_EQ(r["rationale"], "added by you");
  EXPECT_EQ(r["check_type"], "other");
  EXPECT_EQ(r["source"], "manual");
  EXPECT_EQ(r["status"], "active");
  EXPECT_EQ(r["enabled"], 1);
  EXPECT_EQ(r["confirmations"], 1);
  EXPECT_EQ(query("SELECT length(embedding) AS n FROM lessons WHERE id=1")[0]["n"], 64 * 4);

  // No site: the empty language.
  ok("learning_add", {{"siteId", nullptr}, {"rule", "Open with the answer to the question."}});
  EXPECT_EQ(lesson_row(2)["language"], "");
  EXPECT_TRUE(lesson_row(2)["site_id"].is_null());
  // A site that does not exist: refused with its own text, nothing stored.
  EXPECT_EQ(fails("learning_add", {{"siteId", 999}, {"rule", "Name the source of every figure."}}),
            "site not found");
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM lessons")[0]["n"], 2);
}

TEST_F(Lessons, DuplicatesConfirmInsteadOfInserting) {
  const auto s = site();
  const auto other = site();
  ok("learning_add", {{"siteId", s}, {"rule", "Start every section with its main point."}});
  ok("learning_add", {{"siteId", other}, {"rule", "Keep paragraphs under five sentences."}});

  // Same words in another case and spacing: confirmed, with or without a key.
  ok("learning_add", {{"siteId", s}, {"rule", "START every   section\twith its MAIN point."}});
  exec("DELETE FROM settings WHERE key='openai_api_key'");
  const auto requests = stub_.requests().size();
  ok("learning_add", {{"siteId", s}, {"rule", "start every section with its main point."}});
  EXPECT_EQ(stub_.requests().size(), requests);  // no key, no embedding
  // The insert counts as 1 and the two repeats make 3.
  EXPECT_EQ(lesson_row(1)["confirmations"], 3);
  EXPECT_EQ(count("lessons"), 2);

  // A paraphrase: apart without a key, confirmed above 0.88 with one, never across sites.
  embed_as("Start every section with its main point.", {1, 0, 0, 0, 0});
  // The length is sqrt(484 + 100 + 36 + 4 + 1) = 25, so the cosine with the first rule is 22 / 25.
  // Being exactly on the limit, it has to count as a different rule.
  embed_as("Begin each part with the main thought.", {22, 10, 6, 2, 1});  // cos exactly 0.88
  embed_as("Open each section with the key point.", {0.9f, 0.4359f});     // cos 0.9
  embed_as("Lead each section with the core idea.", {0.85f, 0.5268f});    // cos 0.85
  embed_as("Keep paragraphs under five sentences.", {0, 1});
  // Adding the rule again gives it the vector set above and restarts its confirmations at 1; the
  // vector stored with the old row would not follow `embed_as`.
  exec("DELETE FROM lessons WHERE id=1");
  set("openai_api_key", "sk-test");
  ok("learning_add", {{"siteId", s}, {"rule", "Start every section with its main point."}});
  const auto base = query("SELECT MAX(id) AS id FROM lessons")[0]["id"].get<std::int64_t>();

  exec("DELETE FROM settings WHERE key='openai_api_key'");
  ok("learning_add", {{"siteId", s}, {"rule", "Open each section with the key point."}});
  EXPECT_EQ(count("lessons WHERE site_id=?1", {s}), 2);
  // Otherwise the same words would match this row by text, and the vector comparison with the
  // first rule would go untested.
  exec("DELETE FROM lessons WHERE id>?1", {base});

  set("openai_api_key", "sk-test");
  ok("learning_add", {{"siteId", s}, {"rule", "Open each section with the key point."}});
  EXPECT_EQ(lesson_row(base)["confirmations"], 2);
  EXPECT_EQ(lesson_row(base)["rule"], "Start every section with its main point.");
  ok("learning_add", {{"siteId", s}, {"rule", "Lead each section with the core idea."}});
  EXPECT_EQ(count("lessons WHERE site_id=?1", {s}), 2);
  // The next vector has to meet only the first rule: against the 0.85 one its cosine would be (22
  // * 0.85 + 10 * 0.5268) / 25, about 0.96, and it would be confirmed instead of stored.
  exec("DELETE FROM lessons WHERE id>?1", {base});
  ok("learning_add", {{"siteId", s}, {"rule", "Begin each part with the main thought."}});
  EXPECT_EQ(count("lessons WHERE site_id=?1", {s}), 2);
  EXPECT_EQ(lesson_row(base)["confirmations"], 2);

  // A global lesson is compared with every site's lessons.
  embed_as("Short paragraphs, five sentences at most.", {0, 1});
  ok("learning_add", {{"siteId", nullptr}, {"rule", "Short paragraphs, five sentences at most."}});
  // Lesson 2 belongs to the other site. It was the second text embedded, so its own direction is
  // element 1, the same as {0, 1}: cosine 1. Its count rises and no global row appears.
  EXPECT_EQ(lesson_row(2)["confirmations"], 2);
  EXPECT_EQ(count("lessons WHERE site_id IS NULL"), 0);
}

TEST_F(Lessons, EmbeddingFailureStoresTheLessonWithoutAVector) {
  // The failed request costs the lesson its vector, not the add: the command still succeeds.
  stub_.reply("POST", "/v1/embeddings", 500, R"({"error":{"message":"down"}})");
  ok("learning_add", {{"siteId", nullptr}, {"rule", "Name the source of every figure."}});
  EXPECT_TRUE(lesson_row(1)["embedding"].is_null());
  EXPECT_EQ(query("SELECT embedding IS NULL AS none FROM lessons")[0]["none"], 1);
}

TEST_F(Lessons, QualityLessonsArePromotedAtTheMinimum) {
  const auto s = site();
  optimizer::NewLesson l{s,     "en",          "",       "Explain every technical term once.",
                         "why", "readability", "quality"};
  // True means a new row, false that an existing one was confirmed. With the default minimum of 2
  // the first sighting leaves a candidate and the second makes it active. No vector is passed, so
  // only the words are compared.
  EXPECT_TRUE(optimizer::store_lesson(*db_, l, std::nullopt));
  EXPECT_EQ(lesson_row(1)["status"], "candidate");
  EXPECT_FALSE(optimizer::store_lesson(*db_, l, std::nullopt));
  EXPECT_EQ(lesson_row(1)["status"], "active");
  EXPECT_EQ(lesson_row(1)["confirmations"], 2);

  // A switched-off candidate is promoted but stays off; a higher minimum waits.
  set("lesson_min_confirmations", "3");
  l.rule = "Give one example per claim you make.";
  optimizer::store_lesson(*db_, l, std::nullopt);
  exec("UPDATE lessons SET enabled=0 WHERE id=2");
  // Second sighting: 2 of 3, still a candidate. The next call reaches 3 and changes the status
  // alone, leaving `enabled` at 0.
  optimizer::store_lesson(*db_, l, std::nullopt);
  EXPECT_EQ(lesson_row(2)["status"], "candidate");
  optimizer::store_lesson(*db_, l, std::nullopt);
  EXPECT_EQ(lesson_row(2)["status"], "active");
  EXPECT_EQ(lesson_row(2)["enabled"], 0);

  // A minimum of 1 or less inserts quality lessons active; other sources always are.
  for (const char* min : {"1", "0", "-3"}) {
    set("lesson_min_confirmations", min);
    // The suffix makes every rule different; with the same words the later passes would confirm
    // the first row instead of inserting.
    l.rule = std::string("Answer the title's question first ") + min;
    optimizer::store_lesson(*db_, l, std::nullopt);
    EXPECT_EQ(query("SELECT status FROM lessons ORDER BY id DESC LIMIT 1")[0]["status"], "active");
  }
  set("lesson_min_confirmations", "5");
  // One sighting is far below 5, yet a feedback lesson does not wait for the minimum.
  l.source = "feedback";
  l.rule = "Avoid claims you cannot source.";
  optimizer::store_lesson(*db_, l, std::nullopt);
  EXPECT_EQ(query("SELECT status FROM lessons ORDER BY id DESC LIMIT 1")[0]["status"], "active");
}

TEST_F(Lessons, TheFortyFirstLessonSwitchesOffTheLowestAverage) {
  const auto s = site();
  const auto other = site();
  // With no key the added rules get no vector, so they cannot be taken for a paraphrase and each
  // adds a row to the list.
  exec("DELETE FROM settings WHERE key='openai_api_key'");
  // 40 enabled active lessons: averages 60 and up, one at 55, a never-used one (counts 50).
  for (int i = 0; i < 38; ++i)
    lesson("Rule number " + std::to_string(i),
           {{"site_id", s}, {"used_n", 2}, {"score_sum", 120 + i}});
  // 220 / 4 = 55, while the loop's rules run from 120 / 2 = 60 to 157 / 2 = 78.5.
  const auto low = lesson("Low rule", {{"site_id", s}, {"used_n", 4}, {"score_sum", 220}});
  const auto unused = lesson("Unused rule", {{"site_id", s}});
  // Outside the list: a candidate, a lesson of another site, a global lesson, all scoring low.
  lesson("Candidate", {{"site_id", s}, {"status", "candidate"}, {"used_n", 1}, {"score_sum", 1}});
  lesson("Other site", {{"site_id", other}, {"used_n", 1}, {"score_sum", 1}});
  lesson("Global", {{"used_n", 1}, {"score_sum", 1}});

  ok("learning_add", {{"siteId", s}, {"rule", "The forty-first rule."}});
  // The new rule is unused too and also counts as 50; in that tie the older lesson is switched
  // off.
  EXPECT_EQ(lesson_row(unused)["enabled"], 0);
  EXPECT_EQ(lesson_row(unused)["note"], "auto-disabled: list is capped");
  EXPECT_EQ(lesson_row(low)["enabled"], 1);
  EXPECT_EQ(count("lessons WHERE enabled=0"), 1);

  // Next: the lowest average (55) goes before the new, unused rule (50 only once it is used).
  exec("UPDATE lessons SET used_n=1, score_sum=90 WHERE rule='The forty-first rule.'");
  ok("learning_add", {{"siteId", s}, {"rule", "The forty-second rule."}});
  // 55 is above the 50 an unused lesson counts as, so this one outlives the lesson just added.
  EXPECT_EQ(lesson_row(low)["enabled"], 1);
  EXPECT_EQ(count("lessons WHERE enabled=0"), 2);
  EXPECT_EQ(query("SELECT enabled FROM lessons WHERE rule='The forty-second rule.'")[0]["enabled"],
            0);  // every other one averages 50 or more: the new one itself goes
}

TEST_F(Lessons, LearnNowSendsTheFailedChecksAndStoresUpToThreeRules) {
  const auto s = site("nl");
  auto b = make_brief(s);
  const std::string content = "<h2>Kop</h2><p>" + testsupport::words(1000, "tekst") + "</p>";
  const auto a = article(s, 60.0,
                         {{"brief_id", b},
                          {"article_type", "cluster"},
                          {"focus_keyword", "tent kopen"},
                          {"content", content}});
  check(a, "seo_score", 52.0, 0, std::string(700, 'd'));
  check(a, "readability", 90.0, 1);
  check(a, "ai_detection", 40.5, 0, "{\"phrases\":2}");
  // A candidate counts as an existing rule for the prompt, a switched-off lesson does not.
  lesson("Known global rule.", {{"status", "candidate"}});
  lesson("Disabled rule.", {{"enabled", 0}});

  // Only the first three entries are looked at, so dropping the first does not let the fourth in:
  // 2 are stored. "Too short." has 10 bytes after trimming, which learning_add would take but
  // learning refuses; 260 bytes are still accepted.
  learn_reply_ = {{"lessons",
                   {{{"rule", "  Too short.  "}, {"check_type", "seo_score"}},
                    {{"rule", "Write one clear answer in the first paragraph."},
                     {"check_type", "seo_score"},
                     {"rationale", "Readers look for it."}},
                    {{"rule", std::string(260, 'x')}, {"rationale", 5}},
                    {{"rule", "A fourth rule is never looked at."}}}}};
  const int before = events();
  EXPECT_EQ(ok("learning_learn_now", {{"articleId", a}}), 2);
  EXPECT_EQ(events(), before + 1);

  auto sent = chats(kLearningSystemStart);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(message(sent[0], "system"), optimizer::learning_system_prompt());
  EXPECT_EQ(sent[0].json()["temperature"], 0.3);
  // Scores show one decimal. ai_detection is listed first although it was stored last, so the
  // order is not that of insertion. The excerpt is cut from the text without tags.
  EXPECT_EQ(message(sent[0], "user"),
            "Language of the article: nl\nArticle type: cluster\nFocus keyword: tent kopen\n\n"
            "FAILED CHECKS (score, details):\n- ai_detection (score 40.5): {\"phrases\":2}\n- "
            "seo_score (score 52.0): " +
                std::string(600, 'd') +
                "\n\nEXISTING RULES:\n- Known global "
                "rule.\n\nARTICLE (plain text excerpt):\n" +
                platform::unicode::substr(html::text_of(content), 0, 4500));

  auto stored = query("SELECT * FROM lessons WHERE id>2 ORDER BY id");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["rule"], "Write one clear answer in the first paragraph.");
  EXPECT_EQ(stored[0]["rationale"], "Readers look for it.");
  EXPECT_EQ(stored[0]["check_type"], "seo_score");
  EXPECT_EQ(stored[0]["language"], "nl");
  EXPECT_EQ(stored[0]["site_id"], s);
  EXPECT_EQ(stored[0]["status"], "candidate");
  EXPECT_EQ(stored[1]["rule"].get<std::string>().size(), 260u);
  // A rationale that is not a string and a missing check_type both become empty text, where
  // learning_add fills in values of its own.
  EXPECT_EQ(stored[1]["rationale"], "");
  EXPECT_EQ(stored[1]["check_type"], "");
  EXPECT_EQ(log_lines(b).back(), "optimizer: 2 new lesson(s) from the failed checks");

  // 14 and 261 bytes are skipped; a reply without a list logs 0.
  learn_reply_ = {
      {"lessons", {{{"rule", std::string(14, 'y')}}, {{"rule", std::string(261, 'y')}}}}};
  EXPECT_EQ(ok("learning_learn_now", {{"articleId", a}}), 0);
  learn_reply_ = {{"rules", "none"}};
  // A missing list is read as an empty one: no error, and the line is still logged.
  EXPECT_EQ(ok("learning_learn_now", {{"articleId", a}}), 0);
  EXPECT_EQ(log_lines(b).back(), "optimizer: 0 new lesson(s) from the failed checks");

  // Nothing failed: no request, no line.
  exec("UPDATE quality_checks SET passed=1");
  const auto lines = log_lines(b).size();
  EXPECT_EQ(ok("learning_learn_now", {{"articleId", a}}), 0);
  // The three runs above; this one returned before asking the model.
  EXPECT_EQ(chats(kLearningSystemStart).size(), 3u);
  EXPECT_EQ(log_lines(b).size(), lines);

  EXPECT_EQ(fails("learning_learn_now", {{"articleId", 999}}), "article not found");
  exec("DELETE FROM settings WHERE key='text_provider'");
  // Without text_provider the text model is Anthropic's, which has no key here. All checks still
  // pass at this point, so the missing key is reported before the failed checks are looked at.
  EXPECT_EQ(fails("learning_learn_now", {{"articleId", a}}),
            "Anthropic API key missing (Settings)");
}

TEST_F(Lessons, ManagementCommands) {
  const auto s = site();
  const auto a = article(s, 70.0);
  const auto off = lesson("Switched off by the score rule.", {{"status", "candidate"},
                                                              {"enabled", 0},
                                                              {"note", "auto-disabled: x"},
                                                              {"confirmations", 1}});
  exec("INSERT INTO lesson_usage (article_id, lesson_id) VALUES (?1,?2)", {a, off});

  struct Case {
    const char* command;
    json args;
    const char* sql;  // the row afterwards, as one text
    const char* want;
  };
  // The cases run in order on one row, each starting from what the last one left. Promoting
  // switches the lesson on but keeps its note and count; setting `enabled`, either way, clears the
  // note. In SQLite, joining with NULL gives NULL, so "active0" also proves that the cleared note
  // is an empty string.
  const std::vector<Case> cases = {
      {"learning_promote",
       {{"id", off}},
       "status || enabled || note || confirmations",
       "active1auto-disabled: x1"},
      {"learning_set_enabled",
       {{"id", off}, {"enabled", false}},
       "status || enabled || note",
       "active0"},
      {"learning_set_enabled",
       {{"id", off}, {"enabled", true}},
       "status || enabled || note",
       "active1"},
  };
  for (const auto& c : cases) {
    const int before = events();
    EXPECT_TRUE(ok(c.command, c.args).is_null()) << c.command;
    EXPECT_EQ(events(), before + 1) << c.command;
    EXPECT_EQ(
        query(std::string("SELECT ") + c.sql + " AS v FROM lessons WHERE id=?1", {off})[0]["v"],
        c.want)
        << c.command;
  }
  // An id without a row is no error and still announces.
  for (const char* command : {"learning_delete", "learning_promote", "learning_set_enabled"}) {
    const int before = events();
    // One argument set serves all three commands; delete and promote accept an `enabled` they do
    // not need.
    ok(command, {{"id", 999}, {"enabled", true}});
    EXPECT_EQ(events(), before + 1) << command;
  }
  // Deleting takes the usage rows along.
  ok("learning_delete", {{"id", off}});
  EXPECT_EQ(count("lessons"), 0);
  EXPECT_EQ(count("lesson_usage"), 0);
}

}  // namespace
}  // namespace learningtest

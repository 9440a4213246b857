// Suggested write-step instructions: the distilling prompt, applying into the article pipeline,
// the history with its rollback, and dismissing.
#include "learning_fixture.h"
#include "pipelines/pipelines.h"

namespace learningtest {
namespace {

// The helpers read and write the tables directly, so a test sees what a command really stored
// instead of what the command reports about itself.
class Suggestions : public LearningTest {
 protected:
  // The extra instructions of every write step of the scope's own stored article pipeline.
  std::vector<json> stored_extras(std::optional<std::int64_t> site_id) {
    // In SQL a comparison with NULL is not true, so both sides map NULL to 0; an empty `site_id`
    // then finds the global row. A site without a row of its own gives an empty list here, not the
    // global steps, which is how a test can tell a copy from a fallback.
    auto rows = query(
        "SELECT steps FROM pipelines WHERE kind='article' AND COALESCE(site_id,0)=COALESCE(?1,0)",
        {site_id});
    std::vector<json> out;
    if (rows.empty()) return out;
    // `value()` throws on JSON that is not an object, so a write step with a null config is
    // reported as null. An object without the key also gives null.
    for (const auto& s : json::parse(rows[0]["steps"].get<std::string>()))
      if (s["type"] == "write")
        out.push_back(s["config"].is_object() ? s["config"].value("extra_instructions", json())
                                              : json());
    return out;
  }
  void global_pipeline(const json& steps) {
    exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', NULL, ?1)",
         {steps.dump()});
  }
  // Stores a proposal without asking the model. The highest id is the row just inserted, as the
  // tests add these rows one after another.
  std::int64_t suggestion(std::optional<std::int64_t> site_id, const std::string& text) {
    exec("INSERT INTO prompt_suggestions (site_id, proposed_text) VALUES (?1,?2)", {site_id, text});
    return query("SELECT MAX(id) AS id FROM prompt_suggestions")[0]["id"].get<std::int64_t>();
  }
};

TEST_F(Suggestions, SuggestSendsTheLessonsAndStoresTheProposal) {
  const auto s = site();
  const auto other = site();
  // Confirmations cycle through 1 to 4 and `used_n` is the index, so both sort keys matter: Rule 5
  // has 2 confirmations and 5 uses, Rule 9 has 2 and 9, and Rule 9 must come first.
  for (int i = 0; i < 31; ++i)
    lesson("Rule " + std::to_string(i),
           {{"site_id", s}, {"confirmations", 1 + i % 4}, {"used_n", i}});
  // With 9 confirmations the global rule must lead the list. The three lessons after it have 9 as
  // well, so a missing filter would put them near the top, where the exact comparison of the
  // prompt catches them.
  lesson("Global rule", {{"confirmations", 9}});
  lesson("Other site rule", {{"site_id", other}, {"confirmations", 9}});
  lesson("Candidate rule", {{"status", "candidate"}, {"confirmations", 9}});
  lesson("Disabled rule", {{"enabled", 0}, {"confirmations", 9}});

  // Both texts are padded on purpose: the instructions are stored trimmed, the reason exactly as
  // the model sent it.
  suggest_reply_ = {{"instructions", "  - Lead with the answer.\n- Cite sources.  "},
                    {"reason", " Merged two rules. "}};
  const int before = events();
  const auto id = ok("learning_suggest_prompt", {{"siteId", s}});
  EXPECT_EQ(events(), before + 1);

  auto sent = chats("You are a prompt engineer");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(message(sent[0], "system"),
            "You are a prompt engineer improving instructions for an AI article writer. Respond "
            "with JSON only.");
  EXPECT_EQ(sent[0].json()["temperature"], 0.3);
  // Most confirmed first, then most used; 30 lines; the other site, candidates and disabled
  // lessons are left out.
  std::string lines = "- Global rule";
  // Rebuilds the expected order. The 31 rules and the global one make 32 candidates for 30 lines,
  // so the last two fall off: those with 1 confirmation and the fewest uses, Rule 4 and Rule 0.
  for (int c = 4; c >= 1; --c)
    for (int i = 30; i >= 0; --i)
      if (1 + i % 4 == c && !(c == 1 && (i == 0 || i == 4)))
        lines += "\n- Rule " + std::to_string(i);
  EXPECT_EQ(message(sent[0], "user"),
            "CURRENT extra instructions for the article writer (may be empty):\n(empty)\n\n"
            "ACTIVE LESSONS learned so far:\n" +
                lines +
                "\n\nWrite an improved version of the extra instructions: keep what is still "
                "valid, merge the lessons into a compact, non-contradictory instruction block of "
                "at most 900 characters, as short imperative bullet lines. Do not add rules that "
                "game metrics. JSON: "
                R"({"instructions":"...","reason":"one or two sentences on what changed"})");

  // The stored `current_text` is the real empty string; the "(empty)" in the prompt is only a
  // placeholder for the model.
  auto row =
      query("SELECT * FROM prompt_suggestions WHERE id=?1", {db::Param::from_json(id)}).at(0);
  EXPECT_EQ(row["site_id"], s);
  EXPECT_EQ(row["current_text"], "");
  EXPECT_EQ(row["proposed_text"], "- Lead with the answer.\n- Cite sources.");
  EXPECT_EQ(row["reason"], " Merged two rules. ");
  EXPECT_EQ(row["status"], "pending");
}

TEST_F(Suggestions, SuggestRefusals) {
  // Model settings are checked before the lessons.
  exec("DELETE FROM settings WHERE key='text_provider'");
  // There are no lessons yet either, so getting the key error here proves the order of the two
  // checks.
  EXPECT_EQ(fails("learning_suggest_prompt", {{"siteId", nullptr}}),
            "Anthropic API key missing (Settings)");
  set("text_provider", "openai");
  EXPECT_EQ(fails("learning_suggest_prompt", {{"siteId", nullptr}}),
            "There are no active lessons to distil yet");
  // Neither refusal may cost a model request.
  EXPECT_TRUE(chats("").empty());

  lesson("Global rule");
  const std::string nineteen(19, 'x');
  // The padded text is 23 bytes long but 19 after trimming, so the minimum applies to the trimmed
  // text. A number and a missing key end in the same error instead of a JSON type error.
  for (const json& reply : {json{{"instructions", "  " + nineteen + "  "}},
                            json{{"instructions", 42}}, json{{"reason", "no text"}}}) {
    suggest_reply_ = reply;
    EXPECT_EQ(fails("learning_suggest_prompt", {{"siteId", nullptr}}),
              "The model returned no usable instructions")
        << reply;
  }
  EXPECT_EQ(count("prompt_suggestions"), 0);

  // Twenty bytes are enough, a long text is kept whole, no reason stores ''.
  for (const std::string& text : {std::string(20, 'y'), std::string(2000, 'z')}) {
    // The 2000 byte text is far over the 900 characters the prompt asks for; that limit is a
    // request to the model and is not enforced on its reply.
    suggest_reply_ = {{"instructions", text}};
    const auto id = ok("learning_suggest_prompt", {{"siteId", nullptr}});
    auto row =
        query("SELECT * FROM prompt_suggestions WHERE id=?1", {db::Param::from_json(id)}).at(0);
    EXPECT_EQ(row["proposed_text"], text);
    EXPECT_EQ(row["reason"], "");
    EXPECT_TRUE(row["site_id"].is_null());
  }
}

TEST_F(Suggestions, ApplyRollbackAndDismiss) {
  const auto s = site();
  // The global pipeline has two write steps, one with a null config.
  global_pipeline(
      json::array({{{"id", "write"},
                    {"type", "write"},
                    {"label", "Write"},
                    {"enabled", true},
                    {"config", {{"extra_instructions", "Old global."}, {"temperature", 0.5}}}},
                   {{"id", "write_2"},
                    {"type", "write"},
                    {"label", "Again"},
                    {"enabled", true},
                    {"config", nullptr}}}));
  // Both proposals exist before either is applied, so the second is applied over the text the
  // first one left behind.
  const auto first = suggestion(s, "First proposal text here.");
  const auto second = suggestion(s, "Second proposal text here.");

  int before = events();
  EXPECT_TRUE(ok("learning_apply_suggestion", {{"id", first}}).is_null());
  EXPECT_EQ(events(), before + 1);
  // The site got its own copy with the text in every write step; the global one is untouched.
  EXPECT_EQ(stored_extras(s),
            (std::vector<json>{"First proposal text here.", "First proposal text here."}));
  // Reading with no site proves that applying for a site did not write through to the shared row,
  // whose second step still has no text.
  EXPECT_EQ(stored_extras(std::nullopt), (std::vector<json>{"Old global.", nullptr}));
  EXPECT_EQ(optimizer::write_step_extra(*db_, s), "First proposal text here.");
  auto steps = flow::load_steps(*db_, "article", s).steps;
  // The text is merged into the config: the temperature copied from the global step survives, and
  // the null config becomes an object with just this key.
  EXPECT_EQ(steps[0].config["temperature"], 0.5);
  EXPECT_EQ(steps[1].config, json({{"extra_instructions", "First proposal text here."}}));

  ok("learning_apply_suggestion", {{"id", second}});
  ok("learning_apply_suggestion", {{"id", second}});  // again: a second history row
  auto history = query("SELECT * FROM prompt_history ORDER BY id");
  ASSERT_EQ(history.size(), 3u);
  // The old text is the one in force for the site before the change, here inherited from the
  // global pipeline. Each later row starts from the text of the row before it, so applying the
  // same proposal twice gives equal old and new texts.
  EXPECT_EQ(history[0]["old_text"], "Old global.");
  EXPECT_EQ(history[0]["new_text"], "First proposal text here.");
  EXPECT_EQ(history[1]["old_text"], "First proposal text here.");
  EXPECT_EQ(history[2]["old_text"], history[2]["new_text"]);
  EXPECT_EQ(history[2]["site_id"], s);
  EXPECT_EQ(query("SELECT status FROM prompt_suggestions WHERE id=?1", {second})[0]["status"],
            "applied");

  // Rolling back the oldest entry restores its old text, again and again.
  for (int i = 0; i < 2; ++i) {
    // An entry already marked as rolled back is accepted again. Rollback writes the one recorded
    // text into every write step, so the second step, which had no text originally, ends with "Old
    // global." too.
    before = events();
    EXPECT_TRUE(ok("learning_rollback", {{"id", history[0]["id"]}}).is_null());
    EXPECT_EQ(events(), before + 1);
    EXPECT_EQ(stored_extras(s), (std::vector<json>{"Old global.", "Old global."}));
  }
  // Rollback marks the existing row and adds none, so the history stays at three.
  EXPECT_EQ(count("prompt_history WHERE rolled_back=1"), 1);
  EXPECT_EQ(count("prompt_history"), 3);

  // Dismissing touches only the status, also of an applied row or of no row at all.
  before = events();
  ok("learning_dismiss_suggestion", {{"id", second}});
  // An unknown id is no error here and still emits its event, unlike the apply and rollback calls
  // below.
  ok("learning_dismiss_suggestion", {{"id", 999}});
  EXPECT_EQ(events(), before + 2);
  EXPECT_EQ(query("SELECT status FROM prompt_suggestions WHERE id=?1", {second})[0]["status"],
            "dismissed");
  EXPECT_EQ(optimizer::write_step_extra(*db_, s), "Old global.");

  before = events();
  EXPECT_EQ(fails("learning_apply_suggestion", {{"id", 999}}), "Suggestion not found");
  EXPECT_EQ(fails("learning_rollback", {{"id", 999}}), "Version not found");
  EXPECT_EQ(events(), before);
}

// No pipeline row exists at first, so the steps have to come from the built-in defaults, which
// hold a single write step with empty instructions.
TEST_F(Suggestions, AGlobalSuggestionWritesTheGlobalPipelineFromTheBuiltInSteps) {
  const auto id = suggestion(std::nullopt, "Global proposal text here.");
  EXPECT_EQ(optimizer::write_step_extra(*db_, std::nullopt), "");
  ok("learning_apply_suggestion", {{"id", id}});
  EXPECT_EQ(stored_extras(std::nullopt), (std::vector<json>{"Global proposal text here."}));
  // The complete default list must be stored. A row with only the write step would drop the other
  // steps for everyone who uses the global pipeline.
  EXPECT_EQ(flow::load_steps(*db_, "article", std::nullopt).steps.size(),
            flow::default_steps("article").size());
  EXPECT_TRUE(query("SELECT site_id FROM prompt_history")[0]["site_id"].is_null());
}

TEST_F(Suggestions, AFailureInsideApplyOrRollbackChangesNothing) {
  const auto s = site();
  exec(
      "INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, ?2)",
      {s,
       R"([{"id":"write","type":"write","label":"W","enabled":true,"config":{"extra_instructions":"Kept."}}])"});
  const auto id = suggestion(s, "A proposal that must not land.");
  // In SQLite, RAISE(ABORT) undoes only the failing statement and leaves earlier ones in the
  // transaction standing. The steps and the status therefore stay unchanged only if the command
  // rolls back its whole transaction.
  exec(
      "CREATE TRIGGER no_history BEFORE INSERT ON prompt_history BEGIN SELECT RAISE(ABORT, "
      "'history refused'); END");
  const int before = events();
  EXPECT_EQ(fails("learning_apply_suggestion", {{"id", id}}), "history refused");
  EXPECT_EQ(events(), before);
  EXPECT_EQ(stored_extras(s), std::vector<json>{"Kept."});
  EXPECT_EQ(query("SELECT status FROM prompt_suggestions")[0]["status"], "pending");

  // The trigger has to go first, or it would refuse the history row inserted next as well.
  exec("DROP TRIGGER no_history");
  exec("INSERT INTO prompt_history (site_id, old_text, new_text) VALUES (?1, 'Older.', 'Kept.')",
       {s});
  exec(
      "CREATE TRIGGER no_mark BEFORE UPDATE ON prompt_history BEGIN SELECT RAISE(ABORT, "
      "'mark refused'); END");
  // Id 1 is the row inserted above, since the refused apply left none behind. Its old text differs
  // from the stored one, so a restore that outlived the failed mark would show up as "Older.".
  EXPECT_EQ(fails("learning_rollback", {{"id", 1}}), "mark refused");
  EXPECT_EQ(stored_extras(s), std::vector<json>{"Kept."});
}

}  // namespace
}  // namespace learningtest

/*
 * Runs the pipeline commands against a fresh store and checks the answers, the stored rows and the
 * error texts. The tests share one path: a list is saved for a kind and a scope (one site, or
 * global when the site is null), normalised on the way in, and read back from the narrowest scope
 * that has a readable list, with the built-in defaults last. Where a command's answer can't show
 * what was stored, the tests query or change the pipelines table directly. They also pin what
 * happens when the index or the table is gone.
 */
#include <gtest/gtest.h>

#include "pipeline_fixture.h"
#include "prompts/prompts.h"

namespace {

using json = nlohmann::json;
using pipetest::PipelineTest;

class CommandsTest : public PipelineTest {
 protected:
  // Reads the raw text of one scope, past the command's own parsing. NULL never equals NULL in
  // SQL, so COALESCE turns a null site into 0 on both sides and the global row can be found.
  // "(none)" stands for no row, which keeps it apart from a stored "[]".
  std::string stored(const std::string& kind, std::optional<std::int64_t> site) {
    auto rows =
        query("SELECT steps FROM pipelines WHERE kind=?1 AND COALESCE(site_id,0)=COALESCE(?2,0)",
              {kind, site});
    return rows.empty() ? "(none)" : rows[0]["steps"].get<std::string>();
  }
  json site_arg(std::optional<std::int64_t> site) { return site ? json(*site) : json(); }
};

TEST_F(CommandsTest, ScopesFallBackFromSiteToGlobalToDefault) {
  const auto site = make_site();
  // No row exists yet, so the site id makes no difference and the source is "default". The three
  // sizes 11, 7 and 4 are the lengths of the built-in lists.
  json defaults = ok("get_pipeline", {{"kind", "article"}, {"siteId", site}});
  EXPECT_EQ(defaults["source"], "default");
  EXPECT_EQ(defaults["steps"].size(), 11u);
  EXPECT_EQ(ok("get_pipeline", {{"kind", "product"}})["steps"].size(), 7u);
  EXPECT_EQ(ok("get_pipeline", {{"kind", "rewrite"}, {"siteId", nullptr}})["steps"].size(), 4u);

  json global_steps = json::array({{{"id", "w"}, {"type", "write"}, {"label", "Global"}}});
  // The answer to a save is the list of notes about changes made to the steps. An empty array
  // means that nothing had to be removed or put back.
  EXPECT_EQ(
      ok("save_pipeline", {{"kind", "article"}, {"siteId", nullptr}, {"steps", global_steps}}),
      json::array());
  json seen = ok("get_pipeline", {{"kind", "article"}, {"siteId", site}});
  EXPECT_EQ(seen["source"], "global");
  // The saved step had neither "enabled" nor "config"; reading shows them filled in as true and
  // {}. The keys come out in alphabetical order because nlohmann::json sorts them.
  EXPECT_EQ(seen["steps"].dump(),
            R"([{"config":{},"enabled":true,"id":"w","label":"Global","type":"write"}])");

  json site_steps = json::array({{{"id", "w"}, {"type", "write"}, {"label", "Site"}}});
  ok("save_pipeline", {{"kind", "article"}, {"siteId", site}, {"steps", site_steps}});
  EXPECT_EQ(ok("get_pipeline", {{"kind", "article"}, {"siteId", site}})["source"], "site");
  // The site's row hides the global one just for that site: a call without a site still gets the
  // label "Global".
  EXPECT_EQ(ok("get_pipeline", {{"kind", "article"}})["steps"][0]["label"], "Global");

  // Each reset uncovers the next wider scope, from site to global and then from global to default.
  EXPECT_EQ(ok("reset_pipeline", {{"kind", "article"}, {"siteId", site}}), json());
  EXPECT_EQ(ok("get_pipeline", {{"kind", "article"}, {"siteId", site}})["source"], "global");
  ok("reset_pipeline", {{"kind", "article"}, {"siteId", nullptr}});
  EXPECT_EQ(ok("get_pipeline", {{"kind", "article"}, {"siteId", site}})["source"], "default");
  // Resetting a scope without a row is fine.
  ok("reset_pipeline", {{"kind", "article"}, {"siteId", nullptr}});
  EXPECT_EQ(events(), 0);
}

TEST_F(CommandsTest, SaveNormalisesAndStoresCompactText) {
  const auto site = make_site();
  // Traced through a save: "r" stays, "x" goes because its type is not known, the first "w" is
  // switched back on because it writes the article, and the second "w" becomes "w_2" with its
  // array config replaced by {}. Just the removal and the switch produce notes; the new id and the
  // config are repaired silently.
  json steps = json::array({
      {{"id", "r"}, {"type", "research"}, {"config", {{"on_error", "stop"}, {"b", 1}, {"a", 2}}}},
      {{"id", "x"}, {"type", "teleport"}, {"label", "Teleport"}},
      {{"id", "w"}, {"type", "write"}, {"enabled", false}, {"label", "Writer"}},
      {{"id", "w"}, {"type", "clean_html"}, {"config", json::array()}},
  });
  EXPECT_EQ(ok("save_pipeline", {{"kind", "article"}, {"siteId", site}, {"steps", steps}}),
            json::array({"Removed unknown step 'teleport'",
                         "'Writer' cannot be switched off: it writes the article"}));
  // The stored text has the fields in the order id, type, label, enabled, config, unlike the
  // sorted keys of the command's answer. Inside a config the keys are sorted, so "a" and "b" come
  // before "on_error".
  EXPECT_EQ(
      stored("article", site),
      R"([{"id":"r","type":"research","label":"","enabled":true,"config":{"a":2,"b":1,)"
      R"("on_error":"stop"}},{"id":"w","type":"write","label":"Writer","enabled":true,)"
      R"("config":{}},{"id":"w_2","type":"clean_html","label":"","enabled":true,"config":{}}])");
  EXPECT_EQ(stored("article", std::nullopt), "(none)");
  // A second save replaces the row of the same scope.
  ok("save_pipeline", {{"kind", "article"}, {"siteId", site}, {"steps", json::array()}});
  EXPECT_EQ(
      stored("article", site),
      R"([{"id":"write","type":"write","label":"Write the article","enabled":true,"config":{}}])");
  // Two saves to one scope leave one row.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM pipelines")[0]["n"], 1);
  // Any kind text is stored as given and behaves like an article.
  EXPECT_EQ(
      ok("save_pipeline", {{"kind", "Custom"}, {"siteId", nullptr}, {"steps", json::array()}}),
      json::array({"'Write the article' is required and was put back"}));
  EXPECT_EQ(ok("get_pipeline", {{"kind", "Custom"}})["source"], "global");
}

TEST_F(CommandsTest, LoadingPassesOverUnreadableRowsAndNeverWrites) {
  const auto site = make_site();
  // Broken text in the site's row doesn't fail the call. The search moves on, and as no global row
  // exists yet it ends at the defaults.
  exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, 'not json')", {site});
  EXPECT_EQ(ok("get_pipeline", {{"kind", "article"}, {"siteId", site}})["source"], "default");
  // The third step has no id, and that makes the whole list unreadable, not just the one step.
  // With the site's row broken too, the source is still "default".
  exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', NULL, ?1)",
       {R"([{"id":"a","type":"images"},{"id":"b","type":"images"},{"type":"write"}])"});
  EXPECT_EQ(ok("get_pipeline", {{"kind", "article"}, {"siteId", site}})["source"], "default");

  // This list can be read but needs repair: the second "i" becomes "i_2", "teleport" is dropped
  // and the disabled writer is switched on.
  const std::string raw =
      R"([{"id":"i","type":"images"},{"id":"i","type":"images"},{"id":"t","type":"teleport"},)"
      R"({"id":"w","type":"write","enabled":false}])";
  exec("UPDATE pipelines SET steps=?1 WHERE site_id IS NULL", {raw});
  json got = ok("get_pipeline", {{"kind", "article"}, {"siteId", site}});
  EXPECT_EQ(got["source"], "global");
  EXPECT_EQ(got["steps"].dump(),
            R"([{"config":{},"enabled":true,"id":"i","label":"","type":"images"},)"
            R"({"config":{},"enabled":true,"id":"i_2","label":"","type":"images"},)"
            R"({"config":{},"enabled":true,"id":"w","label":"","type":"write"}])");
  // The repair happens on the loaded copy; the row keeps its text unchanged.
  EXPECT_EQ(stored("article", std::nullopt), raw);

  auto loaded = flow::load_steps(*db_, "article", site);
  EXPECT_EQ(loaded.source, "global");
  EXPECT_EQ(loaded.steps.size(), 3u);
  // A stored empty array keeps its scope; normalisation puts the writer back.
  exec("UPDATE pipelines SET steps='[]' WHERE site_id IS NULL");
  loaded = flow::load_steps(*db_, "article", std::nullopt);
  EXPECT_EQ(loaded.source, "global");
  ASSERT_EQ(loaded.steps.size(), 1u);
  EXPECT_EQ(loaded.steps[0].type, "write");
}

TEST_F(CommandsTest, UnreadableStepsFailWithTheArgumentError) {
  struct Case {
    json steps;
    std::string reason;
  };
  // Values are not coerced: the string "false" is no boolean. A null label fails, although a label
  // left out is accepted and read as "".
  const Case cases[] = {
      {json::array({{{"type", "write"}}}), "missing field `id`"},
      {json::array({{{"id", "w"}, {"type", "write"}, {"enabled", "false"}}}),
       "invalid type: string \"false\", expected a boolean"},
      {json::array({{{"id", "w"}, {"type", "write"}, {"label", nullptr}}}),
       "invalid type: null, expected a string"},
      {json{{"id", "w"}}, "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        fails("save_pipeline", {{"kind", "article"}, {"siteId", nullptr}, {"steps", c.steps}}),
        "invalid args `steps` for command `save_pipeline`: " + c.reason);
  // Each failing save is refused before anything is written.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM pipelines")[0]["n"], 0);
  // A missing "steps" key gives the same prefix as unreadable steps, but its own reason.
  EXPECT_EQ(fails("save_pipeline", {{"kind", "article"}}),
            "invalid args `steps` for command `save_pipeline`: command save_pipeline missing "
            "required key steps");
}

TEST_F(CommandsTest, DatabaseErrorsAreAnswered) {
  // SQLite accepts an ON CONFLICT target only if a matching unique index exists, so dropping the
  // index makes the upsert itself fail.
  exec("DROP INDEX pipelines_scope");
  std::string error = fails("save_pipeline", {{"kind", "article"}, {"steps", json::array()}});
  EXPECT_NE(error.find("ON CONFLICT"), std::string::npos) << error;
  exec("DROP TABLE pipelines");
  EXPECT_NE(fails("reset_pipeline", {{"kind", "article"}}).find("no such table"),
            std::string::npos);
  // Reading never fails: the built-in list answers.
  EXPECT_EQ(ok("get_pipeline", {{"kind", "article"}})["source"], "default");
}

TEST_F(CommandsTest, DefaultPromptAndCatalog) {
  EXPECT_EQ(ok("pipeline_default_prompt", {{"step", "write"}, {"lang", "de"}}),
            prompts::writer_prompts("de", false, 0).first);
  // A language without prompts of its own, here "xx", gets the English text.
  EXPECT_EQ(ok("pipeline_default_prompt", {{"step", "write"}, {"lang", "xx"}}),
            prompts::writer_prompts("en", false, 0).first);
  EXPECT_FALSE(ok("pipeline_default_prompt", {{"step", "write"}, {"lang", "nl"}})
                   .get<std::string>()
                   .empty());
  // Step keys compare exactly, so "Write" finds nothing. A step without a default prompt answers
  // with an empty text, not with an error.
  for (const char* key : {"images", "", "Write"})
    EXPECT_EQ(ok("pipeline_default_prompt", {{"step", key}, {"lang", "nl"}}), "") << key;
  EXPECT_EQ(ok("pipeline_catalog"), flow::catalog());
  EXPECT_EQ(events(), 0);
}

}  // namespace

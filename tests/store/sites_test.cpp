#include "platform/secrets.h"
#include "store/open.h"
#include "support/fixture.h"

using nlohmann::json;
using testsupport::StoreTest;

class SitesTest : public StoreTest {
 protected:
  json saved(json site) {
    auto id = ok("save_site", {{"site", site}});
    return query("SELECT * FROM sites WHERE id=?1", {id.get<std::int64_t>()})[0];
  }
};

TEST_F(SitesTest, SaveSiteConversions) {
  struct Case {
    json site;
    const char* column;
    json want;
  };
  const Case cases[] = {
      {{{"min_posts_per_day", 0}}, "min_posts_per_day", 1},
      {{{"min_posts_per_day", 9}}, "min_posts_per_day", 5},
      {{{"min_posts_per_day", 2.5}}, "min_posts_per_day", 1},
      {{{"min_posts_per_day", "2"}}, "min_posts_per_day", 1},
      {{{"min_posts_per_day", 3}, {"max_posts_per_day", 1}}, "max_posts_per_day", 3},
      {{{"min_posts_per_day", 3}, {"max_posts_per_day", 8}}, "max_posts_per_day", 5},
      {{{"min_posts_per_day", 3}}, "max_posts_per_day", 3},
      {{{"is_active", true}}, "is_active", 1},
      {{{"is_active", false}}, "is_active", 0},
      {{{"is_active", 0}}, "is_active", 0},
      {{{"is_active", 7}}, "is_active", 7},
      {{{"is_active", "0"}}, "is_active", 1},
      {{{"settings", {{"b", 1}, {"a", "x y"}}}}, "settings", R"({"a":"x y","b":1})"},
      {json::object(), "settings", "{}"},
      {{{"settings", nullptr}}, "settings", "{}"},
      {{{"settings", "null"}}, "settings", "{}"},
      {{{"settings", ""}}, "settings", ""},
      {{{"settings", "{not json"}}, "settings", "{not json"},
      {{{"excluded_days", {0, 6}}}, "excluded_days", "[0,6]"},
      {{{"excluded_days", nullptr}}, "excluded_days", "[]"},
      {{{"country", ""}}, "country", "nl"},
      {json::object(), "country", "nl"},
      {{{"country", "be"}}, "country", "be"},
      {json::object(), "language", ""},
      {json::object(), "total_posts_target", nullptr},
      {{{"total_posts_target", 40}}, "total_posts_target", 40},
      {{{"name", 5}}, "name", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(saved(c.site)[c.column], c.want) << c.site.dump() << " -> " << c.column;
}

TEST_F(SitesTest, SaveSiteInsertUpdateAndUnknownId) {
  auto id = ok("save_site", {{"site", {{"name", "A"}}}}).get<std::int64_t>();
  EXPECT_EQ(ok("save_site", {{"site", {{"id", id}, {"name", "B"}}}}), id);
  EXPECT_EQ(query("SELECT name FROM sites WHERE id=?1", {id})[0]["name"], "B");
  EXPECT_EQ(fails("save_site", {{"site", {{"id", 99}, {"name", "C"}}}}), "Site not found");
  auto fresh = ok("save_site", {{"site", {{"id", "7"}, {"name", "D"}}}});
  EXPECT_EQ(fresh, id + 1);
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM sites")[0]["n"], 2);
  EXPECT_EQ(events(), 0);  // the editor reloads its own list
}

TEST_F(SitesTest, OwnedSettingsKeysSurviveTheEditorsCopy) {
  auto id = ok("save_site", {{"site", {{"name", "A"}, {"settings", {{"review_mode", "smart"}}}}}})
                .get<std::int64_t>();
  // Another command stores its own key in the document meanwhile.
  exec(R"(UPDATE sites SET settings='{"ga4":{"property":"1"},"review_mode":"smart"}' WHERE id=?1)",
       {id});
  // The editor still holds the older copy, with a stray key of its own.
  ok("save_site", {{"site",
                    {{"id", id},
                     {"name", "A"},
                     {"settings", {{"review_mode", "draft"}, {"roi_config", {{"x", 1}}}}}}}});
  auto settings =
      json::parse(query("SELECT settings FROM sites")[0]["settings"].get<std::string>());
  EXPECT_EQ(settings, json::parse(R"({"ga4":{"property":"1"},"review_mode":"draft"})"));
}

TEST_F(SitesTest, SecretsAreSealedAndMasked) {
  auto id = ok("save_site", {{"site", {{"name", "A"}, {"api_key", "site-secret-12345"}}}})
                .get<std::int64_t>();
  auto raw = query("SELECT api_key, serper_api_key FROM sites")[0];
  EXPECT_EQ(raw["api_key"].get<std::string>().rfind("enc:v1:", 0), 0u);
  EXPECT_EQ(raw["serper_api_key"], "");
  auto listed = ok("list_sites")[0];
  EXPECT_EQ(listed["api_key"], "\u2022\u2022\u2022\u20222345");
  EXPECT_EQ(listed["serper_api_key"], "");
  EXPECT_EQ(get_site(*db_, id)["api_key"], "site-secret-12345");

  // Sending the mask back keeps the key; an empty value clears it.
  listed["name"] = "Renamed";
  ok("save_site", {{"site", listed}});
  EXPECT_EQ(get_site(*db_, id)["api_key"], "site-secret-12345");
  listed["api_key"] = "";
  ok("save_site", {{"site", listed}});
  EXPECT_EQ(get_site(*db_, id)["api_key"], "");
}

TEST_F(SitesTest, ListSitesCountsAndOrder) {
  auto b = make_site("beta");
  auto a = make_site("Alpha");
  make_site("alpha");
  exec("INSERT INTO articles (site_id, title, status) VALUES (?1,'x','published'),(?1,'y','draft')",
       {b});
  exec(
      "INSERT INTO briefs (site_id, title, focus_keyword, status) VALUES (?1,'t','k','pending'),"
      "(?1,'t','k','failed'),(?1,'t','k','pending')",
      {a});
  auto list = ok("list_sites");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "Alpha");
  EXPECT_EQ(list[1]["name"], "alpha");
  EXPECT_EQ(list[0]["pending_count"], 2);
  EXPECT_EQ(list[2]["article_count"], 2);
}

TEST_F(SitesTest, DeleteSiteRules) {
  auto a = make_site("A");
  auto b = make_site("B");
  auto c = make_site("C");
  exec("INSERT INTO briefs (site_id, title, focus_keyword, status) VALUES (?1,'t','k','published')",
       {a});
  exec("INSERT INTO articles (site_id, title, status) VALUES (?1,'x','published')", {b});
  exec("INSERT INTO articles (site_id, title, status) VALUES (?1,'x','draft')", {c});
  exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, '[]')", {c});
  for (auto id : {a, b})
    EXPECT_EQ(fails("delete_site", {{"id", id}}),
              "This site has published articles and cannot be removed");
  ok("delete_site", {{"id", c}});
  ok("delete_site", {{"id", 404}});
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM sites")[0]["n"], 2);
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM articles")[0]["n"], 1);
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM pipelines")[0]["n"], 1);
}

TEST_F(SitesTest, Settings) {
  EXPECT_EQ(ok("get_settings"), json::object());
  ok("save_settings", {{"values", json::object()}});
  ok("save_settings",
     {{"values", {{"auto_generate", "1"}, {"openai_api_key", "sk-abcdefghijkl"}, {"empty", ""}}}});
  ok("save_settings", {{"values", {{"auto_generate", "0"}}}});
  auto s = ok("get_settings");
  EXPECT_EQ(s["auto_generate"], "0");
  EXPECT_EQ(s["empty"], "");
  EXPECT_EQ(s["openai_api_key"], "\u2022\u2022\u2022\u2022ijkl");
  {
    auto lk = db_->lock();
    EXPECT_EQ(db::setting(lk, "openai_api_key"), "sk-abcdefghijkl");
    auto raw = db::rows(lk, "SELECT value FROM settings WHERE key='openai_api_key'")[0]["value"];
    EXPECT_EQ(raw.get<std::string>().rfind("enc:v1:", 0), 0u);
  }
  ok("save_settings", {{"values", {{"openai_api_key", s["openai_api_key"]}}}});
  {
    auto lk = db_->lock();
    EXPECT_EQ(db::setting(lk, "openai_api_key"), "sk-abcdefghijkl");
  }
  EXPECT_NE(fails("save_settings", {{"values", {{"x", 1}}}}).find("invalid args `values`"),
            std::string::npos);
}

// A bounded setting outside its limits is refused by name and range, and the whole save with
// it: nothing of that call is stored. Empty stands for the default and the bounds themselves pass.
TEST_F(SitesTest, SettingsOutsideTheirLimitsAreRefused) {
  struct Case {
    const char* key;
    const char* value;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"quality_threshold", "250", "Quality threshold must be a number from 0 to 100"},
      {"quality_threshold", "-1", "Quality threshold must be a number from 0 to 100"},
      {"quality_threshold", "abc", "Quality threshold must be a number from 0 to 100"},
      {"quality_threshold", "nan", "Quality threshold must be a number from 0 to 100"},
      {"quality_threshold", "100", nullptr},
      {"quality_threshold", "72.5", nullptr},
      {"quality_threshold", "", nullptr},
      {"max_external_references", "9",
       "External references per article must be a whole number from 0 to 2"},
      {"max_external_references", "1.5",
       "External references per article must be a whole number from 0 to 2"},
      {"max_external_references", "2", nullptr},
      {"max_external_references", "0", nullptr},
      {"autopilot_rewrites", "4",
       "Automatic rewrites per article must be a whole number from 0 to 3"},
      {"autopilot_rewrites", "3", nullptr},
      {"lead_days", "-3", "Days ahead must be a whole number of 0 or more"},
      {"lead_days", "2.5", "Days ahead must be a whole number of 0 or more"},
      {"lead_days", "99999999999999999999", "Days ahead must be a whole number of 0 or more"},
      {"lead_days", "0", nullptr},
      {"lead_days", "+3", nullptr},
      {"lead_days", "400", nullptr},         // no upper limit is stated
      {"wordpress_status", "250", nullptr},  // no limits
  };
  for (const auto& c : cases) {
    exec("DELETE FROM settings");
    json values = {{"auto_generate", "1"}, {c.key, c.value}};
    if (!c.error) {
      ok("save_settings", {{"values", values}});
      EXPECT_EQ(ok("get_settings"), values) << c.key << " = " << c.value;
      continue;
    }
    EXPECT_EQ(fails("save_settings", {{"values", values}}), c.error) << c.key << " = " << c.value;
    EXPECT_EQ(ok("get_settings"), json::object()) << c.key << " = " << c.value;
  }
}

TEST_F(SitesTest, ContentLanguages) {
  auto l = ok("content_languages");
  ASSERT_EQ(l.size(), 26u);
  EXPECT_EQ(l[0], json::parse(R"({"code":"nl","name":"Dutch"})"));
  EXPECT_EQ(l[25], json::parse(R"({"code":"is","name":"Icelandic"})"));
}

TEST_F(SitesTest, SiteIdeasLeftGeneratingFailAtTheNextStart) {
  const std::string failed =
      R"({"error":"Interrupted because the app was closed. Press the button to try again.",)"
      R"("status":"failed"})";
  struct Case {
    const char* settings;
    std::string after;
  };
  const Case cases[] = {
      {R"({"a":1,"topic_suggestions":{"status":"generating"},"z":[2]})",
       R"({"a":1,"topic_suggestions":)" + failed + R"(,"z":[2]})"},
      {R"({"topic_suggestions":{"status":"ready","suggestions":[]}})",
       R"({"topic_suggestions":{"status":"ready","suggestions":[]}})"},
      {R"({"topic_suggestions":{"error":"old","status":"failed"}})",
       R"({"topic_suggestions":{"error":"old","status":"failed"}})"},
      {R"({"topic_suggestions":"generating"})", R"({"topic_suggestions":"generating"})"},
      {"{}", "{}"},
      {"not json", "not json"},
  };
  for (const auto& c : cases)
    exec("UPDATE sites SET settings=?1 WHERE id=?2", {c.settings, make_site()});
  auto db2 = db::open_store();  // the next start on the same data directory
  auto lk = db2->lock();
  auto rows = db::rows(lk, "SELECT settings FROM sites ORDER BY id");
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i]["settings"], cases[i].after) << cases[i].settings;
}

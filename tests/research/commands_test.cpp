// The research commands through the dispatcher.
#include "research_fixture.h"

namespace researchtest {
namespace {

using Commands = ResearchTest;

TEST_F(Commands, CreateSessionValidatesInOrderAndStoresNothingOnError) {
  // Both strings are 100 characters long, but `e100` takes 200 bytes in UTF-8. Accepting it
  // further down shows that the seed limit counts characters.
  const std::string c100(100, 'c');
  std::string e100;
  for (int i = 0; i < 100; ++i) e100 += "\u00e9";
  struct Case {
    json args;
    const char* error;
  };
  const json base = {{"siteId", site_}, {"seeds", {"tent"}}, {"language", "nl"}, {"country", "nl"}};
  // Lays the given keys over a valid request, so each case breaks just the fields it names and the
  // error can only come from those.
  const auto with = [&](json extra) {
    json a = base;
    for (auto& [k, v] : extra.items()) a[k] = v;
    return a;
  };
  // The limits are probed one step outside their range, such as 9 and 301 for 10 to 300. Three
  // accented letters are 3 characters but 6 bytes, so the language limit of 5 counts bytes, unlike
  // the seed limit. The last case has two faults and reports the seeds, so the site is looked up
  // after the field checks.
  const Case cases[] = {
      {with({{"seeds", {" ", ""}}}), "Enter 1 to 5 seed keywords"},
      {with({{"seeds", {"a", "b", "c", "d", "e", "f"}}}), "Enter 1 to 5 seed keywords"},
      {with({{"seeds", {"ok", c100 + "c"}}}), "A seed keyword can be at most 100 characters"},
      {with({{"language", "  "}}), "Language and country are required (max 5 characters)"},
      {with({{"country", "abcdef"}}), "Language and country are required (max 5 characters)"},
      {with({{"language", "\u00e9\u00e9\u00e9"}}),
       "Language and country are required (max 5 characters)"},
      {with({{"maxDepth", 0}}), "Max depth must be between 1 and 3"},
      {with({{"maxDepth", 4}}), "Max depth must be between 1 and 3"},
      {with({{"maxKeywords", 9}}), "Max keywords must be between 10 and 300"},
      {with({{"maxKeywords", 301}}), "Max keywords must be between 10 and 300"},
      {with({{"maxSerpAnalysis", -1}}), "Max SERP analyses must be between 10 and 150"},
      {with({{"maxSerpAnalysis", 151}}), "Max SERP analyses must be between 10 and 150"},
      {with({{"siteId", 999}}), "Site not found"},
      {with({{"siteId", 999}, {"seeds", json::array()}}), "Enter 1 to 5 seed keywords"},
  };
  const int before = events();
  for (const auto& c : cases) EXPECT_EQ(fails("kr_create_session", c.args), c.error) << c.args;
  EXPECT_EQ(events(), before);
  EXPECT_TRUE(query("SELECT id FROM kr_sessions").empty());

  // Accepted: blanks dropped, case and repeats kept, codes lower-cased, default limits.
  const auto id = research(with(
      {{"seeds", {" ", " Tent ", "Tent", c100, e100}}, {"language", " NL "}, {"country", "Be"}}));
  const auto s = session(id);
  // Five seeds went in and four remain: the blank one is dropped, while "Tent" stays twice because
  // trimming is not followed by removing repeats.
  EXPECT_EQ(s["seeds"], json({"Tent", "Tent", c100, e100}).dump());
  EXPECT_EQ(s["language"], "nl");
  EXPECT_EQ(s["country"], "be");
  // The settings are compared as raw text, so the key names and their order count too, not only
  // the default numbers.
  EXPECT_EQ(s["settings"], R"({"max_depth":2,"max_keywords":150,"max_serp_analysis":75})");
  EXPECT_EQ(s["status"], "completed");
}

TEST_F(Commands, ListDeleteAndCapabilities) {
  const auto other = make_site("Other");
  const auto a = make_session("completed", R"(["tent kopen"])");
  // This row has settings that are not JSON and a failed status; listing must cope with the first,
  // and deleting must accept the second.
  exec(
      "INSERT INTO kr_sessions (site_id, seeds, settings, status) VALUES (?1, '[\"X_Y\"]', "
      "'bad', 'failed')",
      {other});
  // Holds because this insert directly follows the one that returned `a`; do not put another
  // session in between.
  const auto b = a + 1;
  const auto running = make_session("scoring");
  make_keyword(a, "tent");
  exec("INSERT INTO kr_clusters (session_id, site_id, name) VALUES (?1,?2,'c')", {a, site_});

  auto all = ok("kr_list_sessions");
  ASSERT_EQ(all.size(), 3u);
  // Newest first: the running session, then `b`, then `a` in last place.
  EXPECT_EQ(all[0]["id"], running);
  EXPECT_EQ(all[2]["keyword_count"], 1);
  EXPECT_EQ(all[2]["cluster_count"], 1);
  EXPECT_EQ(all[2]["seeds"], json({"tent kopen"}));
  EXPECT_TRUE(all[1]["settings"].is_null());
  EXPECT_EQ(all[1]["site_name"], "Other");
  // Pins the number of fields in a list row, so adding or removing one must be matched here.
  EXPECT_EQ(all[0].size(), 18u);
  EXPECT_EQ(ok("kr_list_sessions", {{"siteId", other}}).size(), 1u);
  // A blank search means no filter. "_" acts as the SQL wildcard for any one character and so
  // matches all three sessions. " TENT K" is trimmed and compared without case, which finds "tent
  // kopen".
  EXPECT_EQ(ok("kr_list_sessions", {{"search", "  "}}).size(), 3u);
  EXPECT_EQ(ok("kr_list_sessions", {{"search", "_"}}).size(), 3u);  // no escaping here
  EXPECT_EQ(ok("kr_list_sessions", {{"search", " TENT K"}}).size(), 1u);

  int before = events();
  EXPECT_EQ(fails("kr_delete_session", {{"id", running}}), "This session is still running");
  EXPECT_EQ(fails("kr_delete_session", {{"id", 999}}), "Session not found");
  EXPECT_EQ(events(), before);
  EXPECT_TRUE(ok("kr_delete_session", {{"id", a}}).is_null());
  EXPECT_TRUE(ok("kr_delete_session", {{"id", b}}).is_null());
  EXPECT_EQ(events(), before + 2);
  // Deleting a session must take its keywords and clusters with it; both tables had a row for `a`.
  EXPECT_TRUE(query("SELECT id FROM kr_keywords").empty());
  EXPECT_TRUE(query("SELECT id FROM kr_clusters").empty());

  // Capabilities: the site's key, else the global one; the model from the settings.
  EXPECT_EQ(ok("kr_capabilities"), json({{"llm", false}, {"serper", false}}));
  exec("UPDATE sites SET serper_api_key='k' WHERE id=?1", {site_});
  // The key stored on one site must not count for another while there is no global key.
  EXPECT_EQ(ok("kr_capabilities", {{"siteId", site_}})["serper"], true);
  EXPECT_EQ(ok("kr_capabilities", {{"siteId", other}})["serper"], false);
  set("serper_api_key", "g");
  with_model();
  // An unknown site is no error: it has no key of its own and falls back to the global one.
  EXPECT_EQ(ok("kr_capabilities", {{"siteId", 999}}), json({{"llm", true}, {"serper", true}}));
}

TEST_F(Commands, SessionViewFiltersSortsPagesAndCounts) {
  const auto id = make_session("completed");
  exec(
      "INSERT INTO kr_clusters (session_id, site_id, name, avg_opportunity_score, topic_id) "
      "VALUES (?1,?2,'A',40,77)",
      {id, site_});
  const auto cluster = query("SELECT MAX(id) AS id FROM kr_clusters")[0]["id"];
  // The values sit on and just below the class borders: 70 is excellent, 69.99 and 50 are good, 30
  // is average, 29.99 is low. The score of 10 added next makes the second low one.
  const double scores[] = {70, 69.99, 50, 30, 29.99};
  for (double s : scores) make_keyword(id, "kw " + std::to_string(s), {{"opportunity_score", s}});
  make_keyword(id, "50% korting", {{"opportunity_score", 10}, {"intent_type", "commercial"}});
  make_keyword(id, "a_b", {{"cluster_id", cluster}});
  make_keyword(id, "Tent Kopen");
  for (int i = 0; i < 50; ++i) make_keyword(id, "filler " + std::to_string(i));
  exec("INSERT INTO categories (site_id, name, slug) VALUES (?1,'Zelt','z'),(?1,'Appel','a')",
       {site_});

  auto v = ok("kr_get_session", {{"id", id}});
  EXPECT_EQ(v["page"], 1);
  EXPECT_EQ(v["page_size"], 50);
  // 58 is the five scored rows, three special ones and 50 fillers. The 52 without a score count in
  // the total but in no score class, and the average leaves them out.
  EXPECT_EQ(v["total"], 58);
  EXPECT_EQ(v["stats"]["total_keywords"], 58);
  EXPECT_EQ(v["keywords"].size(), 50u);
  EXPECT_EQ(v["keywords"][0]["opportunity_score"], 70.0);
  EXPECT_EQ(v["score_distribution"],
            json({{"average", 1}, {"excellent", 1}, {"good", 2}, {"low", 2}}));
  EXPECT_EQ(v["stats"]["avg_score"], 43.3);  // 259.98 / 6
  EXPECT_EQ(v["stats"]["clusters_count"], 1);
  EXPECT_EQ(v["clusters"][0]["keywords_count"], 1);
  // Topic 77 does not exist: the cluster is still listed with its id, only the name is null.
  EXPECT_TRUE(v["clusters"][0]["topic_name"].is_null());
  EXPECT_EQ(v["clusters"][0]["topic_id"], 77);
  // Inserted second but listed first, so the categories are sorted by name.
  EXPECT_EQ(v["categories"][0]["name"], "Appel");
  EXPECT_EQ(v["session"]["seeds"], json({"tent"}));
  EXPECT_EQ(v["session"]["site_name"], "Kamperen");
  EXPECT_FALSE(v["in_progress"]);
  EXPECT_FALSE(v["keywords"][0].contains("serp_data"));

  struct Case {
    json args;
    std::int64_t total;
    const char* first;  // keyword of the first row, "" for an empty page
  };
  // Wildcards are escaped here: otherwise "50%" would also find "kw 50.000000". Search is trimmed
  // and ignores case, the intent type is taken literally. Zero for the cluster or the minimum
  // score means no filter, so rows without a score stay in. Sort names and directions match
  // exactly; "Keyword", "serp_data" and "ASC" fall back to highest score first. A negative page
  // becomes the first, while a page past the end is empty but keeps the total.
  const Case cases[] = {
      {{{"search", "50%"}}, 1, "50% korting"},
      {{{"search", "_"}}, 1, "a_b"},
      {{{"search", " tent KOPEN "}}, 1, "Tent Kopen"},
      {{{"intentType", "commercial "}}, 0, ""},
      {{{"intentType", "commercial"}}, 1, "50% korting"},
      {{{"clusterId", cluster}}, 1, "a_b"},
      {{{"clusterId", 0}, {"minScore", 0}}, 58, "kw 70.000000"},
      {{{"minScore", 50}}, 3, "kw 70.000000"},
      {{{"sortBy", "Keyword"}}, 58, "kw 70.000000"},
      {{{"sortBy", "serp_data"}}, 58, "kw 70.000000"},
      {{{"sortBy", "keyword"}, {"sortDir", "asc"}}, 58, "50% korting"},
      {{{"sortDir", "ASC"}}, 58, "kw 70.000000"},
      {{{"page", -3}}, 58, "kw 70.000000"},
      {{{"page", 9}}, 58, ""},
      {{{"sortBy", "opportunity_score"}, {"sortDir", "asc"}}, 58, "a_b"},  // unscored first
  };
  for (const auto& c : cases) {
    json args = c.args;
    args["id"] = id;
    auto got = ok("kr_get_session", args);
    EXPECT_EQ(got["total"], c.total) << c.args;
    // An empty expected keyword stands for an empty page, where reading row 0 with `at` would
    // throw.
    if (*c.first)
      EXPECT_EQ(got["keywords"].at(0)["keyword"], c.first) << c.args;
    else
      EXPECT_TRUE(got["keywords"].empty()) << c.args;
  }
  // The second page holds the rest: 58 minus the 50 of the first.
  EXPECT_EQ(ok("kr_get_session", {{"id", id}, {"page", 2}})["keywords"].size(), 8u);
  EXPECT_EQ(fails("kr_get_session", {{"id", 999}}), "Session not found");

  // One decimal, halves away from zero.
  const auto other = make_session("discovering", "not json");
  // 31 / 3 is 10.33, shown as 10.3. The same session has unreadable seeds, which come back as null
  // instead of failing the view, and an unfinished status, which sets `in_progress`.
  const double small[] = {10, 10, 11};
  for (std::size_t i = 0; i < 3; ++i)
    make_keyword(other, "k" + std::to_string(i), {{"opportunity_score", small[i]}});
  v = ok("kr_get_session", {{"id", other}});
  EXPECT_EQ(v["stats"]["avg_score"], 10.3);
  EXPECT_TRUE(v["session"]["seeds"].is_null());
  EXPECT_TRUE(v["in_progress"]);
}

TEST_F(Commands, PromoteClusterCreatesTheTopicMarksAndStartsTheClusterJob) {
  const auto id = make_session("completed");
  exec("INSERT INTO kr_clusters (session_id, site_id, name) VALUES (?1,?2,'Tenten')", {id, site_});
  const auto cluster = query("SELECT MAX(id) AS id FROM kr_clusters")[0]["id"].get<std::int64_t>();
  // Inserted out of order so that the topic's keyword list proves the sorting: "a" leads with 60,
  // then "b" and "c" share 50. "loose" has no cluster and must stay out of the topic.
  make_keyword(id, "b", {{"cluster_id", cluster}, {"opportunity_score", 50}});
  make_keyword(id, "a", {{"cluster_id", cluster}, {"opportunity_score", 60}});
  make_keyword(id, "c", {{"cluster_id", cluster}, {"opportunity_score", 50}});
  make_keyword(id, "loose");

  struct Case {
    json args;
    const char* error;
  };
  // The first case names an existing cluster under the wrong session, so the pair must match. The
  // size limits are tried just outside at 1 and 101; 8 and 5 are each allowed but contradict each
  // other.
  const Case cases[] = {
      {{{"sessionId", id + 1}, {"clusterId", cluster}}, "Cluster not found"},
      {{{"sessionId", id}, {"clusterId", cluster}, {"clusterMin", 1}},
       "Cluster size must be between 2 and 100"},
      {{{"sessionId", id}, {"clusterId", cluster}, {"clusterMax", 101}},
       "Cluster size must be between 2 and 100"},
      {{{"sessionId", id}, {"clusterId", cluster}, {"clusterMin", 8}, {"clusterMax", 5}},
       "Minimum cluster size is larger than the maximum"},
  };
  const int before = events();
  for (const auto& c : cases) EXPECT_EQ(fails("kr_promote_cluster", c.args), c.error) << c.args;
  EXPECT_TRUE(query("SELECT id FROM topics").empty());
  EXPECT_EQ(events(), before);

  // The cluster job is not installed in this program: its failure lands on the topic.
  const auto topic =
      ok("kr_promote_cluster", {{"sessionId", id}, {"clusterId", cluster}, {"clusterMin", 8}})
          .get<std::int64_t>();
  // The job runs in the background and writes its error to the topic, so the row and the event
  // count are final only after this wait.
  platform::runtime::wait_idle();
  const auto t = query("SELECT * FROM topics WHERE id=?1", {topic}).at(0);
  EXPECT_EQ(t["name"], "Tenten");
  EXPECT_EQ(t["description"], "");
  EXPECT_EQ(t["keywords"], R"(["a","b","c"])");
  EXPECT_EQ(t["strategic_intent"], "traffic");
  EXPECT_EQ(t["cluster_min"], 8);
  // Only a minimum was given, so the maximum stays NULL and no default is filled in.
  EXPECT_TRUE(t["cluster_max"].is_null());
  EXPECT_TRUE(t["category_id"].is_null());
  EXPECT_EQ(t["status"], "pending");
  EXPECT_EQ(t["error"], "Cluster planning is not available yet");
  EXPECT_EQ(events(), before + 2);  // the promotion, then the end of the job

  const auto cl = query("SELECT * FROM kr_clusters WHERE id=?1", {cluster}).at(0);
  EXPECT_EQ(cl["topic_id"], topic);
  EXPECT_FALSE(cl["promoted_at"].is_null());
  // The three members are marked; the keyword outside the cluster is not.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM kr_keywords WHERE status='promoted'")[0]["n"], 3);
  EXPECT_EQ(fails("kr_promote_cluster", {{"sessionId", id}, {"clusterId", cluster}}),
            "This cluster was already promoted");
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM topics")[0]["n"], 1);

  // The job the application installs runs for the new topic.
  std::vector<std::int64_t> started;
  // The service table is shared by the whole program and the replacement captures the local
  // `started` by reference. The old job must be put back before the test ends, or a later
  // promotion would call into a destroyed vector.
  auto saved = keyword_research::services().generate_cluster;
  keyword_research::services().generate_cluster = [&](db::Db&, std::int64_t t) {
    started.push_back(t);
  };
  exec("INSERT INTO kr_clusters (session_id, site_id, name) VALUES (?1,?2,'Two')", {id, site_});
  // `cluster + 1` is the cluster inserted just above, the next id in the table.
  const auto second =
      ok("kr_promote_cluster", {{"sessionId", id}, {"clusterId", cluster + 1}, {"categoryId", 4}});
  // Wait before restoring the job and reading `started`, because the background thread may still
  // be writing to it.
  platform::runtime::wait_idle();
  keyword_research::services().generate_cluster = saved;
  // The job ran exactly once, with the id the command returned. The replacement changes nothing in
  // the database, so the topic keeps the pending status it was created with.
  EXPECT_EQ(started, (std::vector<std::int64_t>{second.get<std::int64_t>()}));
  EXPECT_EQ(query("SELECT * FROM topics WHERE id=?1", {second.get<std::int64_t>()})[0]["status"],
            "pending");
}

}  // namespace
}  // namespace researchtest

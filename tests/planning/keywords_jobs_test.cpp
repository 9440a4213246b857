// Keyword optimisation and the outdated-year repair.
#include "planning_fixture.h"

namespace planningtest {
namespace {

// Drives the optimize_keywords and fix_outdated_years commands against a store and checks the rows
// they leave behind. The tests store briefs or articles, script the suggestion and search replies
// where they matter, run the command and read the rows back. A brief keeps its keywords twice, as
// columns and inside the JSON text of brief_content, so the helpers fill both copies and read each
// one separately. Keyword optimisation finishes in the background, so its results may be read only
// after run() has waited for that work.
class KeywordJobs : public PlanningTest {
 protected:
  std::int64_t brief(const std::string& focus, const json& secondary, json extra = json::object()) {
    json cols = {{"focus_keyword", focus},
                 {"secondary_keywords", secondary.dump()},
                 {"brief_content", {{"focus_keyword", focus}, {"secondary_keywords", secondary}}}};
    // Extra values replace columns only; brief_content keeps what was built above. With
    // secondary_keywords overridden by the text [1, "x"], the column holds that text while
    // brief_content still holds an empty array.
    for (const auto& [k, v] : extra.items()) cols[k] = v;
    return make_brief(site_, cols);
  }
  json row(std::int64_t id) { return query("SELECT * FROM briefs WHERE id=?1", {id}).at(0); }
  json doc(std::int64_t id) { return json::parse(row(id)["brief_content"].get<std::string>()); }
};

TEST_F(KeywordJobs, OptimizeSelectsPendingBriefsWithAFocusKeyword) {
  const auto other = make_site("Ander");
  const auto t = make_topic();
  brief("a", json::array(), {{"topic_id", t}});
  brief("b", json::array());
  brief("", json::array());
  brief("c", json::array(), {{"status", "approved"}});
  make_brief(other, {{"focus_keyword", "d"}});
  struct Case {
    json args;
    json want;
  };
  // Of the five briefs, a, b and the other site's d qualify; the one without a focus keyword and
  // the approved one do not. That gives 3 over all sites, 2 for site_ and 1 for the topic. A null
  // filter works like a missing one.
  const Case cases[] = {
      {{{"secondaryOnly", true}}, 3},
      {{{"siteId", site_}, {"secondaryOnly", true}}, 2},
      {{{"siteId", site_}, {"topicId", t}, {"secondaryOnly", false}}, 1},
      {{{"siteId", nullptr}, {"topicId", nullptr}, {"secondaryOnly", true}}, 3},
  };
  // The cases reuse the same briefs, which works because a run leaves them pending. run() waits
  // for the background work, so one case cannot overlap the next.
  for (const auto& c : cases) EXPECT_EQ(run("optimize_keywords", c.args), c.want) << c.args.dump();
  const auto empty = make_site("Leeg");
  EXPECT_EQ(fails("optimize_keywords", {{"siteId", empty}, {"secondaryOnly", false}}),
            "No pending briefs to optimise");
}

TEST_F(KeywordJobs, FullPathRepicksFocusAndSecondaryAndRegistersThem) {
  suggest_ = [](const std::string& q) {
    // Only the lower-case query gets suggestions, so the brief stored as "Tent Kopen" depends on
    // the job folding its focus keyword before asking.
    if (q != "tent kopen") return Strings{};
    return Strings{"Tent kopen goedkoop online 2",
                   "tent kopen goedkoop online",
                   "tent kopen action",
                   "0",
                   "ab",
                   "tent kopen action",
                   "tent kopen kopen kopen kopen kopen"};
  };
  serper_ = {200, R"({"relatedSearches": [{"query": "tent huren"}]})"};
  // With the site's own key blank, the search has to fall back on the global setting, which the
  // X-API-KEY check below confirms.
  exec("UPDATE sites SET serper_api_key=''");
  const auto id = brief("Tent Kopen", json{"oud"});
  const auto moved = brief("tent kopen", json{"oud"});
  // The second brief is written meanwhile: the job must leave it alone.
  stub_.on("POST", "/search", [&](const RecordedRequest&) {
    // This runs while the job waits for its search reply, after both briefs were selected. The
    // status therefore has to be checked again at the moment of writing, not just at selection.
    exec("UPDATE briefs SET status='writing' WHERE id=?1", {moved});
    return serper_;
  });
  set("serper_api_key", "global");
  // The answer counts the selected briefs, so it is 2 although one of them is not rewritten.
  EXPECT_EQ(run("optimize_keywords", {{"siteId", site_}, {"secondaryOnly", false}}), 2);

  auto r = row(id);
  // Seven suggestions shrink to four candidates: case is folded, the repeat is dropped, and "0"
  // and "ab" are discarded. The six-word one becomes the focus; the other three and the related
  // search "tent huren" form the secondary list.
  EXPECT_EQ(r["focus_keyword"], "tent kopen kopen kopen kopen kopen");
  EXPECT_EQ(
      r["secondary_keywords"],
      R"(["tent kopen goedkoop online 2","tent kopen goedkoop online","tent kopen action","tent huren"])");
  EXPECT_EQ(doc(id)["focus_keyword"], "tent kopen kopen kopen kopen kopen");
  EXPECT_EQ(doc(id)["secondary_keywords"].size(), 4u);
  EXPECT_EQ(requests_to("/search").at(0).header("X-API-KEY"), "global");
  auto focus =
      query("SELECT brief_id, topic_id FROM keyword_registry WHERE keyword=?1 AND type='focus'",
            {"tent kopen kopen kopen kopen kopen"});
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0]["brief_id"], id);
  EXPECT_TRUE(focus[0]["topic_id"].is_null());

  EXPECT_EQ(row(moved)["focus_keyword"], "tent kopen");
  EXPECT_EQ(row(moved)["secondary_keywords"], R"(["oud"])");
  EXPECT_TRUE(query("SELECT * FROM keyword_registry WHERE brief_id=?1", {moved}).empty());
}

TEST_F(KeywordJobs, FullPathKeepsStoredSecondaryKeywordsWhenNothingIsFound) {
  const auto id = brief("Tent", json{"oud", "ouder"});
  run("optimize_keywords", {{"secondaryOnly", false}});
  // The focus is still folded to lower case when no suggestion comes back; the secondary list
  // stays as stored instead of being emptied.
  EXPECT_EQ(row(id)["focus_keyword"], "tent");
  EXPECT_EQ(row(id)["secondary_keywords"], R"(["oud","ouder"])");
  EXPECT_TRUE(requests_to("/search").empty());  // no key anywhere
}

TEST_F(KeywordJobs, SecondaryOnlyPathCompletesOrCutsTheList) {
  suggest_ = [](const std::string& q) {
    return q == "tent" ? Strings{"tent kopen", "tent huren", "tent prijs"} : Strings{};
  };
  // Lists of different lengths share their beginning, so comparing a cut list with list(8) shows
  // that the first eight keywords stay, in order.
  auto list = [](int n) {
    json out = json::array();
    for (int i = 0; i < n; ++i) out.push_back("kw " + std::to_string(i));
    return out;
  };
  const auto six = brief("tent", list(6));
  const auto nine = brief("tent", list(9));
  const auto twelve = brief("tent", list(12));
  const auto two = brief("tent", list(2));
  const auto broken = brief("tent", json::array(), {{"secondary_keywords", "[1, \"x\"]"}});
  run("optimize_keywords", {{"siteId", site_}, {"secondaryOnly", true}});
  // Six and nine keywords pass unchanged while twelve are cut to eight, so the length that
  // triggers the cut is higher than the length it leaves.
  EXPECT_EQ(row(six)["secondary_keywords"], list(6).dump());
  EXPECT_EQ(row(nine)["secondary_keywords"], list(9).dump());
  EXPECT_EQ(json::parse(row(twelve)["secondary_keywords"].get<std::string>()), list(8));
  EXPECT_EQ(doc(twelve)["secondary_keywords"], list(8));
  // Stored keywords keep their place at the front and the suggestions follow in the order
  // received.
  EXPECT_EQ(row(two)["secondary_keywords"],
            R"(["kw 0","kw 1","tent kopen","tent huren","tent prijs"])");
  // One entry that is not a string makes the whole stored text unusable: "x" is gone too, and the
  // list is built from suggestions alone.
  EXPECT_EQ(row(broken)["secondary_keywords"], R"(["tent kopen","tent huren","tent prijs"])");
  EXPECT_EQ(row(two)["focus_keyword"], "tent");
  // The query has no type filter, so eight rows for eight kept keywords leave no room for a focus
  // row on this path.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM keyword_registry WHERE brief_id=?1", {twelve})[0]["n"],
            8);
}

TEST_F(KeywordJobs, OutdatedYearsAreRepairedInPendingBriefsAndAllArticles) {
  struct BriefCase {
    const char* intent;
    const char* status;
    const char* title;
    const char* secondary;  // stored text
    const char* want_title;
    const char* want_secondary;
  };
  // With the clock in 2026, comparison briefs get the current year and informational ones lose the
  // year with its brackets and the space before it. 2019 and 2030 fall outside the repaired range,
  // and an approved brief is left alone.
  const BriefCase briefs[] = {
      {"comparison", "pending", "Beste tenten 2023", "[\"tent 2022\"]", "Beste tenten 2026",
       "[\"tent 2026\"]"},
      {"comparison", "pending", "Tenten 2019 en 2030", "[]", "Tenten 2019 en 2030", "[]"},
      {"informational", "pending", "Beste tenten (2025)", "[]", "Beste tenten", "[]"},
      {"informational", "pending", "Tenten zonder jaar", "[\"a\", \"b\"]", "Tenten zonder jaar",
       "[\"a\",\"b\"]"},
      {"informational", "approved", "Tenten in 2024", "[]", "Tenten in 2024", "[]"},
  };
  std::vector<std::int64_t> ids;
  for (const auto& b : briefs)
    ids.push_back(make_brief(site_, {{"title", b.title},
                                     {"focus_keyword", "tent"},
                                     {"content_intent", b.intent},
                                     {"status", b.status},
                                     {"secondary_keywords", b.secondary}}));
  make_brief(site_, {{"title", "Rustig"}, {"focus_keyword", "tent"}});
  auto article = [&](const std::string& title, const std::string& content) {
    exec("INSERT INTO articles (site_id, title, content, status) VALUES (?1,?2,?3,'published')",
         {site_, title, content});
  };
  article("Gids 2024", "<a href=\"/2024/x\">2025</a> 120245");
  article("Geen jaar", "niets");

  const int before = events();
  // The three briefs are the first, third and fourth cases. The fourth has no year, but its list
  // is rewritten without the space after the comma, and that counts as a change.
  EXPECT_EQ(ok("fix_outdated_years", {{"siteId", site_}}).dump(), R"({"articles":1,"briefs":3})");
  // One event covers the whole run, however many rows changed.
  EXPECT_EQ(events() - before, 1);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto r = query("SELECT title, secondary_keywords, brief_content FROM briefs WHERE id=?1",
                   {ids[i]})[0];
    EXPECT_EQ(r["title"], briefs[i].want_title);
    EXPECT_EQ(r["secondary_keywords"], briefs[i].want_secondary);
  }
  EXPECT_EQ(json::parse(
                query("SELECT brief_content FROM briefs WHERE id=?1", {ids[0]})[0]["brief_content"]
                    .get<std::string>())["title"],
            "Beste tenten 2026");
  auto a = query("SELECT title, content FROM articles ORDER BY id")[0];
  EXPECT_EQ(a["title"], "Gids 2026");
  // Years are replaced as plain text, also inside link addresses and longer numbers: 120245
  // contains 2024 after its first digit and becomes 120265.
  EXPECT_EQ(a["content"], "<a href=\"/2026/x\">2026</a> 120265");

  // One year earlier, 2025 is the current year and stays, while 2024 becomes 2025. The first
  // article now holds 2026, which is not pulled back, so just the new article counts.
  clock_->set(test_now() - std::chrono::hours(24 * 365));  // 2025
  article("Jaren 2024 en 2025", "");
  EXPECT_EQ(ok("fix_outdated_years", {{"siteId", site_}})["articles"], 1);
  EXPECT_EQ(query("SELECT title FROM articles ORDER BY id DESC")[0]["title"], "Jaren 2025 en 2025");
  EXPECT_EQ(ok("fix_outdated_years", {{"siteId", 999}}).dump(), R"({"articles":0,"briefs":0})");
}

TEST_F(KeywordJobs, OutdatedYearsCountOnlyTheRowsTheirUpdateWrote) {
  make_brief(site_, {{"title", "Tenten (2024)"}, {"focus_keyword", "tent"}});
  const auto refused = make_brief(site_, {{"title", "Kampeer (2024)"}, {"focus_keyword", "kamp"}});
  exec("INSERT INTO articles (site_id, title, status) VALUES (?1,'Gids 2024','published')",
       {site_});
  exec("INSERT INTO articles (site_id, title, status) VALUES (?1,'Lijst 2024','published')",
       {site_});
  // RAISE(ABORT) makes the update fail with an error, whereas RAISE(IGNORE) below lets it succeed
  // with no row changed. The count must leave out both kinds.
  exec(
      "CREATE TRIGGER refuse_brief BEFORE UPDATE ON briefs WHEN OLD.focus_keyword='kamp' BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END");
  // An update that a trigger skips changes nothing either.
  exec(
      "CREATE TRIGGER skip_article BEFORE UPDATE ON articles WHEN OLD.title LIKE 'Lijst%' BEGIN "
      "SELECT RAISE(IGNORE); END");
  // A refused row does not fail the command: the other brief and the other article are still
  // repaired and counted.
  EXPECT_EQ(ok("fix_outdated_years", {{"siteId", site_}}).dump(), R"({"articles":1,"briefs":1})");
  EXPECT_EQ(row(refused)["title"], "Kampeer (2024)");
  EXPECT_EQ(query("SELECT title FROM articles ORDER BY id")[1]["title"], "Lijst 2024");
}

}  // namespace
}  // namespace planningtest

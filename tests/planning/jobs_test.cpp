// The planning jobs against a stub model: cluster plans, suggestions, expansion, site ideas and
// autofill.
#include <atomic>

#include "planning_fixture.h"

namespace planningtest {
namespace {

class Jobs : public PlanningTest {
 protected:
  // A null pillar leaves the key out altogether, which is how a follow-up reply looks.
  json plan(const json& pillar, const json& cluster_articles) {
    json out = {{"cluster_articles", cluster_articles}};
    if (!pillar.is_null()) out["pillar"] = pillar;
    return out;
  }
  // Covers the requests since the start of the test, so a caller that loops must skip those of
  // earlier rounds.
  std::vector<std::string> requested_counts() {
    std::vector<std::string> out;
    for (auto& r : model_requests()) {
      const std::string u = user_prompt(r);
      // "Generate " is 9 characters long, so in a prompt starting "Generate 20 " the next space is
      // at 11 and substr(9, 2) gives "20". A prompt with another opening counts as the first
      // request.
      out.push_back(u.rfind("Generate ", 0) == 0 ? u.substr(9, u.find(' ', 9) - 9) : "first");
    }
    return out;
  }
};

TEST_F(Jobs, ClusterFromScratchWritesClusterBriefsPlanAndDates) {
  const auto id = make_topic({{"description", "Over tenten"}});
  // Registers a keyword that the plan also proposes. Unlike an expansion, a cluster plan still
  // writes a brief for it.
  exec(
      "INSERT INTO keyword_registry (site_id, keyword, type, brief_id) VALUES (?1,'tent "
      "huren','focus',1)",
      {site_});
  const json pillar =
      proposal("beste tenten van 2025", "beste tenten", {{"content_intent", "informational"}});
  // With the pillar this makes five proposals. One has no focus keyword and is dropped, while the
  // two for "tent kopen" are both written, which leaves four briefs.
  const json cluster = {proposal("Tent huren", "Tent huren"), proposal("Zonder focus", ""),
                        proposal("Tent kopen", "tent kopen"), proposal("Nog eens", "tent kopen")};
  answers({plan(pillar, cluster)});
  const int before = events();
  EXPECT_TRUE(run("topic_generate_cluster", {{"id", id}, {"fromSuggestions", false}}).is_null());
  EXPECT_EQ(events() - before, 2);  // the status change, then the job's end

  auto reqs = model_requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].json()["temperature"], 0.7);
  auto t = topic(id);
  EXPECT_EQ(t["status"], "generated");
  EXPECT_TRUE(t["error"].is_null());
  // The stored plan is the model's whole answer, including the proposal that made no brief.
  EXPECT_EQ(json::parse(t["cluster_plan"].get<std::string>()),
            (json{{"pillar", pillar}, {"cluster_articles", cluster}}));

  auto clusters = query("SELECT * FROM clusters");
  ASSERT_EQ(clusters.size(), 1u);
  // The name comes from the pillar's focus keyword with a capital, not from its title "beste
  // tenten van 2025".
  EXPECT_EQ(clusters[0]["name"], "Beste tenten");
  EXPECT_EQ(clusters[0]["slug"], "beste-tenten");
  EXPECT_EQ(clusters[0]["description"], "Over tenten");

  auto briefs = briefs_of_topic(id);
  ASSERT_EQ(briefs.size(), 4u);  // the proposal without a focus keyword wrote nothing
  EXPECT_EQ(briefs[0]["article_type"], "pillar");
  EXPECT_EQ(briefs[1]["focus_keyword"], "Tent huren");  // registered elsewhere: still written
  Strings dates;
  // The briefs share the one new cluster and are scheduled a day apart in the order of the plan,
  // pillar first.
  for (auto& b : briefs) {
    EXPECT_EQ(b["cluster_id"], clusters[0]["id"]);
    dates.push_back(b["scheduled_at"].get<std::string>());
  }
  EXPECT_EQ(dates, (Strings{"2026-06-10T09:00:00+00:00", "2026-06-11T09:00:00+00:00",
                            "2026-06-12T09:00:00+00:00", "2026-06-13T09:00:00+00:00"}));
  // Two briefs have this keyword but the registry holds it once, for the earlier one: index 0 is
  // the pillar, 1 "Tent huren" and 2 the first "tent kopen".
  auto first = query("SELECT brief_id FROM keyword_registry WHERE keyword='tent kopen'");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["brief_id"], briefs[2]["id"]);
  EXPECT_TRUE(requests_to("/complete/search").empty());  // keyword_topup is "0"
}

TEST_F(Jobs, BatchModeAsksForTheMissingArticles) {
  // One round: the topic's limits, the sizes of the model's replies, and the requests and briefs
  // they must lead to. The brief count includes the pillar, so a first reply of 19 articles gives
  // 20.
  struct Case {
    const char* what;
    int min, max;
    std::vector<int> reply_sizes;  // cluster articles per reply
    Strings counts;                // what each request asked for
    std::size_t briefs;
  };
  // Batching goes on until the minimum is reached, a reply is empty or six follow-ups were made.
  // With 50 to 60 wanted, 1 + 19 = 20 is too few, 40 still is, and 60 ends it. With a maximum of
  // 21 the second request asks for 21 - 20 = 1; after that nothing is left below the maximum, yet
  // it keeps asking for 1 because the minimum of 30 is not met, ending at 20 + 6 = 26. The last
  // case ends at 20 + 6 * 2 = 32.
  const Case cases[] = {
      {"20 is still one request", 5, 20, {6}, {"first"}, 7},
      {"first reply already reaches the minimum", 12, 30, {19}, {"first"}, 20},
      {"two full follow-ups", 50, 60, {19, 20, 20}, {"first", "20", "20"}, 60},
      {"an empty follow-up ends the batching", 50, 60, {19, 0}, {"first", "20"}, 20},
      {"max below the total asks for one",
       30,
       21,
       {19, 1},
       {"first", "1", "1", "1", "1", "1", "1"},
       26},
      {"at most six follow-ups",
       200,
       300,
       {19, 2},
       {"first", "20", "20", "20", "20", "20", "20"},
       32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto id = make_topic({{"cluster_min", c.min}, {"cluster_max", c.max}});
    std::vector<json> replies;
    int n = 0;
    // Only the first reply carries a pillar. The topic id and the running number keep keywords of
    // different topics and replies apart. Where a case has fewer replies than requests, the last
    // reply is repeated, and its repeated keywords still become briefs.
    for (int size : c.reply_sizes) {
      json reply =
          plan(replies.empty() ? proposal("Pijler", "pijler " + std::to_string(id)) : json(),
               articles(size, "kw" + std::to_string(id) + "-" + std::to_string(n++)));
      replies.push_back(reply);
    }
    answers(replies);
    model_calls_ = 0;
    // The request list grows over the cases, so the comparison below starts at this round's first
    // request.
    const auto before = model_requests().size();
    run("topic_generate_cluster", {{"id", id}, {"fromSuggestions", false}});
    auto counts = requested_counts();
    EXPECT_EQ(Strings(counts.begin() + static_cast<long>(before), counts.end()), c.counts);
    EXPECT_EQ(briefs_of_topic(id).size(), c.briefs);
    EXPECT_EQ(topic(id)["status"], "generated");
  }
  // A follow-up lists the focus keywords so far as keywords to avoid.
  auto last = model_requests().back().json()["messages"][0]["content"].get<std::string>();
  EXPECT_NE(last.find("kw"), std::string::npos);
}

TEST_F(Jobs, FromSuggestionsSendsApprovedOnesInBatchesPillarFirst) {
  // Ideas 0 to 43 are approved cluster articles, 44 is the approved pillar and 45 is rejected. The
  // pillar stands near the end so that its place in the first prompt shows the reordering.
  json suggestions = json::array();
  for (int i = 0; i < 46; ++i)
    suggestions.push_back({{"id", "s" + std::to_string(i)},
                           {"title", "Idee " + std::to_string(i)},
                           {"focus_keyword", "idee " + std::to_string(i)},
                           {"article_type", i == 44 ? "pillar" : "cluster"},
                           {"status", i == 45 ? "rejected" : "approved"}});
  // An entry that is not an object must not stop the job, nor must an approved one without title
  // or keyword and with text where a number belongs.
  suggestions.push_back("not an object");
  suggestions.push_back({{"status", "approved"}, {"estimated_word_count", "many"}});
  const auto id =
      make_topic({{"content_suggestions", suggestions.dump()}, {"status", "suggestions_ready"}});
  // The second reply brings another pillar, which is not written: 1 + 20 + 20 + 4 = 45 briefs.
  answers({plan(proposal("Pijler", "pijler"), articles(20, "a")),
           plan(proposal("Andere pijler", "andere"), articles(20, "b")),
           plan(json(), articles(4, "c"))});
  run("topic_generate_cluster", {{"id", id}, {"fromSuggestions", true}});
  auto reqs = model_requests();
  ASSERT_EQ(reqs.size(), 3u);
  auto first = user_prompt(reqs[0]);
  EXPECT_LT(first.find("Idee 44"), first.find("Idee 0"));
  // The approved ideas are spread over the three requests, so the last cluster idea is in the
  // third. The rejected one must not appear there.
  EXPECT_NE(user_prompt(reqs[2]).find("Idee 43"), std::string::npos);
  EXPECT_EQ(user_prompt(reqs[2]).find("Idee 45"), std::string::npos);
  EXPECT_EQ(topic(id)["status"], "generated");
  EXPECT_EQ(briefs_of_topic(id).size(), 45u);
  EXPECT_EQ(query("SELECT name FROM clusters")[0]["name"], "Pijler");
}

TEST_F(Jobs, FailuresReturnTheTopicToItsRestingStatus) {
  struct Case {
    const char* what;
    json suggestions;
    bool from_suggestions;
    std::vector<json> replies;
    std::function<void()> arrange;
    const char* status;
    const char* error;
  };
  const json approved = {{{"title", "A"}, {"focus_keyword", "a"}, {"status", "approved"}}};
  // A pillar that is mere text, or one without a focus keyword, counts as no pillar. An object
  // with numbered keys or a sentence does not pass as a list of articles. The case that deletes
  // the key stands last because the setting is not put back, and later cases would fail on it.
  const Case cases[] = {
      {"nothing approved",
       {{{"title", "A"}, {"status", "pending"}}},
       true,
       {},
       [] {},
       "suggestions_ready",
       "No approved suggestions"},
      {"no pillar in the first reply",
       approved,
       true,
       {plan(json(), articles(2))},
       [] {},
       "suggestions_ready",
       "The model returned no pillar article"},
      {"no pillar from scratch",
       json::array(),
       false,
       {{{"pillar", "text"}}},
       [] {},
       "pending",
       "The model returned no pillar article"},
      {"a pillar that makes no brief",
       json::array(),
       false,
       {plan(proposal("Pijler", ""), articles(3))},
       [] {},
       "pending",
       "The model returned no pillar article"},
      {"cluster articles that are no list",
       json::array(),
       false,
       {plan(proposal("Pijler", "pijler"), {{"1", proposal("Een", "een")}})},
       [] {},
       "pending",
       "The model returned no list of cluster articles"},
      {"a batch whose cluster articles are no list",
       approved,
       true,
       {plan(proposal("Pijler", "pijler"), "see the pillar")},
       [] {},
       "suggestions_ready",
       "The model returned no list of cluster articles"},
      {"missing key",
       json::array(),
       false,
       {},
       [this] { exec("DELETE FROM settings WHERE key='openai_api_key'"); },
       "pending",
       "OpenAI API key missing (Settings)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is stored in the scratch cases too, where it is empty. A failed plan rests at
    // suggestions_ready in the cases with suggestions and at pending in the others.
    const auto id = make_topic({{"content_suggestions", c.suggestions.dump()}});
    answers(c.replies);
    model_calls_ = 0;
    c.arrange();
    run("topic_generate_cluster", {{"id", id}, {"fromSuggestions", c.from_suggestions}});
    auto t = topic(id);
    EXPECT_EQ(t["status"], c.status);
    EXPECT_EQ(t["error"], c.error);
  }
  // Checked once after the loop: nothing is cleaned up between cases, so a row left by one of them
  // would still be here.
  EXPECT_TRUE(query("SELECT * FROM clusters").empty());
  EXPECT_TRUE(query("SELECT * FROM briefs").empty());
  // An unknown topic: the command still answers null.
  EXPECT_TRUE(run("topic_generate_cluster", {{"id", 999}, {"fromSuggestions", false}}).is_null());
}

TEST_F(Jobs, ImperfectModelRepliesWriteNoPlan) {
  json whole = plan(proposal("Pijler", "pijler"), articles(60, "een lang artikel over tenten"));
  const std::string text = whole.dump();
  // Two thirds of the text end inside the JSON. The stub also reports the finish reason "length",
  // and the error names that cause rather than a parse failure.
  const std::string cut = text.substr(0, text.size() * 2 / 3);
  struct Case {
    const char* what;
    StubReply reply;
    // The message for two objects goes on to quote the answer, so only its start up to the first
    // brace is compared.
    std::string error;  // a prefix when it ends in "{"
  };
  const Case cases[] = {
      {"cut off",
       {200, testsupport::openai_body(cut, "length")},
       "The model's answer was cut off (the token limit was reached)"},
      {"a second object",
       {200, testsupport::openai_body(text + text)},
       "The model returned no JSON. It answered: \"{"},
      {"a refusal",
       {200, testsupport::openai_body(nullptr, "stop", {{"refusal", "I can't help with that."}})},
       "The model refused: I can't help with that."},
      {"an error in a 200 body",
       {200, R"({"error":{"message":"Upstream model overloaded","code":503}})"},
       "OpenAI: Upstream model overloaded"},
      {"a 502 page",
       {502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"},
       "OpenAI 502 Bad Gateway: the answer was not JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The handler refers to this round's c, and the next round replaces it before making its own
    // request.
    stub_.on("POST", "/v1/chat/completions", [&](const RecordedRequest&) { return c.reply; });
    const auto id = make_topic();
    run("topic_generate_cluster", {{"id", id}, {"fromSuggestions", false}});
    auto t = topic(id);
    EXPECT_EQ(t["status"], "pending");
    const std::string error = t["error"].is_string() ? t["error"].get<std::string>() : "";
    if (c.error.ends_with("{")) {
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
    // An unusable reply leaves the plan at its empty default, even where the text began with a
    // complete object.
    EXPECT_EQ(t["cluster_plan"], "{}");
  }
  EXPECT_TRUE(query("SELECT * FROM clusters").empty());
  EXPECT_TRUE(query("SELECT * FROM briefs").empty());
}

TEST_F(Jobs, AFailedPlanUpdateLeavesNoClusterOrBriefs) {
  const auto id = make_topic();
  // In SQLite, ABORT undoes only the failing statement and leaves an open transaction standing, so
  // the empty tables below need a rollback of the whole write. The trigger watches only
  // cluster_plan, which lets the status and error still be saved.
  exec(
      "CREATE TRIGGER refuse_plan BEFORE UPDATE OF cluster_plan ON topics BEGIN SELECT "
      "RAISE(ABORT, 'plan refused'); END");
  answers({plan(proposal("Pijler", "pijler"), articles(3))});
  run("topic_generate_cluster", {{"id", id}, {"fromSuggestions", false}});
  EXPECT_EQ(topic(id)["status"], "pending");
  EXPECT_EQ(topic(id)["error"], "plan refused");
  EXPECT_TRUE(query("SELECT * FROM clusters").empty());
  EXPECT_TRUE(query("SELECT * FROM briefs").empty());
  EXPECT_TRUE(query("SELECT * FROM keyword_registry").empty());
}

TEST_F(Jobs, TopUpCompletesTheNewBriefsUnlessSwitchedOff) {
  // Only the pillar's keyword has completions, so the five keywords expected below come from that
  // one lookup.
  suggest_ = [](const std::string& q) {
    return q == "pijler" ? Strings{"pijler kopen", "pijler huren", "pijler test", "pijler prijs",
                                   "pijler beste"}
                         : Strings{};
  };
  // Just the exact text "0" switches the top-up off; "00" leaves it on. The "0" round runs first
  // because it expects that no lookup has been made at all.
  for (const char* setting : {"0", "00"}) {
    set("keyword_topup", setting);
    const auto id = make_topic();
    answers({plan(proposal("Pijler", "pijler"), json::array())});
    model_calls_ = 0;
    run("topic_generate_cluster", {{"id", id}, {"fromSuggestions", false}});
    auto b = briefs_of_topic(id).at(0);
    if (std::string(setting) == "0") {
      EXPECT_EQ(b["secondary_keywords"], "[]");
      EXPECT_TRUE(requests_to("/complete/search").empty());
    } else {
      EXPECT_EQ(b["secondary_keywords"],
                R"(["pijler kopen","pijler huren","pijler test","pijler prijs","pijler beste"])");
      EXPECT_EQ(requests_to("/complete/search").size(), 7u);
      // The keywords that were added are registered as well, one row each with type secondary.
      EXPECT_EQ(query("SELECT COUNT(*) AS n FROM keyword_registry WHERE type='secondary'")[0]["n"],
                5);
    }
  }
}

TEST_F(Jobs, SuggestionsAreStoredForReview) {
  const auto id = make_topic({{"content_suggestions", R"([{"old":1}])"}});
  // Suggestion ids are the clock's nanoseconds in hex followed by the position in the reply, so
  // 0xabc gives "abc0" for the first.
  clock_->set(platform::time::TimePoint(std::chrono::nanoseconds(0xabc)));
  answers({{{"suggestions",
             {{{"title", "A"}, {"id", "model"}, {"status", "approved"}, {"extra", 1}},
              nullptr,
              "text",
              {{"title", "B"}}}}}});
  run("topic_generate_suggestions", {{"id", id}});
  auto t = topic(id);
  EXPECT_EQ(t["status"], "suggestions_ready");
  // The model's own id and status are overwritten, so it cannot approve its own idea, while
  // unknown fields such as extra stay. The null becomes a bare suggestion and the text is dropped.
  // Positions are those of the reply, so "abc2" is skipped and the last id is "abc3".
  EXPECT_EQ(
      json::parse(t["content_suggestions"].get<std::string>()),
      (json{{{"extra", 1}, {"id", "abc0"}, {"source", "ai"}, {"status", "pending"}, {"title", "A"}},
            {{"id", "abc1"}, {"source", "ai"}, {"status", "pending"}},
            {{"id", "abc3"}, {"source", "ai"}, {"status", "pending"}, {"title", "B"}}}));

  // An empty list and a missing one are the same failure, and the suggestions stored earlier
  // survive it.
  for (const json& reply : {json{{"suggestions", json::array()}}, json{{"other", 1}}}) {
    const auto id2 = make_topic({{"content_suggestions", R"([{"old":1}])"}});
    answers({reply});
    model_calls_ = 0;
    run("topic_generate_suggestions", {{"id", id2}});
    EXPECT_EQ(topic(id2)["status"], "pending");
    EXPECT_EQ(topic(id2)["error"], "The model returned no suggestions");
    EXPECT_EQ(topic(id2)["content_suggestions"], R"([{"old":1}])");
  }

  // A save sends one event even when the topic does not exist, hence two for the two saves. It
  // also takes an empty list and items that are not objects.
  const int before = events();
  ok("topic_save_suggestions", {{"id", id}, {"suggestions", json::array()}});
  EXPECT_EQ(topic(id)["content_suggestions"], "[]");
  ok("topic_save_suggestions", {{"id", 999}, {"suggestions", {1, "x"}}});
  EXPECT_EQ(events() - before, 2);
}

TEST_F(Jobs, ExpansionRefusesTakenKeywordsAndNumbersItsClusters) {
  const auto id = make_topic();
  exec("INSERT INTO keyword_registry (site_id, keyword, type) VALUES (?1,'bezet','focus')",
       {site_});
  make_brief(site_, {{"topic_id", id}, {"title", "Oude titel"}, {"status", "failed"}});
  // These are the values just outside the range of 3 to 50. They are refused before the job
  // starts, so the status stays pending.
  for (int count : {2, 51})
    EXPECT_EQ(fails("topic_expand", {{"id", id}, {"count", count}}), "Choose 3-50 articles");
  EXPECT_EQ(topic(id)["status"], "pending");

  // Of five proposals two remain. "Bezet" is already registered in lower case, " NIEUW " equals
  // the "nieuw" before it once trimmed and lowered, and the fourth has no title.
  answers({{{"cluster_articles",
             {proposal("Een", "Bezet"), proposal("Twee", "nieuw"), proposal("Drie", " NIEUW "),
              proposal("", "ander"), proposal("Vier", "vrij")}}}});
  run("topic_expand", {{"id", id}, {"count", 3}});
  // Titles of the topic's existing briefs go into the prompt, even that of a failed brief.
  EXPECT_NE(
      model_requests().at(0).json()["messages"][0]["content"].get<std::string>().find("Oude titel"),
      std::string::npos);
  auto t = topic(id);
  EXPECT_EQ(t["status"], "generated");
  // Goes from 0 to 1, and the new value is the number in the cluster's name below.
  EXPECT_EQ(t["expansion_count"], 1);
  auto written = query(
      "SELECT focus_keyword, cluster_id, scheduled_at FROM briefs WHERE article_type='cluster' "
      "ORDER BY id");
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]["focus_keyword"], "nieuw");
  EXPECT_EQ(written[1]["focus_keyword"], "vrij");
  EXPECT_FALSE(written[0]["scheduled_at"].is_null());
  EXPECT_EQ(query("SELECT name FROM clusters")[0]["name"], "Tenten kopen \u2014 expansion 1");

  // Everything refused: the error, the count unchanged and no empty cluster left behind.
  model_calls_ = 0;
  // The model gives the same reply again, and the first run has registered "nieuw" and "vrij", so
  // no article is left. The count of 50 is the highest one allowed.
  run("topic_expand", {{"id", id}, {"count", 50}});
  t = topic(id);
  EXPECT_EQ(t["status"], "generated");
  EXPECT_EQ(t["error"], "All generated articles were duplicates of existing keywords");
  EXPECT_EQ(t["expansion_count"], 1);
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM clusters")[0]["n"], 1);

  // Without this the database could refuse a topic whose site does not exist.
  exec("PRAGMA foreign_keys=OFF");
  exec("UPDATE topics SET site_id=999, status='pending' WHERE id=?1", {id});
  run("topic_expand", {{"id", id}, {"count", 3}});
  // The topic was set to pending before the run, so a failed expansion sets generated instead of
  // restoring the earlier status.
  EXPECT_EQ(topic(id)["status"], "generated");
  EXPECT_EQ(topic(id)["error"], "site not found");
}

TEST_F(Jobs, AFailedExpansionCountLeavesNoClusterOrBriefs) {
  const auto id = make_topic({{"status", "generated"}});
  // Fails the write on the topic's counter, while status and error stay writable because the
  // trigger names only that column. The three articles are acceptable, so empty tables mean that
  // their rows were rolled back.
  exec(
      "CREATE TRIGGER refuse_count BEFORE UPDATE OF expansion_count ON topics BEGIN SELECT "
      "RAISE(ABORT, 'count refused'); END");
  answers({{{"cluster_articles", articles(3)}}});
  run("topic_expand", {{"id", id}, {"count", 3}});
  auto t = topic(id);
  EXPECT_EQ(t["status"], "generated");
  EXPECT_EQ(t["error"], "count refused");
  EXPECT_EQ(t["expansion_count"], 0);
  EXPECT_TRUE(query("SELECT * FROM clusters").empty());
  EXPECT_TRUE(query("SELECT * FROM briefs").empty());
  EXPECT_TRUE(query("SELECT * FROM keyword_registry").empty());
}

TEST_F(Jobs, SiteIdeasJobKeepsWhatTheUserDidWhileItRan) {
  // Without a category the job stops before it asks the model, and the action inside the stub
  // would not run.
  ok("save_category", {{"category", {{"site_id", site_}, {"name", "Tenten"}}}});
  const json mine = {{"id", "mine"}, {"name", "Mijn idee"}, {"status", "rejected"}};
  const json other = {{"id", "other"}, {"name", "Ander idee"}, {"status", "approved"}};
  const json reply = {{"suggestions", {{{"name", "Nieuw"}, {"category_slug", "tenten"}}}}};
  auto save = [&](const json& list) {
    ok("site_ideas_save", {{"siteId", site_}, {"suggestions", list}});
  };
  struct Case {
    const char* what;
    std::function<void()> meanwhile;  // the user's action while the model is asked
    int model_status;
    json want;  // topic_suggestions afterwards; null: absent
  };
  // In each case the user's action wins over the job's result, whether the model answers or fails.
  // In the commit case "mine" leaves the list although it was rejected, and only "other" remains.
  const Case cases[] = {
      {"a save outlives the ideas",
       [&] { save(json::array({mine})); },
       200,
       {{"status", "ready"}, {"suggestions", json::array({mine})}}},
      {"a save outlives the failure",
       [&] { save(json::array({mine})); },
       500,
       {{"status", "ready"}, {"suggestions", json::array({mine})}}},
      {"a discard outlives the ideas",
       [&] {
         ok("site_ideas_discard", {{"siteId", site_}});
       },
       200, json()},
      {"a discard outlives the failure",
       [&] {
         ok("site_ideas_discard", {{"siteId", site_}});
       },
       500, json()},
      {"a commit outlives the ideas",
       [&] {
         save(json::array({mine, other}));
         ok("site_idea_commit", {{"siteId", site_}, {"suggestionId", "mine"}});
       },
       200,
       {{"status", "ready"}, {"suggestions", json::array({other})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> acted = false;  // only the ideas request: a committed idea's job asks too
    stub_.on("POST", "/v1/chat/completions", [&](const RecordedRequest&) {
      // Acting inside the handler places the user's change after the job has started and before it
      // has its answer. The exchange lets just the first request through; without it a second
      // request would repeat the save or the commit.
      if (!acted.exchange(true)) c.meanwhile();
      return c.model_status == 200 ? testsupport::openai_reply(reply)
                                   : StubReply{c.model_status, R"({"error":{"message":"down"}})"};
    });
    run("site_ideas_generate", {{"siteId", site_}});
    EXPECT_TRUE(acted);
    // The default turns an absent key into null, which is what the discard cases expect.
    EXPECT_EQ(site_settings().value("topic_suggestions", json()), c.want);
  }
  // Only the commit case makes a topic, and it takes the name of the idea.
  EXPECT_EQ(query("SELECT name FROM topics").at(0)["name"], "Mijn idee");
}

TEST_F(Jobs, SiteIdeasAreMeasuredStoredAndCommitted) {
  // Reads the settings again at each call, so a check after a command sees what is stored then.
  auto ideas_of = [&] { return site_settings()["topic_suggestions"]; };
  run("site_ideas_generate", {{"siteId", site_}});
  EXPECT_EQ(ideas_of(), (json{{"error", "Add at least one category first"}, {"status", "failed"}}));
  EXPECT_TRUE(model_requests().empty());

  const auto cat = ok("save_category", {{"category", {{"site_id", site_}, {"name", "Tenten"}}}});
  // A target of 1 and the one brief made next leave no room for new articles, so the job ends with
  // an error.
  exec("UPDATE sites SET total_posts_target=1");
  make_brief(site_);
  run("site_ideas_generate", {{"siteId", site_}});
  EXPECT_EQ(ideas_of()["error"], "The total article target is already reached");

  // Raises the target, and puts an unrelated key beside old ideas to show that the job replaces
  // only its own part of the settings.
  exec("UPDATE sites SET total_posts_target=40, settings=?1",
       {R"({"keep":true,"topic_suggestions":{"x":1}})"});
  // Fixes both the ids and the timestamp: 0xf0 and position 0 give "f00".
  clock_->set(platform::time::TimePoint(std::chrono::nanoseconds(0xf0)));
  // The first idea's slug matches the saved category and its status is overwritten with approved.
  // The second has an unknown slug and gets a null category. The third has no name and is stored
  // all the same, but cannot be committed.
  answers({{{"suggestions",
             {{{"name", "Koepeltenten"},
               {"category_slug", "tenten"},
               {"keywords", {"a"}},
               {"status", "rejected"}},
              {{"name", "Zonder"}, {"category_slug", "nergens"}},
              {{"description", "naamloos"}}}}}});
  run("site_ideas_generate", {{"siteId", site_}});
  EXPECT_NE(user_prompt(model_requests().back()).find("Tenten"), std::string::npos);
  auto settings = site_settings();
  EXPECT_EQ(settings["keep"], true);
  auto ideas = settings["topic_suggestions"];
  EXPECT_EQ(ideas["status"], "ready");
  EXPECT_EQ(ideas["generated_at"], platform::time::rfc3339(clock_->now()));
  ASSERT_EQ(ideas["suggestions"].size(), 3u);
  EXPECT_EQ(ideas["suggestions"][0]["blog_category_id"], cat);
  EXPECT_EQ(ideas["suggestions"][0]["status"], "approved");
  EXPECT_EQ(ideas["suggestions"][0]["id"], "f00");
  EXPECT_TRUE(ideas["suggestions"][1]["blog_category_id"].is_null());

  EXPECT_EQ(fails("site_idea_commit", {{"siteId", site_}, {"suggestionId", "nope"}}),
            "Suggestion not found");
  EXPECT_EQ(fails("site_idea_commit", {{"siteId", 999}, {"suggestionId", "f00"}}),
            "Site not found");
  EXPECT_EQ(fails("site_idea_commit", {{"siteId", site_}, {"suggestionId", "f02"}}),
            "The field name is required");
  // None of the three refused commits took an idea off the list.
  EXPECT_EQ(ideas_of()["suggestions"].size(), 3u);

  // Committing starts the cluster job for the new topic.
  answers({plan(proposal("Pijler", "pijler"), articles(2))});
  model_calls_ = 0;
  // The command answers with the new topic's id, and its cluster job has finished by the time the
  // topic is read: one pillar and two articles make three briefs.
  const auto topic_id =
      run("site_idea_commit", {{"siteId", site_}, {"suggestionId", "f00"}}).get<std::int64_t>();
  auto t = topic(topic_id);
  EXPECT_EQ(t["category_id"], cat);
  EXPECT_EQ(t["keywords"], R"(["a"])");
  EXPECT_EQ(t["status"], "generated");
  EXPECT_EQ(briefs_of_topic(topic_id).size(), 3u);
  // The committed idea leaves the list, while the time of generation stays.
  EXPECT_EQ(ideas_of()["suggestions"].size(), 2u);
  EXPECT_EQ(ideas_of()["generated_at"], platform::time::rfc3339(clock_->now()));

  const auto second =
      run("site_idea_commit", {{"siteId", site_}, {"suggestionId", "f01"}}).get<std::int64_t>();
  EXPECT_EQ(topic(second)["keywords"], "[]");  // an idea without keywords has none
  const json saved = {{{"id", "z"}, {"name", "Zet"}}};
  ok("site_ideas_save", {{"siteId", site_}, {"suggestions", saved}});
  // A list saved by the user replaces the generated one as a whole, and generated_at goes with it.
  EXPECT_EQ(ideas_of(), (json{{"status", "ready"}, {"suggestions", saved}}));
  run("site_idea_commit", {{"siteId", site_}, {"suggestionId", "z"}});
  // Committing the last idea removes the whole key rather than leaving an empty list.
  EXPECT_FALSE(site_settings().contains("topic_suggestions"));
  ok("site_ideas_save", {{"siteId", site_}, {"suggestions", json::array()}});
  ok("site_ideas_discard", {{"siteId", site_}});
  // After an empty save and a discard only the unrelated setting is left.
  EXPECT_EQ(site_settings(), (json{{"keep", true}}));

  exec("UPDATE sites SET settings='not json'");
  // Settings that cannot be parsed make the commit fail. Only the presence of a message is
  // checked, not its wording.
  EXPECT_FALSE(fails("site_idea_commit", {{"siteId", site_}, {"suggestionId", "z"}}).empty());
  // For an unknown site there is nowhere to store an error, so it is enough that the job ends
  // without an exception.
  run("site_ideas_generate", {{"siteId", site_ + 1000}});
}

TEST_F(Jobs, AutofillAnswersTheModelsJsonUnchanged) {
  // The extra key and its nested object show that the answer is passed on without being filtered.
  // An empty name is accepted as input.
  const json answer = {{"description", "D"}, {"keywords", {"a"}}, {"extra", {{"x", 1}}}};
  answers({answer});
  EXPECT_EQ(ok("autofill_topic", {{"siteId", site_}, {"name", ""}}), answer);
  EXPECT_NE(user_prompt(model_requests().at(0)).find("Kamperen"), std::string::npos);
  EXPECT_EQ(fails("autofill_topic", {{"siteId", 999}, {"name", "x"}}), "Site not found");
  // Still one request: the unknown site was refused before the model was asked.
  EXPECT_EQ(model_requests().size(), 1u);
}

}  // namespace
}  // namespace planningtest

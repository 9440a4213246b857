// Research runs against stub suggestion, web-search and model servers.
#include "model_services/llm.h"
#include "platform/secrets.h"
#include "research_fixture.h"

namespace researchtest {
namespace {

using ResearchRun = ResearchTest;

// Needs n of at least 2, because the second result loses its snippet to show how a missing one is
// sent to the model.
json organic(int n) {
  json out = json::array();
  for (int i = 0; i < n; ++i)
    out.push_back({{"title", "T" + std::to_string(i)},
                   {"link", "https://x/" + std::to_string(i)},
                   {"snippet", "S" + std::to_string(i)}});
  out[1].erase("snippet");
  return out;
}

StubReply serp(json reply) {
  return {200, reply.dump()};
}

TEST_F(ResearchRun, KeyAndModelRunEveryPhaseWithTheExactRequests) {
  with_model();
  // Stored sealed, as saving a site does; the request must carry the plain key.
  exec("UPDATE sites SET serper_api_key=?1 WHERE id=?2", {secrets::seal("serper-site-key"), site_});
  suggestions_ = {{"tent kopen", {" Tent Kopen Goedkoop ", "koepeltent", "TENT KOPEN"}},
                  {"koepeltent", {"koepeltent 4 persoons"}}};
  // Discovery searches the seed as typed and the analysis searches the lowercased keyword, so
  // "Tent Kopen" and "tent kopen" are two separate replies. The 403 makes the analysis fetch of
  // one keyword fail while the others go on.
  serper_ = {
      {"Tent Kopen",
       serp({{"relatedSearches", {{{"query", " Tent Huren "}}, {{"query", "koepeltent"}}}},
             {"peopleAlsoAsk", {{{"question", "Welke tent?"}}}}})},
      {"tent kopen", serp({{"organic", organic(7)},
                           {"peopleAlsoAsk", json::array({1, 2, 3})},
                           {"ads", json::array({1, 2})},
                           {"shopping", json::array({1})}})},
      {"koepeltent", {403, R"({"message":"no"})"}},
  };
  // Ids follow insertion order in a fresh store: 1 is the seed, 2 and 3 are its suggestions, 4 is
  // the suggestion below those, 5 and 6 come from the web search. The reply mixes valid ids with
  // one given as padded text, an unknown one and one that is no number; the last two must be
  // ignored. The third cluster has text instead of an id list and must not be stored.
  answers({testsupport::openai_reply(
               {{"keywords",
                 {{{"id", 1},
                   {"serp_weakness_score", 80},
                   {"intent_score", 60},
                   {"intent_type", "commercial"},
                   {"reasoning", "thin"}},
                  {{"id", " 2 "}, {"serp_weakness_score", 140}, {"intent_score", -5}},
                  {{"id", 5}, {"serp_weakness_score", "70"}, {"intent_type", "odd"}},
                  {{"id", 999}, {"serp_weakness_score", 1}},
                  {{"id", "x"}}}}}),
           testsupport::openai_reply({{"clusters",
                                       {{{"name", "Tenten"},
                                         {"type", " Money "},
                                         {"description", "d"},
                                         {"pillar_keyword", "tent kopen"},
                                         {"keyword_ids", {1, "2", json::object()}}},
                                        {{"keyword_ids", {6, 6}}},
                                        {{"name", "Leeg"}, {"keyword_ids", "1"}}}}})});

  const int before = events();
  // The seed is typed with spaces and capitals on purpose. The limit of 10 is above the six
  // keywords found, so all of them are selected.
  const auto id = research({{"seeds", {" Tent Kopen "}}, {"maxSerpAnalysis", 10}});

  // Suggestions: the seed, then its suggestions, each with client, q, hl in that order.
  const auto suggest = requests_to("/complete/search");
  // The target is compared as sent, which also pins the encoding of spaces as plus signs. "TENT
  // KOPEN" repeats the seed and is not asked again, and the depth 2 keyword is not expanded.
  Strings asked;
  for (const auto& r : suggest) asked.push_back(r.target);
  EXPECT_EQ(asked, (Strings{"/complete/search?client=firefox&q=tent+kopen&hl=nl",
                            "/complete/search?client=firefox&q=tent+kopen+goedkoop&hl=nl",
                            "/complete/search?client=firefox&q=koepeltent&hl=nl"}));

  // Web search: discovery with the seed as typed, then one request per selected keyword.
  const auto search = requests_to("/search");
  // One discovery search plus six analysis searches.
  ASSERT_EQ(search.size(), 7u) << session(id).dump();
  EXPECT_EQ(search[0].header("X-API-KEY"), "serper-site-key");
  EXPECT_EQ(search[0].body, R"({"gl":"nl","hl":"nl","num":10,"q":"Tent Kopen"})");
  Strings analysed;
  for (std::size_t i = 1; i < search.size(); ++i) analysed.push_back(search[i].json()["q"]);
  // Lowest depth first, then oldest.
  EXPECT_EQ(analysed, (Strings{"tent kopen", "tent kopen goedkoop", "koepeltent", "tent huren",
                               "welke tent?", "koepeltent 4 persoons"}));

  const auto kws = keywords(id);
  ASSERT_EQ(kws.size(), 6u);
  const std::pair<const char*, const char*> sources[] = {
      {"tent kopen", "seed"},           {"tent kopen goedkoop", "autosuggest"},
      {"koepeltent", "autosuggest"},    {"koepeltent 4 persoons", "autosuggest"},
      {"tent huren", "serper_related"}, {"welke tent?", "serper_paa"}};
  for (std::size_t i = 0; i < kws.size(); ++i) {
    EXPECT_EQ(kws[i]["keyword"], sources[i].first);
    EXPECT_EQ(kws[i]["source"], sources[i].second);
  }
  EXPECT_EQ(kws[3]["depth"], 2);

  // The model: one analysis batch of the five fetched keywords, then one clustering call.
  const auto model = requests_to("/v1/chat/completions");
  ASSERT_EQ(model.size(), 2u);
  // The byte length stands in for the full prompt text, so an edit to the prompt needs a new
  // number here and in the batch test below, which uses it to recognise analysis calls.
  EXPECT_EQ(message(model[0], "system").size(), 1121u);
  EXPECT_EQ(model[0].json()["temperature"], 0.3);
  const json items = json::parse(message(model[0], "user"));
  ASSERT_EQ(items.size(), 5u);
  // Parsing and dumping again must give the same text, so the items are sent compactly and with
  // sorted keys.
  EXPECT_EQ(message(model[0], "user"), items.dump());
  // Seven organic results were returned, and the first five are passed on.
  EXPECT_EQ(items[0]["top_results"].size(), 5u);
  EXPECT_EQ(items[0]["top_results"][1],
            json({{"link", "https://x/1"}, {"snippet", ""}, {"title", "T1"}}));
  EXPECT_EQ(items[0].dump(), json({{"ad_count", 2},
                                   {"has_featured_snippet", false},
                                   {"has_shopping", true},
                                   {"id", 1},
                                   {"keyword", "tent kopen"},
                                   {"paa_count", 3},
                                   {"top_results", items[0]["top_results"]}})
                                 .dump());
  for (const auto& item : items) EXPECT_NE(item["keyword"], "koepeltent");  // failed fetch
  EXPECT_EQ(message(model[1], "system").size(), 1373u);
  EXPECT_EQ(model[1].json()["temperature"], 0.4);

  // Scores: the worked examples, clamped model scores, defaults for what the model left out.
  EXPECT_EQ(kws[0]["opportunity_score"], 75.0);
  EXPECT_EQ(kws[0]["volume_proxy_score"], 80.0);
  EXPECT_EQ(kws[0]["cpc_proxy_score"], 80.0);
  EXPECT_EQ(kws[0]["intent_type"], "commercial");
  EXPECT_EQ(json::parse(kws[0]["ai_analysis"].get<std::string>())["reasoning"], "thin");
  // The model gave 140 and -5, which are clamped to the range 0 to 100. It gave no intent type,
  // hence the default below.
  EXPECT_EQ(kws[1]["serp_weakness_score"], 100.0);
  EXPECT_EQ(kws[1]["intent_score"], 0.0);
  EXPECT_EQ(kws[1]["intent_type"], "informational");
  EXPECT_EQ(kws[3]["opportunity_score"], 34.0);    // depth 2, nothing from the model
  EXPECT_EQ(kws[4]["serp_weakness_score"], 50.0);  // a score given as text
  // An unfamiliar intent type is stored as it came.
  EXPECT_EQ(kws[4]["intent_type"], "odd");
  EXPECT_TRUE(kws[2]["serp_data"].is_null());  // the failed fetch wrote nothing

  const auto clusters = query("SELECT * FROM kr_clusters WHERE session_id=?1 ORDER BY id", {id});
  ASSERT_EQ(clusters.size(), 2u);
  EXPECT_EQ(clusters[0]["name"], "Tenten");
  EXPECT_EQ(clusters[0]["cluster_type"], "money");
  // The list was 1, "2" and an object: the number and the numeric text count, the object does not.
  EXPECT_EQ(clusters[0]["keyword_count"], 2);
  EXPECT_EQ(clusters[1]["name"], "Unnamed Cluster");
  EXPECT_EQ(clusters[1]["cluster_type"], "supporting");
  EXPECT_TRUE(clusters[1]["description"].is_null());
  EXPECT_EQ(clusters[1]["keyword_count"], 2);  // ids counted, repeats kept
  EXPECT_EQ(kws[0]["status"], "clustered");
  // A keyword whose fetch failed is still scored, but no cluster claimed it.
  EXPECT_EQ(kws[2]["status"], "scored");

  const auto s = session(id);
  EXPECT_EQ(s["status"], "completed");
  EXPECT_FALSE(s["started_at"].is_null());
  EXPECT_FALSE(s["completed_at"].is_null());
  EXPECT_EQ(s["keywords_discovered"], 6);
  EXPECT_EQ(s["keywords_analyzed"], 5);
  EXPECT_EQ(s["serper_credits_used"], 7);  // the failed fetch is charged too
  EXPECT_EQ(s["clusters_created"], 2);
  EXPECT_GT(events(), before + 8);
  // The recorded pauses show that no other wait, such as a retry delay, took place.
  for (auto p : pauses_) EXPECT_TRUE(p == 150 || p == 100) << p;
}

// Without a search key there is no discovery search and no analysis, and without a model there is
// no analysis and no clustering. The suggestion phase runs in all four cases, and a run that skips
// phases still completes.
TEST_F(ResearchRun, EachRowOfThePhaseMatrixCompletesWithOnlyItsRequests) {
  struct Case {
    bool key, model;
    std::size_t searches, model_calls;
  };
  // With both, there is one discovery search and one for the seed, and one model call each for
  // analysis and clustering. With just the key, the discovery search remains.
  const Case cases[] = {
      {true, true, 2, 2}, {true, false, 1, 0}, {false, true, 0, 1}, {false, false, 0, 0}};
  answers({testsupport::openai_reply({{"keywords", json::array()}}),
           testsupport::openai_reply({{"clusters", json::array()}})});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + std::to_string(c.model));
    // Settings outlive a loop round, so both keys are cleared first. Removing the API key is
    // enough to switch the model off.
    exec("DELETE FROM settings WHERE key IN ('serper_api_key','openai_api_key')");
    if (c.key) set("serper_api_key", "global-key");
    if (c.model) with_model();
    mark();
    {
      std::lock_guard<std::mutex> g(mu_);
      model_calls_ = c.key ? 0 : 1;  // without analysis the clustering answer comes first
    }
    const auto id = research({{"seeds", {"tent"}}});
    EXPECT_EQ(session(id)["status"], "completed");
    EXPECT_EQ(requests_to("/search").size(), c.searches);
    EXPECT_EQ(requests_to("/v1/chat/completions").size(), c.model_calls);
    EXPECT_EQ(requests_to("/complete/search").size(), 1u);
    // Credits equal the searches sent: 2 with a model, 1 without, 0 without a key.
    EXPECT_EQ(session(id)["serper_credits_used"], c.key ? 2 - (c.model ? 0 : 1) : 0);
    // The clustering answer is empty, so the keyword stays at its scored state.
    EXPECT_EQ(keywords(id).at(0)["status"], "scored");
  }
}

TEST_F(ResearchRun, FailedBatchIsLoggedAndABadClusteringAnswerFailsTheSession) {
  with_model();
  set("serper_api_key", "k");
  suggestions_ = {{"tent", {}}};
  // 22 suggestions and the seed make 23 keywords, which gives batches of 10, 10 and 3.
  for (int i = 0; i < 22; ++i) suggestions_["tent"].push_back("tent " + std::to_string(i));
  // One reply per call, in order: a server error for the first batch, an answer without the
  // "keywords" list for the second, an empty list for the third, then clusters of the wrong type.
  // The failing batch must not stop the later ones.
  answers({{500, R"({"error":{"message":"overloaded"}})"},
           testsupport::openai_reply({{"no keywords", 1}}),
           testsupport::openai_reply({{"keywords", json::array()}}),
           testsupport::openai_reply({{"clusters", json::object()}})});
  const auto id = research({{"seeds", {"tent"}}, {"maxSerpAnalysis", 150}});

  const auto model = requests_to("/v1/chat/completions");
  ASSERT_GE(model.size(), 4u);
  std::vector<std::size_t> sizes;
  // The last request is left out because it is the clustering call. The prompt length picks the
  // analysis calls among the rest.
  for (std::size_t i = 0; i + 1 < model.size(); ++i)
    if (message(model[i], "system").size() == 1121)
      sizes.push_back(json::parse(message(model[i], "user")).size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 10, 3}));

  const auto logs = query("SELECT * FROM logs WHERE message LIKE 'Keyword research%'");
  // The server error is logged; the answer that lacks its list is not. The text after the prefix
  // comes from the failure and is left open.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(logs[0]["brief_id"].is_null());
  EXPECT_EQ(logs[0]["message"].get<std::string>().rfind(
                "Keyword research " + std::to_string(id) + ": SERP analysis batch failed: ", 0),
            0u);
  const auto s = session(id);
  // A failed batch is tolerated, but a clustering answer whose "clusters" is not a list ends the
  // session as failed, with a completion time.
  EXPECT_EQ(s["status"], "failed");
  EXPECT_EQ(s["error"], "Invalid clustering response from the AI model");
  EXPECT_FALSE(s["completed_at"].is_null());
}

// The warning needs every search of the run to have failed. A single success, as in the last case,
// leaves the error field null and writes no log row.
TEST_F(ResearchRun, ARunWhoseEveryWebSearchFailedCompletesWithAWarning) {
  set("serper_api_key", "refused-key");
  answers({testsupport::openai_reply({{"clusters", json::array()}})});
  const std::string warning =
      "Warning: every web search failed (web search answered 401), so the keywords come from "
      "query suggestions only";
  struct Case {
    bool model;
    std::string refused;  // the query the web search refuses; "*" refuses all
    std::size_t searches;
    bool warned;
  };
  const Case cases[] = {
      {false, "*", 1, true},     // discovery only
      {true, "*", 2, true},      // discovery and the analysis of the seed
      {true, "Tent", 2, false},  // the discovery failed, the result page came back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + c.refused);
    // The query is copied into the handler, which stays registered with the stub after the table
    // of cases is gone. A new handler is set in each round because the refused query changes.
    stub_.on("POST", "/search", [refused = c.refused](const RecordedRequest& r) {
      if (refused == "*" || r.json().value("q", "") == refused)
        return StubReply{401, R"({"message":"Unauthorized.","statusCode":401})"};
      return StubReply{200, "{}"};
    });
    exec("DELETE FROM settings WHERE key='openai_api_key'");
    if (c.model) with_model();
    // Log rows are matched by prefix and not by session, so those of an earlier round would be
    // counted again.
    exec("DELETE FROM logs");
    mark();
    const auto id = research({{"seeds", {"Tent"}}});

    EXPECT_EQ(requests_to("/search").size(), c.searches);
    const auto s = session(id);
    EXPECT_EQ(s["status"], "completed");
    // Refused searches are charged as well.
    EXPECT_EQ(s["serper_credits_used"], c.searches);
    const auto logs = query("SELECT message FROM logs WHERE message LIKE 'Keyword research%'");
    if (c.warned) {
      // The session carries the user-facing warning although its status is completed, while the
      // log row below also names the session and the number of searches.
      EXPECT_EQ(s["error"], warning);
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_EQ(logs[0]["message"], "Keyword research " + std::to_string(id) + ": all " +
                                        std::to_string(c.searches) +
                                        " web searches failed: web search answered 401");
    } else {
      EXPECT_TRUE(s["error"].is_null());
      EXPECT_TRUE(logs.empty());
    }
  }
}

TEST_F(ResearchRun, AnalysisTakesTheKeywordsClosestToTheSeedsFirst) {
  with_model();
  answers({testsupport::openai_reply({{"keywords", json::array()}})});
  const auto id = make_session("analyzing");
  // k0 to k2 get depth 0. After that odd numbers get depth 1 and even ones depth 2, so order by
  // depth differs from order by id: k4 must lose to k15.
  for (int i = 0; i < 40; ++i)
    make_keyword(id, "k" + std::to_string(i), {{"depth", i < 3 ? 0 : (i % 2 ? 1 : 2)}});
  keyword_research::RunConfig config{0, 0};
  Llm llm;
  {
    // The lock covers just the reading of the settings and is released before analyze() is given
    // the database.
    auto lk = db_->lock();
    llm = Llm::from_settings(lk);
  }
  // Called directly on the test's thread, so there is no run to wait for.
  keyword_research::analyze(*db_, llm, config, "key", id, 10);

  Strings asked;
  for (const auto& r : requests_to("/search")) asked.push_back(r.json()["q"]);
  // The three seeds, then the lowest ids of depth 1.
  EXPECT_EQ(asked, (Strings{"k0", "k1", "k2", "k3", "k5", "k7", "k9", "k11", "k13", "k15"}));
  // The model returned no scores, so the ten selected rows keep the state that analyze() gave
  // them, and the other thirty are untouched.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM kr_keywords WHERE status='analyzing'")[0]["n"], 10);
  EXPECT_EQ(session(id)["keywords_analyzed"], 10);
  EXPECT_EQ(session(id)["serper_credits_used"], 10);
}

TEST(Scoring, ProxyScoresOfStoredRows) {
  struct Case {
    const char* row;
    double volume, cpc, opportunity;
  };
  // A missing or null weakness or intent counts as 50, so those two alone give 17.5 + 12.5 = 30.
  // Depth 2 then adds 0.2 * 20 = 4, making 34. A depth of -1 or of text is treated like depth 1.
  // Four ads give 60 for cpc, and shopping raises that to the full 100. A real 0 is kept and not
  // replaced by 50, as the last two rows show.
  const Case cases[] = {
      {R"({"depth":0,"paa_count":3,"ad_count":2,"has_shopping":1,"serp_weakness_score":80,
          "intent_score":60})",
       80, 80, 75.00},
      {R"({"depth":2,"paa_count":0,"ad_count":0,"has_shopping":0,"serp_weakness_score":null,
          "intent_score":null})",
       20, 0, 34.00},
      {R"({"depth":5,"paa_count":2})", 20, 0, 34.00},
      {R"({"depth":1,"paa_count":7,"ad_count":4})", 85, 60, 59},
      {R"({"depth":-1,"ad_count":4,"has_shopping":2})", 50, 100, 10 + 12.5 + 17.5 + 20},
      {R"({"depth":"x","serp_weakness_score":33.333,"intent_score":0})", 50, 0, 21.67},
      {R"({"serp_weakness_score":0.005,"intent_score":0.004})", 50, 0, 10.0},
  };
  for (const auto& c : cases) {
    // The opportunity is rounded to two decimals: 10 + 0.35 * 33.333 = 21.66655 becomes 21.67.
    const auto s = keyword_research::score_of(json::parse(c.row));
    EXPECT_DOUBLE_EQ(s.volume, c.volume) << c.row;
    EXPECT_DOUBLE_EQ(s.cpc, c.cpc) << c.row;
    EXPECT_DOUBLE_EQ(s.opportunity, c.opportunity) << c.row;
  }
  // Halves round away from zero on both sides. 12.25 has an exact binary form, so it is a true
  // half and not one shifted by representation.
  const std::pair<double, double> halves[] = {{12.25, 12.3}, {-12.25, -12.3}, {10.333, 10.3}};
  for (auto [v, want] : halves) EXPECT_DOUBLE_EQ(keyword_research::round_to(v, 1), want) << v;
}

}  // namespace
}  // namespace researchtest

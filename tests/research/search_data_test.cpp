// The search-data clients and the keyword work built on them, against stub services.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/runtime.h"
#include "research/keywords.h"
#include "support/endpoints_env.h"
#include "support/stub_server.h"

namespace {

using nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;
using Strings = std::vector<std::string>;

// Both services share one stub: suggestions come from suggest_ and web search answers from
// serper_, so a test sets those two and then reads back the recorded requests. The replaced
// sleeper notes each pause in pauses_ instead of waiting, which keeps the tests fast and lets them
// check the timing.
class SearchData : public ::testing::Test {
 protected:
  SearchData() : env_(json{{"base", {{"suggest", stub_.url()}, {"serper", stub_.url()}}}}.dump()) {
    platform::runtime::set_sleeper([this](std::chrono::milliseconds d) {
      std::lock_guard<std::mutex> g(mu_);
      pauses_.push_back(d.count());
    });
    stub_.on("GET", "/complete/search", [this](const RecordedRequest& r) {
      Strings list = suggest_ ? suggest_(r.param("q")) : Strings{};
      return StubReply{200, json::array({r.param("q"), list}).dump()};
    });
    stub_.on("POST", "/search", [this](const RecordedRequest&) { return serper_; });
  }
  // The sleeper installed above captures this, so it has to be removed before mu_ and pauses_ are
  // destroyed.
  ~SearchData() override { platform::runtime::set_sleeper(nullptr); }

  std::vector<RecordedRequest> requests(const std::string& path) {
    std::vector<RecordedRequest> out;
    for (auto& r : stub_.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  Strings queries() {
    Strings out;
    for (auto& r : requests("/complete/search")) out.push_back(r.param("q"));
    return out;
  }

  // Declared before env_ because the initializer of env_ calls stub_.url(); swapping the two would
  // use the stub before it is built.
  testsupport::StubServer stub_;
  testsupport::EndpointsEnv env_;
  // While this is unset, the handler answers with an empty suggestion list.
  std::function<Strings(const std::string&)> suggest_;
  StubReply serper_{200, "{}"};
  std::mutex mu_;
  std::vector<long> pauses_;
};

TEST_F(SearchData, AutocompleteSendsItsParametersInOrderAndKeepsOnlyTexts) {
  // The number 3 is dropped from the list, while the trailing space of "Tent Kopen " survives:
  // this call neither trims nor lowers case.
  stub_.reply("GET", "/complete/search", 200, R"(["tent", ["Tent Kopen ", 3, "tent huren"]])");
  EXPECT_EQ(keywords::google_autocomplete("tent en zo", "nl"),
            (Strings{"Tent Kopen ", "tent huren"}));
  auto r = requests("/complete/search").at(0);
  EXPECT_EQ(r.target, "/complete/search?client=firefox&q=tent+en+zo&hl=nl");

  // In turn: no second element, a second element that is not an array, an object at the top, text
  // that is not JSON, and a good body under status 500. Each gives an empty list rather than an
  // exception.
  const std::pair<int, const char*> empty[] = {
      {200, R"(["tent"])"}, {200, R"(["tent", {"a": 1}])"}, {200, R"({"a": ["x"]})"},
      {200, "not json"},    {500, R"(["tent", ["x"]])"},
  };
  for (auto [status, body] : empty) {
    stub_.reply("GET", "/complete/search", status, body);
    EXPECT_TRUE(keywords::google_autocomplete("tent", "nl").empty()) << status << " " << body;
  }
}

TEST_F(SearchData, SerperRelatedReadsBothListsAndNeverFails) {
  // Texts are trimmed and lowercased, but repeats stay, so " Tent KOPEN " and "tent kopen" both
  // come out as "tent kopen". The text "0", the number 5, the object without a query and the blank
  // question are dropped.
  serper_ = {200, R"({"relatedSearches": [{"query": " Tent KOPEN "}, {"query": "0"}, {"query": 5},
                     {}, {"query": "tent kopen"}],
                     "peopleAlsoAsk": [{"question": "Wat kost een tent?"}, {"question": " "}]})"};
  auto got = keywords::serper_related("key-123", "tent", "be", "nl");
  EXPECT_EQ(got.searches, (Strings{"tent kopen", "tent kopen"}));
  EXPECT_EQ(got.questions, (Strings{"wat kost een tent?"}));
  auto r = requests("/search").at(0);
  EXPECT_EQ(r.header("X-API-KEY"), "key-123");
  // The comparison is on exact text; nlohmann's default object type writes its keys in sorted
  // order, whatever order they were set in.
  EXPECT_EQ(r.body, R"({"gl":"be","hl":"nl","num":10,"q":"tent"})");

  // The body would parse, so the empty result shows that the status is what decides.
  for (int status : {401, 429}) {
    serper_ = {status, R"({"relatedSearches": [{"query": "x y z"}]})"};
    auto none = keywords::serper_related("k", "tent", "nl", "nl");
    EXPECT_TRUE(none.searches.empty() && none.questions.empty()) << status;
  }
}

TEST_F(SearchData, TopUpLeavesFullListsAloneAndCutsLongOnes) {
  // Lists of 5, 8 and 10 come back as they are, repeats included; the cut to 8 shows first with
  // the 11 entries below.
  for (std::size_t n : {5u, 8u, 10u}) {
    Strings list(n, "kw");
    EXPECT_EQ(keywords::top_up_secondary(list, "tent", "nl", "nl", "key"), list);
  }
  Strings eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back("k" + std::to_string(i));
  EXPECT_EQ(keywords::top_up_secondary(eleven, "tent", "nl", "nl", "key"),
            Strings(eleven.begin(), eleven.begin() + 8));
  // A blank focus gives nothing to search for, so even a short list is returned untouched, capital
  // included.
  EXPECT_EQ(keywords::top_up_secondary({"A"}, "  ", "nl", "nl", "key"), Strings{"A"});
  EXPECT_TRUE(stub_.requests().empty());
}

TEST_F(SearchData, TopUpWalksTheLanguagePrefixesWithPauses) {
  struct Case {
    std::string language;
    Strings want;
  };
  // The language is matched exactly: "NL" and "nl-BE" do not count as "nl" and get the English
  // prefixes.
  const Case cases[] = {
      {"nl",
       {"tent", "beste tent", "hoe tent", "wat is tent", "waarom tent", "tips tent",
        "kosten tent"}},
      {"fr",
       {"tent", "meilleur tent", "comment tent", "qu est ce que tent", "pourquoi tent",
        "conseils tent", "co\u00fbt tent"}},
      {"NL",
       {"tent", "best tent", "how to tent", "what is tent", "why tent", "tips tent",
        "cost of tent"}},
      {"nl-BE",
       {"tent", "best tent", "how to tent", "what is tent", "why tent", "tips tent",
        "cost of tent"}},
  };
  for (const auto& c : cases) {
    stub_.reply("GET", "/complete/search", 200, R"(["q", []])");
    // The stub keeps its requests across the cases, so this count marks where the queries of this
    // case begin. It can index queries() because no case sends a web search.
    const auto before = stub_.requests().size();
    pauses_.clear();
    Strings current = {"Tent Kopen"};
    // Nothing new to pick: the current list comes back exactly, capitals included.
    EXPECT_EQ(keywords::top_up_secondary(current, " Tent ", c.language, "nl", std::nullopt),
              current);
    auto all = queries();
    EXPECT_EQ(Strings(all.begin() + static_cast<long>(before), all.end()), c.want) << c.language;
    // Seven queries, the bare focus and six prefixed ones, with 100 ms noted for each.
    EXPECT_EQ(pauses_, std::vector<long>(7, 100)) << c.language;
  }
  EXPECT_TRUE(requests("/search").empty());
}

TEST_F(SearchData, TopUpStopsAtTwentyCandidatesAndAsksWebSearchOnlyWhenShort) {
  // The focus alone gives 20 distinct suggestions: one request, then picking.
  suggest_ = [](const std::string& q) {
    Strings out;
    for (int i = 0; i < 20; ++i) out.push_back(q + " optie " + std::to_string(i));
    return out;
  };
  auto got = keywords::top_up_secondary({}, "tent", "nl", "nl", "key");
  EXPECT_EQ(queries().size(), 1u);
  EXPECT_EQ(got.size(), 8u);
  EXPECT_EQ(got.front(), "tent optie 0");
  EXPECT_TRUE(requests("/search").empty());  // five or more picks: no web search
  // The limit is reached by the first reply, and the walk ends before it would pause.
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(SearchData, TopUpFallsBackToWebSearchWithAKey) {
  // Only the bare focus has a suggestion, so the prefixed queries add nothing and the list stays
  // below five.
  suggest_ = [](const std::string& q) { return q == "tent" ? Strings{"tent kopen"} : Strings{}; };
  serper_ = {200, R"({"relatedSearches": [{"query": "tent huren"}],
                      "peopleAlsoAsk": [{"question": "welke tent?"}]})"};
  // A missing key and an empty key behave alike: no web search is sent.
  for (const std::optional<std::string>& key :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    EXPECT_EQ(keywords::top_up_secondary({}, "tent", "nl", "nl", key), Strings{"tent kopen"});
  }
  EXPECT_TRUE(requests("/search").empty());
  pauses_.clear();
  // Once there is something to add, the current entry is lowercased too, unlike the case where
  // nothing new was found. The order is current list, suggestions, related searches, questions.
  EXPECT_EQ(keywords::top_up_secondary({"Oud"}, "tent", "nl", "be", "key"),
            (Strings{"oud", "tent kopen", "tent huren", "welke tent?"}));
  EXPECT_EQ(requests("/search").at(0).json()["gl"], "be");
  // The run ends with a 200 ms pause, against the 100 ms that goes with a suggestion query.
  EXPECT_EQ(pauses_.back(), 200);
}

TEST_F(SearchData, OptimizeGrowsTheFocusAndPicksFromAllSources) {
  suggest_ = [](const std::string&) {
    return Strings{"Tent kopen goedkoop online", "tent kopen", "tent kopen action", "ab"};
  };
  serper_ = {200, R"({"relatedSearches": [{"query": "tent huren"}],
                      "peopleAlsoAsk": [{"question": "welke tent kopen?"}]})"};
  auto got = keywords::optimize_brief_keywords(" Tent Kopen ", "nl", "nl", "key");
  EXPECT_EQ(got.focus_keyword, "tent kopen");  // a suggestion equals it: it stays
  EXPECT_EQ(got.secondary_keywords, (Strings{"tent kopen goedkoop online", "tent kopen action",
                                             "tent huren", "welke tent kopen?"}));
  EXPECT_EQ(queries(), Strings{"tent kopen"});

  suggest_ = [](const std::string&) {
    // Neither suggestion equals the focus this time, so the focus grows to the longer one. That
    // one is then left out of the secondary keywords, and the shorter one remains.
    return Strings{"tent kopen goedkoop", "tent kopen in de winter nu"};
  };
  got = keywords::optimize_brief_keywords("tent kopen", "nl", "nl", std::nullopt);
  EXPECT_EQ(got.focus_keyword, "tent kopen in de winter nu");
  EXPECT_EQ(got.secondary_keywords, Strings{"tent kopen goedkoop"});
  EXPECT_EQ(requests("/search").size(), 1u);  // no key the second time

  // A blank focus comes back exactly as given, spaces included, with no secondary keywords.
  got = keywords::optimize_brief_keywords("   ", "nl", "nl", "key");
  EXPECT_EQ(got.focus_keyword, "   ");
  EXPECT_TRUE(got.secondary_keywords.empty());
}

}  // namespace

/*
 * Checks how loosely typed input becomes safe numbers and how a seed list grows into a keyword
 * list. The first two tests are tables over JSON values and settings text, covering what is
 * accepted, clamped or replaced by a default. The discovery tests feed bfs_discover from an
 * in-memory reply map, so no network is involved, and compare both the order of the queries and
 * the keywords recorded. A replaced sleeper captures the pauses in the last test.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/runtime.h"
#include "research/keyword_research.h"

namespace {

using keyword_research::Disc;
using nlohmann::json;

TEST(IdOf, NumbersAndDecimalTextUpToTheSigned64BitLimit) {
  struct Case {
    json value;
    std::optional<std::int64_t> want;
  };
  // Values from json::parse matter here: nlohmann stores a parsed non-negative integer as
  // unsigned, while the literal 7 is signed, so both forms are covered. 9223372036854775808 is one
  // above INT64_MAX and must be refused, not wrapped to a negative id.
  const Case cases[] = {
      {7, 7},
      {" 42 ", 42},
      {"+5", 5},
      {"-3", -3},
      {json::parse("9223372036854775807"), INT64_MAX},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {json::parse("9223372036854775808"), std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"4.0", std::nullopt},
      {4.5, std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"12a", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(keyword_research::id_of(c.value), c.want) << c.value;

  // Unusable elements are skipped without failing the rest, and the order is kept. Something other
  // than an array gives an empty list.
  EXPECT_EQ(keyword_research::ids_of(json::parse(R"([3, "x", " 4", null, 5.5, -1])")),
            (std::vector<std::int64_t>{3, 4, -1}));
  EXPECT_TRUE(keyword_research::ids_of(json::object()).empty());
}

TEST(RunLimits, ClampedOrDefaulted) {
  struct Case {
    const char* settings;
    std::uint32_t depth;
    std::size_t keywords, analyses;
  };
  // Out of range and unusable are treated differently. A depth of 0 is raised to 1 and 9 is
  // lowered to 3, but -1 gives the default 2; in the same way 5 keywords become 10, while "40" as
  // text or 2.5 gives 150.
  const Case cases[] = {
      {R"({"max_depth":0,"max_keywords":5,"max_serp_analysis":500})", 1, 10, 150},
      {R"({"max_depth":-1,"max_keywords":"40"})", 2, 150, 75},
      {"not json", 2, 150, 75},
      {"[]", 2, 150, 75},
      {R"({"max_depth":3,"max_keywords":300,"max_serp_analysis":10})", 3, 300, 10},
      {R"({"max_depth":9,"max_keywords":2.5,"max_serp_analysis":-4})", 3, 150, 75},
  };
  for (const auto& c : cases) {
    auto l = keyword_research::run_limits(c.settings);
    EXPECT_EQ(l.max_depth, c.depth) << c.settings;
    EXPECT_EQ(l.max_keywords, c.keywords) << c.settings;
    EXPECT_EQ(l.max_serp_analysis, c.analyses) << c.settings;
  }
}

// Suggestions by keyword; records every query in order.
struct Suggestions {
  std::map<std::string, std::vector<std::string>> replies;
  std::vector<std::string> asked;
  keyword_research::Fetch fetch() {
    // The returned function refers to this object, so the object must outlive it. A keyword
    // without a reply is still noted in asked.
    return [this](const std::string& k) {
      asked.push_back(k);
      auto it = replies.find(k);
      return it == replies.end() ? std::vector<std::string>{} : it->second;
    };
  }
};

TEST(BfsDiscover, WalksLevelsOnceAndStopsAtTheCap) {
  Suggestions s;
  // The keys are lowercase and trimmed because the walk cleans a keyword before asking for it.
  // "too deep" would appear only if a keyword of depth 2 were expanded.
  s.replies = {{"fiets", {" Fiets Kopen ", "FIETS", "e-bike", ""}},
               {"fiets kopen", {"fiets kopen goedkoop", "e-bike"}},
               {"e-bike", {"e-bike accu"}},
               {"fiets kopen goedkoop", {"too deep"}}};

  // Doubled seeds (in another case) are recorded once but expanded twice; a suggestion equal to
  // a seed is neither stored nor expanded again.
  auto got = keyword_research::bfs_discover({"Fiets", " fiets ", "  "}, s.fetch(), 150, 0, 2);
  EXPECT_EQ(s.asked, (std::vector<std::string>{"fiets", "fiets", "fiets kopen", "e-bike"}));
  EXPECT_EQ(got, (std::vector<Disc>{{"fiets", "seed", 0},
                                    {"fiets kopen", "autosuggest", 1},
                                    {"e-bike", "autosuggest", 1},
                                    {"fiets kopen goedkoop", "autosuggest", 2},
                                    {"e-bike accu", "autosuggest", 2}}));

  // Depth 1: only the seeds are asked, every suggestion has depth 1.
  s.asked.clear();
  got = keyword_research::bfs_discover({"fiets"}, s.fetch(), 150, 0, 1);
  EXPECT_EQ(s.asked, (std::vector<std::string>{"fiets"}));
  EXPECT_EQ(got.size(), 3u);
  for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].depth, 1u);

  // The cap counts the seeds; the rest of the reply is skipped and the walk stops.
  s.asked.clear();
  // Three seeds plus "fiets kopen" make 4, so "e-bike" from the same reply is dropped and "a" and
  // "b" are never asked.
  got = keyword_research::bfs_discover({"fiets", "a", "b"}, s.fetch(), 4, 0, 3);
  EXPECT_EQ(s.asked, (std::vector<std::string>{"fiets"}));
  EXPECT_EQ(got.size(), 4u);
  EXPECT_EQ(got.back(), (Disc{"fiets kopen", "autosuggest", 1}));

  // Seeds are recorded whatever the cap says.
  got = keyword_research::bfs_discover({"a", "b", "c"}, s.fetch(), 2, 0, 2);
  EXPECT_EQ(got.size(), 3u);
}

TEST(BfsDiscover, PausesAfterEveryFetchEvenAnEmptyOne) {
  std::vector<std::chrono::milliseconds> pauses;
  platform::runtime::set_sleeper([&](std::chrono::milliseconds d) { pauses.push_back(d); });
  Suggestions s;
  s.replies = {{"a", {"b"}}};
  keyword_research::bfs_discover({"a"}, s.fetch(), 150, 150, 2);
  // The sleeper refers to the local vector, so it is removed before the test returns.
  platform::runtime::set_sleeper(nullptr);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(150))));
}

}  // namespace

/*
 * Covers the research step: picking the search country, searching Serper, turning results into a
 * fact sheet and asking the model for queries. The network tests point the client at local stub
 * servers, then inspect both the returned values and the requests received. Searches go through
 * the find and keep hooks of the context, which let an earlier answer replace a paid request.
 */
#include "refine/research.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/error.h"
#include "refine/refine_search.h"
#include "support/builders.h"
#include "support/endpoints_env.h"
#include "support/stub_server.h"

namespace {

using json = nlohmann::json;

TEST(SerperCountry, FromCountryElseLanguage) {
  struct Case {
    std::string country, language, gl;
  };
  // A country wins after trimming and lower-casing; a blank one falls back to the language, where
  // "pt" maps to "br". The language is matched exactly, so "PT" and "nl-NL" end at "us".
  const Case cases[] = {
      {"BE ", "nl", "be"}, {"", "pt", "br"},    {"  ", "nl", "nl"},
      {"", "PT", "us"},    {"", "nl-NL", "us"}, {"", "sv", "us"},
      {"", "", "us"},      {"", "it", "it"},    {"Fr", "de", "fr"},
  };
  for (const auto& c : cases) {
    flow::RefineCtx ctx;
    ctx.country = c.country;
    ctx.language = c.language;
    EXPECT_EQ(refine::serper_gl(ctx), c.gl) << c.country << "/" << c.language;
  }
}

TEST(FactSheet, EntriesAndNotice) {
  EXPECT_EQ(refine::build_fact_sheet(json::array()),
            "No verified research available. Use qualitative language only \u2014 no invented "
            "statistics.");
  // A numeric query and a missing url print as empty text, and the entry itself is kept.
  json sources = {{{"query", "q"}, {"results", {{{"title", "T"}, {"url", "U"}, {"snippet", "S"}}}}},
                  {{"query", 4}, {"results", {{{"title", "T2"}, {"snippet", "S2"}}}}}};
  EXPECT_EQ(
      refine::build_fact_sheet(sources),
      "RESEARCH SOURCES (from Serper \u2014 real web snippets for inspiration):\n\n"
      "--- Topic: \"q\" ---\n\u2022 T\n  (URL: U)\n  \"S\"\n\n"
      "--- Topic: \"\" ---\n\u2022 T2\n  (URL: )\n  \"S2\"\n\n"
      "\nHow to use: weave these facts naturally into your article. When citing, use "
      "<source name=\"X\" query=\"Y\" /> placeholder \u2014 pipeline will resolve to real URL.");
}

TEST(SerperSearch, OrganicResultsAndErrors) {
  testsupport::StubServer serper;
  // Has to be in place before the first search, as it points the Serper base address at the stub.
  testsupport::EndpointsEnv env(json{{"base", {{"serper", serper.url()}}}}.dump());
  flow::RefineCtx ctx;
  ctx.language = "nl-NL";
  // The replies follow the order of the calls below: two results, "organic" of the wrong type, no
  // "organic" at all, then two error statuses and a body that is not JSON.
  serper.replies("POST", "/search",
                 {{200, R"({"organic": [{"link": "a"}, {"title": "b"}], "peopleAlsoAsk": []})"},
                  {200, R"({"organic": {"link": "a"}})"},
                  {200, "{}"},
                  {401, R"({"message": "bad key"})"},
                  {429, "{}"},
                  {200, "<html>not json</html>", "text/html"}});
  auto results = refine::serper_search(ctx, "k", "q", 3);
  EXPECT_EQ(results, (std::vector<json>{{{"link", "a"}}, {{"title", "b"}}}));
  EXPECT_TRUE(refine::serper_search(ctx, "k", "q", 3).empty());
  EXPECT_TRUE(refine::serper_search(ctx, "k", "q", 3).empty());
  for (int i = 0; i < 3; ++i) EXPECT_THROW(refine::serper_search(ctx, "k", "q", 3), Error);

  auto sent = serper.requests().front();
  // gl falls back to "us" for "nl-NL", while hl carries the language code unchanged.
  EXPECT_EQ(sent.json(), (json{{"gl", "us"}, {"hl", "nl-NL"}, {"num", 3}, {"q", "q"}}));
  EXPECT_EQ(sent.header("X-API-KEY"), "k");
}

// A kept search answers its own question only, whichever key asks: another query, country or
// count pays once, and is then kept in turn.
TEST(SerperSearch, AKeptAnswerServesItsOwnQuestionOnly) {
  testsupport::StubServer serper;
  testsupport::EndpointsEnv env(json{{"base", {{"serper", serper.url()}}}}.dump());
  serper.reply("POST", "/search", 200, R"({"organic": [{"link": "a"}]})");
  std::map<std::string, json> kept;
  flow::RefineCtx ctx;
  ctx.language = "en";
  ctx.paid.find = [&](const std::string& asked) -> std::optional<json> {
    auto it = kept.find(asked);
    return it == kept.end() ? std::nullopt : std::optional<json>(it->second);
  };
  ctx.paid.keep = [&](const std::string& asked, const json& answer) { kept[asked] = answer; };
  // This first search pays and fills kept; the cases below are measured against it.
  refine::serper_search(ctx, "k", "tents", 3);

  struct Case {
    const char* name;
    std::string key, query, country;
    int count;
    std::size_t paid;  // when first asked
  };
  // Another key costs 0 requests, so the key is not part of the question that is looked up; query,
  // country and count are.
  const Case cases[] = {
      {"the same question", "k", "tents", "", 3, 0},  {"another key", "other", "tents", "", 3, 0},
      {"another query", "k", "rain tents", "", 3, 1}, {"another country", "k", "tents", "be", 3, 1},
      {"another count", "k", "tents", "", 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.country = c.country;
    const std::size_t before = serper.requests().size();
    // Asking twice shows that a new answer is kept at once: both asks together cost at most one
    // request.
    for (int ask = 0; ask < 2; ++ask)
      EXPECT_EQ(refine::serper_search(ctx, c.key, c.query, c.count),
                (std::vector<json>{{{"link", "a"}}}));
    EXPECT_EQ(serper.requests().size() - before, c.paid);
  }
}

TEST(ResearchQueries, FirstEightTextsWithoutBlanks) {
  testsupport::StubServer model;
  flow::RefineCtx ctx;
  ctx.llm = Llm{"openai", "sk-test", "gpt-4o", model.url()};
  ctx.language = "en";
  ctx.serper_key = "   ";  // blank: no search
  flow::ArticleInput input;
  input.focus_keyword = "tents";
  model.reply("POST", "/v1/chat/completions",
              testsupport::openai_reply(
                  {{"queries", {"a", " ", "b", 4, "c", "d", "e", "f", "g", "h", "i"}}}));
  auto result = refine::research_topic_with(ctx, input, "");
  // The number 4 is dropped before the limit and the blank after it: the first eight texts are a,
  // the blank and b to g, which leaves seven. Dropping the blank first would let h in.
  EXPECT_EQ(result.queries, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_TRUE(result.sources.empty());
  // No search ran, so the fact sheet is the notice for an empty list.
  EXPECT_EQ(result.fact_sheet, refine::build_fact_sheet(json::array()));
  EXPECT_NE(
      testsupport::prompts_of(model.requests().back()).second.find("Article type: blog post\n"),
      std::string::npos);
}

}  // namespace

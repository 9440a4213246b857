// The research record itself: items, the by-name summary and the log lines, against a stub
// Serper and a stub model.
#include <gtest/gtest.h>

#include "products/product.h"
#include "support/builders.h"
#include "support/endpoints_env.h"
#include "support/stub_server.h"

namespace product {
namespace {

using json = nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;

// The URL is given without the API path; the stub sees requests at /v1/chat/completions because
// the client adds it.
Llm model_at(const testsupport::StubServer& stub) {
  Llm llm;
  llm.provider = "openai";
  llm.api_key = "sk-test";
  llm.model = "gpt-test";
  llm.base_url = stub.url();
  return llm;
}

TEST(ProductResearch, MergesTheModelAnswerIntoEachItem) {
  testsupport::StubServer stub;
  testsupport::EndpointsEnv endpoints(json{{"base", {{"serper", stub.url()}}}}.dump());
  stub.reply("POST", "/search", 200, "not json");  // reads as an empty answer: no sources
  stub.on("POST", "/v1/chat/completions", [](const RecordedRequest&) {
    return testsupport::openai_reply(json{{"product_name", "Other"}, {"rating", 4.5}});
  });

  ProductResearch r = research_products(" key ", "", {" A ", "A"}, model_at(stub));

  // Defaults with the model's answer laid over them: rating takes 4.5, the fields the model left
  // out keep their empty values, and the name asked for beats the model's Other.
  const json item = {{"product_name", "A"},
                     {"name", "A"},
                     {"key_specs", json::object()},
                     {"pros", json::array()},
                     {"cons", json::array()},
                     {"use_cases", json::array()},
                     {"summary", "No research data available."},
                     {"rating", 4.5},
                     {"verdict", nullptr}};
  EXPECT_EQ(r.items, json::array({item, item}));
  // Keyed by name, so the two items fold into one entry. It leaves out both name fields and the
  // summary.
  EXPECT_EQ(r.by_name, (json{{"A",
                              {{"key_specs", json::object()},
                               {"pros", json::array()},
                               {"cons", json::array()},
                               {"use_cases", json::array()},
                               {"rating", 4.5},
                               {"verdict", nullptr}}}}));
  EXPECT_EQ(r.log_lines, (std::vector<std::string>{"Researched \"A\" (0 sources)",
                                                   "Researched \"A\" (0 sources)"}));

  // An empty language is Dutch: the search's country and language, and the prompts.
  auto searches = stub.requests();
  // Called directly like this, a repeated name searches again, whereas in the pipeline run of
  // generation_test.cpp the repeat was answered without a request. The stub records search and
  // model call in turn, so index 0 is the first search and 1 the first extraction.
  ASSERT_EQ(stub.count("POST", "/search"), 2u);
  EXPECT_EQ(searches[0].body,
            R"({"gl":"nl","hl":"nl","num":8,"q":"\"A\" review OR test OR specifications"})");
  EXPECT_EQ(searches[0].header("X-API-KEY"), "key");
  auto [system, user] = testsupport::prompts_of(searches[1]);
  EXPECT_TRUE(system.ends_with("Respond in Dutch.")) << system;
  EXPECT_TRUE(user.starts_with("Product: A\nLanguage: nl\n\nProvide product information")) << user;
  EXPECT_EQ(searches[1].json()["temperature"], 0.2);
}

TEST(ProductResearch, SearchAndModelFailuresBecomeLogLines) {
  testsupport::StubServer model;
  model.reply("POST", "/v1/chat/completions", 500, R"({"error":{"message":"overloaded"}})");
  {
    // Nothing listens at the search address.
    testsupport::EndpointsEnv endpoints(json{
        {"base",
         {{"serper", "http://127.0.0.1:" + std::to_string(testsupport::free_loopback_port())}}}}
                                            .dump());
    // Neither failure throws: the refused connection gives the first line, the model's 500 the
    // second, and the product still ends with its usual line and default values.
    ProductResearch r = research_products("key", "pt", {"B"}, model_at(model));
    ASSERT_EQ(r.log_lines.size(), 3u);
    EXPECT_TRUE(r.log_lines[0].starts_with("Serper error for \"B\": ")) << r.log_lines[0];
    EXPECT_TRUE(r.log_lines[1].starts_with("Extraction failed for \"B\": ")) << r.log_lines[1];
    EXPECT_EQ(r.log_lines[2], "Researched \"B\" (0 sources)");
    EXPECT_EQ(r.items[0]["summary"], "No research data available.");
    EXPECT_TRUE(r.items[0]["rating"].is_null());
  }
  testsupport::StubServer search;
  testsupport::EndpointsEnv endpoints(json{{"base", {{"serper", search.url()}}}}.dump());
  search.reply("POST", "/search", 429, "{}");
  ProductResearch r = research_products("key", "pt", {"B"}, model_at(model));
  EXPECT_EQ(r.log_lines.at(0), "Serper answered 429 Too Many Requests for \"B\"");
  // gl is a country code and not the language repeated: pt searches in br, as en does in us.
  EXPECT_EQ(search.requests().at(0).json()["gl"], "br");

  // Without a key nothing is searched.
  r = research_products(std::nullopt, "pt", {"B"}, model_at(model));
  // The count is still the one from the 429 case above; a missing key and one of spaces both end
  // before any request.
  EXPECT_EQ(search.count("POST", "/search"), 1u);
  r = research_products("  ", "pt", {"B"}, model_at(model));
  EXPECT_EQ(search.count("POST", "/search"), 1u);
}

TEST(ProductResearch, AllShopResultsLeaveNoSources) {
  testsupport::StubServer stub;
  testsupport::EndpointsEnv endpoints(json{{"base", {{"serper", stub.url()}}}}.dump());
  // Both links lead to the stub itself, so a fetch would show in its request count. The shop's
  // name again occurs in the path only.
  const json organic = json::array({{{"link", stub.url() + "/coolblue.nl/p"}},
                                    {{"link", stub.url() + "/tweakers.net/pricewatch/1"}}});
  stub.reply("POST", "/search", 200, json{{"organic", organic}}.dump());
  EXPECT_TRUE(fetch_sources(json{{"organic", organic}}).empty());
  // An organic field that is no array, or a reply that is no object, counts as no results rather
  // than as an error.
  EXPECT_TRUE(fetch_sources(json{{"organic", "none"}}).empty());
  EXPECT_TRUE(fetch_sources(json::array()).empty());
  EXPECT_EQ(stub.requests().size(), 0u);
}

}  // namespace
}  // namespace product

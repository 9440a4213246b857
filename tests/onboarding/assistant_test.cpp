#include "onboarding/site_setup.h"
#include "support/builders.h"
#include "support/fixture.h"

namespace {

using nlohmann::json;
using testsupport::StubServer;

class AssistantTest : public testsupport::StoreTest {
 protected:
  void openai() {
    set("text_provider", "openai");
    set("openai_api_key", "sk-test-1234");
    set("openai_base_url", model_.url());
  }
  void anthropic() {
    set("text_provider", "anthropic");
    set("anthropic_api_key", "sk-ant-test-1234");
    set("anthropic_base_url", model_.url());
  }
  json last() { return model_.requests().back().json(); }

  StubServer model_;
};

TEST_F(AssistantTest, PrefillAsksInJsonModeAndPadsTheAnswersToEight) {
  openai();
  struct Case {
    json reply;
    std::vector<std::string> answers;
  };
  std::vector<std::string> blank(8);
  auto with = [&](std::vector<std::string> first) {
    first.resize(8);
    return first;
  };
  const Case cases[] = {
      {{{"answers", {"a", 5, nullptr}}}, with({"a"})},
      {{{"answers", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}},
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {{{"answers", "just one"}}, blank},
      {{{"other", 1}}, blank},
      {{{"answers", {" spaced \n"}}}, with({" spaced \n"})},
  };
  for (const auto& c : cases) {
    model_.reply("POST", "/v1/chat/completions", testsupport::openai_reply(c.reply));
    EXPECT_EQ(ok("site_setup_prefill", {{"name", "Shop"},
                                        {"domain", "HTTPS://Shop.test"},
                                        {"language", "nl"},
                                        {"scan", "\n--- https://shop.test ---\nWe sell tents"}}),
              json(c.answers))
        << c.reply.dump();
  }
  json body = last();
  EXPECT_EQ(body["temperature"], 0.3);
  EXPECT_EQ(body["response_format"], json({{"type", "json_object"}}));
  EXPECT_EQ(body["messages"][0]["content"],
            "You help a website owner set up an AI article writer. You summarise what a website is "
            "about. Respond with JSON only.");
  std::string user = body["messages"][1]["content"];
  EXPECT_EQ(user.rfind("Website: Shop (HTTPS://Shop.test). Content language: Dutch.\n\nTEXT OF THE "
                       "WEBSITE:\n\n--- https://shop.test ---\nWe sell tents\n\nAns",
                       0),
            0u);
  EXPECT_NE(user.find("written in Dutch. If the text gives no information for a question, answer "
                      "with an empty string.\n1. What is this website about?"),
            std::string::npos);
  EXPECT_EQ(user.substr(user.find("publish)\n\nReturn")),
            "publish)\n\nReturn JSON: {\"answers\": [\"...\", ... 8 items in the same order]}");
}

TEST_F(AssistantTest, ConnectHelpReturnsTheTextAsItCame) {
  anthropic();
  model_.reply("POST", "/v1/messages", testsupport::anthropic_reply("1. Check the secret.\n"));
  EXPECT_EQ(ok("connect_help", {{"platform", "Laravel"},
                                {"webhookUrl", ""},
                                {"error", "401"},
                                {"domain", "shop.test"},
                                {"language", "  "}}),
            "1. Check the secret.\n");
  json body = last();
  EXPECT_EQ(body["temperature"], 0.3);
  std::string user = body["messages"][0]["content"];
  EXPECT_EQ(
      user.rfind("A user tried to connect their website to Quillory Desktop and the connection "
                 "test failed.\nDomain: shop.test\nPlatform: Laravel\nAddress used: \nError "
                 "shown: 401\n\nFacts about the integration:\n",
                 0),
      0u);
  // A capital L is not "laravel": the WordPress facts apply, and blank means English.
  EXPECT_NE(user.find("\nThe site is WordPress with the Quillory plugin (v2.4.0+)."),
            std::string::npos);
  EXPECT_NE(user.find("\n\nExplain in English, in plain language"), std::string::npos);
  EXPECT_EQ(site_setup::platform_facts("laravel").substr(0, 25), "The site is a Laravel app");
  EXPECT_EQ(site_setup::platform_facts("shopify").substr(0, 25), "The site is a Shopify sto");
}

TEST_F(AssistantTest, GenerateChecksTheKeyFirstThenTheAnswers) {
  json args = {
      {"name", "Shop"}, {"domain", "shop.test"}, {"language", "xx"}, {"answers", json::array()}};
  EXPECT_EQ(fails("site_setup_generate", args), "Anthropic API key missing (Settings)");
  anthropic();
  EXPECT_EQ(fails("site_setup_generate", args), "Answer at least one question");
  args["answers"] = std::vector<std::string>(8, " \n ");
  EXPECT_EQ(fails("site_setup_generate", args), "Answer at least one question");
  EXPECT_TRUE(model_.requests().empty());

  model_.reply("POST", "/v1/messages", testsupport::anthropic_reply(json::object()));
  std::vector<std::string> ten(10);
  ten[9] = "only the tenth";
  args["answers"] = ten;
  json proposal = ok("site_setup_generate", args);
  EXPECT_EQ(proposal, site_setup::normalize_setup(json::object()));
  json body = last();
  EXPECT_EQ(body["temperature"], 0.4);
  std::string user = body["messages"][0]["content"];
  EXPECT_EQ(user.rfind(
                "Website: Shop (shop.test). Articles are written in xx.\n\nOWNER'S ANSWERS:\nQ", 0),
            0u);
  std::size_t pairs = 0;
  for (std::size_t at = 0; (at = user.find("\nA: (no answer)", at)) != std::string::npos; ++at)
    ++pairs;
  EXPECT_EQ(pairs, 8u);

  args["answers"] = {"  Tents \n and more  ", "", "Sales"};
  ok("site_setup_generate", args);
  user = last()["messages"][0]["content"];
  EXPECT_NE(user.find("Q: What is this website about? (the subject, what you offer or sell)\nA: "
                      "Tents \n and more\n\nQ: Who are your readers or customers?\nA: (no "
                      "answer)\n\nQ: What should the articles achieve? (traffic, sales, "
                      "authority)\nA: Sales\n\nReturn a JSON object"),
            std::string::npos)
      << user;
  EXPECT_NE(user.find("  \"categories\": [{\"name\": \"in xx\", \"description\": \"one "
                      "sentence\"}]\n}\nBase every value"),
            std::string::npos);
}

TEST(NormalizeSetup, BoundsEveryValue) {
  const json defaults = site_setup::normalize_setup(nullptr);
  EXPECT_EQ(defaults, json::parse(R"({
    "summary": "", "extra_instructions": "", "review_mode": "smart",
    "min_posts_per_day": 1, "max_posts_per_day": 1, "total_posts_target": 100,
    "cluster_size": {"min_articles": 8, "max_articles": 14},
    "search_intents": ["informational", "practical"],
    "tone_of_voice": {"formality": "neutral", "audience_type": "", "writing_style": "",
                      "tone_descriptors": [], "forbidden_words": [], "preferred_vocabulary": []},
    "categories": []})"));
  EXPECT_EQ(site_setup::normalize_setup(json::array()), defaults);
  EXPECT_EQ(site_setup::normalize_setup(json::object()), defaults);

  struct Case {
    json in;
    const char* key;
    json want;
  };
  std::vector<json> fifteen;
  for (int i = 0; i < 15; ++i) fifteen.push_back({{"name", "C" + std::to_string(i)}});
  const std::vector<Case> cases = {
      {{{"cluster_size", {{"min_articles", 60}, {"max_articles", 10}}}},
       "cluster_size",
       {{"min_articles", 50}, {"max_articles", 50}}},
      {{{"cluster_size", {{"min_articles", 20}}}},
       "cluster_size",
       {{"min_articles", 20}, {"max_articles", 20}}},
      {{{"cluster_size", {{"min_articles", 2}}}},
       "cluster_size",
       {{"min_articles", 3}, {"max_articles", 14}}},
      {{{"min_posts_per_day", 3}, {"max_posts_per_day", 2}}, "max_posts_per_day", 3},
      {{{"min_posts_per_day", 0}}, "min_posts_per_day", 1},
      {{{"max_posts_per_day", 9}}, "max_posts_per_day", 5},
      {{{"min_posts_per_day", 4}}, "max_posts_per_day", 4},
      {{{"total_posts_target", 5}}, "total_posts_target", 10},
      {{{"total_posts_target", 20000}}, "total_posts_target", 10000},
      {{{"total_posts_target", -3}}, "total_posts_target", 10},
      {{{"total_posts_target", "500"}}, "total_posts_target", 100},
      {{{"total_posts_target", 250.0}}, "total_posts_target", 100},
      {{{"total_posts_target", 18446744073709551615ull}}, "total_posts_target", 100},
      {{{"review_mode", "Autopilot"}}, "review_mode", "smart"},
      {{{"review_mode", " draft"}}, "review_mode", "smart"},
      {{{"review_mode", "autopilot"}}, "review_mode", "autopilot"},
      {{{"search_intents", {"Informational", "comparison"}}}, "search_intents", {"comparison"}},
      {{{"search_intents", "practical"}}, "search_intents", {"informational", "practical"}},
      {{{"search_intents", {"a", "b", "c", "informational", "practical"}}},
       "search_intents",
       {"informational"}},
      {{{"categories", {{{"name", "  Tents  "}}, "plain", {{"name", ""}}, {{"title", "x"}}}}},
       "categories",
       {{{"name", "Tents"}, {"description", ""}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(site_setup::normalize_setup(c.in)[c.key], c.want) << c.in.dump();

  json tone = site_setup::normalize_setup(
      {{"tone_of_voice",
        {{"formality", "Formal"},
         {"brand_voice", "x"},
         {"tone_descriptors",
          {"a", " ", "b", "c", "", "d", "e", "f", "g", "h"}}}}})["tone_of_voice"];
  EXPECT_EQ(tone["formality"], "neutral");
  EXPECT_FALSE(tone.contains("brand_voice"));
  EXPECT_EQ(tone["tone_descriptors"], json({"a", "b", "c", "d", "e", "f", "g", "h"}));

  json many = site_setup::normalize_setup(
      {{"categories", fifteen}, {"summary", testsupport::repeat("é", 1000)}});
  EXPECT_EQ(many["categories"].size(), 12u);
  EXPECT_EQ(many["summary"], testsupport::repeat("é", 600));
  json long_name = site_setup::normalize_setup(
      {{"categories", {{{"name", std::string(100, 'n')}, {"description", 5}}}}});
  EXPECT_EQ(long_name["categories"][0],
            json({{"name", std::string(80, 'n')}, {"description", ""}}));
}

}  // namespace

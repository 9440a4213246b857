#include "model_services/models.h"

#include "model_fixture.h"
#include "platform/secrets.h"

using namespace modeltest;

namespace {

using Ids = std::vector<std::string>;

json recs(const std::vector<models::Recommendation>& r) {
  return models::recs_json(r);
}

std::string model_list(const Ids& ids) {
  json data = json::array();
  for (const auto& id : ids) data.push_back({{"id", id}, {"object", "model"}});
  return json{{"data", data}, {"object", "list"}}.dump();
}

TEST(ModelRanking, SplitOpenAi) {
  auto [chat, image] =
      models::split_openai({"o1", "omni-moderation", "ft:gpt-4o:acme:audio:1", "chatgpt-4o-latest",
                            "gpt-4o-audio", "gpt-image-1", "dall-e-3", "o3", "o3", "", "gpt-4.1",
                            "davinci-002", "gpt-3.5-instruct", "my-gpt-image-x"});
  EXPECT_EQ(chat, (Ids{"chatgpt-4o-latest", "ft:gpt-4o:acme:audio:1", "gpt-4.1", "o1", "o3"}));
  EXPECT_EQ(image, (Ids{"gpt-image-1", "my-gpt-image-x"}));
}

TEST(ModelRanking, RecommendOpenAi) {
  struct Case {
    Ids chat_desc;
    json want;
  };
  const std::vector<Case> cases = {
      // gpt-4o-mini without gpt-4o makes no family.
      {{"gpt-4o-mini", "gpt-4.1-mini", "gpt-4.1"},
       {{{"id", "gpt-4.1"}, {"tag", "newest"}}, {{"id", "gpt-4.1-mini"}, {"tag", "cheaper"}}}},
      // Same version: omni first.
      {{"gpt-4o", "gpt-4"},
       {{{"id", "gpt-4o"}, {"tag", "newest"}}, {{"id", "gpt-4"}, {"tag", "full quality"}}}},
      {{"gpt-5-nano", "ft:gpt-5:x", "o3"}, json::array()},
      {{"gpt-6", "gpt-5", "gpt-4"},
       {{{"id", "gpt-6"}, {"tag", "newest"}}, {{"id", "gpt-5"}, {"tag", "full quality"}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(recs(models::recommend_openai(c.chat_desc)), c.want) << json(c.chat_desc).dump();
}

TEST(ModelRanking, RecommendImagesAndAnthropic) {
  EXPECT_EQ(recs(models::recommend_images({"gpt-image-0", "gpt-image-2"})),
            json({{{"id", "gpt-image-0"}, {"tag", "newest"}}}));
  EXPECT_EQ(recs(models::recommend_images({})), json::array());

  EXPECT_EQ(models::version_of("claude-sonnet-4-5-20250929"), (std::vector<std::uint64_t>{4, 5}));
  EXPECT_EQ(models::version_of("claude-opus"), (std::vector<std::uint64_t>{}));
  EXPECT_EQ(models::version_of("x12345y123456z7"), (std::vector<std::uint64_t>{12345, 7}));

  Ids ids = {"claude-sonnet-4-5-20250929", "claude-sonnet-4-5", "claude-sonnet-4-20250514",
             "claude-opus-4-1-20250805",   "claude-haiku-3",    "claude-haiku-3-5"};
  std::sort(ids.rbegin(), ids.rend());
  EXPECT_EQ(recs(models::recommend_anthropic(ids)),
            json({{{"id", "claude-sonnet-4-5"}, {"tag", "best balance"}},
                  {{"id", "claude-opus-4-1-20250805"}, {"tag", "highest quality"}},
                  {{"id", "claude-haiku-3-5"}, {"tag", "fastest, cheapest"}}}));
}

class ListModelsTest : public ModelTest {};

TEST_F(ListModelsTest, OpenAiList) {
  use_openai_stub();
  stub_.reply(
      "GET", "/v1/models", 200,
      model_list({"gpt-4o", "gpt-4o-mini", "gpt-4.1", "gpt-4.1-mini", "gpt-4.1-nano", "gpt-5",
                  "gpt-5-mini", "o3", "gpt-image-1", "gpt-image-1-mini", "text-embedding-3-small",
                  "whisper-1", "gpt-4o-realtime-preview", "gpt-4o"}));
  auto got = ok("list_models", {{"provider", "openai"}});
  Ids all = {"whisper-1",    "text-embedding-3-small",
             "o3",           "gpt-image-1-mini",
             "gpt-image-1",  "gpt-5-mini",
             "gpt-5",        "gpt-4o-realtime-preview",
             "gpt-4o-mini",  "gpt-4o",
             "gpt-4.1-nano", "gpt-4.1-mini",
             "gpt-4.1"};
  EXPECT_EQ(got, json({{"all", all},
                       {"chat",
                        {"o3", "gpt-5-mini", "gpt-5", "gpt-4o-mini", "gpt-4o", "gpt-4.1-nano",
                         "gpt-4.1-mini", "gpt-4.1"}},
                       {"image", {"gpt-image-1", "gpt-image-1-mini"}},
                       {"recommended",
                        {{{"id", "gpt-5"}, {"tag", "newest"}},
                         {{"id", "gpt-5-mini"}, {"tag", "cheaper"}},
                         {{"id", "gpt-4.1"}, {"tag", "full quality"}},
                         {{"id", "gpt-4.1-mini"}, {"tag", "cheaper"}}}},
                       {"recommended_image",
                        {{{"id", "gpt-image-1-mini"}, {"tag", "cheaper"}},
                         {{"id", "gpt-image-1"}, {"tag", "best quality"}}}}}));
  auto req = stub_.requests().at(0);
  EXPECT_EQ(req.header("authorization"), "Bearer sk-test-1234");
  EXPECT_EQ(req.body, "");
}

TEST_F(ListModelsTest, AnthropicListWithGivenKey) {
  set("anthropic_base_url", stub_.url());
  stub_.reply("GET", "/v1/models", 200,
              model_list({"claude-haiku-4-5", "claude-opus-4-1", "claude-sonnet-4-5",
                          "claude-sonnet-4-5", "claude-fable-1"}));
  auto got = ok("list_models", {{"provider", "anthropic"}, {"apiKey", "typed-key"}});
  Ids ids = {"claude-sonnet-4-5", "claude-sonnet-4-5", "claude-opus-4-1", "claude-haiku-4-5",
             "claude-fable-1"};
  EXPECT_EQ(got, json({{"all", ids},
                       {"chat", ids},
                       {"image", json::array()},
                       {"recommended",
                        {{{"id", "claude-sonnet-4-5"}, {"tag", "best balance"}},
                         {{"id", "claude-opus-4-1"}, {"tag", "highest quality"}},
                         {{"id", "claude-fable-1"}, {"tag", "newest"}},
                         {{"id", "claude-haiku-4-5"}, {"tag", "fastest, cheapest"}}}},
                       {"recommended_image", json::array()}}));
  auto req = stub_.requests().at(0);
  EXPECT_EQ(req.target, "/v1/models?limit=100");
  EXPECT_EQ(req.header("x-api-key"), "typed-key");
  EXPECT_EQ(req.header("anthropic-version"), "2023-06-01");
}

TEST_F(ListModelsTest, KeysAndFailures) {
  EXPECT_EQ(fails("list_models", {{"provider", "openai"}, {"apiKey", "   "}}),
            "Enter an API key first");
  EXPECT_TRUE(stub_.requests().empty());

  use_openai_stub();
  set("openai_api_key", secrets::seal("sk-stored"));
  struct Case {
    std::string provider;
    json api_key;
    int status;
    std::string body, content_type, want;
    std::string sent_key;
  };
  const std::vector<Case> cases = {
      {"openai", secrets::mask("sk-stored"), 401,
       R"({"error":{"message":"Incorrect API key provided"}})", "application/json",
       "openai answered 401 Unauthorized: Incorrect API key provided", "Bearer sk-stored"},
      // Written with a capital A it is OpenAI, and named as written.
      {"Anthropic", nullptr, 401, R"({"error":{"type":"x"}})", "application/json",
       "Anthropic answered 401 Unauthorized: error", "Bearer sk-stored"},
      {"openai", "sk-new", 500, "<html>oops</html>", "text/html", "The reply is not valid JSON",
       "Bearer sk-new"},
  };
  for (const auto& c : cases) {
    stub_.reply("GET", "/v1/models", c.status, c.body, c.content_type);
    json args = {{"provider", c.provider}, {"apiKey", c.api_key}};
    EXPECT_EQ(fails("list_models", args), c.want);
    EXPECT_EQ(stub_.requests().back().header("authorization"), c.sent_key);
  }

  // The mask of a picture key stands for that key; a mask that fits no stored key of the
  // provider stands for the main key.
  set("image_api_key", secrets::seal("sk-picture-key"));
  set("image_text_api_key", secrets::seal("sk-ant-words"));
  const std::pair<std::string, std::string> masks[] = {
      {secrets::mask("sk-picture-key"), "Bearer sk-picture-key"},
      {secrets::mask("sk-stored"), "Bearer sk-stored"},
      {secrets::mask("sk-ant-words"), "Bearer sk-stored"},
  };
  stub_.reply("GET", "/v1/models", 200, R"({"object":"list"})");
  for (const auto& [mask, sent] : masks) {
    ok("list_models", {{"provider", "openai"}, {"apiKey", mask}});
    EXPECT_EQ(stub_.requests().back().header("authorization"), sent) << mask;
  }

  // No data array: empty lists, no failure.
  stub_.reply("GET", "/v1/models", 200, R"({"object":"list"})");
  EXPECT_EQ(ok("list_models", {{"provider", "openai"}}),
            json({{"all", json::array()},
                  {"chat", json::array()},
                  {"image", json::array()},
                  {"recommended", json::array()},
                  {"recommended_image", json::array()}}));
}

}  // namespace

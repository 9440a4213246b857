// The connection test of values typed in the site editor, before the site is saved.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "onboarding/site_setup.h"
#include "platform/secrets.h"
#include "publishing/send.h"
#include "support/builders.h"
#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/receivers.h"
#include "support/stub_server.h"

namespace {

using nlohmann::json;
using testsupport::StubServer;

constexpr const char* kKey = "receiver-secret-1";

class ConnectionValuesTest : public testsupport::StoreTest {
 protected:
  json values(const std::string& platform, const std::string& url, const std::string& key = kKey) {
    return {{"platform", platform}, {"webhookUrl", url}, {"apiKey", key}};
  }
  StubServer stub_;
};

TEST(ConnectionRecord, SortedSettingsTextAndEmptyCustomObject) {
  const json record = site_setup::connection_record("custom", "https://a.test/x", "k", nullptr);
  EXPECT_EQ(record.dump(), R"({"api_key":"k","settings":"{\"custom\":{},\"platform\":\"custom\"}",)"
                           R"("webhook_url":"https://a.test/x"})");
  const json with = site_setup::connection_record("laravel", "", "", json{{"method", "PUT"}});
  EXPECT_EQ(with["settings"], R"({"custom":{"method":"PUT"},"platform":"laravel"})");
}

TEST_F(ConnectionValuesTest, PlatformsThatAreNotExactlyCustomAskTheWordPressHealthRouteFirst) {
  stub_.reply("GET", "/wp-json/quillory/v1/health", 404, "{}");
  for (std::string platform : {"wordpress", "Custom", " custom", ""}) {
    auto answer = call("test_connection_values",
                       values(platform, stub_.url() + "/wp-json/quillory/v1/article"));
    EXPECT_EQ(answer.value, stub_.url() + "/wp-json/quillory/v1/health answered 404 Not Found")
        << "[" << platform << "]";
  }
  ASSERT_EQ(stub_.requests().size(), 4u);
  for (const auto& req : stub_.requests()) {
    EXPECT_EQ(req.method, "GET");
    EXPECT_FALSE(req.has_header("Authorization"));
  }
}

// The plug-in as WordPress runs it: a public health route; the article route refuses a request
// without the bearer and signature of its secret, answers the signed empty body without
// storing anything, and WordPress answers 404 for a route the plug-in does not have.
TEST_F(ConnectionValuesTest, WordPressPassesOnlyWithTheSecretAtTheArticleAddress) {
  stub_.reply("GET", "/wp-json/quillory/v1/health", 200,
              R"({"plugin":"quillory","version":"2.4.0","status":"ok"})");
  stub_.on("POST", "/wp-json/quillory/v1/article", [](const testsupport::RecordedRequest& r) {
    const bool accepted =
        r.header("Authorization") == std::string("Bearer ") + kKey &&
        r.header("X-Webhook-Signature") == testsupport::receiver_signature(r, kKey, r.body);
    if (!accepted)
      return testsupport::StubReply{
          401, R"({"code":"quillory_bad_signature","message":"The signature does not match."})"};
    if (r.body != "{}") return testsupport::StubReply{201, R"({"wordpress_post_id":7})"};
    return testsupport::StubReply{200, R"({"plugin":"quillory","version":"2.4.0","status":"ok"})"};
  });
  stub_.reply("POST", "/wp-json/quillory/v1/nothere", 404,
              R"({"code":"rest_no_route","message":"No route was found matching the URL and )"
              R"(request method.","data":{"status":404}})");
  const std::string article = stub_.url() + "/wp-json/quillory/v1/article";
  const std::string nothere = stub_.url() + "/wp-json/quillory/v1/nothere";
  struct Case {
    const char* what;
    std::string url, key;
    const char* error;  // "" passes
  };
  const Case cases[] = {
      {"the right secret", article, kKey, ""},
      {"a wrong secret", article, "not-the-secret",
       "WordPress refused the secret. Enter the same secret as in WordPress under Settings → "
       "Quillory, and check that this computer's clock is right."},
      {"no secret", article, "",
       "This site has no secret. Create one and enter the same secret in WordPress under "
       "Settings → Quillory."},
      {"a wrong address", nothere, kKey,
       "The plugin answers, but not at this address (404). Articles go to "
       "…/wp-json/quillory/v1/article."},
  };
  for (const Case& c : cases) {
    auto answer = call("test_connection_values", values("wordpress", c.url, c.key));
    if (*c.error == 0) {
      EXPECT_TRUE(answer.ok) << c.what << ": " << answer.value;
      EXPECT_EQ(answer.value, "") << c.what;
    } else {
      EXPECT_FALSE(answer.ok) << c.what;
      EXPECT_EQ(answer.value, c.error) << c.what;
    }
  }
  // Every test asked the health route first; only the empty body went to the article route.
  EXPECT_EQ(stub_.count("GET", "/wp-json/quillory/v1/health"), 4u);
  EXPECT_EQ(stub_.count("POST", "/wp-json/quillory/v1/article"), 2u) << "none without a secret";
  for (const auto& req : stub_.requests()) {
    if (req.method == "POST") EXPECT_EQ(req.body, "{}");
    if (req.method == "GET") EXPECT_FALSE(req.has_header("Authorization"));
  }
}

TEST_F(ConnectionValuesTest, IngestPlatformsPostTheSignedEmptyBody) {
  for (std::string platform : {"laravel", "shopify"}) {
    stub_.reply("POST", "/quillory/ingest", 422, testsupport::kIngestIncomplete);
    auto answer =
        call("test_connection_values", values(platform, stub_.url() + "/quillory/ingest"));
    ASSERT_TRUE(answer.ok) << platform << " " << answer.value;
    EXPECT_EQ(answer.value, "");
  }
  ASSERT_EQ(stub_.requests().size(), 2u);
  for (const auto& req : stub_.requests()) {
    EXPECT_EQ(req.body, "{}");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.header("X-Quillory-Secret"), kKey);
    EXPECT_EQ(req.header("X-Webhook-Signature"), testsupport::receiver_signature(req, kKey, "{}"));
  }
  stub_.reply("POST", "/quillory/ingest", 401, "{}");
  EXPECT_EQ(fails("test_connection_values", values("laravel", stub_.url() + "/quillory/ingest")),
            "The server rejected the secret (401). Check QUILLORY_INGEST_SECRET.");
}

// A static host or a front-end's catch-all route answers 200 to every request, a wrong secret
// included: only our receivers' own answers pass.
TEST_F(ConnectionValuesTest, AServerThatIsNotOurReceiverFails) {
  const std::pair<const char*, const char*> platforms[] = {
      {"wordpress", "/wp-json/quillory/v1/health"},
      {"laravel", "/quillory/ingest"},
      {"shopify", "/quillory/ingest"},
  };
  for (const auto& impostor : testsupport::impostors()) {
    testsupport::serve_everywhere(stub_, impostor);
    for (const auto& [platform, first] : platforms) {
      SCOPED_TRACE(std::string(platform) + ", " + impostor.name);
      const std::string url =
          stub_.url() + (std::string(platform) == "wordpress" ? "/wp-json/quillory/v1/article"
                                                              : "/quillory/ingest");
      EXPECT_EQ(fails("test_connection_values", values(platform, url, "not-the-secret")),
                testsupport::impostor_error(impostor, stub_.url(), stub_.url() + first, platform));
    }
  }
}

TEST_F(ConnectionValuesTest, CustomAnswersWithTheApiReply) {
  stub_.reply("POST", "/hook", 200, R"({"ok":true})");
  json args = values("custom", stub_.url() + "/hook");
  args["custom"] = nullptr;  // the custom test's defaults
  auto answer = call("test_connection_values", args);
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, R"(HTTP 200 — {"ok":true})");

  stub_.reply("POST", "/hook", 500, "down");
  args["custom"] = json::object();
  EXPECT_EQ(fails("test_connection_values", args), "Your API answered 500: down");
}

TEST_F(ConnectionValuesTest, RefusalsBeforeAnyRequest) {
  // A secret never travels in plain http to another host, even when that host is routed here.
  testsupport::EndpointsEnv env(
      json{{"connect_to", {"shop.test:80:127.0.0.1:" + std::to_string(stub_.port())}}}.dump());
  const std::pair<json, const char*> cases[] = {
      {values("wordpress", ""), "This site has no webhook URL"},
      {values("laravel", ""), "This site has no webhook URL"},
      {values("custom", ""), "This site has no address to send articles to"},
      {values("laravel", "http://shop.test/quillory/ingest"),
       "The receiving address must use https to carry the site's secret"},
  };
  for (const auto& [args, error] : cases) EXPECT_EQ(fails("test_connection_values", args), error);
  EXPECT_TRUE(stub_.requests().empty());
}

TEST_F(ConnectionValuesTest, TheMaskOfASavedSiteTestsWithTheStoredKey) {
  auto saved = call("save_site", {{"site", {{"name", "Shop"}, {"api_key", kKey}}}});
  ASSERT_TRUE(saved.ok) << saved.value;
  const std::int64_t id = saved.value.get<std::int64_t>();
  const std::string url = stub_.url() + "/quillory/ingest";
  stub_.reply("POST", "/quillory/ingest", 422, testsupport::kIngestIncomplete);

  json args = values("laravel", url, secrets::mask(kKey));
  args["siteId"] = id;
  ASSERT_TRUE(call("test_connection_values", args).ok);
  args["apiKey"] = "typed-over-it";
  ASSERT_TRUE(call("test_connection_values", args).ok);
  args = values("laravel", url, secrets::mask(kKey));  // no site: the mask is what was typed
  ASSERT_TRUE(call("test_connection_values", args).ok);

  ASSERT_EQ(stub_.requests().size(), 3u);
  EXPECT_EQ(stub_.requests()[0].header("X-Quillory-Secret"), kKey);
  EXPECT_EQ(stub_.requests()[1].header("X-Quillory-Secret"), "typed-over-it");
  EXPECT_EQ(stub_.requests()[2].header("X-Quillory-Secret"), secrets::mask(kKey));
}

}  // namespace

#include "publishing/connection.h"

#include <gtest/gtest.h>

#include "publish_fixture.h"
#include "publishing/send.h"

namespace {

using publishtest::json;
using publishtest::kSecret;
using publishtest::PublishTest;

using ConnectionTest = PublishTest;

// The public health route first, without the secret; then the signed empty body to the article
// route, whose status alone decides.
TEST_F(ConnectionTest, WordPressAsksTheHealthRouteThenSendsTheSignedEmptyBody) {
  const std::string refused =
      "WordPress refused the secret. Enter the same secret as in WordPress under Settings → "
      "Quillory, and check that this computer's clock is right.";
  struct Case {
    int health, probe;
    std::string error;  // "" passes
  };
  const Case cases[] = {
      {404, 200, "{url}/wp-json/quillory/v1/health answered 404 Not Found"},
      {301, 200, "{url}/wp-json/quillory/v1/health answered 301 Moved Permanently"},
      {200, 200, ""},
      {204, 200, ""},
      {200, 422, ""},  // an older plug-in: the secret passed, the empty article was refused
      {200, 401, refused},
      {200, 403, refused},
      {200, 404,
       "The plugin answers, but not at this address (404). Articles go to "
       "…/wp-json/quillory/v1/article."},
      {200, 500, "The server answered 500"},
  };
  for (const auto& c : cases) {
    stub_.reply("GET", "/wp-json/quillory/v1/health", c.health, "{}");
    stub_.reply("POST", publishtest::kArticlePath, c.probe, "{}");
    const std::size_t posts = stub_.count("POST", publishtest::kArticlePath);
    auto answer = call("test_site", {{"id", site_}});
    std::string error = c.error;
    if (auto at = error.find("{url}"); at != std::string::npos) error.replace(at, 5, stub_.url());
    if (error.empty()) {
      EXPECT_TRUE(answer.ok) << c.health << " " << c.probe << " " << answer.value;
      EXPECT_TRUE(answer.value.is_null());
    } else {
      EXPECT_EQ(answer.value, error) << c.health << " " << c.probe;
    }
    EXPECT_EQ(stub_.count("POST", publishtest::kArticlePath) - posts,
              c.health == 200 || c.health == 204 ? 1u : 0u)
        << "no probe after a failed health check";
  }
  for (const auto& req : stub_.requests()) {
    if (req.method == "GET") {
      EXPECT_FALSE(req.has_header("Authorization"));
      EXPECT_FALSE(req.has_header("X-Webhook-Signature"));
      continue;
    }
    EXPECT_EQ(req.body, "{}");
    EXPECT_EQ(req.header("Authorization"), std::string("Bearer ") + kSecret);
    EXPECT_EQ(req.header("X-Quillory-Timestamp"), "1780315200");
    EXPECT_EQ(req.header("X-Webhook-Signature"), publish::sign(kSecret, "1780315200.{}"));
  }
}

TEST(HealthUrl, LastSegmentIsReplaced) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://s.test/wp-json/quillory/v1/article", "https://s.test/wp-json/quillory/v1/health"},
      {"https://s.test/wp-json/quillory/v1/", "https://s.test/wp-json/quillory/v1/health"},
      {"https://s.test", "https://health"},  // the host is lost
      {"s.test", "s.test/health"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(publish::health_url(in), want) << in;
}

TEST_F(ConnectionTest, IngestProbeMessages) {
  configure_site("laravel", stub_.url() + "/quillory/ingest", kSecret);
  struct Case {
    int status;
    const char* error;  // "" passes
  };
  const Case cases[] = {
      {200, ""},
      {201, ""},
      {422, ""},
      {401, "The server rejected the secret (401). Check QUILLORY_INGEST_SECRET."},
      {404, "Endpoint not found (404). The URL should end in /quillory/ingest."},
      {503, "Ingest is disabled on the server: set QUILLORY_INGEST_SECRET in its .env."},
      {204, "The server answered 204"},
      {500, "The server answered 500"},
  };
  for (const auto& c : cases) {
    stub_.reply("POST", "/quillory/ingest", c.status, "{}");
    auto answer = call("test_site", {{"id", site_}});
    if (*c.error == 0) {
      EXPECT_TRUE(answer.ok) << c.status << " " << answer.value;
    } else {
      EXPECT_EQ(answer.value, c.error) << c.status;
    }
  }
  auto req = stub_.requests().at(0);
  EXPECT_EQ(req.body, "{}");
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_EQ(req.header("Authorization"), std::string("Bearer ") + kSecret);
  EXPECT_EQ(req.header("X-Quillory-Secret"), kSecret);
  EXPECT_EQ(req.header("X-Quillory-Timestamp"), "1780315200");
  EXPECT_EQ(req.header("X-Webhook-Signature"), publish::sign(kSecret, "1780315200.{}"));
}

TEST_F(ConnectionTest, FailuresBeforeAnyRequest) {
  struct Case {
    const char* platform;
    const char* url;
    const char* key;
    const char* error;
  };
  const Case cases[] = {
      {"wordpress", "", kSecret, "This site has no webhook URL"},
      {"custom", "", kSecret, "This site has no webhook URL"},
      {"laravel", "http://shop.test/quillory/ingest", kSecret,
       "The receiving address must use https to carry the site's secret"},
      {"laravel", "https://shop.test/quillory/ingest", "key\nX-Evil: 1",
       "The site's key holds a line break or NUL and cannot be sent in a header"},
  };
  for (const auto& c : cases) {
    configure_site(c.platform, c.url, c.key);
    EXPECT_EQ(fails("test_site", {{"id", site_}}), c.error) << c.platform;
  }
  EXPECT_EQ(fails("test_site", {{"id", 9999}}), "Site not found");
  EXPECT_TRUE(stub_.requests().empty());
}

}  // namespace

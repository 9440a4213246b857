/*
 * Presses the "test_site" command for a stored site against a stub server and checks both the
 * message the user gets and the requests that went out. A WordPress site is tested in two steps, a
 * health GET and then a signed empty POST, while a Laravel site gets the signed POST alone. In
 * both, a success status is not enough: the body must be one that the expected receiver gives. The
 * remaining tests cover how the health address is derived from the article address and the
 * settings that are refused before a request is made.
 */
#include "publishing/connection.h"

#include <gtest/gtest.h>

#include "publish_fixture.h"
#include "publishing/send.h"
#include "support/receivers.h"

namespace {

using publishtest::json;
using publishtest::kSecret;
using publishtest::PublishTest;
using testsupport::kIngestIncomplete;
using testsupport::kPluginHealth;

using ConnectionTest = PublishTest;

// The public health route first, without the secret; then the signed empty body to the article
// route. Each passes only with the plug-in's own answer.
TEST_F(ConnectionTest, WordPressAsksTheHealthRouteThenSendsTheSignedEmptyBody) {
  // Expected for both 401 and 403 on the probe.
  const std::string refused =
      "WordPress refused the secret. Enter the same secret as in WordPress under Settings → "
      "Quillory, and check that this computer's clock is right.";
  const std::string health_url = stub_.url() + "/wp-json/quillory/v1/health";
  const std::string article_url = stub_.url() + publishtest::kArticlePath;
  const std::string incomplete =
      R"({"code":"quillory_incomplete","message":"Title and content are required.",)"
      R"("data":{"status":422}})";
  // The first pair is the reply to the health route, the second the reply to the article route.
  // The second is set even where the health check fails, so that a probe sent by mistake would
  // succeed and show up in the count.
  struct Case {
    int health;
    std::string health_body;
    int probe;
    std::string probe_body;
    std::string error;  // "" passes
  };
  const Case cases[] = {
      {200, kPluginHealth, 200, kPluginHealth, ""},
      // a plug-in before the probe: the secret passed, the empty article was refused
      {200, kPluginHealth, 422, incomplete, ""},
      {404, "{}", 200, kPluginHealth, health_url + " answered 404 Not Found"},
      {301, "", 200, kPluginHealth, health_url + " answered 301 Moved Permanently"},
      {204, "", 200, kPluginHealth, testsupport::not_our_receiver(health_url)},
      {200, R"({"status":"ok"})", 200, kPluginHealth, testsupport::not_our_receiver(health_url)},
      {200, kPluginHealth, 200, "{}", testsupport::not_our_receiver(article_url)},
      {200, kPluginHealth, 201, R"({"wordpress_post_id":7})",
       testsupport::not_our_receiver(article_url)},
      {200, kPluginHealth, 422, R"({"message":"The given data was invalid."})",
       testsupport::not_our_receiver(article_url)},
      {200, kPluginHealth, 401, "{}", refused},
      {200, kPluginHealth, 403, "{}", refused},
      {200, kPluginHealth, 404, "{}",
       "The plugin answers, but not at this address (404). Articles go to "
       "…/wp-json/quillory/v1/article."},
      {200, kPluginHealth, 500, "{}", "The server answered 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.health << " " << c.health_body << " " << c.probe << " " << c.probe_body);
    // Sets both replies anew for each row, on the same stub.
    stub_.reply("GET", "/wp-json/quillory/v1/health", c.health, c.health_body);
    stub_.reply("POST", publishtest::kArticlePath, c.probe, c.probe_body);
    // The stub keeps the requests of earlier rows, so only the difference to this count belongs to
    // the current one.
    const std::size_t posts = stub_.count("POST", publishtest::kArticlePath);
    auto answer = call("test_site", {{"id", site_}});
    if (c.error.empty()) {
      EXPECT_TRUE(answer.ok) << answer.value;
      // A passed test answers null; there is no success text to show.
      EXPECT_TRUE(answer.value.is_null());
    } else {
      EXPECT_EQ(answer.value, c.error);
    }
    // The probe may follow only a 200 with the plug-in's exact body. A 200 with {"status":"ok"}
    // stops after the GET.
    const bool healthy = c.health == 200 && c.health_body == kPluginHealth;
    EXPECT_EQ(stub_.count("POST", publishtest::kArticlePath) - posts, healthy ? 1u : 0u)
        << "no probe after a failed health check";
  }
  // Goes over the requests of all rows together: no GET may carry the secret or a signature, and
  // every POST must carry both.
  for (const auto& req : stub_.requests()) {
    if (req.method == "GET") {
      EXPECT_FALSE(req.has_header("Authorization"));
      EXPECT_FALSE(req.has_header("X-Webhook-Signature"));
      continue;
    }
    EXPECT_EQ(req.body, "{}");
    EXPECT_EQ(req.header("Authorization"), std::string("Bearer ") + kSecret);
    EXPECT_EQ(req.header("X-Quillory-Timestamp"), "1780315200");
    // The signature covers the timestamp, a dot and the body, here "1780315200.{}". A change to
    // the header or the body alone therefore breaks it.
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
  // Turns the fixture's site into a Laravel one that receives at the stub.
  configure_site("laravel", stub_.url() + "/quillory/ingest", kSecret);
  const std::string not_ours =
      testsupport::not_our_receiver(stub_.url() + "/quillory/ingest", "laravel");
  struct Case {
    int status;
    std::string body;
    std::string error;  // "" passes
  };
  // The first row passes although it is a 422: the receiver's own complaint about an incomplete
  // article shows that the secret was accepted. A 200 or 201 needs a post_id, as number or text;
  // wordpress_post_id does not count. A 204 gets the plain status message, unlike the WordPress
  // health check.
  const Case cases[] = {
      {422, kIngestIncomplete, ""},
      {200, R"({"post_id":5})", ""},
      {201, R"({"post_id":"p-5"})", ""},
      {422, "Unprocessable", not_ours},
      {200, "{}", not_ours},
      {201, R"({"wordpress_post_id":5})", not_ours},
      {401, "{}", "The server rejected the secret (401). Check QUILLORY_INGEST_SECRET."},
      {404, "{}", "Endpoint not found (404). The URL should end in /quillory/ingest."},
      {503, "{}", "Ingest is disabled on the server: set QUILLORY_INGEST_SECRET in its .env."},
      {204, "", "The server answered 204"},
      {500, "{}", "The server answered 500"},
  };
  for (const auto& c : cases) {
    stub_.reply("POST", "/quillory/ingest", c.status, c.body);
    auto answer = call("test_site", {{"id", site_}});
    if (c.error.empty()) {
      EXPECT_TRUE(answer.ok) << c.status << " " << c.body << " " << answer.value;
    } else {
      EXPECT_EQ(answer.value, c.error) << c.status << " " << c.body;
    }
  }
  // The probe does not vary with the row, so looking at the first request is enough. The secret
  // travels in two headers, and the signature comes on top.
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
  // The checks on address and key come before sending. A plain http address would expose the
  // secret, and a line break in the key would let its second line pass as a header of its own.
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
  // An id without a row is reported the same way, as an error text.
  EXPECT_EQ(fails("test_site", {{"id", 9999}}), "Site not found");
  EXPECT_TRUE(stub_.requests().empty());
}

}  // namespace

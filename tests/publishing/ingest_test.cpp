/*
 * Publishes articles through the command layer to a stub HTTP server that plays the receiving
 * site, then checks the request it recorded, the id and status stored with the article, and the
 * log. The fixture configures a site whose ingest address answers with a new post; a test that
 * needs another platform, secret or reply sets it before it publishes. One test skips the server
 * and calls the payload functions directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/unicode.h"
#include "publish_fixture.h"
#include "publishing/send.h"
#include "support/receivers.h"

namespace {

using publishtest::json;
using publishtest::kSecret;
using publishtest::PublishTest;

// Serves both as part of the site's address and as the path the stub answers on, so the two cannot
// drift apart.
constexpr const char* kIngestPath = "/quillory/ingest";

class IngestTest : public PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    configure_site("laravel", stub_.url() + kIngestPath, kSecret);
    // The default answer gives the id as a number; the store keeps it as the text "12".
    stub_.reply("POST", kIngestPath, 201, R"({"post_id":12})");
  }
};

TEST_F(IngestTest, BodyHeadersAndRemoteId) {
  exec("INSERT INTO categories (site_id, name, slug) VALUES (?1, 'Café Über', 'x')", {site_});
  exec("INSERT INTO clusters (site_id, name, slug) VALUES (?1, 'Camping', 'camping')", {site_});
  // Keywords and questions are stored as JSON text but must be sent as real arrays. The publish
  // time lies one minute after the fixture's time, 12:00:00Z, which is the 1780315200 expected in
  // the header below; that makes the article scheduled and sends published as false.
  std::int64_t id = make_article({{"meta_title", "Tents"},
                                  {"featured_image", "https://img.test/t.jpg"},
                                  {"faq_items", R"([{"question":"Q?","answer":"A."}])"},
                                  {"secondary_keywords", R"(["tent"])"},
                                  {"publish_at", "2026-06-01T12:01:00Z"}});
  // The subqueries work without ids because exactly one category and one cluster exist.
  exec(
      "UPDATE articles SET category_id=(SELECT id FROM categories), cluster_id=(SELECT id FROM "
      "clusters) WHERE id=?1",
      {id});
  ok("publish_article", {{"id", id}});

  auto req = stub_.requests().at(0);
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.header("Authorization"), std::string("Bearer ") + kSecret);
  EXPECT_EQ(req.header("X-Quillory-Secret"), kSecret);
  EXPECT_EQ(req.header("X-Quillory-Timestamp"), "1780315200");
  // The signature covers the timestamp, a dot and the raw body, so changing either after signing
  // would break it.
  EXPECT_EQ(req.header("X-Webhook-Signature"), publish::sign(kSecret, "1780315200." + req.body));
  json expected = {{"title", "Best tents"},
                   {"body", "<p>Tents</p>"},
                   {"handle", "best-tents"},
                   {"author", "Quillory"},
                   {"published", false},  // scheduled
                   {"article_type", "cluster"},
                   {"meta_title", "Tents"},
                   {"meta_description", ""},
                   {"focus_keyword", "best tents"},
                   {"secondary_keywords", json::array({"tent"})},
                   {"faq_items", json::array({{{"question", "Q?"}, {"answer", "A."}}})},
                   {"featured_image_url", "https://img.test/t.jpg"},
                   {"cluster", "Camping"},
                   {"blog_title", "Café Über"},
                   {"blog_handle", "cafe-uber"}};
  EXPECT_EQ(req.json(), expected);
  // Compared as bytes as well, because the signature is made over the text and not over the parsed
  // value.
  EXPECT_EQ(req.body, expected.dump());
  EXPECT_EQ(article_row(id)["wordpress_post_id"], "12");
  EXPECT_EQ(article_row(id)["status"], "scheduled");
}

TEST(IngestBody, OptionalKeysAndArticleTypes) {
  // The full body above has 15 keys. A data URL as image, an empty category and no cluster leave
  // out featured_image_url, cluster, blog_title and blog_handle, and 11 remain. A missing title is
  // still sent, as null.
  json plain = publish::build_ingest_payload(
      {{"featured_image", "data:image/png;base64,AA"}, {"category_name", ""}}, true);
  EXPECT_EQ(plain.size(), 11u);
  EXPECT_EQ(plain["published"], true);
  EXPECT_EQ(plain["secondary_keywords"], json::array());
  EXPECT_TRUE(plain["title"].is_null());

  struct Case {
    json type, intent;
    const char* want;
  };
  // The types pillar, product and cluster win over the intent. For another type or none the intent
  // decides: commercial_hard becomes transactional, commercial and comparison pass through, and
  // the rest falls back to informational. Case matters, so "Pillar" with "Commercial" ends there
  // too.
  const Case cases[] = {
      {"pillar", "commercial_hard", "pillar"}, {"product", nullptr, "product"},
      {"cluster", "comparison", "cluster"},    {"general", "commercial_hard", "transactional"},
      {nullptr, "commercial", "commercial"},   {"general", "comparison", "comparison"},
      {"general", nullptr, "informational"},   {"Pillar", "Commercial", "informational"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        publish::ingest_article_type({{"article_type", c.type}, {"content_intent", c.intent}}),
        c.want)
        << c.type << " " << c.intent;
}

// Each reply to a first send: a later send must be answered for the post stored.
TEST_F(IngestTest, RepliesAndFailures) {
  struct Case {
    int status;
    std::string body;
    std::string outcome;  // remote id, or the error
  };
  // Longer than what an error quotes of a reply, and made of two-byte letters, so a cut by bytes
  // could give a different text.
  std::string wide = platform::unicode::to_utf8(std::u32string(1000, U'ü'));
  // A reply that names no post is not the package's.
  const std::string not_ours = testsupport::not_our_receiver(stub_.url() + kIngestPath, "laravel");
  // A post id may be a number or a text. With a success status, an empty id, another key or a body
  // that is not JSON still counts as a failure.
  const Case cases[] = {
      {201, R"({"post_id":12})", "12"},
      {200, R"({"post_id":"abc"})", "abc"},
      {200, R"({"wordpress_post_id":"9"})", not_ours},
      {200, R"({"post_id":""})", not_ours},
      {200, "<html>", not_ours},
      {422, R"({"message":"invalid"})",
       R"(Site answered 422 Unprocessable Entity: {"message":"invalid"})"},
      {502, wide, "Site answered 502 Bad Gateway: " + platform::unicode::substr(wide, 0, 300)},
      {599, "x", "Site answered 599 <unknown status code>: x"},
      // Bytes that are not UTF-8 would make the error text unwritable as JSON.
      {500, "\xff ok", "Site answered 500 Internal Server Error: \xEF\xBF\xBD ok"},
  };
  for (const auto& c : cases) {
    stub_.reply("POST", kIngestPath, c.status, c.body);
    const std::int64_t id = make_article();
    auto answer = call("publish_article", {{"id", id}});
    // Ids contain no space and error texts do, so the space tells which of the two a row expects.
    if (c.outcome.find(' ') == std::string::npos) {
      EXPECT_TRUE(answer.ok) << c.body;
      EXPECT_EQ(article_row(id)["wordpress_post_id"], c.outcome);
    } else {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, c.outcome);
    }
  }
}

// A re-publish names the stored post. Only the package's own answer that it has no such post
// makes the article again, once, by a create; a create answer to the update, or a 404 that is
// not the package's (a wrong address), leaves the stored post and makes nothing.
TEST_F(IngestTest, ARepublishUpdatesThePostItNamesAndIsMadeAgainOnlyWhenToldItIsGone) {
  const std::string missing =
      R"({"message":"The post to update was not found.","missing_post_id":"57"})";
  const std::string not_ours = testsupport::not_our_receiver(stub_.url() + kIngestPath, "laravel");
  struct Case {
    const char* name;
    testsupport::StubReply update;
    std::string outcome;  // the stored id afterwards, or the error
    bool made_again;
  };
  // Only a 404 that names the very id sent, 57, leads to a second request. The same answer naming
  // 58, or one without that key, is reported as an error.
  const Case cases[] = {
      {"the update answered", {200, R"({"post_id":57})"}, "57", false},
      {"a create answer naming another post", {201, R"({"post_id":99})"}, not_ours, false},
      {"the package has no such post", {404, missing}, "99", true},
      {"another post is missing",
       {404, R"({"message":"x","missing_post_id":"58"})"},
       "Site answered 404 Not Found: {\"message\":\"x\",\"missing_post_id\":\"58\"}",
       false},
      {"a 404 of the framework",
       {404, R"({"message":"Not Found."})"},
       R"(Site answered 404 Not Found: {"message":"Not Found."})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied in each round so that the line from the round that made the post again is
    // not found in a later one.
    exec("DELETE FROM logs");
    const std::int64_t id = make_article(
        {{"status", "published"}, {"wordpress_post_id", "57"}, {"slug", "renamed-tents"}});
    std::vector<testsupport::RecordedRequest> sent;
    // Answers by content: a body with post_id is an update and gets the reply of the case, while
    // one without is a create and gets post 99.
    stub_.on("POST", kIngestPath, [&](const testsupport::RecordedRequest& r) {
      sent.push_back(r);
      if (r.json().contains("post_id")) return c.update;
      return testsupport::StubReply{201, R"({"post_id":99})"};
    });
    auto answer = call("publish_article", {{"id", id}});
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].json()["post_id"], "57");
    // Two requests mean the update and then one create without an id; a third would be a repeated
    // create.
    ASSERT_EQ(sent.size(), c.made_again ? 2u : 1u);
    if (c.made_again) EXPECT_FALSE(sent[1].json().contains("post_id"));
    if (c.outcome.find(' ') == std::string::npos) {
      EXPECT_TRUE(answer.ok) << answer.value;
      EXPECT_EQ(article_row(id)["wordpress_post_id"], c.outcome);
    } else {
      EXPECT_EQ(answer.value, c.outcome);
      // After a failure the article must still point at post 57, or the next publish would create
      // a duplicate.
      EXPECT_EQ(article_row(id)["wordpress_post_id"], "57");
    }
    const auto lines = log_lines();
    const bool logged_remade = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("was not found on the site, so it was made again as post 99") !=
             std::string::npos;
    });
    EXPECT_EQ(logged_remade, c.made_again);
  }
}

// The ingest body carries only image addresses: an image stored as a data URL is left out, and
// the log says so; an address, and any image on a WordPress site, write no such line.
TEST_F(IngestTest, ADataImageIsLeftOutWithALogLine) {
  const std::string note = "featured image not sent: it is stored as a data URL";
  struct Case {
    const char* platform;
    const char* image;
    bool noted;
  };
  const Case cases[] = {{"laravel", "data:image/png;base64,AA", true},
                        {"shopify", "data:image/png;base64,AA", true},
                        {"laravel", "https://img.test/t.jpg", false},
                        {"wordpress", "data:image/png;base64,AA", false}};
  // The WordPress row posts to a different path, which needs a reply of its own.
  stub_.reply("POST", publishtest::kArticlePath, 201, testsupport::kPluginPost);
  for (const auto& c : cases) {
    const bool ingest = std::string(c.platform) != "wordpress";
    configure_site(c.platform, stub_.url() + (ingest ? kIngestPath : publishtest::kArticlePath),
                   kSecret);
    exec("DELETE FROM logs");
    std::int64_t id = make_article({{"featured_image", c.image}});
    ok("publish_article", {{"id", id}});
    // The stub keeps the requests of all rounds, so the latest one belongs to this article.
    const json sent = stub_.requests().back().json();
    if (ingest) {
      // On the ingest rows the key is missing exactly when the log line is expected.
      EXPECT_EQ(sent.contains("featured_image_url"), !c.noted) << c.platform;
    }
    bool noted = false;
    for (const auto& line : log_lines())
      noted = noted || line == "article " + std::to_string(id) + ": " + note +
                                   " and the ingest request carries only http(s) image addresses";
    EXPECT_EQ(noted, c.noted) << c.platform << " " << c.image;
  }
}

// Without a secret there is nothing to sign with, so the timestamp is left out along with the
// signature, but the article is still sent.
TEST_F(IngestTest, NoSecretNoAuthHeaders) {
  configure_site("shopify", stub_.url() + kIngestPath, "");
  ok("publish_article", {{"id", make_article()}});
  auto req = stub_.requests().at(0);
  for (const char* h :
       {"Authorization", "X-Quillory-Secret", "X-Webhook-Signature", "X-Quillory-Timestamp"})
    EXPECT_FALSE(req.has_header(h)) << h;
}

}  // namespace

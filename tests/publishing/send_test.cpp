/*
 * Checks what a receiving site is sent when an article is published, and what is reported and
 * stored when the send fails. The fixture tests make an article, run the publish_article command,
 * then read the requests a stub server recorded or compare the article's row with its earlier
 * state. The plain tests call the body, status, reply, platform and text helpers directly with
 * small JSON values. A site's settings stay in force until they are configured again, so tests
 * with several targets set them before each send.
 */
#include "publishing/send.h"

#include <gtest/gtest.h>

#include "platform/crypto.h"
#include "platform/unicode.h"
#include "publish_fixture.h"
#include "support/receivers.h"

namespace {

using publishtest::json;
using publishtest::kArticlePath;
using publishtest::kSecret;
using publishtest::PublishTest;

// Gives the article path a 201 answer up front, so a test that only looks at the request needs no
// reply of its own. Calling reply again for the same path replaces it, which the 502 and 302 tests
// rely on.
class WordPressSendTest : public PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    stub_.reply("POST", kArticlePath, 201, testsupport::kPluginPost);
  }
  json sent_body() {
    auto reqs = stub_.requests();
    EXPECT_EQ(reqs.size(), 1u);
    return reqs.empty() ? json() : reqs.back().json();
  }
};

// The article mixes usable and unusable columns: the FAQ text is parsed into an array, while the
// keyword text that is not JSON becomes an empty one. The publish time is one minute after the
// fixture's clock, so the expected status is "future".
TEST_F(WordPressSendTest, TheBodyHasItsTwentyKeysAndIsSignedAsSent) {
  std::int64_t id = make_article({{"excerpt", "Short"},
                                  {"meta_title", "Tents"},
                                  {"meta_description", "All tents"},
                                  {"featured_image", "https://img.test/t.jpg"},
                                  {"featured_image_alt", "A tent"},
                                  {"faq_items", R"([{"question":"Q?","answer":"A."}])"},
                                  {"secondary_keywords", "not json"},
                                  {"publish_at", "2026-06-01T12:01:00Z"}});
  ok("publish_article", {{"id", id}});

  // at() throws when nothing was sent, so the test fails here instead of reading past the end.
  auto req = stub_.requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.header("Authorization"), std::string("Bearer ") + kSecret);
  // Signed with the installed clock's time, so the receiver can refuse a replay.
  EXPECT_EQ(req.header("X-Quillory-Timestamp"), "1780315200");
  // The signature covers the timestamp, a dot and the raw body. It is recomputed from the received
  // bytes, so a body serialised again after signing would not match.
  EXPECT_EQ(req.header("X-Webhook-Signature"),
            platform::crypto::hmac_sha256_hex(kSecret, "1780315200." + req.body));
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  json expected = {{"article_type", "cluster"},
                   {"brief_id", 1000000000 + brief_},
                   {"content", "<p>Tents</p>"},
                   {"domain", "tents.test"},
                   {"excerpt", "Short"},
                   {"faq_items", json::array({{{"question", "Q?"}, {"answer", "A."}}})},
                   {"featured_image_alt", "A tent"},
                   {"featured_image_base64", ""},
                   {"featured_image_url", "https://img.test/t.jpg"},
                   {"focus_keyword", "best tents"},
                   {"meta_description", "All tents"},
                   {"meta_title", "Tents"},
                   {"post_id", std::to_string(id)},
                   {"publish_date", "2026-06-01T12:01:00Z"},
                   {"secondary_keywords", json::array()},
                   {"site_id", std::to_string(site_)},
                   {"slug", "best-tents"},
                   {"status", "future"},
                   {"title", "Best tents"},
                   {"wordpress_post_id", nullptr}};
  // Comparing parsed values ignores spacing and key order, so the byte comparison below is needed
  // as well.
  EXPECT_EQ(req.json(), expected);
  EXPECT_EQ(req.body, expected.dump());  // compact, keys in order
}

// Brief ids are moved up by 1000000000, so brief 7 gives 1000000007. Without an integer brief id
// the article id is added to 1001000000 instead, so article 42 gives 1001000042, and a missing
// article id counts as 0.
TEST(WordPressBody, FallbacksOfIdsImagesAndLists) {
  const json site = {{"id", 3}, {"domain", "d.test"}};
  struct Case {
    const char* name;
    json article;
    const char* key;
    json want;
  };
  // An image goes to exactly one field or to none: a data URL to the base64 field, a web address
  // to the URL field, and a relative path leaves both empty.
  const Case cases[] = {
      {"brief id offset", {{"id", 42}, {"brief_id", 7}}, "brief_id", 1000000007},
      {"no brief: article id offsets", {{"id", 42}, {"brief_id", nullptr}}, "brief_id", 1001000042},
      {"no ids at all", json::object(), "brief_id", 1001000000},
      {"text brief id is no integer", {{"id", 1}, {"brief_id", "7"}}, "brief_id", 1001000001},
      {"post id is the id as text", {{"id", 42}}, "post_id", "42"},
      {"no id: the text null", json::object(), "post_id", "null"},
      {"data URL goes to base64",
       {{"featured_image", "data:image/png;base64,AA"}},
       "featured_image_base64",
       "data:image/png;base64,AA"},
      {"data URL leaves the address empty",
       {{"featured_image", "data:image/png;base64,AA"}},
       "featured_image_url",
       ""},
      {"relative image: empty address",
       {{"featured_image", "/img/t.jpg"}},
       "featured_image_url",
       ""},
      {"relative image: empty base64",
       {{"featured_image", "/img/t.jpg"}},
       "featured_image_base64",
       ""},
      {"null list column", {{"secondary_keywords", nullptr}}, "secondary_keywords", json::array()},
      {"invalid faq text", {{"faq_items", "[oops"}}, "faq_items", json::array()},
      {"missing column is null", json::object(), "meta_title", nullptr},
  };
  for (const auto& c : cases) {
    json body = publish::wordpress_body(site, c.article, "publish");
    // The size is checked before the lookup because operator[] on a mutable object adds a missing
    // key as null. Without this check the case that wants null would pass even if the key were
    // absent.
    EXPECT_EQ(body.size(), 20u) << c.name;
    EXPECT_EQ(body[c.key], c.want) << c.name;
  }
  EXPECT_EQ(publish::wordpress_body(site, json::object(), "publish")["site_id"], "3");
}

TEST(WordPressBody, SentStatusFollowsTheRequestAndPublishAt) {
  // Now is fixed at 12:00 UTC. An offset is applied before comparing: 14:30+02:00 is 12:30 UTC and
  // still to come, 13:30+02:00 is 11:30 UTC and past.
  platform::time::set_clock(std::make_shared<platform::time::FixedClock>(
      platform::time::parse_rfc3339("2026-06-01T12:00:00Z")->time_point()));
  struct Case {
    const char* requested;
    json publish_at;
    const char* status;
    json date;
  };
  // Only a "publish" request can become "future", and then the date is sent as written, offset
  // included. "draft" and "pending" pass through without a date even when the time lies ahead.
  // Other words, including "Draft" with a capital, are sent as "publish".
  const Case cases[] = {
      {"publish", "2026-06-01T12:01:00Z", "future", "2026-06-01T12:01:00Z"},
      {"publish", "2026-06-01T14:30:00+02:00", "future", "2026-06-01T14:30:00+02:00"},
      {"publish", "2026-06-01T13:30:00+02:00", "publish", nullptr},  // 11:30 UTC
      {"publish", "2026-06-01T11:59:00Z", "publish", nullptr},
      {"publish", "2026-06-01 12:01:00", "future", "2026-06-01 12:01:00"},  // UTC
      {"publish", "2026-06-01T11:59", "publish", nullptr},
      {"publish", "tomorrow", "publish", nullptr},
      {"publish", "", "publish", nullptr},
      {"publish", nullptr, "publish", nullptr},
      {"draft", "2026-06-01T12:01:00Z", "draft", nullptr},
      {"pending", "2026-06-01T12:01:00Z", "pending", nullptr},
      {"private", "2026-06-01T12:01:00Z", "publish", nullptr},
      {"Draft", nullptr, "publish", nullptr},
  };
  for (const auto& c : cases) {
    json article = {{"publish_at", c.publish_at}};
    json body = publish::wordpress_body(json::object(), article, c.requested);
    EXPECT_EQ(body["status"], c.status) << c.requested << " " << c.publish_at;
    EXPECT_EQ(body["publish_date"], c.date) << c.requested << " " << c.publish_at;
    // The flag depends on the requested word as well as on the status sent: "private" goes out as
    // "publish" but is not flagged.
    EXPECT_EQ(publish::published_flag(article, c.requested),
              std::string(c.requested) == "publish" && std::string(c.status) == "publish")
        << c.requested << " " << c.publish_at;
  }
  // The clock outlives this test, so it is taken out again or later tests in the same process
  // would still read noon. A failed EXPECT does not return early, so this line is still reached.
  platform::time::set_clock(nullptr);
}

// A text wordpress_post_id wins even when empty, and an integer one is turned into text. Any other
// kind, such as 1.5, falls through to post_id, which must be an integer: "5" as text gives
// nothing, and neither does 18446744073709551615, which is too large for a signed 64-bit value.
TEST(WordPressReply, RemoteIdRules) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"wordpress_post_id":"abc","post_id":5})", "abc"},
      {R"({"wordpress_post_id":"","post_id":5})", ""},
      {R"({"wordpress_post_id":17})", "17"},
      {R"({"wordpress_post_id":1.5,"post_id":9})", "9"},
      {R"({"post_id":5})", "5"},
      {R"({"post_id":"5"})", ""},
      {R"({"post_id":18446744073709551615})", ""},
      {R"({})", ""},
  };
  for (const auto& [reply, want] : cases)
    EXPECT_EQ(publish::wordpress_remote_id(json::parse(reply)), want) << reply;
}

// The settings column holds JSON as text. Names match case-sensitively, and unreadable, null or
// incomplete settings fall back to "wordpress".
TEST(Platform, OnlyExactNamesLeaveWordPress) {
  const std::pair<json, const char*> cases[] = {
      {R"({"platform":"custom"})", "custom"},
      {R"({"platform":"laravel"})", "laravel"},
      {R"({"platform":"shopify"})", "shopify"},
      {R"({"platform":"Laravel"})", "wordpress"},
      {"{}", "wordpress"},
      {"not json", "wordpress"},
      {nullptr, "wordpress"},
  };
  for (const auto& [settings, want] : cases)
    EXPECT_EQ(publish::platform({{"settings", settings}}), want) << settings;
}

// A string comes back bare, without JSON quotes or escapes, while an object is written as compact
// JSON with its keys sorted.
TEST(AsText, RendersEachJsonKind) {
  EXPECT_EQ(publish::as_text(nullptr), "");
  EXPECT_EQ(publish::as_text(true), "true");
  EXPECT_EQ(publish::as_text(12), "12");
  EXPECT_EQ(publish::as_text(1.5), "1.5");
  EXPECT_EQ(publish::as_text("a \"b\""), "a \"b\"");
  EXPECT_EQ(publish::as_text(json::parse(R"({"b":[1,"x"],"a":null})")),
            R"({"a":null,"b":[1,"x"]})");
}

TEST_F(WordPressSendTest, EveryReceiverGetsTheStoredContentSanitised) {
  // Content stored before it was sanitised, or by a step that skipped it.
  const std::string stored =
      "<p>Fresh tents<img src=x onerror=alert(1)> for all</p><script>alert(2)</script>";
  struct Case {
    const char* platform;
    const char* path;
    const char* field;
  };
  // Laravel receives the article's HTML under "body", the other two under "content".
  const Case cases[] = {{"wordpress", kArticlePath, "content"},
                        {"laravel", "/quillory/ingest", "body"},
                        {"custom", "/api/posts", "content"}};
  stub_.reply("POST", "/quillory/ingest", 201, R"({"post_id":12})");
  stub_.reply("POST", "/api/posts", 201, R"({"id":3})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    configure_site(c.platform, stub_.url() + c.path, kSecret);
    std::int64_t id = make_article({{"content", stored}});
    ok("publish_article", {{"id", id}});
    // Requests pile up over the loop, so the last one belongs to this case.
    const std::string sent = stub_.requests().back().json()[c.field];
    EXPECT_EQ(sent.find("onerror"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("<script"), std::string::npos) << sent;
    // rfind from position 0 tests for a prefix. It shows that the paragraph and the image tag
    // survive, so a sanitiser that dropped everything would not pass.
    EXPECT_EQ(sent.rfind("<p>Fresh tents<img", 0), 0u) << sent;
  }
}

TEST_F(WordPressSendTest, AFailedSendReportsTheSiteAndChangesNothing) {
  // Each é takes two bytes in UTF-8, so the body is 2000 bytes long. The error must quote 200
  // characters, which is 400 bytes; a cut by bytes would keep only 100 of them.
  std::u32string wide(1000, U'é');
  std::string body = platform::unicode::to_utf8(wide);
  stub_.reply("POST", kArticlePath, 502, body, "text/plain; charset=utf-8");
  std::int64_t id = make_article();
  // The whole row is kept for comparison, so a change to any column by the failed send is noticed.
  json before = article_row(id);
  EXPECT_EQ(fails("publish_article", {{"id", id}}),
            "Site answered 502 Bad Gateway: " + platform::unicode::substr(body, 0, 200));
  EXPECT_EQ(article_row(id), before);
  EXPECT_EQ(query("SELECT status FROM briefs WHERE id=?1", {brief_})[0]["status"], "approved");
  EXPECT_TRUE(log_lines().empty());
}

// A refused secret is the one failure the user fixes in the app: the text says where, in words
// the screens translate, instead of the receiver's JSON.
TEST_F(WordPressSendTest, ARefusedSecretPointsToTheConnectStep) {
  struct Case {
    const char* platform;
    const char* path;
    int status;
    const char* body;
  };
  // Both 401 and 403 count as a refused secret, whether the body is JSON or plain text, and on
  // every platform listed here.
  const Case cases[] = {
      {"wordpress", kArticlePath, 401,
       R"({"code":"rest_forbidden","message":"Sorry, you are not allowed to do that.")"
       R"(,"data":{"status":401}})"},
      {"wordpress", kArticlePath, 403, R"({"code":"quillory_bad_token"})"},
      {"laravel", "/quillory/ingest", 401, R"({"message":"Unauthorized."})"},
      {"shopify", "/api/article", 403, "Forbidden"},
  };
  // One article serves all cases, since a refused send must leave it fit to be published again.
  std::int64_t id = make_article();
  json before = article_row(id);
  for (const Case& c : cases) {
    configure_site(c.platform, stub_.url() + c.path, kSecret);
    stub_.reply("POST", c.path, c.status, c.body);
    EXPECT_EQ(fails("publish_article", {{"id", id}}), publish::kSecretRefused)
        << c.platform << " " << c.status;
  }
  EXPECT_EQ(article_row(id), before);
}

TEST_F(WordPressSendTest, ErrorsBeforeAnythingIsSent) {
  struct Case {
    const char* url;
    const char* key;
    const char* error;
  };
  // "{stub}" stands for the stub's address, known only at run time. The bad key is paired with
  // that working address so that the key alone can cause the refusal: its line break would end the
  // header and start another.
  const Case cases[] = {
      {"", kSecret, "This site has no webhook URL"},
      {"http://tents.test/wp-json/quillory/v1/article", kSecret,
       "The receiving address must use https to carry the site's secret"},
      {"{stub}", "key\r\nX-Evil: 1",
       "The site's key holds a line break or NUL and cannot be sent in a header"},
  };
  for (const auto& c : cases) {
    configure_site("wordpress", std::string(c.url) == "{stub}" ? stub_.url() + kArticlePath : c.url,
                   c.key);
    std::int64_t id = make_article();
    EXPECT_EQ(fails("publish_article", {{"id", id}}), c.error) << c.url;
    EXPECT_EQ(article_row(id)["status"], "approved");
  }
  // Checked after all cases, so a request sent by any one of them fails the test.
  EXPECT_TRUE(stub_.requests().empty());
  EXPECT_TRUE(log_lines().empty());
}

// A site without a key is still sent the article, but with neither the bearer token nor the
// signature and its timestamp.
TEST_F(WordPressSendTest, NoKeyNoAuthHeadersAndRedirectsAreNotFollowed) {
  configure_site("wordpress", stub_.url() + kArticlePath, "");
  std::int64_t id = make_article();
  ok("publish_article", {{"id", id}});
  auto req = stub_.requests().at(0);
  EXPECT_FALSE(req.has_header("Authorization"));
  EXPECT_FALSE(req.has_header("X-Webhook-Signature"));
  EXPECT_FALSE(req.has_header("X-Quillory-Timestamp"));

  configure_site("wordpress", stub_.url() + kArticlePath, kSecret);
  stub_.reply("POST", kArticlePath,
              testsupport::StubReply{302, "moved", "text/plain", {{"Location", "/elsewhere"}}});
  // The relative Location is resolved against the stub's address, and the redirect is reported as
  // a failure naming that target.
  EXPECT_EQ(fails("publish_article", {{"id", id}}),
            testsupport::sent_on(stub_.url() + "/elsewhere"));
  // Both methods are counted because a client that follows a 302 may repeat the POST or turn it
  // into a GET.
  EXPECT_EQ(stub_.count("POST", "/elsewhere") + stub_.count("GET", "/elsewhere"), 0u);
}

}  // namespace

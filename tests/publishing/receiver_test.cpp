// Only our receivers' own answers confirm a connection test or a send: a server that answers
// every request alike (a static host, a front-end's catch-all route) is not one.
#include "publishing/receiver.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "platform/error.h"
#include "publish_fixture.h"
#include "support/receivers.h"

namespace {

using publishtest::json;
using publishtest::kArticlePath;
using publishtest::kSecret;
using publishtest::PublishTest;
using testsupport::RecordedRequest;
using testsupport::StubReply;

using ReceiverTest = PublishTest;

struct Platform {
  const char* name;
  const char* path;         // where articles go
  const char* tested_path;  // what the connection test asks first
};

constexpr Platform kPlatforms[] = {
    {"wordpress", kArticlePath, "/wp-json/quillory/v1/health"},
    {"laravel", "/quillory/ingest", "/quillory/ingest"},
    {"shopify", "/api/article", "/api/article"},
};

TEST_F(ReceiverTest, AServerThatIsNotOurReceiverFailsTheTestAndEverySend) {
  for (const Platform& p : kPlatforms) {
    configure_site(p.name, stub_.url() + p.path, kSecret);
    for (const auto& impostor : testsupport::impostors()) {
      SCOPED_TRACE(std::string(p.name) + ", " + impostor.name);
      testsupport::serve_everywhere(stub_, impostor);
      EXPECT_EQ(
          fails("test_site", {{"id", site_}}),
          testsupport::impostor_error(impostor, stub_.url(), stub_.url() + p.tested_path, p.name));

      // A first send, and a re-publish, whose body names the post it was stored as.
      for (const json& earlier : {json::object(), json{{"status", "published"},
                                                       {"wordpress_post_id", "881"},
                                                       {"published_at", "2026-01-02 03:04:05"}}}) {
        SCOPED_TRACE(earlier.dump());
        const std::int64_t id = make_article(earlier);
        const json before = article_row(id);
        const std::size_t sent = stub_.count("POST", p.path);
        EXPECT_EQ(fails("publish_article", {{"id", id}}),
                  testsupport::impostor_error(impostor, stub_.url(), stub_.url() + p.path, p.name));
        EXPECT_EQ(stub_.count("POST", p.path), sent + 1);
        EXPECT_EQ(article_row(id), before) << "not marked published";
        EXPECT_EQ(query("SELECT status FROM briefs WHERE id=?1", {brief_})[0]["status"],
                  "approved");
        EXPECT_TRUE(log_lines().empty());
      }
    }
  }
  // Nothing followed a redirect to where it led.
  EXPECT_EQ(stub_.count("GET", "/login") + stub_.count("POST", "/login"), 0u);
}

// The receivers as the plug-in, the package and the app answer: the empty body of the test
// stores nothing, an article is stored and named, on a first send and on a re-publish of it.
TEST_F(ReceiverTest, OurReceiversAnswersPass) {
  struct Shipped {
    const Platform& platform;
    const char* answer;
    const char* remote_id;
    bool republish_only = false;  // an answer the receiver writes only for an existing post
  };
  const Shipped rows[] = {
      {kPlatforms[0], testsupport::kPluginPost, "881"},
      {kPlatforms[0],
       R"({"image_error":"The image could not be downloaded.",)"
       R"("url":"https://tents.test/best-tents/","wordpress_post_id":881})",
       "881"},
      {kPlatforms[0], R"({"updated":true,"wordpress_post_id":881})", "881", true},
      {kPlatforms[1], R"({"post_id":12})", "12"},
      {kPlatforms[1], R"({"post_id":"p-12"})", "p-12"},
      {kPlatforms[2], R"({"post_id":12})", "12"},
  };
  stub_.reply("GET", "/wp-json/quillory/v1/health", 200, testsupport::kPluginHealth);
  for (const Shipped& row : rows) {
    const Platform& p = row.platform;
    const bool wordpress = std::string(p.name) == "wordpress";
    stub_.on("POST", p.path, [wordpress, answer = row.answer](const RecordedRequest& r) {
      if (r.body == "{}")
        return wordpress ? StubReply{200, testsupport::kPluginHealth}
                         : StubReply{422, testsupport::kIngestIncomplete};
      return StubReply{201, answer};
    });
    SCOPED_TRACE(std::string(p.name) + " " + row.answer);
    configure_site(p.name, stub_.url() + p.path, kSecret);
    EXPECT_TRUE(ok("test_site", {{"id", site_}}).is_null());
    // A re-publish is answered for the post it names.
    for (const json& earlier : {json::object(), json{{"status", "published"},
                                                     {"wordpress_post_id", row.remote_id},
                                                     {"published_at", "2026-01-02 03:04:05"}}}) {
      if (row.republish_only && earlier.empty()) continue;
      const std::int64_t id = make_article(earlier);
      EXPECT_TRUE(ok("publish_article", {{"id", id}}).is_null());
      const json stored = article_row(id);
      EXPECT_EQ(stored["status"], "published");
      EXPECT_EQ(stored["wordpress_post_id"], row.remote_id);
      EXPECT_TRUE(stored["published_at"].is_string());
      EXPECT_NE(stored["published_at"], earlier.value("published_at", json()));
    }
  }
}

// What a send records, answer by answer. Our receiver's own answer confirms only the send it
// answers: a re-publish is answered for the post it names, a first send with a new post (0 and -1
// are none, a text id only as a positive integer), and the post's address is a web address. A
// stored id is replaced only by the receiver's create answer to a re-publish, when the post it
// named is gone on the site (the plug-in finds the post by the id sent); the user is told of
// that. Nothing is recorded otherwise.
TEST_F(ReceiverTest, AnAnswerIsRecordedOnlyForThePostItNames) {
  struct Case {
    const char* name;
    const Platform& platform;
    const char* earlier_id;  // nullptr: a first send
    int status;
    const char* answer;
    const char* recorded;  // nullptr: the send fails and nothing is recorded
  };
  const Case cases[] = {
      {"a re-publish answered for another post", kPlatforms[0], "77", 200,
       R"({"url":"https://tents.test/best-tents/","wordpress_post_id":78})", nullptr},
      {"a re-publish answered with another post's update", kPlatforms[0], "77", 200,
       R"({"updated":true,"wordpress_post_id":78})", nullptr},
      {"a re-publish answered for post 0", kPlatforms[0], "77", 200,
       R"({"url":"https://tents.test/?p=0","wordpress_post_id":0})", nullptr},
      {"post 0", kPlatforms[0], nullptr, 201,
       R"({"url":"https://tents.test/?p=0","wordpress_post_id":0})", nullptr},
      {"post -1", kPlatforms[0], nullptr, 201,
       R"({"url":"https://tents.test/?p=-1","wordpress_post_id":-1})", nullptr},
      {"the update answer of post 0", kPlatforms[0], nullptr, 201,
       R"({"updated":true,"wordpress_post_id":0})", nullptr},
      // The plug-in writes it for a post that exists: a first send made none.
      {"a first send answered with an update", kPlatforms[0], nullptr, 201,
       R"({"updated":true,"wordpress_post_id":11})", nullptr},
      {"an empty address", kPlatforms[0], nullptr, 201, R"({"url":"","wordpress_post_id":881})",
       nullptr},
      {"a script address", kPlatforms[0], nullptr, 201,
       R"x({"url":"javascript:alert(1)","wordpress_post_id":881})x", nullptr},
      {"an address without a scheme", kPlatforms[0], nullptr, 201,
       R"({"url":"tents.test/best-tents/","wordpress_post_id":881})", nullptr},
      {"ingest post 0", kPlatforms[1], nullptr, 201, R"({"post_id":0})", nullptr},
      {"ingest post -1", kPlatforms[2], nullptr, 201, R"({"post_id":-1})", nullptr},
      {"ingest post \"0\"", kPlatforms[1], nullptr, 201, R"({"post_id":"0"})", nullptr},
      {"ingest post \"-1\"", kPlatforms[1], nullptr, 201, R"({"post_id":"-1"})", nullptr},
      {"ingest post \"00\"", kPlatforms[2], nullptr, 201, R"({"post_id":"00"})", nullptr},
      {"ingest post \"+5\"", kPlatforms[1], nullptr, 201, R"({"post_id":"+5"})", nullptr},
      {"ingest post \"12\"", kPlatforms[1], nullptr, 201, R"({"post_id":"12"})", "12"},
      {"ingest update of 57 answered for it", kPlatforms[1], "57", 200, R"({"post_id":57})", "57"},
      {"ingest update of 57 answered for 99", kPlatforms[1], "57", 200, R"({"post_id":99})",
       nullptr},
      // A create answer to an update does not say the post named is gone: the receiver may
      // have found the article by its slug and left that post where it was.
      {"ingest 57 answered with a create of 99", kPlatforms[1], "57", 201, R"({"post_id":99})",
       nullptr},
      {"shopify 57 answered with a create of 99", kPlatforms[2], "57", 201, R"({"post_id":"99"})",
       nullptr},
      {"ingest 57 answered with a create of \"0\"", kPlatforms[1], "57", 201, R"({"post_id":"0"})",
       nullptr},
      {"plug-in 57 gone, 99 made", kPlatforms[0], "57", 201,
       R"({"url":"https://tents.test/best-tents-2/","wordpress_post_id":99})", "99"},
      {"plug-in 57 updated, answered for 99", kPlatforms[0], "57", 200,
       R"({"url":"https://tents.test/best-tents-2/","wordpress_post_id":99})", nullptr},
      {"plug-in 57 answered with the update answer of 99", kPlatforms[0], "57", 201,
       R"({"updated":true,"wordpress_post_id":99})", nullptr},
      {"plug-in 57 gone, 0 made", kPlatforms[0], "57", 201,
       R"({"url":"https://tents.test/?p=0","wordpress_post_id":0})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM logs");
    const Platform& p = c.platform;
    configure_site(p.name, stub_.url() + p.path, kSecret);
    stub_.reply("POST", p.path, c.status, c.answer);
    json earlier = json::object();
    if (c.earlier_id)
      earlier = {{"status", "published"},
                 {"wordpress_post_id", c.earlier_id},
                 {"published_at", "2026-01-02 03:04:05"}};
    const std::int64_t id = make_article(earlier);
    const json before = article_row(id);
    if (!c.recorded) {
      EXPECT_EQ(fails("publish_article", {{"id", id}}),
                testsupport::not_our_receiver(stub_.url() + p.path, p.name));
      EXPECT_EQ(article_row(id), before) << "not marked published";
      EXPECT_TRUE(log_lines().empty());
      continue;
    }
    EXPECT_TRUE(ok("publish_article", {{"id", id}}).is_null());
    EXPECT_EQ(article_row(id)["wordpress_post_id"], c.recorded);
    const bool remade = c.earlier_id && std::string(c.earlier_id) != c.recorded;
    const std::string told = fmt::format(
        "article {}: post {} was not found on the site, so it was made again as post {}", id,
        c.earlier_id ? c.earlier_id : "", c.recorded);
    const auto lines = log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), told), remade ? 1 : 0);
  }
}

// Every exchange fails on a redirect and never follows it, whatever the request asked: the key
// and the article stay with the address they were sent to.
TEST_F(ReceiverTest, NoExchangeFollowsARedirect) {
  struct Case {
    publish::Exchange exchange;
    const char* method;
    const char* answer;  // what the address the redirect names would answer
  };
  const Case cases[] = {
      {publish::Exchange::wordpress_health, "GET", testsupport::kPluginHealth},
      {publish::Exchange::wordpress_probe, "POST", testsupport::kPluginHealth},
      {publish::Exchange::wordpress_send, "POST", testsupport::kPluginPost},
      {publish::Exchange::wordpress_prices, "POST", R"({"updated":true,"wordpress_post_id":881})"},
      {publish::Exchange::ingest_probe, "POST", R"({"post_id":12})"},
      {publish::Exchange::ingest_send, "POST", R"({"post_id":12})"},
      {publish::Exchange::custom_send, "POST", R"({"id":12})"},
      {publish::Exchange::translation_send, "POST", R"({"id":12})"},
  };
  for (const int status : {301, 302, 303, 307, 308}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(status) + " " + std::to_string(static_cast<int>(c.exchange)));
      stub_.reply(c.method, "/in", StubReply{status, "", "text/html", {{"Location", "/moved"}}});
      stub_.reply("GET", "/moved", 201, c.answer);
      stub_.reply("POST", "/moved", 201, c.answer);
      platform::http::Request req;
      req.method = c.method;
      req.url = stub_.url() + "/in";
      req.timeout = std::chrono::seconds(30);
      req.follow_redirects = true;
      req.reach = platform::http::Reach::service;
      if (std::string(c.method) == "POST") req.bytes(R"({"title":"Best tents"})");
      const std::optional<std::string> updating = c.exchange == publish::Exchange::wordpress_prices
                                                      ? std::optional<std::string>("881")
                                                      : std::nullopt;
      EXPECT_THROW(publish::receive(req, c.exchange, "wordpress", updating), Error);
    }
  }
  EXPECT_EQ(stub_.count("GET", "/moved") + stub_.count("POST", "/moved"), 0u);
}

TEST_F(ReceiverTest, ARedirectNamesWhereItLeadsWithoutItsCredentials) {
  stub_.reply("POST", kArticlePath,
              StubReply{301, "", "text/html", {{"Location", "https://other.test/in?token=abc#x"}}});
  EXPECT_EQ(fails("publish_article", {{"id", make_article()}}),
            testsupport::sent_on("https://other.test/in?token=***"));
}

}  // namespace

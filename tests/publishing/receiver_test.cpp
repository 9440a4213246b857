// Only our receivers' own answers confirm a connection test or a send: a server that answers
// every request alike (a static host, a front-end's catch-all route) is not one.
#include "publishing/receiver.h"

#include <gtest/gtest.h>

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
// stores nothing, an article is stored and named, on a first send and on a re-publish.
TEST_F(ReceiverTest, OurReceiversAnswersPass) {
  struct Shipped {
    const Platform& platform;
    const char* answer;
    const char* remote_id;
  };
  const Shipped rows[] = {
      {kPlatforms[0], testsupport::kPluginPost, "881"},
      {kPlatforms[0],
       R"({"image_error":"The image could not be downloaded.",)"
       R"("url":"https://tents.test/best-tents/","wordpress_post_id":881})",
       "881"},
      {kPlatforms[0], R"({"updated":true,"wordpress_post_id":881})", "881"},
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
    for (const json& earlier : {json::object(), json{{"status", "published"},
                                                     {"wordpress_post_id", "881"},
                                                     {"published_at", "2026-01-02 03:04:05"}}}) {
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

TEST_F(ReceiverTest, ARedirectNamesWhereItLeadsWithoutItsCredentials) {
  stub_.reply("POST", kArticlePath,
              StubReply{301, "", "text/html", {{"Location", "https://other.test/in?token=abc#x"}}});
  EXPECT_EQ(fails("publish_article", {{"id", make_article()}}),
            testsupport::sent_on("https://other.test/in?token=***"));
}

}  // namespace

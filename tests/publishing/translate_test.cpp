#include "publishing/translate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "html/sanitize.h"
#include "platform/crypto.h"
#include "platform/runtime.h"
#include "store/open.h"
#include "support/builders.h"
#include "support/busy_store.h"
#include "support/fixture.h"
#include "support/program_folder.h"
#include "support/receivers.h"
#include "support/stub_server.h"

namespace {

using json = nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;

json model_answer() {
  return {
      {"title", "Beste Zelte"},
      {"content", "<p>Zelte [INTERNAL_LINK: leichte Zelte | light tents]</p><script>x()</script>"},
      {"excerpt", "Kurz"},
      {"slug", "beste-zelte"},
      {"focus_keyword", "beste zelte"},
      {"meta_description", "Alles"},
      {"faq_items", json::array({{{"question", "F?"}, {"answer", "A."}}})}};
}

class TranslateTest : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    fill();
  }
  // This test's model, site and article in the store.
  void fill() {
    set("text_provider", "openai");
    set("openai_api_key", "sk-test");
    set("openai_base_url", stub_.url());
    stub_.on("POST", "/v1/chat/completions",
             [this](const RecordedRequest&) { return testsupport::openai_reply(answer_); });
    site_ = make_site();
    exec("UPDATE sites SET language='nl' WHERE id=?1", {site_});
    exec(
        "INSERT INTO articles (site_id, title, slug, content, excerpt, meta_title, "
        "meta_description, focus_keyword, featured_image, article_type, faq_items, status) "
        "VALUES (?1,'Beste tenten','beste-tenten','<p>Tenten</p>','Kort','','Alles over tenten',"
        "'beste tenten','data:image/png;base64,AAAA','pillar',?2,'published')",
        {site_, json::array({{{"question", "V?"}, {"answer", "A."}}}).dump()});
    article_ = query("SELECT id FROM articles")[0]["id"].get<std::int64_t>();
  }
  // Stores the versions through save_site, so the tokens are sealed as in use.
  void versions(const json& list) {
    json site = query("SELECT * FROM sites WHERE id=?1", {site_})[0];
    site["settings"] = {{"language_versions", list}};
    ok("save_site", {{"site", site}});
  }
  std::string target(const std::string& path) { return stub_.url() + path; }
  void translate(json args) {
    args["articleId"] = article_;
    EXPECT_TRUE(ok("translate_article", args).is_null());
    platform::runtime::wait_idle();
  }
  std::vector<RecordedRequest> requests_to(const std::string& path) {
    std::vector<RecordedRequest> out;
    for (auto& r : stub_.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  testsupport::StubServer stub_;
  json answer_ = model_answer();
  std::int64_t site_ = 0, article_ = 0;
};

TEST_F(TranslateTest, EachVersionIsTranslatedSentAndRecorded) {
  stub_.reply("POST", "/de", 201, R"({"data":{"id":77,"link":"https://de.test/beste-zelte"}})");
  stub_.reply("POST", "/es", 500, std::string(1000, 'x'), "text/plain");
  versions(json::array({{{"language", "de"}, {"url", target("/de")}, {"token", "tok-de-1234"}},
                        {{"language", "nl"}, {"url", target("/nl")}},
                        {{"language", ""}, {"url", target("/empty")}},
                        {{"url", target("/none")}},
                        {{"language", "fr"}},
                        {{"language", "es"}, {"url", target("/es")}}}));
  translate(json::object());
  EXPECT_EQ(events(), 1);

  // Skipped versions get no row; the others in language order.
  json rows = ok("list_translations", {{"articleId", article_}});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["language"], "de");
  EXPECT_EQ(rows[0]["status"], "done");
  EXPECT_EQ(rows[0]["url"], "https://de.test/beste-zelte");
  EXPECT_TRUE(rows[0]["error"].is_null());
  for (const char* key :
       {"create_unanswered", "error", "language", "status", "updated_at", "url", "unnamed_post"})
    EXPECT_TRUE(rows[0].contains(key)) << key;
  EXPECT_EQ(rows[0].size(), 7u);
  EXPECT_EQ(rows[0]["unnamed_post"], 0);
  EXPECT_EQ(rows[1]["language"], "es");
  EXPECT_EQ(rows[1]["status"], "failed");
  EXPECT_EQ(rows[1]["error"],
            "Target site answered 500 Internal Server Error: " + std::string(200, 'x'));
  EXPECT_EQ(rows[2]["language"], "fr");
  EXPECT_EQ(rows[2]["error"], "Target site URL is missing");
  EXPECT_EQ(
      query(
          "SELECT wordpress_post_id FROM translations WHERE language='de'")[0]["wordpress_post_id"],
      "77");

  // The model was asked once per attempted version (the one without an address included).
  auto asked = requests_to("/v1/chat/completions");
  ASSERT_EQ(asked.size(), 3u);
  json q = asked[0].json();
  EXPECT_EQ(q["model"], "gpt-4o-mini");
  EXPECT_EQ(q["temperature"], 0.3);
  std::string user = q["messages"][1]["content"];
  EXPECT_NE(user.find("Translate this article from Dutch to German."), std::string::npos);

  // The signed 11-key body, with the token as bearer credential.
  auto sent = requests_to("/de");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-de-1234");
  // The system clock's seconds (this test installs no clock).
  const std::string ts = sent[0].header("X-Quillory-Timestamp");
  ASSERT_FALSE(ts.empty());
  EXPECT_LE(std::llabs(std::stoll(ts) - std::stoll(testsupport::unix_now())), 60);
  EXPECT_EQ(sent[0].header("X-Webhook-Signature"),
            testsupport::receiver_signature(sent[0], "tok-de-1234", sent[0].body));
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  json expected = {{"article_type", "pillar"},
                   {"content", "<p>Zelte [INTERNAL_LINK: leichte Zelte | light tents]</p>"},
                   {"excerpt", "Kurz"},
                   {"faq_items", json::array({{{"question", "F?"}, {"answer", "A."}}})},
                   {"featured_image", ""},
                   {"focus_keyword", "beste zelte"},
                   {"meta_description", "Alles"},
                   {"meta_title", "Beste Zelte"},
                   {"slug", "beste-zelte"},
                   {"status", "publish"},
                   {"title", "Beste Zelte"}};
  EXPECT_EQ(sent[0].body, expected.dump());
  auto plain = requests_to("/es");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0].has_header("Authorization"));
  EXPECT_FALSE(plain[0].has_header("X-Webhook-Signature"));
  EXPECT_FALSE(plain[0].has_header("X-Quillory-Timestamp"));

  // A later failure keeps the id and address of the earlier success.
  stub_.reply("POST", "/de", 404, "gone", "text/plain");
  translate({{"languages", {"de"}}});
  json de = query("SELECT * FROM translations WHERE language='de'")[0];
  EXPECT_EQ(de["status"], "failed");
  EXPECT_EQ(de["error"], "Target site answered 404 Not Found: gone");
  // A body that is not valid UTF-8 is cut after 200 characters of valid text.
  std::string e_acute;
  for (int i = 0; i < 100; ++i) e_acute += "\xC3\xA9";
  stub_.reply("POST", "/de", 502, std::string(150, 'x') + "\xFF" + e_acute, "text/plain");
  translate({{"languages", {"de"}}});
  EXPECT_EQ(query("SELECT error FROM translations WHERE language='de'")[0]["error"],
            "Target site answered 502 Bad Gateway: " + std::string(150, 'x') + "\xEF\xBF\xBD" +
                e_acute.substr(0, 49 * 2));
  EXPECT_EQ(de["wordpress_post_id"], "77");
  EXPECT_EQ(de["url"], "https://de.test/beste-zelte");
}

TEST_F(TranslateTest, LanguageListChoosesTheVersions) {
  stub_.reply("POST", "/t", 201, R"({"id":5})");
  versions(json::array(
      {{{"language", "de"}, {"url", target("/t")}}, {{"language", "fr"}, {"url", target("/t")}}}));
  struct Case {
    json args;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {{json::object(), {"de", "fr"}},
                                   {{{"languages", nullptr}}, {"de", "fr"}},
                                   {{{"languages", json::array()}}, {}},
                                   {{{"languages", {"fr", "it"}}}, {"fr"}}};
  for (const auto& c : cases) {
    exec("DELETE FROM translations");
    int before = events();
    translate(c.args);
    EXPECT_EQ(events(), before + 1) << c.args.dump();
    std::vector<std::string> got;
    for (auto& r : ok("list_translations", {{"articleId", article_}})) got.push_back(r["language"]);
    EXPECT_EQ(got, c.rows) << c.args.dump();
  }
  EXPECT_EQ(ok("list_translations", {{"articleId", 404}}), json::array());
}

TEST_F(TranslateTest, RefusedAttemptsSendNothing) {
  struct Case {
    json answer;
    json version;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"title", "Nur Titel"}},
       {{"language", "de"}, {"url", target("/t")}},
       "The model returned no translated content"},
      {{{"title", "T"}, {"content", ""}},
       {{"language", "de"}, {"url", target("/t")}},
       "The model returned no translated content"},
      {model_answer(),
       {{"language", "de"}, {"url", "http://de.example.test/t"}, {"token", "secret-1"}},
       "The receiving address must use https to carry the site's secret"},
      {model_answer(),
       {{"language", "de"}, {"url", target("/t")}, {"token", "secret-1\r\nX-Evil: 1"}},
       "The site's key holds a line break or NUL and cannot be sent in a header"},
  };
  for (const auto& c : cases) {
    answer_ = c.answer;
    versions(json::array({c.version}));
    translate(json::object());
    json row = query("SELECT * FROM translations")[0];
    EXPECT_EQ(row["status"], "failed");
    EXPECT_EQ(row["error"], c.error);
  }
  EXPECT_EQ(requests_to("/t").size(), 0u);
}

// A 2xx is not enough: the answer must name the post, by an id or an http(s) address, and an
// update must be answered for the post that was sent. A failure keeps what an earlier attempt
// stored.
TEST_F(TranslateTest, OnlyAnAnswerThatNamesThePostIsDone) {
  struct Case {
    const char* name;
    json earlier_id;  // of an earlier attempt, sent again so the target updates that post
    StubReply reply;
    const char* status;
    json id, url;                // stored afterwards
    testsupport::Echo echo{};    // set: the reply's body is the request's made over so
    json earlier_url = nullptr;  // the address the earlier attempt stored
    std::string error{};         // of a failed attempt; "" for the receiver's refusal
  };
  const std::string html = "<!doctype html><html><body><div id=\"root\"></div></body></html>";
  std::vector<Case> cases = {
      {"an empty object", nullptr, {200, "{}"}, "failed", nullptr, nullptr},
      {"a bare success", nullptr, {200, R"({"ok":true})"}, "failed", nullptr, nullptr},
      {"a page", nullptr, {200, html, "text/html"}, "failed", nullptr, nullptr},
      {"only a script address",
       nullptr,
       {201, R"x({"url":"javascript:alert(1)"})x"},
       "failed",
       nullptr,
       nullptr},
      {"an id and a script address",
       nullptr,
       {201, R"x({"link":"javascript:alert(1)","wordpress_post_id":9})x"},
       "done",
       "9",
       nullptr},
      // The post is made, but without its id an update would make a second one.
      {"only a web address",
       nullptr,
       {201, R"({"url":"https://de.test/zelte/"})"},
       "failed",
       nullptr,
       "https://de.test/zelte/",
       {},
       nullptr,
       "The target site made the translation at https://de.test/zelte/ but named no id for it, "
       "so an update would make a second post there. It is not sent again. If that post is no "
       "longer there, use \"Publish as new post\" beside this language."},
      {"an update answered for its post",
       "41",
       {200, R"({"url":"https://de.test/zelte/","wordpress_post_id":41})"},
       "done",
       "41",
       "https://de.test/zelte/"},
      {"an update answered for another post",
       "41",
       {200, R"({"url":"https://de.test/zelte-2/","wordpress_post_id":42})"},
       "failed",
       "41",
       nullptr},
      // The plug-in makes the post again when the one sent is gone there, and says so by its
      // create answer.
      {"an update whose post is gone, made again",
       "41",
       {201, R"({"url":"https://de.test/zelte-2/","wordpress_post_id":42})"},
       "done",
       "42",
       "https://de.test/zelte-2/"},
      {"an update answered by another receiver's create",
       "41",
       {201, R"({"id":42,"url":"https://de.test/zelte-2/"})"},
       "failed",
       "41",
       nullptr},
      // 0 and -1 name no post, with or without an address.
      {"post 0", nullptr, {201, R"({"id":0})"}, "failed", nullptr, nullptr},
      {"post -1", nullptr, {201, R"({"id":-1})"}, "failed", nullptr, nullptr},
      {"post \"0\"", nullptr, {201, R"({"id":"0"})"}, "failed", nullptr, nullptr},
      {"post \"-1\"", nullptr, {201, R"({"id":"-1"})"}, "failed", nullptr, nullptr},
      {"post \"77\"", nullptr, {201, R"({"id":"77"})"}, "done", "77", nullptr},
      {"post 0 with an address",
       nullptr,
       {201, R"({"id":0,"url":"https://de.test/zelte/"})"},
       "failed",
       nullptr,
       nullptr},
  };
  const std::string stored_url = "https://de.test/zelte/";
  // An update names its post by the id sent or, without an id, by the address stored for it;
  // what the answer leaves out stays as stored, and another address is not taken.
  cases.push_back({"an update answered with another address",
                   "41",
                   {200, R"({"url":"https://de.test/other/"})"},
                   "failed",
                   "41",
                   stored_url,
                   {},
                   stored_url});
  cases.push_back({"an update answered with its stored address",
                   "41",
                   {200, R"({"url":"https://de.test/zelte/"})"},
                   "done",
                   "41",
                   stored_url,
                   {},
                   stored_url});
  cases.push_back({"an update answered with an address and nothing stored",
                   "41",
                   {200, R"({"url":"https://de.test/zelte/"})"},
                   "failed",
                   "41",
                   nullptr});
  cases.push_back({"an update answered with its id alone",
                   "41",
                   {200, R"({"id":41})"},
                   "done",
                   "41",
                   stored_url,
                   {},
                   stored_url});
  // A server that sends the request back names no post of its own, even with an id added.
  cases.push_back({"the request sent back with an id",
                   nullptr,
                   {201},
                   "failed",
                   nullptr,
                   nullptr,
                   testsupport::echo_with({{"id", 101}})});
  cases.push_back({"an update sent back", "41", {200}, "failed", "41", nullptr, [](json sent) {
                     return sent;
                   }});
  versions(json::array({{{"language", "de"}, {"url", target("/t")}}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM translations");
    if (!c.earlier_id.is_null())
      exec(
          "INSERT INTO translations (article_id, language, status, wordpress_post_id, url) "
          "VALUES (?1,'de','done',?2,?3)",
          {article_, c.earlier_id.get<std::string>(), db::Param::from_json(c.earlier_url)});
    if (c.echo)
      stub_.on("POST", "/t", [&c](const RecordedRequest& r) {
        StubReply echoed = c.reply;
        echoed.body = c.echo(r.json()).dump();
        return echoed;
      });
    else
      stub_.reply("POST", "/t", c.reply);
    translate(json::object());
    const json row = query("SELECT * FROM translations")[0];
    EXPECT_EQ(row["status"], c.status);
    EXPECT_EQ(row["wordpress_post_id"], c.id);
    EXPECT_EQ(row["url"], c.url);
    EXPECT_EQ(ok("list_translations", {{"articleId", article_}})[0]["url"], c.url);
    if (std::string(c.status) == "failed")
      EXPECT_EQ(row["error"],
                c.error.empty() ? testsupport::not_our_receiver(target("/t")) : c.error);
  }
}

// A translation whose site named only its address is not sent again, nor asked of the model:
// an update without its id would make a second post there.
TEST_F(TranslateTest, APostKnownOnlyByItsAddressIsNotSentAgain) {
  stub_.reply("POST", "/de", 201, R"({"url":"https://de.test/zelte/"})");
  versions(json::array({{{"language", "de"}, {"url", target("/de")}}}));
  translate(json::object());
  const std::size_t asked = requests_to("/v1/chat/completions").size();
  translate(json::object());
  EXPECT_EQ(requests_to("/de").size(), 1u);
  EXPECT_EQ(requests_to("/v1/chat/completions").size(), asked);
  const json row = query("SELECT * FROM translations")[0];
  EXPECT_EQ(row["status"], "failed");
  EXPECT_EQ(row["url"], "https://de.test/zelte/");
  EXPECT_TRUE(row["wordpress_post_id"].is_null());

  // So is one an earlier version of this program counted as done.
  exec("UPDATE translations SET status='done', error=NULL");
  translate(json::object());
  EXPECT_EQ(requests_to("/de").size(), 1u);
  EXPECT_EQ(query("SELECT status FROM translations")[0]["status"], "failed");
  EXPECT_EQ(ok("list_translations", {{"articleId", article_}})[0]["unnamed_post"], 1);

  // The way out: told that post is gone, the run sends the translation as a new post, and
  // updates it by its id from then on. Told of another address (a press from before the post
  // now stored was made), it sends nothing.
  translate({{"languages", {"de"}}, {"goneUrl", "https://de.test/other/"}});
  EXPECT_EQ(requests_to("/de").size(), 1u);
  stub_.reply("POST", "/de", 201, R"({"wordpress_post_id":58,"url":"https://de.test/zelte-2/"})");
  translate({{"languages", {"de"}}, {"goneUrl", "https://de.test/zelte/"}});
  ASSERT_EQ(requests_to("/de").size(), 2u);
  EXPECT_FALSE(requests_to("/de")[1].json().contains("wordpress_post_id"));
  EXPECT_EQ(
      query("SELECT status, wordpress_post_id, url FROM translations")[0],
      json({{"status", "done"}, {"wordpress_post_id", "58"}, {"url", "https://de.test/zelte-2/"}}));
  EXPECT_EQ(ok("list_translations", {{"articleId", article_}})[0]["unnamed_post"], 0);
  stub_.reply("POST", "/de", 200, R"({"wordpress_post_id":58})");
  translate({{"languages", {"de"}}, {"goneUrl", "https://de.test/zelte-2/"}});
  ASSERT_EQ(requests_to("/de").size(), 3u);
  EXPECT_EQ(requests_to("/de")[2].json()["wordpress_post_id"], "58");
  EXPECT_EQ(query("SELECT wordpress_post_id FROM translations")[0]["wordpress_post_id"], "58");
}

// Your own API finds no post by its slug: a translation's create to it that went out and got no
// answer may have made the post, so no run sends another until the user says it made none
// ("Publish as new post" beside the language, which names the create it was shown). An answer,
// or a create that never left, frees the next run. The mark is on the row before the create
// leaves, so a kill during the send keeps it too.
TEST_F(TranslateTest, ACreateToYourOwnApiWithoutAnAnswerMakesNoSecondPost) {
  using namespace std::chrono_literals;
  const std::string words =
      "The last create of this translation sent to your API got no answer, so it may have made "
      "the post: check the target site. Nothing was sent again. If no post was made, press "
      "\"Publish as new post\" beside this language.";
  const std::string api = target("/api");
  const std::string nobody =
      "http://127.0.0.1:" + std::to_string(testsupport::free_loopback_port()) + "/api";
  struct Case {
    const char* name;
    testsupport::StubReply create;  // the answer to the first create
    json earlier_mark;              // the row's mark before, pressed as the way out
    bool unanswered;                // the first create leaves the mark
    bool stated_timeout = false;    // the client's own time-out, not the tests' longer one
    bool refused = false;           // nothing listens at the address
  };
  const std::vector<Case> cases = {
      {"no answer within the time-out", {.body = "late", .delay = 24h}, nullptr, true, true},
      {"hung up on", {.hang_up = true}, nullptr, true},
      {"the way out hung up on", {.hang_up = true}, "5eed", true},
      {"answered 500", {.status = 500, .body = "down"}, nullptr, false},
      {"the way out refused", {}, "5eed", false, false, true},
  };
  const std::int64_t own = make_site("Own API");
  // The version's address is the create address of the user's site on its own API.
  auto at = [&](const std::string& address) {
    exec("UPDATE sites SET webhook_url=?1, settings='{\"platform\":\"custom\"}' WHERE id=?2",
         {address, own});
    versions(json::array({{{"language", "de"}, {"url", address}}}));
  };
  auto row = [&] { return query("SELECT * FROM translations")[0]; };
  auto creates = [&] {
    std::size_t n = 0;
    for (const auto& r : requests_to("/api")) n += !r.json().contains("wordpress_post_id");
    return n;
  };
  const testsupport::StubReply made{201, R"({"id":99,"url":"https://de.test/zelte/"})"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM translations");
    if (!c.earlier_mark.is_null())
      exec(
          "INSERT INTO translations (article_id, language, status, create_unanswered) VALUES "
          "(?1,'de','failed',?2)",
          {article_, c.earlier_mark.get<std::string>()});
    at(c.refused ? nobody : api);
    std::atomic<bool> marked_while_sent{false};
    stub_.on("POST", "/api", [&](const RecordedRequest&) {
      const json mark = row()["create_unanswered"];
      marked_while_sent = mark.is_string() && mark != c.earlier_mark;
      return c.create;
    });
    const std::size_t before = creates();
    json first = {{"languages", {"de"}}};
    if (!c.earlier_mark.is_null()) first["createUnanswered"] = c.earlier_mark;
    {
      std::optional<std::chrono::milliseconds> least;
      if (c.stated_timeout) least = platform::http::set_least_timeout(0ms);
      translate(first);
      // The run waits out the target's whole time-out, longer than the usual wait for it.
      if (least) EXPECT_TRUE(platform::runtime::wait_idle(2min));
      if (least) platform::http::set_least_timeout(*least);
    }
    EXPECT_EQ(creates(), before + (c.refused ? 0 : 1));
    if (!c.refused) EXPECT_TRUE(marked_while_sent);
    EXPECT_EQ(row()["status"], "failed");
    const json mark = row()["create_unanswered"];
    EXPECT_EQ(mark.is_string(), c.unanswered) << mark;
    const std::size_t asked = requests_to("/v1/chat/completions").size();

    stub_.reply("POST", "/api", made);
    if (c.refused) at(api);
    if (c.unanswered) {
      // Neither a run nor a second press of the way out shown before sends anything.
      std::vector<json> presses = {json::object(), first};
      for (const json& press : presses) translate(press);
      EXPECT_EQ(creates(), before + 1);
      EXPECT_EQ(row()["create_unanswered"], mark);
      json listed = ok("list_translations", {{"articleId", article_}})[0];
      EXPECT_EQ(listed["status"], "failed");
      EXPECT_EQ(listed["error"], words);
      EXPECT_EQ(listed["create_unanswered"], mark);
      translate({{"languages", {"de"}}, {"createUnanswered", mark}});
    } else {
      translate(json::object());
    }
    // One create more, with the reply kept from the first.
    EXPECT_EQ(creates(), before + (c.refused ? 1 : 2));
    EXPECT_EQ(requests_to("/v1/chat/completions").size(), asked);
    EXPECT_EQ(row()["status"], "done");
    EXPECT_EQ(row()["wordpress_post_id"], "99");
    EXPECT_TRUE(row()["create_unanswered"].is_null());
  }
}

TEST_F(TranslateTest, ARetranslationUpdatesThePostItMade) {
  // Like the WordPress receiver: a known id updates that post, anything else makes a new one.
  std::atomic<int> made{0};
  stub_.on("POST", "/de", [&](const RecordedRequest& r) {
    json body = r.json();
    if (body.contains("wordpress_post_id"))
      return StubReply{200, json{{"wordpress_post_id", body["wordpress_post_id"]}}.dump()};
    return StubReply{201, json{{"wordpress_post_id", 40 + ++made}}.dump()};
  });
  versions(json::array({{{"language", "de"}, {"url", target("/de")}}}));
  translate(json::object());
  translate(json::object());
  translate(json::object());

  auto sent = requests_to("/de");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_FALSE(sent[0].json().contains("wordpress_post_id"));
  EXPECT_EQ(sent[1].json()["wordpress_post_id"], "41");
  EXPECT_EQ(sent[2].json()["wordpress_post_id"], "41");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(query("SELECT wordpress_post_id FROM translations")[0]["wordpress_post_id"], "41");
}

// A second press while the first run's send is on its way waits for it: one post on the target,
// which the second run updates.
TEST_F(TranslateTest, OverlappingRunsMakeOnePostOnTheTarget) {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int seen = 0, made = 0;
  stub_.on("POST", "/de", [&](const RecordedRequest& r) {
    const json body = r.json();
    std::unique_lock lk(m);
    ++seen;
    cv.notify_all();
    cv.wait(lk, [&] { return open; });
    if (body.contains("wordpress_post_id"))
      return StubReply{200, json{{"wordpress_post_id", body["wordpress_post_id"]}}.dump()};
    return StubReply{201, json{{"wordpress_post_id", 40 + ++made}}.dump()};
  });
  versions(json::array({{{"language", "de"}, {"url", target("/de")}}}));
  EXPECT_TRUE(ok("translate_article", {{"articleId", article_}}).is_null());
  {
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return seen == 1; });
  }
  EXPECT_TRUE(ok("translate_article", {{"articleId", article_}}).is_null());
  {
    std::lock_guard lk(m);
    open = true;
  }
  cv.notify_all();
  platform::runtime::wait_idle();

  auto sent = requests_to("/de");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].json().contains("wordpress_post_id"));
  EXPECT_EQ(sent[1].json()["wordpress_post_id"], "41");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(query("SELECT wordpress_post_id, status FROM translations")[0],
            json({{"wordpress_post_id", "41"}, {"status", "done"}}));
}

// The post a run made on the target is what the next run updates. Neither a store busy
// elsewhere as the target answers, nor a store that cannot take the run's start (a trigger
// stands in for a full disk) may leave that post unknown to a run that then sends.
TEST_F(TranslateTest, APostMadeOnTheTargetIsNeverSentForAgain) {
  int made = 0;
  std::optional<testsupport::BusyElsewhere> busy;
  stub_.on("POST", "/de", [&](const RecordedRequest& r) {
    const json body = r.json();
    if (body.contains("wordpress_post_id"))
      return StubReply{200, json{{"wordpress_post_id", body["wordpress_post_id"]}}.dump()};
    if (busy) busy->hold();
    return StubReply{201, json{{"wordpress_post_id", 40 + ++made}}.dump()};
  });
  versions(json::array({{{"language", "de"}, {"url", target("/de")}}}));

  busy.emplace(*db_);
  translate(json::object());
  EXPECT_EQ(busy->pauses(), 1);
  busy.reset();
  EXPECT_EQ(query("SELECT wordpress_post_id, status FROM translations")[0],
            json({{"wordpress_post_id", "41"}, {"status", "done"}}));

  exec(
      "CREATE TRIGGER full_disk BEFORE UPDATE ON translations "
      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  translate(json::object());
  exec("DROP TRIGGER full_disk");
  translate(json::object());

  auto sent = requests_to("/de");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].json()["wordpress_post_id"], "41");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(requests_to("/v1/chat/completions").size(), 2u);
}

// A kill while the translation waits for room under the memory ceiling (other saves hold all of
// it) loses no paid reply: it is on the translation's row before the wait, and the next run
// sends it without asking the model again. Each run in a process of its own.
using TranslateRestartDeathTest = TranslateTest;
TEST_F(TranslateRestartDeathTest, AReplyWaitingForRoomSurvivesARestart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testsupport::ProgramFolder folder;
  // The program started in the folder; the versions name this process's stub.
  auto start = [&] {
    folder.enter();
    db_ = testsupport::open_layers(app_);
    if (query("SELECT id FROM articles").empty()) fill();
    site_ = query("SELECT id FROM sites")[0]["id"].get<std::int64_t>();
    article_ = query("SELECT id FROM articles")[0]["id"].get<std::int64_t>();
    set("openai_base_url", stub_.url());
    versions(json::array({{{"language", "de"}, {"url", target("/de")}, {"token", "tok-de-1234"}}}));
  };
  auto killed_while_waiting = [&] {
    start();
    auto others = sanitize::hold_ceiling_but(0);
    std::thread([&] {
      try {
        translate::translate_all(*db_, article_, std::nullopt);
      } catch (const std::exception&) {
      }
    }).detach();
    sanitize::await_ceiling_waiters(1);
    testsupport::ChildExpect expect;
    expect(requests_to("/v1/chat/completions").size() == 1, "model calls before the kill");
    expect(requests_to("/de").empty(), "sent before the kill");
    const json row = query("SELECT kept_reply FROM translations")[0];
    expect(row["kept_reply"].is_string(), "not kept " + row.dump());
    std::_Exit(expect.failed);
  };
  EXPECT_EXIT(killed_while_waiting(), ::testing::ExitedWithCode(0), "");

  start();
  stub_.reply("POST", "/de", 201, R"({"wordpress_post_id":77})");
  translate(json::object());
  EXPECT_EQ(requests_to("/v1/chat/completions").size(), 0u);
  const auto sent = requests_to("/de");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-de-1234");
  EXPECT_EQ(sent[0].json()["title"], "Beste Zelte");
  EXPECT_EQ(sent[0].json()["content"], "<p>Zelte [INTERNAL_LINK: leichte Zelte | light tents]</p>");
  EXPECT_EQ(query("SELECT status, wordpress_post_id, kept_reply FROM translations")[0],
            json({{"status", "done"}, {"wordpress_post_id", "77"}, {"kept_reply", nullptr}}));
}

// The kept reply serves only the question it answered and goes once it is refused: a send that
// failed keeps it for the next run, an edited article asks the model anew, and a reply that is
// not usable content is asked for again.
TEST_F(TranslateTest, AKeptReplyServesItsOwnQuestionOnly) {
  versions(json::array({{{"language", "de"}, {"url", target("/de")}}}));
  auto asked = [&] { return requests_to("/v1/chat/completions").size(); };
  auto kept = [&] { return query("SELECT kept_reply FROM translations")[0]["kept_reply"]; };

  stub_.reply("POST", "/de", 500, "down", "text/plain");
  translate(json::object());
  EXPECT_EQ(asked(), 1u);
  EXPECT_TRUE(kept().is_string());
  stub_.reply("POST", "/de", 201, R"({"wordpress_post_id":77})");
  translate(json::object());
  EXPECT_EQ(asked(), 1u);
  EXPECT_TRUE(kept().is_null());
  EXPECT_EQ(requests_to("/de").size(), 2u);

  answer_ = {{"title", "Nur Titel"}};
  translate(json::object());
  EXPECT_EQ(asked(), 2u);
  EXPECT_TRUE(kept().is_null());
  EXPECT_EQ(requests_to("/de").size(), 2u);

  answer_ = model_answer();
  stub_.reply("POST", "/de", 500, "down", "text/plain");
  translate(json::object());
  EXPECT_EQ(asked(), 3u);
  EXPECT_TRUE(kept().is_string());
  exec("UPDATE articles SET content='<p>Andere tenten</p>' WHERE id=?1", {article_});
  stub_.reply("POST", "/de", 200, R"({"wordpress_post_id":"77"})");
  translate(json::object());
  EXPECT_EQ(asked(), 4u);
  EXPECT_NE(requests_to("/v1/chat/completions")[3].body.find("Andere tenten"), std::string::npos);
  EXPECT_EQ(query("SELECT status, kept_reply FROM translations")[0],
            json({{"status", "done"}, {"kept_reply", nullptr}}));
}

TEST_F(TranslateTest, RunLevelFailuresAreLoggedAndShown) {
  versions(json::array(
      {{{"language", "de"}, {"url", target("/t")}}, {{"language", "fr"}, {"url", target("/t")}}}));
  exec("DELETE FROM settings WHERE key='openai_api_key'");
  translate({{"languages", {"de"}}});
  EXPECT_EQ(events(), 1);
  // Without a model client the chosen version shows the reason; nothing was sent.
  json rows = ok("list_translations", {{"articleId", article_}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["language"], "de");
  EXPECT_EQ(rows[0]["status"], "failed");
  const std::string reason = rows[0]["error"];
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(stub_.requests().empty());

  EXPECT_THROW(translate::translate_all(*db_, 999, std::nullopt), std::exception);
  std::vector<std::string> lines;
  for (auto& r : query("SELECT message, brief_id FROM logs ORDER BY id")) {
    EXPECT_TRUE(r["brief_id"].is_null());
    lines.push_back(r["message"]);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "article " + std::to_string(article_) + ": translation failed: " + reason,
                       "article 999: translation failed: article not found"}));
}

TEST_F(TranslateTest, RowsLeftRunningFailAtTheNextStart) {
  exec(
      "INSERT INTO translations (article_id, language, status, wordpress_post_id) VALUES "
      "(?1,'de','running','41'),(?1,'fr','done','42'),(?1,'es','failed','43')",
      {article_});
  auto db2 = db::open_store();  // the next start on the same data directory
  auto lk = db2->lock();
  auto rows =
      db::rows(lk,
               "SELECT language, status, error, wordpress_post_id FROM translations ORDER BY "
               "language");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["language"], "de");
  EXPECT_EQ(rows[0]["status"], "failed");
  EXPECT_EQ(rows[0]["error"],
            "Interrupted because the app was closed. Press the button to try again.");
  EXPECT_EQ(rows[0]["wordpress_post_id"], "41");
  EXPECT_EQ(rows[1]["status"], "failed");
  EXPECT_TRUE(rows[1]["error"].is_null());
  EXPECT_EQ(rows[2]["status"], "done");
}

TEST_F(TranslateTest, AnthropicKeepsItsModel) {
  set("text_provider", "anthropic");
  set("anthropic_api_key", "ak");
  set("anthropic_model", "claude-test");
  set("anthropic_base_url", stub_.url());
  stub_.on("POST", "/v1/messages",
           [this](const RecordedRequest&) { return testsupport::anthropic_reply(answer_); });
  stub_.reply("POST", "/t", 200, R"({"wordpress_post_id":"","post_id":5})");
  versions(json::array({{{"language", "de"}, {"url", target("/t")}}}));
  translate(json::object());
  EXPECT_EQ(requests_to("/v1/messages").at(0).json()["model"], "claude-test");
  EXPECT_EQ(query("SELECT wordpress_post_id FROM translations")[0]["wordpress_post_id"], "5");
}

TEST_F(TranslateTest, LanguageVersionsAndTheAutomaticSwitch) {
  struct Case {
    json settings;
    std::optional<std::string> auto_translate;
    bool expected;
  };
  const json one = {{"language_versions", json::array({{{"language", "de"}}})}};
  const std::vector<Case> cases = {
      {one, std::nullopt, true},
      {one, "1", true},
      {one, "", true},
      {one, "0", false},
      {{{"language_versions", json::array()}}, std::nullopt, false},
      {{{"language_versions", "de"}}, std::nullopt, false},
      {json::object(), std::nullopt, false},
  };
  for (const auto& c : cases) {
    exec("UPDATE sites SET settings=?1 WHERE id=?2", {c.settings.dump(), site_});
    exec("DELETE FROM settings WHERE key='auto_translate'");
    if (c.auto_translate) set("auto_translate", *c.auto_translate);
    EXPECT_EQ(translate::has_language_versions(*db_, site_), c.expected) << c.settings.dump();
  }
  exec("UPDATE sites SET settings='not json' WHERE id=?1", {site_});
  EXPECT_FALSE(translate::has_language_versions(*db_, site_));
  EXPECT_FALSE(translate::has_language_versions(*db_, 404));
}

TEST(TranslatePrompt, ExactTextsWithFaqAndMetaTitleFallback) {
  translate::TranslationJob job;
  job.source_language = "nl";
  job.target_language = "xx";
  job.title = "Beste tenten";
  job.slug = "beste-tenten";
  job.focus_keyword = "tenten";
  job.meta_description = "Over tenten";
  job.excerpt = "Kort";
  job.content = "<p>Tekst</p>";
  job.faq_items = json::array({{{"question", "Q1?"}, {"answer", "A1."}}, {{"question", 5}}});
  auto p = translate::build_translation_prompt(job);
  EXPECT_EQ(
      p.system,
      "You are a professional SEO content translator. Translate content from Dutch to xx.\n"
      "\nRULES:\n1. Preserve ALL HTML tags exactly - only translate text content inside tags\n"
      "2. Never modify tag attributes, class names, IDs, or URLs\n"
      "3. Keep [INTERNAL_LINK: ...] placeholders EXACTLY as they are\n"
      "4. Keep [PRODUCT_BLOCK: ...] shortcodes EXACTLY as they are\n"
      "5. Maintain the same tone, style and SEO optimization\n"
      "6. Translate naturally - not word-for-word\n"
      "7. Return ONLY valid JSON, no markdown code blocks");
  EXPECT_EQ(p.user,
            "Translate this article from Dutch to xx.\n\nTITLE: Beste tenten\nSLUG: beste-tenten\n"
            "FOCUS KEYWORD: tenten\nMETA TITLE: Beste tenten\nMETA DESCRIPTION: Over tenten\n"
            "EXCERPT: Kort\n\nHTML CONTENT:\n<p>Tekst</p>\n\nFAQ ITEMS TO TRANSLATE:\n"
            "1. Q: Q1?\n   A: A1.\n2. Q: \n   A: \n\n"
            "Return ONLY this JSON (no markdown, no code blocks):\n{\n"
            "  \"title\": \"translated title\",\n  \"content\": \"translated HTML content\",\n"
            "  \"excerpt\": \"translated excerpt\",\n"
            "  \"meta_title\": \"translated meta title (max 60 chars)\",\n"
            "  \"meta_description\": \"translated meta description (max 155 chars)\",\n"
            "  \"slug\": \"url-friendly-translated-slug\",\n"
            "  \"focus_keyword\": \"translated focus keyword\",\n"
            "  \"faq_items\": [{\"question\": \"...\", \"answer\": \"...\"}]\n}");
  job.faq_items = json::array();
  job.meta_title = "Meta";
  p = translate::build_translation_prompt(job);
  EXPECT_NE(p.user.find("META TITLE: Meta\n"), std::string::npos);
  EXPECT_NE(p.user.find("<p>Tekst</p>\n\nReturn ONLY"), std::string::npos);
}

TEST(TranslatePayload, FallbacksOfTheBody) {
  translate::TranslationJob job;
  job.title = "Bron";
  job.article_type = "";
  json body =
      translate::build_payload(job, {{"meta_title", ""}, {"faq_items", "x"}, {"content", 5}});
  EXPECT_EQ(body["title"], "Bron");
  EXPECT_EQ(body["meta_title"], "");
  EXPECT_EQ(body["article_type"], "standard");
  EXPECT_EQ(body["faq_items"], json::array());
  EXPECT_EQ(body["content"], "");
  EXPECT_EQ(body.size(), 11u);
  EXPECT_EQ(translate::build_payload(job, {{"title", "Doel"}})["meta_title"], "Doel");
  EXPECT_EQ(translate::build_payload(job, json::array())["title"], "Bron");
}

TEST(TranslateReply, IdAndAddressRules) {
  struct Case {
    json reply;
    std::optional<std::string> id, url;
  };
  const std::vector<Case> cases = {
      {{{"data", {{"id", 77}, {"link", "https://x.test/a"}}}}, "77", "https://x.test/a"},
      {{{"wordpress_post_id", ""}, {"post_id", 5}}, "5", std::nullopt},
      {{{"wordpress_post_id", "wp9"}, {"id", 1}, {"url", ""}, {"link", "https://x.test/l"}},
       "wp9",
       "https://x.test/l"},
      {{{"id", 2.5}, {"wordpress_url", "http://x.test/w"}, {"link", "https://x.test/l"}},
       "2.5",
       "http://x.test/w"},
      // Only an http(s) address is kept: it is listed as a link.
      {{{"id", 3}, {"url", "javascript:alert(1)"}, {"link", "https://x.test/l"}},
       "3",
       "https://x.test/l"},
      {{{"id", 3}, {"url", "JavaScript:alert(1)"}}, "3", std::nullopt},
      {{{"id", 3}, {"url", "data:text/html,<script>x()</script>"}}, "3", std::nullopt},
      {{{"id", 3}, {"url", "/beste-zelte"}}, "3", std::nullopt},
      {{{"id", 3}, {"url", "https://"}}, "3", std::nullopt},
      {{{"post_id", nullptr}, {"data", "x"}}, std::nullopt, std::nullopt},
      {json::object(), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = translate::parse_publish_response(c.reply);
    EXPECT_EQ(r.remote_id, c.id) << c.reply.dump();
    EXPECT_EQ(r.url, c.url) << c.reply.dump();
  }
}

TEST(TranslateLanguageName, KnownCodesOnly) {
  for (auto [code, name] : std::vector<std::pair<std::string, std::string>>{{"nl", "Dutch"},
                                                                            {"is", "Icelandic"},
                                                                            {"xx", "xx"},
                                                                            {"NL", "NL"},
                                                                            {"", ""},
                                                                            {"nld", "nld"}})
    EXPECT_EQ(translate::language_name(code), name);
}

}  // namespace

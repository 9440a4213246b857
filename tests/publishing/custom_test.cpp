/*
 * Follows an article to a user's own API: a payload is built in the chosen format or from a
 * template, sent as a create or an update, and the post id is read from the reply. The first tests
 * call the template, payload and id functions directly; the CustomSendTest ones run the publish
 * commands against a stub server and then look at the requests, the article row and the log. Much
 * of it guards against duplicate posts. What happens after a failed update or an unanswered create
 * depends on three stored marks: update_answered on the site, and remade_post_id and
 * create_unanswered on the article.
 */
#include "publishing/custom.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/unicode.h"
#include "publish_fixture.h"
#include "publishing/send.h"

namespace {

using publishtest::json;
using publishtest::kSecret;
using publishtest::PublishTest;
using testsupport::StubReply;

// One value of each JSON type. The content holds {{title}} itself, which shows whether filled-in
// text is rendered a second time.
const json kVars = {{"title", "Tents"},
                    {"slug", "tents"},
                    {"id", 42},
                    {"published", true},
                    {"category", nullptr},
                    {"secondary_keywords", json::array({"a", "b"})},
                    {"faq_items", json::array({{{"q", 1}}})},
                    {"content", "<p>{{title}}</p>"}};

TEST(RenderTemplate, Cases) {
  struct Case {
    const char* name;
    json tpl;
    json want;
  };
  // A string that is nothing but one placeholder becomes the value with its type, so "{{id}}"
  // gives the number 42. Inside longer text the value is written out as text. An unknown name
  // gives null in the first case and stays as typed in the second. In longer text content goes in
  // first, so the {{title}} it holds is filled afterwards; as a whole value it is returned
  // untouched.
  const Case cases[] = {
      {"whole values keep their type",
       {{"k", "{{secondary_keywords}}"}, {"p", "{{published}}"}, {"i", "{{id}}"}},
       {{"k", json::array({"a", "b"})}, {"p", true}, {"i", 42}}},
      {"spaces around and inside a whole value", " {{ title }} ", "Tents"},
      {"inner spaces in a longer text stay", "x {{ title }}", "x {{ title }}"},
      {"in a longer text", "Read {{title}}!", "Read Tents!"},
      {"unknown whole value is null", "{{nope}}", nullptr},
      {"empty name is null", "{{}}", nullptr},
      {"unknown in a longer text stays", "a {{nope}}", "a {{nope}}"},
      {"two placeholders are text", "{{title}} and {{slug}}", "Tents and tents"},
      {"arrays as compact JSON", "{{faq_items}} more", R"([{"q":1}] more)"},
      {"booleans as text", "is {{published}}", "is true"},
      {"null as empty text", "cat: {{category}}", "cat: "},
      {"content filled before title", "body {{content}}", "body <p>Tents</p>"},
      {"whole content keeps inner braces", "{{content}}", "<p>{{title}}</p>"},
      {"keys are not rendered", {{"{{slug}}", 1}}, {{"{{slug}}", 1}}},
      {"numbers, null and arrays pass", json::array({1, nullptr, "{{id}}"}),
       json::array({1, nullptr, 42})},
  };
  for (const auto& c : cases) EXPECT_EQ(publish::render_template(c.tpl, kVars), c.want) << c.name;
  // A title holding {{content}} stays: content was filled before title was.
  json vars = {{"content", "C"}, {"title", "T {{content}}"}};
  // As a whole value the title is returned unrendered, braces included.
  EXPECT_EQ(publish::render_template("{{title}}", vars), "T {{content}}");
  EXPECT_EQ(publish::render_template("x {{title}}", vars), "x T {{content}}");
}

TEST(CustomPayload, FormatsAndTemplateErrors) {
  // Two odd values: the image is a data URL instead of an address, and faq_items is a string where
  // a list belongs.
  const json article = {{"id", 5},
                        {"title", "Tents"},
                        {"wordpress_post_id", "9"},
                        {"featured_image", "data:image/png;base64,AA"},
                        {"faq_items", "bad"}};
  // The site row keeps its settings as JSON text, so the custom part is dumped as it would be in
  // the database.
  auto site_with = [](json custom) {
    return json{{"domain", "d.test"}, {"settings", json{{"custom", custom}}.dump()}};
  };
  json standard =
      publish::build_custom_payload(article, site_with(json::object()), true, "publish");
  // Pins the number of fields in the standard format, so a field added or lost shows up here. The
  // old post's id is not among them, although the article has one.
  EXPECT_EQ(standard.size(), 23u);
  EXPECT_FALSE(standard.contains("remote_id"));
  EXPECT_EQ(standard["featured_image_base64"], "data:image/png;base64,AA");
  // The string "bad" is replaced by an empty list, so the receiver gets a list in either case.
  EXPECT_EQ(standard["faq_items"], json::array());
  EXPECT_EQ(standard["author"], "Quillory");
  // Format names are matched by exact case: "WordPress" is not "wordpress" and falls back to the
  // standard format. Settings that do not parse fall back to it too.
  EXPECT_EQ(
      publish::build_custom_payload(article, site_with({{"format", "WordPress"}}), true, "publish"),
      standard);
  EXPECT_EQ(
      publish::build_custom_payload(article, {{"settings", "not json"}}, true, "publish").size(),
      23u);

  json wp =
      publish::build_custom_payload(article, site_with({{"format", "wordpress"}}), false, "draft");
  EXPECT_EQ(wp.size(), 11u);
  EXPECT_EQ(wp["status"], "draft");
  // The article's image is embedded data, so there is no address to give.
  EXPECT_EQ(wp["featured_image_url"], "");
  EXPECT_FALSE(wp.contains("publish_date"));

  EXPECT_EQ(
      publish::build_custom_payload(article, site_with({{"format", "ingest"}}), true, "publish"),
      publish::build_ingest_payload(article, true));

  // The template is itself JSON text. This one is a bare JSON string, so the whole payload becomes
  // the string "Tents now".
  json tpl = publish::build_custom_payload(
      article, site_with({{"format", "template"}, {"payload_template", R"("{{title}} now")"}}),
      true, "publish");
  EXPECT_EQ(tpl, "Tents now");

  // The id of the existing post is offered to templates as remote_id, though the standard payload
  // leaves it out.
  EXPECT_EQ(publish::custom_vars(article, json::object(), true, "publish")["remote_id"], "9");

  // Blank text, null and a number are all treated as no template.
  for (const json& empty : {json("   "), json(nullptr), json(5)}) {
    try {
      publish::build_custom_payload(
          article, site_with({{"format", "template"}, {"payload_template", empty}}), true, "p");
      // Reached only when nothing was thrown.
      ADD_FAILURE() << empty;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "The request body template is empty");
    }
  }
  try {
    // The key is not quoted, so the text is not JSON.
    publish::build_custom_payload(
        article, site_with({{"format", "template"}, {"payload_template", "{title: 1}"}}), true,
        "p");
    ADD_FAILURE();
  } catch (const std::exception& e) {
    // Only the start is compared, because the JSON parser's own message follows it.
    EXPECT_EQ(std::string(e.what()).rfind("The request body template is not valid JSON: ", 0), 0u)
        << e.what();
  }
}

TEST(ExtractRemoteId, Paths) {
  struct Case {
    const char* reply;
    const char* path;
    const char* want;
  };
  // Without a path the usual places are tried, and null or "" moves on to the next:
  // {"id":null,"post_id":5} gives 5. A path is trimmed and followed through objects only, so
  // items.0.id finds nothing in a list. A path that leads nowhere falls back to the usual places,
  // as in the row that gives 3. A value that is not a string is returned as its JSON text.
  const Case cases[] = {
      {R"({"data":{"id":7}})", "", "7"},
      {R"({"id":null,"post_id":5})", "", "5"},
      {R"({"wordpress_post_id":"","id":9})", "", "9"},
      {R"({"raw":"OK"})", "", ""},
      {R"({"raw":"OK"})", "raw", "OK"},
      {R"({"result":{"post":{"id":"x1"}},"id":3})", " result.post.id ", "x1"},
      {R"({"result":{},"id":3})", "result.post.id", "3"},
      {R"({"items":[{"id":4}]})", "items.0.id", ""},
      {R"({"a":{"b":1}})", "a..b", ""},
      {R"({"id":{"n":1}})", "", R"({"n":1})"},
      {R"({"id":false})", "", "false"},
      {R"([1,2])", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(publish::extract_remote_id(json::parse(c.reply), c.path), c.want)
        << c.reply << " " << c.path;
}

// Every test starts with a custom site that has no update address, and a stub that answers a
// create with an id. Tests then change the settings with custom() or the replies on stub_.
class CustomSendTest : public PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    custom({});
    // The id holds a slash and a question mark, which would change an address if they were put in
    // unescaped.
    stub_.reply("POST", "/api/posts", 201, R"({"data":{"id":"p/1?x"}})");
  }
  // Sets up the fixture's one site again, at the same receiving address; only the custom settings
  // and the key vary.
  void custom(json settings, const std::string& key = kSecret) {
    configure_site("custom", stub_.url() + "/api/posts", key, {{"custom", settings}});
  }
  // Needs at least one request on the stub, since back() on an empty list is undefined.
  testsupport::RecordedRequest last() { return stub_.requests().back(); }
};

TEST_F(CustomSendTest, CreateThenUpdateWithTheRemoteIdAsOnePathSegment) {
  // The update address is set from the start, yet the first publish is still a POST, because the
  // article has no stored post id.
  custom({{"update_url", stub_.url() + "/api/posts/{id}/edit"}});
  std::int64_t id = make_article();
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(last().method, "POST");
  EXPECT_EQ(last().path, "/api/posts");
  EXPECT_EQ(last().header("Authorization"), std::string("Bearer ") + kSecret);
  EXPECT_EQ(last().header("Accept"), "application/json");
  EXPECT_EQ(last().json()["status"], "publish");
  EXPECT_EQ(article_row(id)["wordpress_post_id"], "p/1?x");

  stub_.reply("PUT", "/api/posts/*", 200, R"({"ok":true})");
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(last().method, "PUT");
  // Compares the target and not the path, as the escapes must be visible: "p/1?x" becomes
  // "p%2F1%3Fx", one segment between the slashes.
  EXPECT_EQ(last().target, "/api/posts/p%2F1%3Fx/edit");
  // An answer that names no post keeps the stored one, so the next send updates it again.
  EXPECT_EQ(article_row(id)["wordpress_post_id"], "p/1?x");
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(last().method, "PUT");
  // One create for three publishes.
  EXPECT_EQ(stub_.count("POST", "/api/posts"), 1u);
}

// The closing advice of several refusals below. It starts with a space because it is appended
// straight to the sentence before it.
constexpr const char* kWayOut =
    " If the post is gone, press \"Publish as new post\" in the article to make it once more.";

// An update answered 404 or 410, by an update address that has answered an update before, says
// the post is gone: it is made once again and its new id kept, and the user is told. A 404 to
// the update of the post just made says the update address is wrong: nothing more is made.
TEST_F(CustomSendTest, AnUpdateWhosePostIsGoneIsMadeOnceAgain) {
  const std::string update_url = stub_.url() + "/api/posts/{id}";
  custom({{"update_url", update_url}});
  // Records that this very address, {id} placeholder included, has answered an update. Without
  // that mark a 404 is refused, as the next test shows.
  exec("UPDATE sites SET update_answered=?1 WHERE id=?2", {update_url, site_});
  stub_.reply("POST", "/api/posts", 201, R"({"id":99})");
  auto updates_sent = [&] {
    // The list is stored first, so that begin and end belong to the same container.
    const auto all = stub_.requests();
    return std::count_if(all.begin(), all.end(), [](const auto& r) { return r.method == "PUT"; });
  };
  for (const int gone : {404, 410}) {
    SCOPED_TRACE(gone);
    // Empties the log so that the exact comparison below sees only the lines of this pass.
    exec("DELETE FROM logs");
    stub_.reply("PUT", "/api/posts/*", gone, R"({"message":"Not found"})");
    const std::int64_t id = make_article({{"status", "published"}, {"wordpress_post_id", "57"}});
    const std::size_t made = stub_.count("POST", "/api/posts");
    const auto updates = updates_sent();

    ok("publish_article", {{"id", id}});
    // Exactly one update is tried, and then the create is the last request.
    EXPECT_EQ(updates_sent(), updates + 1);
    EXPECT_EQ(stub_.requests().back().method, "POST");
    // The create stands for a new post, so it must not mention the old one.
    EXPECT_FALSE(stub_.requests().back().json().contains("remote_id"));
    EXPECT_EQ(stub_.count("POST", "/api/posts"), made + 1);
    EXPECT_EQ(article_row(id)["wordpress_post_id"], "99");
    EXPECT_EQ(article_row(id)["status"], "published");
    // The remake is logged before the ordinary publish line, and both name the new id.
    EXPECT_EQ(log_lines(),
              std::vector<std::string>(
                  {fmt::format("article {}: post 57 was not found on the site, so it was made "
                               "again as post 99",
                               id),
                   fmt::format("published article {} (wordpress id 99)", id)}));

    // The post just made is "gone" too: the update address is what is wrong.
    const std::string fault = fails("publish_article", {{"id", id}});
    // In the fmt string doubled braces stand for single ones; the plain {} take the status, the
    // API's reply being {"message":"Not found"}, and the closing advice.
    EXPECT_EQ(fault, fmt::format("Your API answered {}: {{\"message\":\"Not found\"}} It made "
                                 "post 99 on the last publish, when the post before was not "
                                 "found: check the address of updates (Sites → Edit). Nothing "
                                 "was sent again.{}",
                                 gone, kWayOut));
    EXPECT_EQ(stub_.count("POST", "/api/posts"), made + 1);
    EXPECT_EQ(article_row(id)["wordpress_post_id"], "99");

    // Once an update of it went through, a later 404 is a gone post again.
    stub_.reply("PUT", "/api/posts/*", 200, R"({"id":99})");
    ok("publish_article", {{"id", id}});
    // The successful update clears the remade mark, and that is what lets the next 404 count as a
    // gone post again.
    EXPECT_TRUE(article_row(id)["remade_post_id"].is_null());
    stub_.reply("PUT", "/api/posts/*", gone, "{}");
    // A different id, so that this second remake can be told from the first.
    stub_.reply("POST", "/api/posts", 201, R"({"id":100})");
    ok("publish_article", {{"id", id}});
    EXPECT_EQ(article_row(id)["wordpress_post_id"], "100");
    // Two creates in this pass: the first remake and this one. The refused publish between them
    // made none.
    EXPECT_EQ(stub_.count("POST", "/api/posts"), made + 2);
    // Puts the id back to 99 for the pass with 410, which expects it again.
    stub_.reply("POST", "/api/posts", 201, R"({"id":99})");
  }
  // Other failures of an update make nothing.
  stub_.reply("PUT", "/api/posts/*", 500, "down");
  // A 500 says nothing about whether the post exists, so the stored id and the number of creates
  // must stay as they were.
  const std::int64_t id = make_article({{"status", "published"}, {"wordpress_post_id", "57"}});
  const std::size_t made = stub_.count("POST", "/api/posts");
  EXPECT_EQ(fails("publish_article", {{"id", id}}), "Your API answered 500: down");
  EXPECT_EQ(stub_.count("POST", "/api/posts"), made);
  EXPECT_EQ(article_row(id)["wordpress_post_id"], "57");
}

// A mistyped update address answers every update 404 while the post lives: nothing is made on
// that guess, and "Publish as new post" makes one post, once. An update that goes through marks
// the address as one whose 404 can be believed.
TEST_F(CustomSendTest, ANotFoundFromAnUpdateAddressThatNeverAnsweredMakesNothing) {
  // The address differs from the real one by one letter, and the site has no update_answered mark
  // for it.
  const std::string typo = stub_.url() + "/api/postz/{id}";
  custom({{"update_url", typo}});
  stub_.reply("PUT", "/api/postz/*", 404, R"({"message":"Not found"})");
  stub_.reply("POST", "/api/posts", 201, R"({"id":58})");
  const std::int64_t id = make_article({{"status", "published"}, {"wordpress_post_id", "57"}});
  const std::string refusal =
      "Your API answered 404: {\"message\":\"Not found\"} This update address has never "
      "answered an update, so post 57 may still be on the site: check the address of updates "
      "(Sites → Edit). Nothing was sent." +
      std::string(kWayOut);
  // Pressed twice to show that the first refusal changes nothing that would let the second one
  // through.
  for (int press = 0; press < 2; ++press)
    EXPECT_EQ(fails("publish_article", {{"id", id}}), refusal);
  EXPECT_EQ(stub_.count("POST", "/api/posts"), 0u);
  EXPECT_EQ(article_row(id)["wordpress_post_id"], "57");

  // The user's explicit request skips the update and the doubt about its address: one create,
  // without the old id.
  ok("publish_as_new_post", {{"id", id}});
  EXPECT_EQ(stub_.count("POST", "/api/posts"), 1u);
  EXPECT_FALSE(stub_.requests().back().json().contains("remote_id"));
  EXPECT_EQ(article_row(id)["wordpress_post_id"], "58");
  // A post made on request is not marked as remade, so a later 404 is not blamed on a remake.
  EXPECT_TRUE(article_row(id)["remade_post_id"].is_null());

  // The address fixed and answering: its later 404 says the post is gone.
  const std::string fixed = stub_.url() + "/api/posts/{id}";
  custom({{"update_url", fixed}});
  stub_.reply("PUT", "/api/posts/*", 200, R"({"id":58})");
  ok("publish_article", {{"id", id}});
  // What is stored is the address as configured, with {id} in it, not the one filled in for post
  // 58.
  EXPECT_EQ(
      query("SELECT update_answered FROM sites WHERE id=?1", {site_}).at(0)["update_answered"],
      fixed);
  // The same 404 that was refused before is now believed, because this address has answered: post
  // 59 replaces 58.
  stub_.reply("PUT", "/api/posts/*", 404, "{}");
  stub_.reply("POST", "/api/posts", 201, R"({"id":59})");
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(article_row(id)["wordpress_post_id"], "59");
  // One create was asked for by the user, the other followed the believed 404.
  EXPECT_EQ(stub_.count("POST", "/api/posts"), 2u);
}

// The post is gone and the create sent for it names no post: the stored id stays, no empty id
// is logged, and no later press makes another post until the user asks for a new one.
TEST_F(CustomSendTest, ACreateAnswerWithoutAnIdAfterAGoneUpdateMakesNoPostPerPress) {
  const std::string update_url = stub_.url() + "/api/posts/{id}";
  custom({{"update_url", update_url}});
  exec("UPDATE sites SET update_answered=?1 WHERE id=?2", {update_url, site_});
  stub_.reply("PUT", "/api/posts/*", 410, "{}");
  // Four ways to name no post: no id at all, the number 0, a negative id as text, and a reply that
  // is not JSON.
  const char* nameless[] = {R"({"ok":true})", R"({"id":0})", R"({"id":"-1"})", "Created"};
  for (const char* answer : nameless) {
    SCOPED_TRACE(answer);
    exec("DELETE FROM logs");
    stub_.reply("POST", "/api/posts", 201, answer);
    const std::int64_t id = make_article({{"status", "published"}, {"wordpress_post_id", "57"}});
    const std::size_t made = stub_.count("POST", "/api/posts");
    // The {} in the message is the body of the 410 reply. No formatting is applied to this string.
    EXPECT_EQ(fails("publish_article", {{"id", id}}),
              "Your API answered 410: {} Post 57 was not found on the site, and the create sent "
              "for it answered no post id, so the new post is not known here. Nothing will be "
              "sent again on a guess." +
                  std::string(kWayOut));
    // The article still points at the old post and keeps its status, so nothing suggests that the
    // new one is known.
    EXPECT_EQ(article_row(id)["wordpress_post_id"], "57");
    EXPECT_EQ(article_row(id)["status"], "published");
    for (const std::string& line : log_lines())
      EXPECT_EQ(line.find("made again as post"), std::string::npos) << line;
    // These presses must fail as well, and the count after them still shows only the one create
    // from the first press.
    for (int press = 0; press < 2; ++press) fails("publish_article", {{"id", id}});
    EXPECT_EQ(stub_.count("POST", "/api/posts"), made + 1);

    stub_.reply("POST", "/api/posts", 201, R"({"id":99})");
    ok("publish_as_new_post", {{"id", id}});
    // The create that named no post, plus the one the user asked for.
    EXPECT_EQ(stub_.count("POST", "/api/posts"), made + 2);
    EXPECT_EQ(article_row(id)["wordpress_post_id"], "99");
    EXPECT_TRUE(article_row(id)["remade_post_id"].is_null());
  }
}

// Your API finds no post by its slug: a create that went out and got no answer may have made the
// post, so no press sends another until the user publishes it as a new post. A create that was
// never delivered, or was answered, leaves the next press free. The mark is on the article
// before the create leaves, so a restart during the send keeps it too.
TEST_F(CustomSendTest, ACreateWithoutAnAnswerMakesNoSecondPost) {
  // The stub takes the request and closes the connection without a reply, so the sender cannot
  // know whether the post was made.
  const testsupport::StubReply hang_up{.hang_up = true};
  const std::string update_url = stub_.url() + "/api/posts/{id}";
  struct Case {
    const char* name;
    json columns;  // the article before the press
    testsupport::StubReply create;
    bool unanswered;
  };
  // The second row reaches its create by way of the 410 on the update, so the rule holds for
  // remakes as well as first creates. The third is answered, if badly, and must not block the next
  // press.
  const std::vector<Case> cases = {
      {"a first create hung up on", json::object(), hang_up, true},
      {"a create for a gone post hung up on",
       {{"status", "published"}, {"wordpress_post_id", "57"}},
       hang_up,
       true},
      {"a create answered 500", json::object(), {.status = 500, .body = "down"}, false},
  };
  custom({{"update_url", update_url}});
  exec("UPDATE sites SET update_answered=?1 WHERE id=?2", {update_url, site_});
  stub_.reply("PUT", "/api/posts/*", 410, "{}");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t id = make_article(c.columns);
    // Set in the stub's handler and read by the test afterwards; atomic so that the two may run on
    // different threads.
    std::atomic<bool> marked_while_sent{false};
    stub_.on("POST", "/api/posts", [&](const testsupport::RecordedRequest&) {
      // Reads the article while the create is still being handled, which proves the mark was
      // written before sending and not after the failure.
      marked_while_sent = article_row(id)["create_unanswered"].is_string();
      return c.create;
    });
    fails("publish_article", {{"id", id}});
    EXPECT_TRUE(marked_while_sent);
    // The 500 was an answer, so its mark is removed again; a hang-up leaves it in place.
    EXPECT_EQ(article_row(id)["create_unanswered"].is_string(), c.unanswered);
    // Counted after the failed press, so the sums below cover only what follows.
    const std::size_t made = stub_.count("POST", "/api/posts");

    // Replaces the handler too, which refers to variables of this pass and must not be called once
    // they are gone.
    stub_.reply("POST", "/api/posts", 201, R"({"id":99})");
    if (c.unanswered) {
      for (int press = 0; press < 2; ++press)
        EXPECT_EQ(fails("publish_article", {{"id", id}}),
                  "The last create sent to your API got no answer, so it may have made the post: "
                  "check your site. Nothing was sent again. If no post was made, press \"Publish "
                  "as new post\" in the article.");
      EXPECT_EQ(stub_.count("POST", "/api/posts"), made);
      ok("publish_as_new_post", {{"id", id}});
    } else {
      ok("publish_article", {{"id", id}});
    }
    // One more create on either path: by request where the create went unanswered, by an ordinary
    // press where it was answered.
    EXPECT_EQ(stub_.count("POST", "/api/posts"), made + 1);
    EXPECT_EQ(article_row(id)["wordpress_post_id"], "99");
    EXPECT_TRUE(article_row(id)["create_unanswered"].is_null());
  }

  // A receiver that cannot be reached got nothing: the next press sends the create.
  configure_site("custom",
                 "http://127.0.0.1:" + std::to_string(testsupport::free_loopback_port()) + "/x",
                 kSecret, {{"custom", json::object()}});
  const std::int64_t id = make_article();
  fails("publish_article", {{"id", id}});
  // The connection was never made, so the mark set before sending has to be taken back.
  EXPECT_TRUE(article_row(id)["create_unanswered"].is_null());
  // Points the site at the stub again, which still answers with id 99.
  custom({});
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(article_row(id)["wordpress_post_id"], "99");
}

TEST_F(CustomSendTest, MethodMapping) {
  struct Case {
    json settings;
    json remote_id;
    const char* method;
    const char* path;
  };
  const std::string upd = stub_.url() + "/api/posts/{id}";
  // An update needs both a post id and an address that is not blank; otherwise the article is sent
  // as a create. Updates use PUT unless update_method says otherwise, in upper or lower case. For
  // creates "get" and "DELETE" fall back to POST, and so does " put", since the method is not
  // trimmed.
  const Case cases[] = {
      {{{"update_url", upd}}, "123", "PUT", "/api/posts/123"},
      {{{"update_url", upd}, {"update_method", "patch"}}, "123", "PATCH", "/api/posts/123"},
      {{{"update_url", "   "}}, "123", "POST", "/api/posts"},
      {{{"update_url", upd}}, "", "POST", "/api/posts"},
      {{{"method", "get"}}, nullptr, "POST", "/api/posts"},
      {{{"method", "DELETE"}}, nullptr, "POST", "/api/posts"},
      {{{"method", "put"}}, nullptr, "PUT", "/api/posts"},
      {{{"method", " put"}}, nullptr, "POST", "/api/posts"},
  };
  // The pattern has no slash before the star, so it covers creates sent with PUT to /api/posts as
  // well as updates to /api/posts/123.
  stub_.reply("PUT", "/api/posts*", 200, "{}");
  stub_.reply("PATCH", "/api/posts*", 200, "{}");
  for (const auto& c : cases) {
    custom(c.settings);
    ok("publish_article", {{"id", make_article({{"wordpress_post_id", c.remote_id}})}});
    EXPECT_EQ(last().method, c.method) << c.settings << c.remote_id;
    EXPECT_EQ(last().path, c.path) << c.settings << c.remote_id;
  }
}

TEST_F(CustomSendTest, AuthTypes) {
  struct Case {
    json settings;
    std::string key;
    const char* header;  // the one header that carries the key, or ""
    std::string value;
  };
  // An unknown type such as "basic" is treated as bearer. A blank header name gives X-API-Key, and
  // a filled one is trimmed. An empty key sends no credential header, not even a signature. An
  // empty value next to a header name means that the signature is worked out in the loop.
  const Case cases[] = {
      {json::object(), kSecret, "Authorization", std::string("Bearer ") + kSecret},
      {{{"auth_type", "Bearer"}}, kSecret, "Authorization", std::string("Bearer ") + kSecret},
      {{{"auth_type", "basic"}}, kSecret, "Authorization", std::string("Bearer ") + kSecret},
      {{{"auth_type", "header"}}, "k e y", "X-API-Key", "k e y"},
      {{{"auth_type", "header"}, {"header_name", "   "}}, kSecret, "X-API-Key", kSecret},
      {{{"auth_type", "header"}, {"header_name", " X-Token "}}, kSecret, "X-Token", kSecret},
      {{{"auth_type", "hmac"}}, kSecret, "X-Webhook-Signature", ""},
      {{{"auth_type", "none"}}, kSecret, "", ""},
      {{{"auth_type", "hmac"}}, "", "", ""},
      {json::object(), "", "", ""},
  };
  for (const auto& c : cases) {
    custom(c.settings, c.key);
    ok("publish_article", {{"id", make_article()}});
    auto req = last();
    // Looks at all four headers each time, so a key that also leaked into a second one would be
    // caught.
    for (const char* h : {"Authorization", "X-API-Key", "X-Token", "X-Webhook-Signature"}) {
      if (std::string(h) == c.header) {
        // The signature is computed over the body as it arrived, without the timestamp that the
        // WordPress and Laravel requests include.
        EXPECT_EQ(req.header(h), c.value.empty() ? publish::sign(c.key, req.body) : c.value)
            << c.settings;
      } else {
        EXPECT_FALSE(req.has_header(h)) << c.settings << " " << h;
      }
    }
  }
}

TEST_F(CustomSendTest, ErrorsBeforeAnyRequest) {
  struct Case {
    json settings;
    std::string url;
    std::string key;
    const char* error;
  };
  // "{stub}" stands for the stub's address, which is not a constant. The first row lacks both an
  // address and a template, and the address is the one reported.
  const Case cases[] = {
      {{{"format", "template"}}, "", kSecret, "This site has no address to send articles to"},
      {{{"format", "template"}, {"payload_template", " "}},
       "{stub}",
       kSecret,
       "The request body template is empty"},
      {{{"auth_type", "header"}, {"header_name", "X Bad"}},
       "{stub}",
       kSecret,
       "The header name \"X Bad\" is not a valid HTTP header name"},
      {{{"auth_type", "header"}},
       "{stub}",
       "abc\r\nX-Evil: 1",
       "The site's key holds a line break or NUL and cannot be sent in a header"},
      {json::object(), "http://api.example.test/posts", kSecret,
       "The receiving address must use https to carry the site's secret"},
  };
  for (const auto& c : cases) {
    std::string url = c.url == "{stub}" ? stub_.url() + "/api/posts" : c.url;
    configure_site("custom", url, c.key, {{"custom", c.settings}});
    std::int64_t id = make_article();
    EXPECT_EQ(fails("publish_article", {{"id", id}}), c.error) << c.settings;
    // A refused send leaves the article approved, so it can be published once the settings are
    // right.
    EXPECT_EQ(article_row(id)["status"], "approved");
  }
  EXPECT_TRUE(stub_.requests().empty());
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(CustomSendTest, RepliesAndTheConnectionTest) {
  // Each of these letters takes two bytes in UTF-8. The reply is cut at 300 characters, which is
  // 600 bytes, so no letter is split in half.
  std::string wide = platform::unicode::to_utf8(std::u32string(1000, U'ø'));
  stub_.reply("POST", "/api/posts", 500, wide, "text/plain");
  EXPECT_EQ(fails("publish_article", {{"id", make_article()}}),
            "Your API answered 500: " + platform::unicode::substr(wide, 0, 300));
  EXPECT_TRUE(log_lines().empty());

  stub_.reply("POST", "/api/posts", 200, "OK", "text/plain");
  // A reply that is plain text can be reached under the name "raw", so this path makes the text
  // itself the post id.
  custom({{"id_path", "raw"}});
  std::int64_t id = make_article();
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(article_row(id)["wordpress_post_id"], "OK");

  // The connection test sends the fixed draft, always as a create.
  custom({{"update_url", stub_.url() + "/api/posts/{id}"}});
  stub_.reply("POST", "/api/posts", 201, R"({"id":3,"note":"made"})");
  // test_custom takes the site row itself, so it is read after custom() has stored the new
  // settings.
  json site = query("SELECT * FROM sites WHERE id=?1", {site_})[0];
  EXPECT_EQ(publish::test_custom(site), "HTTP 201 — {\"id\":3,\"note\":\"made\"}");
  json sent = last().json();
  EXPECT_EQ(sent["title"], "Quillory connection test (you can delete this)");
  EXPECT_EQ(sent["status"], "draft");
  EXPECT_EQ(sent["published"], false);
  // The draft is no stored article, so its id is 0.
  EXPECT_EQ(sent["id"], 0);
  EXPECT_EQ(sent["featured_image_url"], "");
  EXPECT_TRUE(sent["category"].is_null());

  const std::string long_reply = json{{"note", std::string(300, 'n')}}.dump();
  stub_.reply("POST", "/api/posts", 201, long_reply);
  // The reply is 311 characters long and only the first 160 are shown.
  EXPECT_EQ(publish::test_custom(site), "HTTP 201 — " + long_reply.substr(0, 160));
  // The command drops the text that test_custom returns and answers null, as it does for the other
  // platforms.
  EXPECT_TRUE(ok("test_site", {{"id", site_}}).is_null());

  stub_.reply("POST", "/api/posts", 404, "gone", "text/plain");
  EXPECT_EQ(fails("test_site", {{"id", site_}}), "Your API answered 404: gone");
}

}  // namespace

// Our WordPress plug-in inside a real WordPress (tests/integrations/wordpress/run.sh starts it
// and names it in QUILLORY_TEST_WORDPRESS); skipped when no such site is given.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "platform/crypto.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "platform/time.h"
#include "publishing/sign.h"
#include "support/builders.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace {

using json = nlohmann::json;
namespace http = platform::http;

// The url is a bare base address: every use appends a path that starts with "/wp-json", so it must
// not end in a slash. The secret serves both as the bearer token and as the signing key.
struct Site {
  std::string url, secret;
};

// Reads the variable as a JSON object. Unset or empty text gives nullopt, which skips the test,
// while broken JSON or a missing key throws, so a wrong setup shows up as a failure and not as a
// skip.
std::optional<Site> wordpress() {
  const char* env = std::getenv("QUILLORY_TEST_WORDPRESS");
  if (!env || !*env) return std::nullopt;
  json j = json::parse(env);
  return Site{j["url"], j["secret"]};
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper. It declares site_opt and wp in the test body. wp refers into
// site_opt, so both last until the test ends.
#define REQUIRE_WORDPRESS()                                                                 \
  auto site_opt = wordpress();                                                              \
  if (!site_opt) GTEST_SKIP() << "no test WordPress (tests/integrations/wordpress/run.sh)"; \
  const Site& wp = *site_opt

http::Response get(const std::string& url) {
  http::Request r;
  r.url = url;
  r.timeout = std::chrono::seconds(30);
  return http::send(r);
}

// One key feeds both headers, and each flag leaves one header out. Tests fill it by position, so
// {"", true, false} means an empty key, signed, without a bearer token. The order of the fields
// therefore matters.
struct Signing {
  std::string key;
  bool signature = true;
  bool bearer = true;
};

// Sends the form without a timestamp, where the signature covers the body alone. The same string
// is signed and sent, since serialising the JSON a second time could give other bytes.
http::Response post(const std::string& url, const std::string& body, const Signing& s) {
  http::Request r;
  r.method = "POST";
  r.url = url;
  r.timeout = std::chrono::seconds(60);
  r.bytes(body, "application/json");
  if (s.bearer) r.sensitive_header("Authorization", "Bearer " + s.key);
  if (s.signature) r.header("X-Webhook-Signature", publish::sign(s.key, body));
  return http::send(r);
}

// A body as the site sender makes it: 20 keys.
json article_body(const std::string& slug) {
  // Several values carry markup, quotes or an ampersand so that the page test can check how each
  // one is escaped. The slug argument is also the focus keyword and part of both titles, and it
  // may hold spaces, in which case the caller sets a proper slug afterwards.
  return {{"article_type", "cluster"},
          {"brief_id", 1000000007},
          {"content", "<p>Intro</p><script>alert(1)</script>"},
          {"domain", "example.test"},
          {"excerpt", "Short"},
          {"faq_items", json::array({{{"question", "Is it <dry>?"}, {"answer", "Yes & no."}}})},
          {"featured_image_alt", "A tent"},
          {"featured_image_base64", ""},
          {"featured_image_url", ""},
          {"focus_keyword", slug},
          {"meta_description", "About \"tents\" <b>"},
          {"meta_title", "Meta " + slug},
          {"post_id", "42"},
          {"publish_date", nullptr},
          {"secondary_keywords", {"rain", "camping"}},
          {"site_id", "3"},
          {"slug", slug},
          {"status", "publish"},
          {"title", "Title " + slug},
          {"wordpress_post_id", nullptr}};
}

// A request as the site sender signs it now: the timestamp header and the signature over the
// timestamp, a dot, the post id and a dot for a price update, then the body.
http::Response post_at(const std::string& url, const std::string& body, const std::string& key,
                       platform::time::TimePoint when, const std::string& post_id = "") {
  // Whole seconds since the epoch. This one string goes into both the header and the signed text,
  // so the two cannot differ.
  const std::string ts = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count());
  http::Request r;
  r.method = "POST";
  r.url = url;
  r.timeout = std::chrono::seconds(60);
  r.bytes(body, "application/json");
  r.sensitive_header("Authorization", "Bearer " + key);
  r.header("X-Quillory-Timestamp", ts);
  // With time 1700000000 and post id 42 the signed text is "1700000000.42." and then the body;
  // with an empty post id it is "1700000000." and then the body.
  r.header("X-Webhook-Signature",
           publish::sign(key, ts + "." + (post_id.empty() ? "" : post_id + ".") + body));
  return http::send(r);
}

// Asks the test site's own helper route how a post was stored. The id is dumped into the path, so
// it must be a JSON number: a JSON string would bring its quotes along. Callers that hold the id
// as text parse it first.
json inspect(const Site& wp, const json& id) {
  return get(wp.url + "/wp-json/quillory-test/v1/post/" + id.dump()).json();
}

// Used in two ways: decoded, as the bytes the stub server hands out, and as text behind a data:
// prefix. It has to stay valid Base64, because the tests dereference the decoder's result
// directly.
const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
    "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

TEST(WordPressPlugin, HealthAndRefusedWrites) {
  REQUIRE_WORDPRESS();
  auto health = get(wp.url + "/wp-json/quillory/v1/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_NE(health.body.find("quillory"), std::string::npos);
  // The version is pinned here, so a plug-in that reports another one needs this line changed with
  // it.
  EXPECT_NE(health.body.find("2.4.0"), std::string::npos);

  const std::string route = wp.url + "/wp-json/quillory/v1/article";
  const std::string body = article_body("refused").dump();
  struct Case {
    const char* what;
    Signing signing;
  };
  // {"other-secret"} leaves both flags on, so token and signature agree with each other but not
  // with the site. The second case has the right token and no signature, the third a wrong token
  // and no signature, the fourth a signature made with the empty key and no token.
  for (const Case& c :
       {Case{"wrong key", {"other-secret"}}, Case{"no signature", {wp.secret, false, true}},
        Case{"bearer alone wrong", {"other", false, true}}, Case{"empty key", {"", true, false}}}) {
    EXPECT_EQ(post(route, body, c.signing).status, 401) << c.what;
  }
  // Signed right but with a wrong bearer token.
  http::Request r;
  // Built by hand because post() uses one key for both headers and so cannot mix a good signature
  // with a bad token.
  r.method = "POST";
  r.url = route;
  r.timeout = std::chrono::seconds(30);
  r.bytes(body, "application/json");
  r.sensitive_header("Authorization", "Bearer nope");
  r.header("X-Webhook-Signature", publish::sign(wp.secret, body));
  EXPECT_EQ(http::send(r).status, 401);

  // Without a configured secret nothing is accepted, not even a body signed with the empty key.
  http::Request clear;
  // This changes the secret of the whole site, not just of this test. The other tests sign with
  // wp.secret, so it must be put back below. The checks in between are EXPECT and not ASSERT, so a
  // failed one still reaches the restore.
  clear.method = "POST";
  clear.url = wp.url + "/wp-json/quillory-test/v1/secret";
  clear.timeout = std::chrono::seconds(30);
  clear.json({{"secret", ""}});
  ASSERT_EQ(http::send(clear).status, 200);
  EXPECT_EQ(post(route, body, {"", true, false}).status, 401);
  EXPECT_EQ(post(route, body, {""}).status, 401);
  clear.json({{"secret", wp.secret}});
  ASSERT_EQ(http::send(clear).status, 200);
  // The body refused so often above is now accepted, which shows that the 401 answers came from
  // the credentials and not from the content.
  EXPECT_EQ(post(route, body, {wp.secret}).status, 201);
}

// The app's connection test: an authorised request without an article proves the address and
// the secret, answers as the health route does and stores nothing; the checks still apply.
TEST(WordPressPlugin, AnEmptySignedBodyIsAProbe) {
  REQUIRE_WORDPRESS();
  const std::string route = wp.url + "/wp-json/quillory/v1/article";
  const auto now = std::chrono::system_clock::now();
  // Asks the site anew at each call, so the values before and after the loop can be compared.
  auto count = [&] { return get(wp.url + "/wp-json/quillory-test/v1/count").json(); };
  const json before = count();
  // Both an empty JSON object and a body of no bytes at all count as a probe.
  for (const char* body : {"{}", ""}) {
    auto probe = post_at(route, body, wp.secret, now);
    EXPECT_EQ(probe.status, 200) << "[" << body << "] " << probe.body;
    EXPECT_EQ(probe.json()["status"], "ok") << probe.body;
    EXPECT_EQ(probe.json()["plugin"], "quillory");
    // A probe gets no easier treatment: the wrong key is refused, and so is a right signature six
    // minutes old, one minute past the limit of five.
    EXPECT_EQ(post_at(route, body, "other-secret", now).status, 401) << "[" << body << "]";
    EXPECT_EQ(post_at(route, body, wp.secret, now - std::chrono::minutes(6)).status, 401);
  }
  EXPECT_EQ(count(), before);
}

TEST(WordPressPlugin, CreatesAndUpdatesPostsWithTheirParts) {
  REQUIRE_WORDPRESS();
  testsupport::StubServer images;
  images.reply("GET", "/tent.png", {200, *platform::crypto::base64_decode(kPng), "image/png"});
  // Announced as image/png, but the bytes are no image. The scheduled update below uses it to make
  // the image step fail.
  images.reply("GET", "/fake.png", {200, "<?php echo 1;", "image/png"});
  const std::string route = wp.url + "/wp-json/quillory/v1/article";

  // The linked article, live, with an image by address.
  json target = article_body("light tents");
  target["slug"] = "light-tents";
  target["featured_image_url"] = images.url() + "/tent.png";
  auto created = post(route, target.dump(), {wp.secret});
  ASSERT_EQ(created.status, 201) << created.body;
  json first = created.json();
  json seen = inspect(wp, first["wordpress_post_id"]);
  EXPECT_EQ(seen["status"], "publish");
  // The script tags are gone while the text between them stays.
  EXPECT_EQ(seen["content"], "<p>Intro</p>alert(1)");
  // Sent as rain, camping and expected in alphabetical order.
  EXPECT_EQ(seen["tags"], json::array({"camping", "rain"}));
  // No field of the request holds this name, so it has to come from the site's own setup.
  EXPECT_EQ(seen["categories"], json::array({"Kamperen"}));
  EXPECT_EQ(seen["has_thumbnail"], true);
  EXPECT_EQ(seen["thumbnail_alt"], "A tent");
  EXPECT_EQ(first["url"], seen["permalink"]);

  // A draft linking to it, with an image from Base64 text; then sent again as scheduled.
  json linking = article_body("tent guide");
  linking["slug"] = "tent-guide";
  linking["status"] = "draft";
  // Four marker cases in one body: a link whose second part is the focus keyword of the article
  // above, a link that matches nothing, a product that gets a price later, and a product that
  // never does.
  linking["content"] =
      "<p>See [INTERNAL_LINK: Light tents | light tents] and [INTERNAL_LINK: gone | nothing].</p>"
      "[PRODUCT_BLOCK: Tent Pro 2][PRODUCT_BLOCK: unknown]";
  linking["featured_image_base64"] = std::string("data:image/png;base64,") + kPng;
  auto draft = post(route, linking.dump(), {wp.secret});
  ASSERT_EQ(draft.status, 201) << draft.body;
  json id = draft.json()["wordpress_post_id"];
  EXPECT_EQ(inspect(wp, id)["status"], "draft");
  EXPECT_EQ(inspect(wp, id)["has_thumbnail"], true);

  const std::string later = platform::time::rfc3339(platform::time::now() + std::chrono::hours(48));
  linking["status"] = "future";
  linking["publish_date"] = later;
  // Sending the stored id back makes this an update, answered with 200 where a new post gets 201.
  // The field carries text, hence the dump.
  linking["wordpress_post_id"] = id.dump();
  linking["featured_image_base64"] = "";
  linking["featured_image_url"] = images.url() + "/fake.png";
  auto scheduled = post(route, linking.dump(), {wp.secret});
  ASSERT_EQ(scheduled.status, 200) << scheduled.body;
  EXPECT_EQ(scheduled.json()["wordpress_post_id"], id);
  // A bad image does not fail the article: the update is still answered with 200 and the problem
  // is reported beside it.
  EXPECT_TRUE(scheduled.json().contains("image_error"));
  seen = inspect(wp, id);
  EXPECT_EQ(seen["status"], "future");
  // Parsed back from the text that was sent, so the expected date has just the precision the
  // plug-in was given.
  EXPECT_EQ(seen["date_gmt"], platform::time::sqlite_utc(*platform::time::parse_rfc3339(later)));

  // Live, with prices pushed for its product marker.
  linking["status"] = "publish";
  linking["publish_date"] = nullptr;
  linking["featured_image_url"] = "";
  ASSERT_EQ(post(route, linking.dump(), {wp.secret}).status, 200);
  const std::string prices = wp.url + "/wp-json/quillory/v1/update-prices/" + id.dump();
  // Nested as product number, then shop, then offer. The title equals the text in the
  // PRODUCT_BLOCK marker above. The ampersand in the url is there for the escaping check on the
  // page.
  json links = {{"affiliate_links",
                 {{"8712345678901",
                   {{"bol",
                     {{"currency", "EUR"},
                      {"price", 99.5},
                      {"title", "Tent Pro 2"},
                      {"url", "https://shop.test/tent?a=1&b=2"}}}}}}}};
  // Prices are sent with the signature alone, without a bearer token. A wrong key gives 401, while
  // a good signature for an unknown post gets as far as the lookup and gives 404.
  EXPECT_EQ(post(prices, links.dump(), {wp.secret, true, false}).status, 200);
  EXPECT_EQ(post(prices, links.dump(), {"wrong", true, false}).status, 401);
  EXPECT_EQ(post(wp.url + "/wp-json/quillory/v1/update-prices/999999", links.dump(),
                 {wp.secret, true, false})
                .status,
            404);

  // Fetched without credentials, as a visitor would see it; this works because the post was made
  // live above.
  auto page = get(inspect(wp, id)["permalink"].get<std::string>());
  ASSERT_EQ(page.status, 200) << inspect(wp, id).dump() << page.body.substr(0, 300);
  const std::string& html = page.body;
  EXPECT_NE(html.find("<a href=\"" + first["url"].get<std::string>() + "\">Light tents</a>"),
            std::string::npos)
      << html;
  // A link without a target shrinks to its plain words. The two checks after this one make sure
  // that no raw marker reaches the reader, the unknown product included.
  EXPECT_NE(html.find(" and gone."), std::string::npos);
  EXPECT_EQ(html.find("INTERNAL_LINK"), std::string::npos);
  EXPECT_EQ(html.find("PRODUCT_BLOCK"), std::string::npos);
  EXPECT_NE(
      html.find("href=\"https://shop.test/tent?a=1&#038;b=2\" rel=\"sponsored nofollow noopener\""),
      std::string::npos)
      << html;
  EXPECT_NE(html.find("<meta name=\"description\" content=\"About &quot;tents&quot; &lt;b&gt;\">"),
            std::string::npos);
  EXPECT_NE(html.find("\"@type\":\"FAQPage\""), std::string::npos);
  // Inside the structured data the brackets are written as JSON escapes, so a value cannot close
  // the surrounding script element. The visible heading checked next uses HTML entities for the
  // same text.
  EXPECT_NE(html.find("Is it \\u003Cdry\\u003E?"), std::string::npos)
      << "structured data hides tags";
  EXPECT_NE(html.find("<h3>Is it &lt;dry&gt;?</h3>"), std::string::npos);
  EXPECT_NE(html.find("<title>Meta tent guide"), std::string::npos);
}

// Signed with a timestamp: a copy is refused once five minutes have passed, and a price update
// only lands on the post it was signed for.
TEST(WordPressPlugin, TimestampAndPostAreSigned) {
  REQUIRE_WORDPRESS();
  const std::string route = wp.url + "/wp-json/quillory/v1/article";
  const auto now = std::chrono::system_clock::now();
  // Ids are kept as dumped text because they go both into the address and into the signed text.
  std::vector<std::string> ids;
  for (const char* slug : {"signed-a", "signed-b"}) {
    auto created = post_at(route, article_body(slug).dump(), wp.secret, now);
    ASSERT_EQ(created.status, 201) << created.body;
    ids.push_back(created.json()["wordpress_post_id"].dump());
  }
  const std::string& a = ids[0];
  const std::string& b = ids[1];
  const std::string prices = wp.url + "/wp-json/quillory/v1/update-prices/";
  const std::string links =
      json{{"affiliate_links", {{"111", {{"bol", {{"price", 5}, {"url", "https://s.test/a"}}}}}}}}
          .dump();

  // The age is taken off now, so a negative one lies in the future. An empty signed_for leaves the
  // post id out of the signed text.
  struct Case {
    const char* what;
    std::string url, body;
    std::chrono::seconds age;
    std::string signed_for;
    long status;
  };
  // One body serves all the article rows, so only the timestamp decides between 401 and 201.
  const std::string fresh_body = article_body("signed-c").dump();
  // Now is read once, so the time the test itself takes adds to each age. The rows keep a minute
  // of room on either side of the 300 second limit: 240 stays inside unless 60 seconds pass, and
  // 360 ahead stays outside for as long.
  const std::vector<Case> cases = {
      {"a price update signed for A, sent to A", prices + a, links, std::chrono::seconds(0), a,
       200},
      {"the same update sent to B", prices + b, links, std::chrono::seconds(0), a, 401},
      {"an update signed for no post", prices + b, links, std::chrono::seconds(0), "", 401},
      {"an update six minutes old", prices + b, links, std::chrono::seconds(360), b, 401},
      {"an article six minutes old", route, fresh_body, std::chrono::seconds(360), "", 401},
      {"an article six minutes ahead", route, fresh_body, std::chrono::seconds(-360), "", 401},
      {"an article four minutes old", route, fresh_body, std::chrono::seconds(240), "", 201},
  };
  for (const Case& c : cases) {
    auto res = post_at(c.url, c.body, wp.secret, now - c.age, c.signed_for);
    EXPECT_EQ(res.status, c.status) << c.what << ": " << res.body;
  }
  // Parsing turns the text back into a number for inspect(). The price on A must come from the one
  // accepted row; B was the address of three refused rows and has to be untouched.
  EXPECT_EQ(inspect(wp, json::parse(a))["affiliate_links"]["111"]["bol"]["price"], 5);
  EXPECT_EQ(inspect(wp, json::parse(b))["affiliate_links"], "") << "nothing written on B";
  // The status alone would not tell a stale request from a wrong key, so the reason in the answer
  // is checked too.
  auto stale = post_at(route, fresh_body, wp.secret, now - std::chrono::minutes(6));
  EXPECT_NE(stale.body.find("older than five minutes"), std::string::npos) << stale.body;

  // A timestamp that is sent but not signed does not pass for an older sender's request.
  http::Request r;
  r.method = "POST";
  r.url = route;
  r.timeout = std::chrono::seconds(30);
  r.bytes(fresh_body, "application/json");
  r.header("X-Quillory-Timestamp",
           std::to_string(
               std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()));
  r.header("X-Webhook-Signature", publish::sign(wp.secret, fresh_body));
  EXPECT_EQ(http::send(r).status, 401);
}

// PNG and JPEG are stored as WebP where the editor writes WebP; other types stay as they are.
// Redirects are followed hop by hop, and none may lead to 169.254/16.
TEST(WordPressPlugin, ImagesAreStoredAsWebPAndLinkLocalIsRefused) {
  REQUIRE_WORDPRESS();
  testsupport::StubServer images;
  images.reply("GET", "/tent.png", {200, *platform::crypto::base64_decode(kPng), "image/png"});
  // A relative address, so the plug-in must resolve it against the stub server before the next
  // hop.
  images.reply("GET", "/moved",
               testsupport::StubReply{302, "", "text/plain", {{"Location", "/tent.png"}}});
  images.reply(
      "GET", "/metadata",
      testsupport::StubReply{
          302, "", "text/plain", {{"Location", "http://169.254.169.254/latest/meta-data/"}}});
  const std::string route = wp.url + "/wp-json/quillory/v1/article";
  const char* kGif = "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

  // Exactly one of url and base64 is filled in each row. An empty error means that the answer
  // should carry no image_error.
  struct Case {
    const char* slug;
    std::string url, base64;
    const char* stored;  // the mime type where the editor writes WebP; "" for no image
    const char* error;
  };
  // The refused address is tried twice: given directly, and reached through a redirect from an
  // address that is itself accepted. The second fails if only the first address is checked.
  const std::vector<Case> cases = {
      {"image-png", images.url() + "/tent.png", "", "image/webp", ""},
      {"image-redirected", images.url() + "/moved", "", "image/webp", ""},
      {"image-gif", "", std::string("data:image/gif;base64,") + kGif, "image/gif", ""},
      {"image-metadata", "http://169.254.169.254/latest/meta-data/", "", "",
       "The image address is not allowed."},
      {"image-metadata-hop", images.url() + "/metadata", "", "",
       "The image address is not allowed."},
  };
  bool webp_editor = false;
  for (const Case& c : cases) {
    json body = article_body(c.slug);
    body["featured_image_url"] = c.url;
    body["featured_image_base64"] = c.base64;
    auto res = post(route, body.dump(), {wp.secret});
    // A refused image still lets the article be created, so 201 holds for every row.
    ASSERT_EQ(res.status, 201) << c.slug << ": " << res.body;
    json seen = inspect(wp, res.json()["wordpress_post_id"]);
    webp_editor = seen["webp_editor"].get<bool>();
    std::string want = c.stored;
    // A site whose editor cannot write WebP keeps the PNG, so the expectation follows what the
    // site reports about itself.
    if (want == "image/webp" && !webp_editor) want = "image/png";
    EXPECT_EQ(seen["thumbnail_mime"], want) << c.slug;
    EXPECT_EQ(res.json().value("image_error", ""), c.error) << c.slug;
  }
  // Without this check the PNG rows would also pass on a site that never converts anything.
  EXPECT_TRUE(webp_editor) << "Debian's GD writes WebP";
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class RealTranslationTest : public testsupport::StoreTest {};

// A translation run lands in the real WordPress as a post and a second run updates it.
TEST_F(RealTranslationTest, TranslationCreatesThenUpdatesThePost) {
  REQUIRE_WORDPRESS();
  testsupport::StubServer model;
  // The second translation comes back with another slug: only the stored id finds the post.
  std::atomic<int> asked{0};
  model.on("POST", "/v1/chat/completions", [&](const testsupport::RecordedRequest&) {
    return testsupport::openai_reply(json{{"title", "Beste Zelte"},
                                          {"content", "<p>Zelte</p>"},
                                          {"slug", asked++ == 0 ? "zelte" : "beste-zelte"},
                                          {"focus_keyword", "beste zelte"},
                                          {"faq_items", json::array()}});
  });
  set("text_provider", "openai");
  set("openai_api_key", "sk-test");
  set("openai_base_url", model.url());
  auto site = make_site();
  exec("UPDATE sites SET language='nl' WHERE id=?1", {site});
  json row = query("SELECT * FROM sites WHERE id=?1", {site})[0];
  // The German version points straight at the plug-in's article route, with the site secret as its
  // token.
  row["settings"] = {
      {"language_versions", json::array({{{"language", "de"},
                                          {"url", wp.url + "/wp-json/quillory/v1/article"},
                                          {"token", wp.secret}}})}};
  ok("save_site", {{"site", row}});
  exec(
      "INSERT INTO articles (site_id, title, slug, content) VALUES "
      "(?1,'Tenten','tenten','<p>T</p>')",
      {site});
  std::vector<json> ids;
  // The first run has no stored post id and creates the post; the second finds the id in the
  // translations row. Article 1 is the row just inserted, so this relies on a store that held no
  // articles before.
  for (int run = 0; run < 2; ++run) {
    ok("translate_article", {{"articleId", 1}});
    // The translation goes on in the background after the command returns. Reading the row before
    // it is idle could give the state from before this run.
    platform::runtime::wait_idle();
    ids.push_back(query("SELECT wordpress_post_id FROM translations")[0]["wordpress_post_id"]);
  }
  EXPECT_EQ(ids[0], ids[1]);
  json t = query("SELECT * FROM translations")[0];
  EXPECT_EQ(t["status"], "done") << t.dump();
  // An ASSERT, because the next line reads the value as a string. The id is stored as text, and
  // parsing "57" gives the number 57, which inspect() can put into its path.
  ASSERT_TRUE(t["wordpress_post_id"].is_string());
  json seen = inspect(wp, json::parse(t["wordpress_post_id"].get<std::string>()));
  EXPECT_EQ(seen["name"], "beste-zelte");
  EXPECT_EQ(seen["title"], "Beste Zelte");
  EXPECT_EQ(t["url"], seen["permalink"]);
  // One post for both runs.
  for (const char* slug : {"zelte", "beste-zelte-2"})
    EXPECT_EQ(get(wp.url + "/wp-json/wp/v2/posts?slug=" + slug).json(), json::array()) << slug;
}

}  // namespace

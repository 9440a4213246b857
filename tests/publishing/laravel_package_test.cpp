// Our Laravel package inside a minimal Laravel 8 application (tests/integrations/laravel/run.sh
// starts it and names it in QUILLORY_TEST_LARAVEL); skipped when no such application is given.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

#include "platform/crypto.h"
#include "platform/http.h"
#include "publishing/sign.h"
#include "support/stub_server.h"

namespace {

using json = nlohmann::json;
namespace http = platform::http;

// laravel() fills these by position, so their order must match the braces there. All are
// std::string, so swapping two of them would still compile.
struct App {
  std::string url, bare_url, secret, artisan, database;
};

// Reads the variable as a JSON object with the keys url, url_without_secret, secret, artisan and
// database. Unset and empty both give nullopt, which turns into a skip. Text that is not JSON
// makes parse throw, so a broken setup fails the test rather than skipping it.
std::optional<App> laravel() {
  const char* env = std::getenv("QUILLORY_TEST_LARAVEL");
  if (!env || !*env) return std::nullopt;
  json j = json::parse(env);
  return App{j["url"], j["url_without_secret"], j["secret"], j["artisan"], j["database"]};
}

// GTEST_SKIP returns from the function it is written in, so this has to expand inside the test
// body and cannot be a helper function. It leaves app_opt and app in the caller's scope, with app
// referring into app_opt: use it once per test, before anything that reads app.
#define REQUIRE_LARAVEL()                                                              \
  auto app_opt = laravel();                                                            \
  if (!app_opt) GTEST_SKIP() << "no test Laravel (tests/integrations/laravel/run.sh)"; \
  const App& app = *app_opt

// Filled by position: {"", s, s} drops the secret header, {s, "", s} the bearer token and {s, s,
// ""} the signature, while the other two credentials stay right.
struct Headers {
  std::string secret, bearer, signing_key;
  // Signed as the sender does now, with a timestamp this far in the past; without one, the body
  // alone is signed, as earlier senders did.
  std::optional<std::chrono::seconds> age{};
};

// An ingest request as the site sender makes it; each credential may be left out ("").
http::Response ingest(const std::string& base, const std::string& body, const Headers& h) {
  http::Request r;
  r.method = "POST";
  r.url = base + "/quillory/ingest";
  r.timeout = std::chrono::seconds(30);
  r.header("Accept", "application/json");
  r.bytes(body, "application/json");
  if (!h.bearer.empty()) r.sensitive_header("Authorization", "Bearer " + h.bearer);
  if (!h.secret.empty()) r.sensitive_header("X-Quillory-Secret", h.secret);
  if (h.age) {
    // Whole seconds since the epoch. A negative age is subtracted too and so lands ahead of the
    // clock: -360 gives a time six minutes from now.
    const std::string ts =
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                           (std::chrono::system_clock::now() - *h.age).time_since_epoch())
                           .count());
    r.header("X-Quillory-Timestamp", ts);
    // Timestamp, dot and body are signed as one string, so changing either of them breaks the
    // signature. For the time 1700000000 and the body {} the signed text is 1700000000.{} and the
    // header carries the same digits.
    if (!h.signing_key.empty())
      r.header("X-Webhook-Signature", publish::sign(h.signing_key, ts + "." + body));
  } else if (!h.signing_key.empty()) {
    r.header("X-Webhook-Signature", publish::sign(h.signing_key, body));
  }
  return http::send(r);
}

// The test application takes one secret for all three credentials, so a right value passes every
// check. The age stays unset, which selects the signature over the body alone.
Headers all(const std::string& secret) {
  return {secret, secret, secret};
}

Headers timed(const std::string& secret, int age_seconds) {
  return {secret, secret, secret, std::chrono::seconds(age_seconds)};
}

// Opens the application's database anew on each call, so it sees what has been committed by then,
// and read-only, so a test cannot alter it. Values are read as text: an integer 1 compares equal
// to "1", not to 1. When two columns share a name, the later one wins.
std::vector<json> rows(const App& app, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(app.database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::vector<json> out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    json row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      auto text = sqlite3_column_text(st, c);
      // SQL NULL comes back as a null pointer, which must not reach the string constructor, so it
      // becomes JSON null. The text belongs to the statement and is copied before the next step
      // invalidates it.
      row[sqlite3_column_name(st, c)] = text ? json(reinterpret_cast<const char*>(text)) : json();
    }
    out.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// The slug runs through the title, meta title and body, so articles can be told apart: light-tents
// gets "Title light-tents". The question and the meta description hold tags on purpose, to show
// where the package escapes and where it stores text as given. All articles share the cluster that
// the distribute command is run for.
json ingest_body(const std::string& slug, const std::string& type, const std::string& keyword) {
  return {{"article_type", type},
          {"author", "Quillory"},
          {"blog_handle", "kamperen-buiten"},
          {"blog_title", "Kamperen & buiten"},
          {"body", "<p>Body of " + slug + "</p>"},
          {"cluster", "Tenten"},
          {"faq_items", json::array({{{"question", "Is <it> dry?"}, {"answer", "Yes."}}})},
          {"focus_keyword", keyword},
          {"handle", slug},
          {"meta_description", "About <b>tents</b>"},
          {"meta_title", "Meta " + slug},
          {"published", true},
          {"secondary_keywords", {"rain"}},
          {"title", "Title " + slug}};
}

// The body {} lacks the required fields, so 422 means that the credentials were accepted and
// validation was reached, while 401 means that one was refused. No post may come of these
// requests, since the next test expects exactly two in the table.
TEST(LaravelPackage, ProbeAnswers) {
  REQUIRE_LARAVEL();
  struct Case {
    const char* what;
    std::string base;
    Headers headers;
    long status;
  };
  // 240 and 360 seconds lie on either side of the five-minute (300 second) limit, and -360 shows
  // that the limit also holds for times ahead of the clock. The refused credentials are varied one
  // at a time, so a 401 can be traced to a single check.
  const std::vector<Case> cases = {
      {"the empty probe with the right secret", app.url, all(app.secret), 422},
      {"a wrong secret", app.url, all("wrong"), 401},
      {"no secret header", app.url, {"", app.secret, app.secret}, 401},
      {"no bearer token", app.url, {app.secret, "", app.secret}, 401},
      {"no signature", app.url, {app.secret, app.secret, ""}, 401},
      {"signed with another key", app.url, {app.secret, app.secret, "wrong"}, 401},
      {"nothing configured on the server", app.bare_url, all(app.secret), 503},
      {"signed with a fresh timestamp", app.url, timed(app.secret, 0), 422},
      {"signed four minutes ago", app.url, timed(app.secret, 240), 422},
      {"signed six minutes ago", app.url, timed(app.secret, 360), 401},
      {"signed six minutes ahead", app.url, timed(app.secret, -360), 401},
      {"a timestamp with the wrong key",
       app.url,
       {app.secret, app.secret, "wrong", std::chrono::seconds(0)},
       401},
  };
  for (const auto& c : cases) EXPECT_EQ(ingest(c.base, "{}", c.headers).status, c.status) << c.what;
  http::Request get;
  // This request carries no credentials, yet 405 is expected and not 401: the method is turned
  // down before they are looked at.
  get.url = app.url + "/quillory/ingest";
  get.timeout = std::chrono::seconds(30);
  EXPECT_EQ(http::send(get).status, 405);

  // A timestamp sent beside an older sender's body-only signature is not signed: refused.
  http::Request r;
  // Built by hand because ingest() signs the timestamp along with the body whenever it sends one,
  // and so cannot produce this mix.
  r.method = "POST";
  r.url = app.url + "/quillory/ingest";
  r.timeout = std::chrono::seconds(30);
  r.bytes("{}", "application/json");
  r.sensitive_header("Authorization", "Bearer " + app.secret);
  r.sensitive_header("X-Quillory-Secret", app.secret);
  r.header("X-Quillory-Timestamp",
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count()));
  r.header("X-Webhook-Signature", publish::sign(app.secret, "{}"));
  EXPECT_EQ(http::send(r).status, 401);
  // A 401 alone could come from any credential. The message shows that it was the age that was
  // refused.
  auto stale = ingest(app.url, "{}", timed(app.secret, 360));
  EXPECT_NE(stale.body.find("older than five minutes"), std::string::npos) << stale.body;
}

// The steps build on one another and need a table without posts at the start. The pillar goes
// first, so that it exists when the second article's marker is resolved and has the lower id in
// the ordered queries below.
TEST(LaravelPackage, IngestCreatesUpdatesAndDistributes) {
  REQUIRE_LARAVEL();
  testsupport::StubServer images;
  images.reply(
      "GET", "/tent.png",
      {200,
       *platform::crypto::base64_decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUl"
                                        "EQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="),
       "image/png"});
  // Answers 200 as an image would, so that the package has to judge what it received and not just
  // the status.
  images.reply("GET", "/page.html", {200, "<html></html>", "text/html"});

  json pillar = ingest_body("all-tents", "pillar", "tents");
  auto created = ingest(app.url, pillar.dump(), all(app.secret));
  ASSERT_EQ(created.status, 201) << created.body;
  const json id = created.json()["post_id"];

  json cluster = ingest_body("light-tents", "cluster", "light tents");
  // The first marker's key, Tents, finds the pillar through its keyword tents despite the capital,
  // and becomes a link. The second finds nothing: its anchor text stays as plain, escaped text.
  cluster["body"] =
      "<p>See [INTERNAL_LINK: all tents | Tents] and [INTERNAL_LINK: <none> | missing].</p>";
  cluster["published"] = false;
  // Takes just the port from the stub's address: for one ending in :41234, rfind finds the last
  // colon and + 1 steps past it. The stub's own loopback host would be refused by the package's
  // address check.
  const std::string image_host =
      "http://images.test:" + images.url().substr(images.url().rfind(':') + 1);
  cluster["featured_image_url"] = image_host + "/tent.png";
  ASSERT_EQ(ingest(app.url, cluster.dump(), all(app.secret)).status, 201);

  // The same slug again updates the post.
  pillar["title"] = "All tents, renewed";
  // An address that yields no image must not fail the update: 200 is still expected, and the
  // column stays null.
  pillar["featured_image_url"] = image_host + "/page.html";
  auto updated = ingest(app.url, pillar.dump(), all(app.secret));
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.json()["post_id"], id);

  // LEFT JOIN keeps a post that has no category, so the row count below is the number of posts.
  auto posts = rows(app,
                    "SELECT p.*, c.title AS category, c.handle FROM ql_blog_posts p "
                    "LEFT JOIN ql_blog_categories c ON c.id=p.category_id ORDER BY p.id");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["title"], "All tents, renewed");
  EXPECT_EQ(posts[0]["published"], "1");
  EXPECT_TRUE(posts[0]["featured_image"].is_null()) << "a page is not an image";
  EXPECT_EQ(posts[0]["category"], "Kamperen & buiten");
  EXPECT_EQ(posts[0]["handle"], "kamperen-buiten");
  EXPECT_EQ(posts[0]["meta_description"], "About <b>tents</b>") << "stored as given";
  const std::string pillar_body = posts[0]["body"];
  EXPECT_NE(pillar_body.find("<h3>Is &lt;it&gt; dry?</h3>"), std::string::npos) << pillar_body;
  EXPECT_NE(pillar_body.find("\"@type\":\"FAQPage\""), std::string::npos);
  EXPECT_NE(pillar_body.find("Is \\u003Cit\\u003E dry?"), std::string::npos);

  EXPECT_EQ(posts[1]["published"], "0");
  // get<std::string>() throws on null. With the type checked first, a missing image fails the
  // expectation below and the rest of the test still runs.
  const std::string image =
      posts[1]["featured_image"].is_string() ? posts[1]["featured_image"].get<std::string>() : "";
  EXPECT_NE(image.find("/storage/quillory/light-tents-"), std::string::npos) << image;
  const std::string cluster_body = posts[1]["body"];
  EXPECT_NE(cluster_body.find("<a href=\"/blog/all-tents\">all tents</a> and &lt;none&gt;."),
            std::string::npos)
      << cluster_body;

  // The cluster's articles link to one another, the pillar first.
  const std::string cmd = "php " + app.artisan + " quillory:distribute tenten >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  posts = rows(app, "SELECT body FROM ql_blog_posts ORDER BY id");
  const std::string linked_pillar = posts[0]["body"], linked_cluster = posts[1]["body"];
  EXPECT_NE(linked_pillar.find("<li><a href=\"/blog/light-tents\">Title light-tents</a></li>"),
            std::string::npos)
      << linked_pillar;
  // The link text is the pillar's title at the time of the run, so the renamed one is expected
  // here.
  EXPECT_NE(linked_cluster.find("<li><a href=\"/blog/all-tents\">All tents, renewed</a></li>"),
            std::string::npos);
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(rows(app, "SELECT body FROM ql_blog_posts ORDER BY id")[0]["body"], linked_pillar)
      << "a second run replaces the list";
}

// A resent article names its post: that post is updated whatever its slug became, and a post
// that is not there is reported by its id, with nothing made.
TEST(LaravelPackage, AResentArticleFindsThePostByItsId) {
  REQUIRE_LARAVEL();
  json body = ingest_body("by-id-before", "cluster", "by id");
  auto created = ingest(app.url, body.dump(), all(app.secret));
  ASSERT_EQ(created.status, 201) << created.body;
  const json id = created.json()["post_id"];
  // Counted after the first request, so the checks below hold however many posts earlier tests
  // left behind.
  const std::size_t posts = rows(app, "SELECT id FROM ql_blog_posts").size();

  body["handle"] = "by-id-after";
  body["title"] = "Renamed";
  body["post_id"] = std::to_string(id.get<std::int64_t>());
  auto updated = ingest(app.url, body.dump(), all(app.secret));
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.json()["post_id"], id);
  EXPECT_EQ(rows(app, "SELECT id FROM ql_blog_posts").size(), posts);
  EXPECT_EQ(rows(app, "SELECT slug FROM ql_blog_posts WHERE id=" + id.dump())[0]["slug"],
            "by-id-after");

  // The slug by-id-after still belongs to a post, so a 404 shows that a given id is not replaced
  // by a search on the slug. The id comes back as the string that was sent.
  body["post_id"] = "987654";
  auto missing = ingest(app.url, body.dump(), all(app.secret));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json(), json({{"message", "The post to update was not found."},
                                  {"missing_post_id", "987654"}}));
  EXPECT_EQ(rows(app, "SELECT id FROM ql_blog_posts").size(), posts);
}

// Image addresses into this machine or a private network are refused on every hop, before any
// connection (last: its posts would count in the tests above). In the test application the name
// images.test stands in for a public host and reaches the stub; 127.0.0.1 written out gets the
// package's own check.
TEST(LaravelPackage, ImageAddressesIntoPrivateNetworksAreRefused) {
  REQUIRE_LARAVEL();
  testsupport::StubServer images;
  const std::string png = *platform::crypto::base64_decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
      "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
  const std::string port = images.url().substr(images.url().rfind(':') + 1);
  const std::string pub = "http://images.test:" + port;
  const std::string loop = "http://127.0.0.1:" + port;
  auto moved = [](const std::string& to) {
    return testsupport::StubReply{302, "", "text/plain", {{"Location", to}}};
  };
  // These paths would serve a usable image if they were reached, so a null column in a refused
  // case comes from the address check and not from a bad picture.
  for (const char* path : {"/tent.png", "/direct.png", "/named.png", "/hopped.png"})
    images.reply("GET", path, {200, png, "image/png"});
  images.reply("GET", "/moved", moved("/tent.png"));
  images.reply("GET", "/to-loopback", moved(loop + "/hopped.png"));
  images.reply("GET", "/to-metadata", moved("http://169.254.169.254/latest/meta-data/"));
  images.reply("GET", "/to-private", moved("http://10.0.0.1/x.png"));
  images.reply("GET", "/loop", moved("/loop"));

  struct Case {
    const char* slug;
    std::string url;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"img-public", pub + "/tent.png", true},
      {"img-redirected", pub + "/moved", true},
      {"img-loopback", loop + "/direct.png", false},
      {"img-localhost", "http://localhost:" + port + "/named.png", false},
      {"img-hop-to-loopback", pub + "/to-loopback", false},
      {"img-hop-to-metadata", pub + "/to-metadata", false},
      {"img-hop-to-private", pub + "/to-private", false},
      {"img-metadata", "http://169.254.169.254/latest/meta-data/", false},
      {"img-private-10", "http://10.1.2.3/x.png", false},
      {"img-private-192", "http://192.168.1.10/x.png", false},
      {"img-private-172", "http://172.16.0.5/x.png", false},
      {"img-ipv6-loopback", "http://[::1]:" + port + "/direct.png", false},
      {"img-ipv6-mapped", "http://[::ffff:127.0.0.1]:" + port + "/direct.png", false},
      {"img-endless-redirects", pub + "/loop", false},
  };
  for (const Case& c : cases) {
    json body = ingest_body(c.slug, "cluster", c.slug);
    body["featured_image_url"] = c.url;
    auto res = ingest(app.url, body.dump(), all(app.secret));
    // A refused image does not refuse the article: the post is created all the same, just without
    // a picture.
    ASSERT_EQ(res.status, 201) << c.slug << ": " << res.body;
    auto row = rows(
        app, "SELECT featured_image FROM ql_blog_posts WHERE slug='" + std::string(c.slug) + "'");
    ASSERT_EQ(row.size(), 1u) << c.slug;
    EXPECT_EQ(row[0]["featured_image"].is_string(), c.stored) << c.slug << " " << row[0].dump();
  }
  // An image that was fetched and then thrown away would also leave the column null. The stub's
  // counts tell the two apart.
  for (const char* path : {"/direct.png", "/named.png", "/hopped.png"})
    EXPECT_EQ(images.count("GET", path), 0u) << path << " was fetched";
  // The first request and three followed redirects make four. The fourth 302 is not followed.
  EXPECT_EQ(images.count("GET", "/loop"), 4u) << "three redirects at most";
}

}  // namespace

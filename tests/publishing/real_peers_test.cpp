// The publish road against our real receivers: the WordPress plug-in and the Laravel package,
// started by tests/integrations/*/run.sh; skipped when they are not running.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "platform/http.h"
#include "publish_fixture.h"
#include "publishing/send.h"

namespace {

using publishtest::json;
namespace http = platform::http;

// Gives the details of a running receiver, held as JSON in an environment variable. Unset and
// empty both give nullopt, which the tests turn into a skip; text that is not JSON throws, so a
// broken setup is not taken for an absent one.
std::optional<json> peer(const char* variable) {
  const char* env = std::getenv(variable);
  if (!env || !*env) return std::nullopt;
  return json::parse(env);
}

class RealPeerTest : public publishtest::PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    platform::time::set_clock(nullptr);  // the receivers schedule by the real time
  }
  // Counts from the real time only because SetUp has removed the fixed clock. Counted from the
  // fixed date, the result could already be past for the receiver, which would then have nothing
  // to schedule.
  std::string later(std::chrono::hours h) {
    return platform::time::rfc3339(platform::time::now() + h);
  }
};

using WordPressPublishing = RealPeerTest;
using LaravelPublishing = RealPeerTest;

// Asks the site itself for the post, so the checks do not rest on what the app recorded. The id
// must be a JSON string, as article_row returns it after a send; a null id makes get throw and
// ends the test.
json wp_post(const json& wp, const json& id) {
  http::Request r;
  r.url = wp["url"].get<std::string>() + "/wp-json/quillory-test/v1/post/" + id.get<std::string>();
  r.timeout = std::chrono::seconds(30);
  return http::send(r).json();
}

TEST_F(WordPressPublishing, DraftThenLiveThenScheduledOnOnePost) {
  auto wp = peer("QUILLORY_TEST_WORDPRESS");
  if (!wp) GTEST_SKIP() << "no test WordPress (tests/integrations/wordpress/run.sh)";
  const std::string url = (*wp)["url"].get<std::string>() + "/wp-json/quillory/v1/article";
  configure_site("wordpress", url, (*wp)["secret"]);
  EXPECT_TRUE(ok("test_site", {{"id", site_}}).is_null());

  std::int64_t id =
      make_article({{"slug", "road-tents"},
                    {"content", "<p>See [INTERNAL_LINK: our tents | road tents] for more.</p>"},
                    {"faq_items", R"([{"question":"Is it dry?","answer":"Yes."}])"}});
  ok("publish_article", {{"id", id}, {"asDraft", true}});
  // This id is the reference for the rest of the test. The later lookups ask for it, so a publish
  // that made a second post would show here as a status or date that did not change.
  json remote = article_row(id)["wordpress_post_id"];
  ASSERT_TRUE(remote.is_string() && !remote.get<std::string>().empty());
  EXPECT_EQ(wp_post(*wp, remote)["status"], "draft");

  ok("publish_article", {{"id", id}});
  EXPECT_EQ(article_row(id)["wordpress_post_id"], remote);
  json live = wp_post(*wp, remote);
  EXPECT_EQ(live["status"], "publish");
  http::Request page;
  page.url = live["permalink"];
  page.timeout = std::chrono::seconds(30);
  const std::string html = http::send(page).body;
  // The public page is checked, not the stored content: the marker must have become its text
  // before the bar, "our tents", and the FAQ must appear as structured data.
  EXPECT_NE(html.find("our tents"), std::string::npos) << html;
  EXPECT_EQ(html.find("INTERNAL_LINK"), std::string::npos);
  EXPECT_NE(html.find("\"@type\":\"FAQPage\""), std::string::npos);

  const std::string when = later(std::chrono::hours(48));
  // Only the date changes, and the same command now has to schedule the live post instead of
  // publishing it.
  exec("UPDATE articles SET publish_at=?1 WHERE id=?2", {when, id});
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(article_row(id)["status"], "scheduled");
  json scheduled = wp_post(*wp, remote);
  // WordPress gives a post that waits for its date the status "future". The sent date is converted
  // with sqlite_utc because date_gmt is compared as plain text, in UTC and without an offset.
  EXPECT_EQ(scheduled["status"], "future");
  EXPECT_EQ(scheduled["date_gmt"],
            platform::time::sqlite_utc(*platform::time::parse_rfc3339(when)));

  // A date saved without an offset is UTC on the site as well, with or without seconds.
  const std::string plain =
      platform::time::sqlite_utc(platform::time::now() + std::chrono::hours(72));
  // Character 10 separates date and time, so "2026-06-04 12:00:30" also runs as
  // "2026-06-04T12:00". The 72 hours differ from the 48 above, so a date left over from the
  // earlier publish cannot pass.
  for (const std::string& at : {plain, plain.substr(0, 10) + "T" + plain.substr(11, 5)}) {
    SCOPED_TRACE(at);
    // Saved through the command rather than by SQL as above, so the date takes the way a user's
    // edit takes.
    ok("update_article", {{"article", {{"id", id}, {"publish_at", at}}}});
    ok("publish_article", {{"id", id}});
    EXPECT_EQ(article_row(id)["status"], "scheduled");
    scheduled = wp_post(*wp, remote);
    EXPECT_EQ(scheduled["status"], "future");
    // Expected from the text just saved and not from the first form, since the short form has lost
    // its seconds.
    EXPECT_EQ(scheduled["date_gmt"],
              platform::time::sqlite_utc(*platform::time::parse_publish_date(at)));
  }

  // The address stays the same and only the key changes, so the failure can come only from the
  // secret.
  configure_site("wordpress", url, "not-the-secret");
  EXPECT_EQ(fails("publish_article", {{"id", id}}), publish::kSecretRefused);
}

// The number of posts as the site reports it; tests compare it before and after a step to see
// whether posts were added.
json wp_count(const json& wp) {
  http::Request r;
  r.url = wp["url"].get<std::string>() + "/wp-json/quillory-test/v1/count";
  r.timeout = std::chrono::seconds(30);
  return http::send(r).json();
}

// The post deleted on the site: the next publish makes it once more, and the one after updates
// that post; the user is told of the new one.
TEST_F(WordPressPublishing, APostDeletedOnTheSiteIsMadeOnceMore) {
  auto wp = peer("QUILLORY_TEST_WORDPRESS");
  if (!wp) GTEST_SKIP() << "no test WordPress (tests/integrations/wordpress/run.sh)";
  configure_site("wordpress", (*wp)["url"].get<std::string>() + "/wp-json/quillory/v1/article",
                 (*wp)["secret"]);
  const std::int64_t id = make_article({{"slug", "gone-tents"}});
  ok("publish_article", {{"id", id}});
  const json first = article_row(id)["wordpress_post_id"];
  http::Request del;
  del.method = "DELETE";
  del.url = (*wp)["url"].get<std::string>() + "/wp-json/quillory-test/v1/post/" +
            first.get<std::string>();
  del.timeout = std::chrono::seconds(30);
  // An assertion that stops the test: if the post were still there, the publishes below would be
  // plain updates and prove nothing.
  ASSERT_EQ(http::send(del).status, 200);
  // Taken after the delete, so the two publishes below may add one post between them. From 4 the
  // count must reach 5; 6 would mean that the second publish created a post too.
  const json before = wp_count(*wp);

  ok("publish_article", {{"id", id}});
  const json remade = article_row(id)["wordpress_post_id"];
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(wp_count(*wp), before.get<int>() + 1);
  EXPECT_NE(remade, first);
  EXPECT_EQ(article_row(id)["wordpress_post_id"], remade);
  EXPECT_EQ(wp_post(*wp, remade)["status"], "publish");
  // WordPress adds a number to a slug that is already taken, so the bare name shows that the
  // deleted post no longer holds it.
  EXPECT_EQ(wp_post(*wp, remade)["name"], "gone-tents");
  const auto lines = log_lines();
  // The whole line is matched with both ids, so it must name the lost post and its replacement in
  // the right order, and appear once over the three publishes.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "article " + std::to_string(id) + ": post " + first.get<std::string>() +
                           " was not found on the site, so it was made again as post " +
                           remade.get<std::string>()),
            1);
}

// The connection test passes only where a send would, and creates no post on the way.
TEST_F(WordPressPublishing, TheConnectionTestSendsTheSecretAndStoresNothing) {
  auto wp = peer("QUILLORY_TEST_WORDPRESS");
  if (!wp) GTEST_SKIP() << "no test WordPress (tests/integrations/wordpress/run.sh)";
  const std::string base = (*wp)["url"].get<std::string>() + "/wp-json/quillory/v1/";
  const std::string secret = (*wp)["secret"];
  auto posts = [&] {
    http::Request r;
    r.url = (*wp)["url"].get<std::string>() + "/wp-json/quillory-test/v1/count";
    r.timeout = std::chrono::seconds(30);
    return http::send(r).json();
  };
  const json before = posts();
  struct Case {
    std::string route, key;
    const char* error;  // "" passes
  };
  // Each failing row differs from the passing one in either the route or the key, never both, so
  // every message can be traced to one cause.
  const Case cases[] = {
      {"article", secret, ""},
      {"article", "not-the-secret",
       "WordPress refused the secret. Enter the same secret as in WordPress under Settings → "
       "Quillory, and check that this computer's clock is right."},
      {"article", "",
       "This site has no secret. Create one and enter the same secret in WordPress under "
       "Settings → Quillory."},
      {"nothere", secret,
       "The plugin answers, but not at this address (404). Articles go to "
       "…/wp-json/quillory/v1/article."},
  };
  for (const Case& c : cases) {
    configure_site("wordpress", base + c.route, c.key);
    // Uses call because the rows end both ways: value carries the error text when the command
    // fails.
    auto answer = call("test_site", {{"id", site_}});
    if (*c.error == 0) {
      EXPECT_TRUE(answer.ok) << c.route << " " << answer.value;
    } else {
      EXPECT_EQ(answer.value, c.error) << c.route << " " << c.key;
    }
  }
  // Compared after all the rows, so a post created by any of them, the passing one included, would
  // show.
  EXPECT_EQ(posts(), before);
}

// Keywords holding ']' or '|' reach the site in markers that its own resolver turns into links.
TEST_F(WordPressPublishing, KeywordsWithBracketOrBarBecomeLinks) {
  auto wp = peer("QUILLORY_TEST_WORDPRESS");
  if (!wp) GTEST_SKIP() << "no test WordPress (tests/integrations/wordpress/run.sh)";
  configure_site("wordpress", (*wp)["url"].get<std::string>() + "/wp-json/quillory/v1/article",
                 (*wp)["secret"]);
  exec("INSERT INTO clusters (site_id, name, slug) VALUES (?1, 'Mowers', 'mowers')", {site_});
  // The two link targets and the article that mentions them all go into this cluster.
  const json cluster = query("SELECT id FROM clusters")[0]["id"];
  std::vector<std::string> addresses;
  // The focus keywords contain the characters that close and divide a marker. The third value is
  // the secondary keyword, which is the wording the later article uses.
  for (const auto& [slug, keyword, phrase] :
       {std::tuple{"lawn-mower-guide-2025", "lawn mower [2025] guide", "lawn mower guide"},
        std::tuple{"mowers-trimmers", "mowers | trimmers", "mowers"}}) {
    std::int64_t id = make_article({{"slug", slug},
                                    {"focus_keyword", keyword},
                                    {"secondary_keywords", json::array({phrase}).dump()},
                                    {"cluster_id", cluster}});
    // The targets go out first so that they have addresses on the site. They are kept in loop
    // order: addresses[0] is the guide, addresses[1] the trimmers.
    ok("publish_article", {{"id", id}});
    ASSERT_EQ(article_row(id)["status"], "published");
    addresses.push_back(wp_post(*wp, article_row(id)["wordpress_post_id"])["permalink"]);
  }

  // The content has the phrases but no markers, so the links expected on the page have to come
  // from the publishing itself.
  std::int64_t id = make_article({{"slug", "mower-tips"},
                                  {"focus_keyword", "mower tips"},
                                  {"cluster_id", cluster},
                                  {"content",
                                   "<p>Read a lawn mower guide before buying one.</p><p>Cheap "
                                   "mowers cut the grass well.</p>"}});
  ok("publish_article", {{"id", id}});
  http::Request page;
  page.url = wp_post(*wp, article_row(id)["wordpress_post_id"])["permalink"];
  page.timeout = std::chrono::seconds(30);
  const std::string html = http::send(page).body;
  // The link text must be the phrase as the article writes it, "lawn mower guide", and not the
  // target's focus keyword with its brackets.
  EXPECT_NE(html.find("Read a <a href=\"" + addresses[0] + "\">lawn mower guide</a> before buying"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("Cheap <a href=\"" + addresses[1] + "\">mowers</a> cut the grass"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("INTERNAL_LINK"), std::string::npos);
  // A marker for "lawn mower [2025] guide" that was read only up to its first "]" would leave "
  // guide]" behind in the page.
  EXPECT_EQ(html.find("guide]"), std::string::npos);
}

// Reads the receiver's database file directly, so the result does not depend on its answers. title
// is written only when a row matches: with none it keeps its old value, with several it holds the
// last one read.
std::int64_t count_posts(const json& app, const std::string& slug, std::string* title) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(app["database"].get<std::string>().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT title FROM ql_blog_posts WHERE slug=?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, slug.c_str(), -1, SQLITE_TRANSIENT);
  std::int64_t n = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++n;
    *title = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  }
  // The statement must be finalized first, because sqlite3_close refuses to close a connection
  // that still has one open.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// Removes the post behind the app's back: the article row still holds its id, which is what the
// next publish has to cope with.
void delete_post(const json& app, const std::string& slug) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(app["database"].get<std::string>().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // The running site uses the same file, so the delete waits up to 30 seconds for a lock instead
  // of failing at once.
  sqlite3_busy_timeout(db, 30000);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "DELETE FROM ql_blog_posts WHERE slug=?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, slug.c_str(), -1, SQLITE_TRANSIENT);
  // SQLITE_DONE says that the statement ran to its end, whether or not a row had this slug.
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(LaravelPublishing, APostDeletedOnTheSiteIsMadeOnceMore) {
  auto app = peer("QUILLORY_TEST_LARAVEL");
  if (!app) GTEST_SKIP() << "no test Laravel (tests/integrations/laravel/run.sh)";
  configure_site("laravel", (*app)["url"].get<std::string>() + "/quillory/ingest",
                 (*app)["secret"]);
  const std::int64_t id = make_article({{"slug", "gone-laravel"}});
  ok("publish_article", {{"id", id}});
  const std::string first = article_row(id)["wordpress_post_id"];
  delete_post(*app, "gone-laravel");

  ok("publish_article", {{"id", id}});
  const std::string remade = article_row(id)["wordpress_post_id"];
  ok("publish_article", {{"id", id}});
  std::string title;
  // One row after a remake and an update: the last publish found the new post and did not add
  // another beside it.
  EXPECT_EQ(count_posts(*app, "gone-laravel", &title), 1);
  EXPECT_NE(remade, first);
  EXPECT_EQ(article_row(id)["wordpress_post_id"], remade);
  const auto lines = log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "article " + std::to_string(id) + ": post " + first +
                           " was not found on the site, so it was made again as post " + remade),
            1);
}

// An edited slug and title: the package updates the post the app names, and nothing is called
// gone.
TEST_F(LaravelPublishing, AnEditedSlugAndTitleUpdateTheSamePost) {
  auto app = peer("QUILLORY_TEST_LARAVEL");
  if (!app) GTEST_SKIP() << "no test Laravel (tests/integrations/laravel/run.sh)";
  configure_site("laravel", (*app)["url"].get<std::string>() + "/quillory/ingest",
                 (*app)["secret"]);
  const std::int64_t id = make_article({{"slug", "edited-before"}, {"title", "Before"}});
  ok("publish_article", {{"id", id}});
  const std::string first = article_row(id)["wordpress_post_id"];
  // Both fields change while the stored post id stays, so that id is the only thing left that ties
  // the article to its post.
  exec("UPDATE articles SET slug='edited-after', title='After' WHERE id=?1", {id});
  ok("publish_article", {{"id", id}});

  std::string title;
  EXPECT_EQ(count_posts(*app, "edited-before", &title), 0);
  // The call before matched no row and left title empty, so the title checked next comes from this
  // one.
  EXPECT_EQ(count_posts(*app, "edited-after", &title), 1);
  EXPECT_EQ(title, "After");
  EXPECT_EQ(article_row(id)["wordpress_post_id"], first);
  for (const std::string& line : log_lines())
    EXPECT_EQ(line.find("made again"), std::string::npos) << line;
}

TEST_F(LaravelPublishing, SendCreatesThenUpdatesAndTheProbeAnswers) {
  auto app = peer("QUILLORY_TEST_LARAVEL");
  if (!app) GTEST_SKIP() << "no test Laravel (tests/integrations/laravel/run.sh)";
  const std::string url = (*app)["url"].get<std::string>() + "/quillory/ingest";
  configure_site("laravel", url, (*app)["secret"]);
  EXPECT_TRUE(ok("test_site", {{"id", site_}}).is_null());

  std::int64_t id = make_article({{"slug", "road-laravel"}, {"title", "First"}});
  ok("publish_article", {{"id", id}});
  std::string title;
  EXPECT_EQ(count_posts(*app, "road-laravel", &title), 1);
  EXPECT_FALSE(article_row(id)["wordpress_post_id"].get<std::string>().empty());
  // The slug stays the same here, so a count of one together with the new title means that the
  // post was updated in place.
  exec("UPDATE articles SET title='Second' WHERE id=?1", {id});
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(count_posts(*app, "road-laravel", &title), 1);
  EXPECT_EQ(title, "Second");

  configure_site("laravel", url, "wrong");
  EXPECT_EQ(fails("test_site", {{"id", site_}}),
            "The server rejected the secret (401). Check QUILLORY_INGEST_SECRET.");
  // The key is the right one again and only the address changes, so this error comes from the
  // server's own setting and not from a mismatch.
  configure_site("laravel", (*app)["url_without_secret"].get<std::string>() + "/quillory/ingest",
                 (*app)["secret"]);
  EXPECT_EQ(fails("test_site", {{"id", site_}}),
            "Ingest is disabled on the server: set QUILLORY_INGEST_SECRET in its .env.");
}

}  // namespace

// The price push against our real WordPress plug-in, started by
// tests/integrations/wordpress/run.sh; skipped when it is not running.
#include <cstdlib>

#include "affiliate/affiliate_fixture.h"
#include "platform/http.h"

using namespace afftest;
namespace http = platform::http;

namespace real_peer_test {

// IR-1 is the account_sid that the test gives its site, so the two must be changed together.
const char* kItems = "/Mediapartners/IR-1/Catalogs/ItemSearch";

// The price is passed as text, as in "12.5", while the plug-in is later expected to hold the
// number 12.5.
json item(const std::string& price) {
  return {{"Items",
           {{{"Name", "Tent"},
             {"CurrentPrice", price},
             {"Currency", "EUR"},
             {"Url", "https://impact.example/tent"}}}}};
}

class WordPressPrices : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    platform::time::set_clock(nullptr);  // the plug-in dates posts by the real time
  }
  // Reads the post back from WordPress itself, so the checks rest on what the plug-in stored and
  // not on the local tables.
  json wp_post(const std::string& id) {
    http::Request r;
    r.url = wp["url"].get<std::string>() + "/wp-json/quillory-test/v1/post/" + id;
    r.timeout = std::chrono::seconds(30);
    return http::send(r).json();
  }
  // Stays null until the test has parsed the environment variable; wp_post takes its address from
  // here.
  json wp;
};

// Publishes an article, pushes one price with the right key, then another with a wrong key, and
// looks at the remote post after each push.
TEST_F(WordPressPrices, ThePlugInStoresASignedPushAndRefusesAWrongKey) {
  const char* env = std::getenv("QUILLORY_TEST_WORDPRESS");
  // An empty variable counts as not set, so the parse below is reached only when there is some
  // text.
  if (!env || !*env) GTEST_SKIP() << "no test WordPress (tests/integrations/wordpress/run.sh)";
  wp = json::parse(env);
  const std::string base = wp["url"];
  const std::string secret = wp["secret"];

  const auto site = site_with({{"impact", {{"account_sid", "IR-1"}, {"auth_token", "t"}}}},
                              {{"platform", "wordpress"}});
  // The site signs with the same secret the plug-in was given, which the first push depends on.
  exec("UPDATE sites SET webhook_url=?1, wordpress_url=?2, api_key=?3 WHERE id=?4",
       {base + "/wp-json/quillory/v1/article", base, secret, site});
  // Keyed by product number, then by provider. The stored price of 10 differs from the 12.5
  // offered later, so there is a change to push.
  const json links = {{"8710000000001", {{"impact", {{"price", 10}, {"title", "Tent"}}}}}};
  const auto brief = make_brief(site, {{"article_type", "product"},
                                       {"status", "approved"},
                                       {"brief_content", {{"affiliate_links", links}}}});
  exec(
      "INSERT INTO articles (site_id, brief_id, title, slug, content, focus_keyword, "
      "article_type, status) VALUES (?1,?2,'Best tents','best-tents-prices','<p>Tents</p>',"
      "'best tents','product','approved')",
      {site, brief});
  const std::int64_t id = query("SELECT MAX(id) AS id FROM articles")[0]["id"];
  // Brief and article refer to each other: the article needs the brief's id when inserted, so the
  // way back can be set only now.
  exec("UPDATE briefs SET article_id=?1 WHERE id=?2", {id, brief});
  ok("publish_article", {{"id", id}});
  const json remote =
      query("SELECT wordpress_post_id FROM articles WHERE id=?1", {id})[0]["wordpress_post_id"];
  // Stops here without a post id, because every later check reads that post.
  ASSERT_TRUE(remote.is_string() && !remote.get<std::string>().empty()) << remote.dump();

  impact.reply("GET", kItems, 200, item("12.5").dump());
  EXPECT_EQ(ok("product_prices_run_now"), json({{"updated", 1}, {"failed", 0}, {"skipped", 0}}));
  EXPECT_EQ(query("SELECT message FROM logs ORDER BY id DESC LIMIT 1")[0]["message"],
            "price update sent to WordPress");
  // Currency and url were not in the links saved above, so they can only have come from the
  // lookup.
  EXPECT_EQ(wp_post(remote)["affiliate_links"],
            json::parse(R"({"8710000000001":{"impact":{"currency":"EUR","price":12.5,
                "title":"Tent","url":"https://impact.example/tent"}}})"));

  // Changes the key on our side only; the plug-in still expects the old secret.
  exec("UPDATE sites SET api_key='not-the-secret' WHERE id=?1", {site});
  // Cleared between the runs so that the second lookup can see 14 and not an answer kept from the
  // first.
  affiliate::mem_clear();
  impact.reply("GET", kItems, 200, item("14").dump());
  EXPECT_EQ(ok("product_prices_run_now"), json({{"updated", 0}, {"failed", 1}, {"skipped", 0}}));
  const std::string line = query("SELECT message FROM logs ORDER BY id DESC LIMIT 1")[0]["message"];
  // rfind from position 0 tests for a prefix. What follows the last colon is left open.
  EXPECT_EQ(line.rfind("WordPress price update failed: WordPress answered 401 Unauthorized: ", 0),
            0u)
      << line;
  // Still 12.5 and not 14: the refused push changed nothing in the post.
  EXPECT_EQ(wp_post(remote)["affiliate_links"]["8710000000001"]["impact"]["price"], 12.5);
}

}  // namespace real_peer_test

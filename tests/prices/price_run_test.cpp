// Price runs against network stubs and a stub of the site's price route.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "affiliate/affiliate_fixture.h"
#include "lifecycle/scheduler.h"
#include "platform/http.h"
#include "prices/prices.h"
#include "publishing/sign.h"
#include "support/builders.h"
#include "support/receivers.h"

using namespace afftest;

namespace price_run_test {

// The two paths the network stubs are asked on; tests count requests to them to see which network
// was asked.
const char* kItems = "/Mediapartners/IR-1/Catalogs/ItemSearch";
const char* kProducts = "/publishers/987/productfeeds/products";
const json kImpact = {{"account_sid", "IR-1"}, {"auth_token", "im-secret"}};
const json kDaisycon = {{"username", "u"}, {"password", "p"}, {"publisher_id", "987"}};

// An answer with a single item. The price goes in as text, while the tests expect the run to store
// it as a number.
json impact_item(const std::string& price, const std::string& url = "https://impact.example/new") {
  return json{
      {"Items", {{{"Name", "Tent"}, {"CurrentPrice", price}, {"Currency", "USD"}, {"Url", url}}}}};
}

// Gives each test a site with two configured networks and a stub standing in for its WordPress. A
// test stores articles with article(), starts a run through the command, then reads the outcome
// back from the database, the log and the requests the stubs recorded.
class PriceRunTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    site = site_with({{"impact", kImpact}, {"daisycon", kDaisycon}});
    // The site's address leads to the stub, and the key is the one the push signature is checked
    // with.
    exec("UPDATE sites SET wordpress_url=?1, api_key='site-key' WHERE id=?2", {wp.url(), site});
    wp.reply("POST", "/wp-json/quillory/v1/update-prices/*", 200, testsupport::kPluginPriceUpdate);
    // By default impact offers 10.02 and daisycon knows no products, so a test has to change a
    // reply only when it needs another price or a failure.
    impact.reply("GET", kItems, 200, impact_item("10.02").dump());
    daisycon.reply("GET", kProducts, 200, json{{"data", json::array()}}.dump());
  }
  void TearDown() override {
    // The seams outlive a test, and the hooks set in them often capture its local variables by
    // reference. They must be emptied here, or a later run would call into variables that are
    // gone.
    prices::run_seams() = {};
    AffiliateTest::TearDown();
  }
  // A product article with a brief holding `links`; returns the article id.
  std::int64_t article(const json& links, json columns = json::object()) {
    // The defaults describe an article that a run will pick: published, of type product and with a
    // post id. Members of `columns` replace them one by one, so a test names only what should
    // differ.
    auto brief = make_brief(
        site, {{"article_type", "product"}, {"brief_content", {{"affiliate_links", links}}}});
    json row = {{"status", "published"}, {"wordpress_post_id", "7"}, {"article_type", "product"}};
    for (auto& [k, v] : columns.items()) row[k] = v;
    exec(
        "INSERT INTO articles (site_id, brief_id, title, status, wordpress_post_id, "
        "article_type, publish_at) VALUES (?1,?2,'Tents',?3,?4,?5,?6)",
        {site, brief, row["status"].get<std::string>(),
         db::Param::from_json(row["wordpress_post_id"]), row["article_type"].get<std::string>(),
         db::Param::from_json(row.value("publish_at", json()))});
    auto id = query("SELECT MAX(id) AS id FROM articles")[0]["id"].get<std::int64_t>();
    // Article and brief point at each other: the insert sets articles.brief_id, and this sets
    // briefs.article_id.
    exec("UPDATE briefs SET article_id=?1 WHERE id=?2", {id, brief});
    return id;
  }
  // Follows the article's brief_id to the brief, whose content is JSON text and has to be parsed.
  // The brief must still exist, because the first row is read without a check.
  json links_of(std::int64_t article_id) {
    auto r = query(
        "SELECT b.brief_content FROM briefs b JOIN articles a ON a.brief_id=b.id WHERE "
        "a.id=?1",
        {article_id});
    return json::parse(r[0]["brief_content"].get<std::string>())["affiliate_links"];
  }
  // A forced run also takes articles that were checked recently; tests of the due rule pass false.
  json run(bool force = true) { return ok("product_prices_run_now", {{"force", force}}); }
  // Ordered by id, so back() is the latest line.
  std::vector<json> logs() { return query("SELECT brief_id, message FROM logs ORDER BY id"); }
  std::size_t history_of(std::int64_t article_id) {
    return ok("product_price_history", {{"articleId", article_id}}).size();
  }
  json brief_of(std::int64_t article_id) {
    return query("SELECT brief_id FROM articles WHERE id=?1", {article_id})[0]["brief_id"];
  }
  // A brief's links replaced as its writers store them.
  void set_links(std::int64_t brief, const json& links) {
    // json(?1) makes SQLite store the links as an object; the bare text would become a quoted JSON
    // string.
    exec(
        "UPDATE briefs SET brief_content=json_set(brief_content,'$.affiliate_links',json(?1)) "
        "WHERE id=?2",
        {links.dump(), brief});
  }
  // Tells three states apart: null when the article has no row in prices_checked, 0 when it was
  // checked and no push is owed, 1 when a push is still owed.
  json pending_of(std::int64_t article_id) {
    auto r = query("SELECT push_pending FROM prices_checked WHERE article_id=?1", {article_id});
    return r.empty() ? json() : r[0]["push_pending"];
  }

  StubServer wp;
  // article() adds to whichever site this names, so a test can switch sites between two calls.
  std::int64_t site = 0;
};

// Stored at 10 while the stub offers 10.02: a move of two cents, just enough to cause a push.
const json kOneOffer = {
    {"111", {{"impact", {{"price", 10}, {"title", "T"}, {"url", "https://old"}}}}}};

TEST_F(PriceRunTest, AChangedPriceIsStoredRecordedAndPushedSigned) {
  const auto id = article(kOneOffer);
  const int before = events();
  json summary = run();
  // The summary counts articles, not offers.
  EXPECT_EQ(summary, json({{"updated", 1}, {"failed", 0}, {"skipped", 0}}));
  EXPECT_EQ(events(), before + 1);
  // The refresh replaces price and url, adds the currency and leaves the title alone.
  EXPECT_EQ(links_of(id), json::parse(R"({"111":{"impact":{"currency":"USD","price":10.02,
      "title":"T","url":"https://impact.example/new"}}})"));
  auto history = ok("product_price_history", {{"articleId", id}});
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["ean"], "111");
  EXPECT_EQ(history[0]["provider"], "impact");
  EXPECT_EQ(history[0]["price"], 10.02);
  EXPECT_EQ(history[0]["currency"], "USD");
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM prices_checked WHERE article_id=?1", {id})[0]["n"], 1);

  ASSERT_EQ(wp.requests().size(), 1u);
  auto push = wp.requests()[0];
  EXPECT_EQ(push.target, "/wp-json/quillory/v1/update-prices/7");
  // Compared as text, not as parsed JSON, because the signature is computed over these exact
  // bytes. The members come in key order.
  const std::string body =
      R"({"affiliate_links":{"111":{"impact":{"currency":"USD","price":10.02,"title":"T","url":"https://impact.example/new"}}}})";
  EXPECT_EQ(push.body, body);
  EXPECT_EQ(push.header("Content-Type"), "application/json");
  // The signature covers the timestamp, the post id of the address and the body.
  EXPECT_EQ(push.header("X-Quillory-Timestamp"), testsupport::unix_now());
  EXPECT_EQ(push.header("X-Webhook-Signature"),
            testsupport::receiver_signature(push, "site-key", "7." + body));
  EXPECT_FALSE(push.has_header("Authorization"));
  const auto brief = query("SELECT brief_id FROM articles WHERE id=?1", {id})[0]["brief_id"];
  EXPECT_EQ(logs().back(),
            json({{"brief_id", brief}, {"message", "price update sent to WordPress"}}));

  // The stored prices are current: a second run sees no change and sends nothing.
  run();
  // No second request, yet the history grows to two rows: a check is recorded even when the price
  // stands still.
  EXPECT_EQ(wp.requests().size(), 1u);
  EXPECT_EQ(ok("product_price_history", {{"articleId", id}}).size(), 2u);
}

// Walks the threshold from both sides: 10 to 10.01 is no change, 10 to 10.02 is one. A missing
// price acts as 0, so a fresh 0.01 is not pushed but 0.02 is. Blanks around a stored number are
// ignored, while 19,99 with a comma doesn't count as equal to 19.99.
TEST_F(PriceRunTest, MovesOfOneCentOrLessAreNoChange) {
  struct Case {
    json stored;
    std::string fresh;
    bool pushed;
  };
  const std::vector<Case> cases = {
      {10, "10.01", false},        {0, "0.01", false},       {10, "10.02", true},
      {" 19.99 ", "19.99", false}, {"19,99", "19.99", true}, {nullptr, "0.01", false},
      {nullptr, "0.02", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.dump() + " -> " + c.fresh);
    // Removes the previous case's article, since a forced run would otherwise take it again and
    // the summary would count two.
    exec("DELETE FROM articles");
    affiliate::mem_clear();  // the look-ups' answers are cached in memory for an hour
    const auto pushes = wp.requests().size();
    impact.reply("GET", kItems, 200, impact_item(c.fresh).dump());
    json offer = {{"url", "https://old"}};
    // A null in the table stands for an offer without any price member.
    if (!c.stored.is_null()) offer["price"] = c.stored;
    const auto id = article({{"111", {{"impact", offer}}}});
    EXPECT_EQ(run(), json({{"updated", 1}, {"failed", 0}, {"skipped", 0}}));
    // The threshold decides only about the push. The new url and the history row are written in
    // either case, as the next two checks show.
    EXPECT_EQ(wp.requests().size(), pushes + (c.pushed ? 1 : 0));
    EXPECT_EQ(links_of(id)["111"]["impact"]["url"], "https://impact.example/new");
    EXPECT_EQ(ok("product_price_history", {{"articleId", id}}).size(), 1u);
  }
}

// Calls the merge directly, without a run or a database write. It returns the new links, whether a
// price moved, and the history rows to write.
TEST_F(PriceRunTest, MergeWalksEansAndProvidersInKeyOrderAndKeepsWhatItDoesNotKnow) {
  // Covers what the merge may meet: a price stored as text, an offer with no fresh price (awin),
  // and an EAN whose value is not an object, which comes out as an empty one.
  const json links = {
      {"222", {{"impact", {{"price", "1"}}}, {"daisycon", {{"price", 2}}}}},
      {"111", {{"impact", {{"price", 1}, {"title", "kept"}}}, {"awin", {{"price", 5}}}}},
      {"333", "not an object"}};
  // Each entry maps EAN and provider to currency, url and price. Without a url the merged offer
  // gets none, as 222/impact shows.
  prices::FreshMap fresh = {{{"222", "impact"}, {"EUR", std::nullopt, 3}},
                            {{"222", "daisycon"}, {"USD", "https://d", 2}},
                            {{"111", "impact"}, {"EUR", "https://i", 1.005}}};
  auto [merged, changed, history] = prices::merge_prices(links, fresh);
  // One offer is enough to set the flag: 222/impact goes from 1 to 3, while 111/impact moves by
  // only half a cent and 222/daisycon stays at 2.
  EXPECT_TRUE(changed);
  EXPECT_EQ(merged,
            json::parse(R"({"111":{"awin":{"price":5},"impact":{"currency":"EUR","price":1.005,
      "title":"kept","url":"https://i"}},"222":{"daisycon":{"currency":"USD","price":2.0,"url":"https://d"},
      "impact":{"currency":"EUR","price":3.0}},"333":{}})"));
  // Rows follow key order, not the order in which links or fresh prices were given, and unmoved
  // offers get a row too.
  EXPECT_EQ(history, (std::vector<prices::HistoryRow>{{"111", "impact", "EUR", 1.005},
                                                      {"222", "daisycon", "USD", 2},
                                                      {"222", "impact", "EUR", 3}}));
  // Links that are not an object at all are merged as if they were empty.
  EXPECT_EQ(std::get<0>(prices::merge_prices("x", fresh)), json::object());
}

// Creates one article for each rule and lets the counts and the checked set show which were taken.
// A check 29 days old is still fresh and one 31 days old is due. A scheduled article counts as
// live once its publish time has passed.
TEST_F(PriceRunTest, TheDueAndLiveRulesChooseTheArticles) {
  // Read once, so that the publish times below are all offset from the same moment.
  const auto now = platform::time::now();
  const auto never = article(kOneOffer);
  const auto recent = article(kOneOffer);
  const auto old = article(kOneOffer);
  exec(
      "INSERT INTO prices_checked (article_id, checked_at) VALUES (?1, datetime('now','-29 days'))",
      {recent});
  exec(
      "INSERT INTO prices_checked (article_id, checked_at) VALUES (?1, datetime('now','-31 days'))",
      {old});
  const auto past =
      article(kOneOffer, {{"status", "scheduled"},
                          {"publish_at", platform::time::rfc3339(now - std::chrono::minutes(1))}});
  const auto future =
      article(kOneOffer, {{"status", "scheduled"},
                          {"publish_at", platform::time::rfc3339(now + std::chrono::minutes(1))}});
  const auto far =
      article(kOneOffer, {{"status", "scheduled"}, {"publish_at", "3025-06-01T09:00:00Z"}});
  // Without an offset a publish time is UTC.
  const auto past_utc = article(
      kOneOffer, {{"status", "scheduled"},
                  {"publish_at", platform::time::sqlite_utc(now - std::chrono::minutes(1))}});
  const auto future_utc = article(
      kOneOffer, {{"status", "scheduled"},
                  {"publish_at", platform::time::sqlite_utc(now + std::chrono::minutes(2))}});
  const auto garbled = article(kOneOffer, {{"status", "scheduled"}, {"publish_at", "soon"}});
  const auto draft = article(kOneOffer, {{"status", "draft"}});
  const auto other_type = article(kOneOffer, {{"article_type", "cluster"}});
  const auto no_post = article(kOneOffer, {{"wordpress_post_id", nullptr}});
  const auto empty_post = article(kOneOffer, {{"wordpress_post_id", ""}});
  const auto no_links = article(json::object());

  // Looks only at checks of the last minute; otherwise the rows inserted above, 29 and 31 days
  // old, would count as work of the run.
  auto checked = [&] {
    std::set<std::int64_t> out;
    for (const json& r : query("SELECT article_id FROM prices_checked WHERE checked_at > "
                               "datetime('now','-1 minute')"))
      out.insert(r["article_id"].get<std::int64_t>());
    return out;
  };
  // Taken are never, old, past and past_utc. The article without links is the one skipped; the
  // others are either not due or not live and appear in no count.
  EXPECT_EQ(run(false), json({{"updated", 4}, {"failed", 0}, {"skipped", 1}}));
  EXPECT_EQ(checked(), (std::set<std::int64_t>{never, old, past, past_utc}));
  // The four were checked a moment ago and drop out. A skipped article gets no check recorded, so
  // it is met and skipped again.
  EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 0}, {"skipped", 1}}));  // links: none
  // Force lifts only the age rule: recent joins the four, while drafts, future articles and those
  // without a post id stay out.
  EXPECT_EQ(run(true), json({{"updated", 5}, {"failed", 0}, {"skipped", 1}}));
  EXPECT_EQ(checked(), (std::set<std::int64_t>{never, recent, old, past, past_utc}));
  (void)future, (void)future_utc, (void)far, (void)garbled, (void)draft, (void)other_type,
      (void)no_post, (void)empty_post, (void)no_links;
  // With nothing due the counts are all 0.
  exec("DELETE FROM articles");
  EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 0}, {"skipped", 0}}));
}

TEST_F(PriceRunTest, ARunReadsTheDueArticlesOfALargeStoreWhole) {
  // Offers of a network the site has not configured: every article is checked, none asks.
  const json unconfigured = {{"111", {{"amazon", {{"price", 10}}}}}};
  std::set<std::int64_t> due;
  // Every fourth article is a draft, which leaves 300 of the 400 due, with the drafts scattered
  // between them.
  for (int i = 0; i < 400; ++i) {
    const auto id = article(unconfigured, i % 4 == 3 ? json{{"status", "draft"}} : json::object());
    if (i % 4 != 3) due.insert(id);
  }
  EXPECT_EQ(run(false), json({{"updated", 300}, {"failed", 0}, {"skipped", 0}}));
  std::set<std::int64_t> checked;
  for (const json& r : query("SELECT article_id FROM prices_checked"))
    checked.insert(r["article_id"].get<std::int64_t>());
  // Comparing the ids as well as the count shows that no due article was missed and no draft
  // taken.
  EXPECT_EQ(checked, due);
  EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 0}, {"skipped", 0}}));
}

// Each article asks only its own site's networks, however many sites one run visits.
TEST_F(PriceRunTest, EachSiteOfARunAsksItsOwnNetworks) {
  const json both = {{"111", {{"impact", {{"price", 10}}}, {"daisycon", {{"price", 10}}}}}};
  article(both);
  // Keeps the first site's id, because `site` is about to name the second one.
  const auto first = site;
  site = site_with({{"daisycon", kDaisycon}});
  exec("UPDATE sites SET wordpress_url=?1, api_key='site-key' WHERE id=?2", {wp.url(), site});
  article(both);
  // Now the first site has only impact and the second only daisycon, though both articles hold
  // offers of both networks.
  exec("UPDATE sites SET settings=json_remove(settings,'$.affiliate_apis.daisycon') WHERE id=?1",
       {first});
  run();
  // One request to each network: an offer whose network its own site lacks leads to no look-up,
  // even if another site in the run has that network.
  EXPECT_EQ(impact.count("GET", kItems), 1u);
  EXPECT_EQ(daisycon.count("GET", kProducts), 1u);
}

TEST_F(PriceRunTest, AnArticleWhoseNetworksAllFailIsNotCheckedAndTriedAgain) {
  impact.reply("GET", kItems, 500, "down");
  daisycon.reply("GET", kProducts, 503, "maintenance");
  // The site has no cj account, so that offer is never asked for. It doesn't keep the article from
  // failing when the two networks that are asked both fail.
  const json links = {{"111", {{"impact", {{"price", 10}}}, {"cj", {{"price", 3}}}}},
                      {"222", {{"daisycon", {{"price", 4}}}}}};
  const auto id = article(links);
  EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 1}, {"skipped", 0}}));
  const std::string line = logs().back()["message"];
  // rfind with position 0 tests the start of the line only; the text that follows a network's name
  // is checked piece by piece below.
  EXPECT_EQ(line.rfind("price update failed for article " + std::to_string(id) +
                           ": every price look-up failed: impact: ",
                       0),
            0u)
      << line;
  EXPECT_NE(line.find("500"), std::string::npos) << line;
  EXPECT_NE(line.find("; daisycon: "), std::string::npos) << line;
  EXPECT_NE(line.find("503"), std::string::npos) << line;
  EXPECT_EQ(links_of(id), links);
  EXPECT_EQ(history_of(id), 0u);
  // No check is recorded, which is what keeps the article due for an unforced run.
  EXPECT_TRUE(query("SELECT * FROM prices_checked").empty());
  EXPECT_TRUE(wp.requests().empty());

  // One network back is enough: the next unforced run refreshes the article.
  impact.reply("GET", kItems, 200, impact_item("12").dump());
  // daisycon still answers 503, but impact's price is enough. The offer under 222 keeps its old
  // values, and the article now counts as checked.
  EXPECT_EQ(run(false), json({{"updated", 1}, {"failed", 0}, {"skipped", 0}}));
  EXPECT_EQ(history_of(id), 1u);
  EXPECT_EQ(links_of(id)["222"], links["222"]);
  EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 0}, {"skipped", 0}}));
}

TEST_F(PriceRunTest, ARefusedPushCountsAsFailedAndIsSentAgainByTheNextRun) {
  // The first push gets a 500 with a long body, the second the plug-in's answer. Of the 300
  // characters, the log line keeps 200.
  wp.replies("POST", "/wp-json/quillory/v1/update-prices/*",
             {{500, std::string(300, 'x')}, {200, testsupport::kPluginPriceUpdate}});
  const auto id = article(kOneOffer);
  EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 1}, {"skipped", 0}}));
  EXPECT_EQ(logs().back(),
            json({{"brief_id", brief_of(id)},
                  {"message",
                   "WordPress price update failed: WordPress answered 500 Internal Server Error: " +
                       std::string(200, 'x')}}));
  EXPECT_EQ(history_of(id), 1u);  // the new prices are kept
  EXPECT_EQ(pending_of(id), 1);

  // Checked a moment ago and the price has not moved since, yet the push is owed.
  EXPECT_EQ(run(false), json({{"updated", 1}, {"failed", 0}, {"skipped", 0}}));
  ASSERT_EQ(wp.requests().size(), 2u);
  // The second push carries the same links, now read as current prices, so the body is identical.
  EXPECT_EQ(wp.requests()[1].body, wp.requests()[0].body);
  EXPECT_EQ(logs().back()["message"], "price update sent to WordPress");
  EXPECT_EQ(pending_of(id), 0);
  EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 0}, {"skipped", 0}}));
  EXPECT_EQ(wp.requests().size(), 2u);
}

// Only the plug-in's own answer confirms a push: a server that answers every request alike, or
// with the request's body, has stored nothing. The push stays owed until the plug-in answers.
TEST_F(PriceRunTest, APushConfirmedByAnythingButThePlugInFailsAndStaysOwed) {
  StubServer other;
  exec("UPDATE sites SET wordpress_url=?1 WHERE id=?2", {other.url(), site});
  const auto id = article(kOneOffer);
  const std::string address = other.url() + "/wp-json/quillory/v1/update-prices/7";
  // Each entry holds a name for the trace, the reply, whether it redirects and, for the echo, a
  // function that builds the answer. Post 78 is there because it begins with the 7 of the address,
  // so comparing only the start of the id would accept it.
  std::vector<testsupport::Impostor> impostors = {
      {"ok", {200, R"({"ok":true})"}, false},
      {"the plug-in's answer to an article", {200, testsupport::kPluginPost}, false},
      {"echo and the update answer's members",
       {200},
       false,
       testsupport::echo_with({{"updated", true}, {"wordpress_post_id", 7}})},
      // The update answer, but for another post than the 7 in the address, or for none.
      {"the update answer of another post",
       {200, R"({"updated":true,"wordpress_post_id":78})"},
       false},
      {"the update answer of post 0", {200, R"({"updated":true,"wordpress_post_id":0})"}, false},
      {"the update answer of post -5", {200, R"({"updated":true,"wordpress_post_id":-5})"}, false},
  };
  // Redirecting impostors are left out, because a redirect fails with a message of its own and has
  // its own test.
  for (auto& impostor : testsupport::impostors())
    if (!impostor.redirect) impostors.push_back(std::move(impostor));
  for (const auto& impostor : impostors) {
    SCOPED_TRACE(impostor.name);
    testsupport::serve_everywhere(other, impostor);
    // The stub's count runs on across the impostors, so each round compares with the number before
    // it.
    const std::size_t sent = other.count("POST", "/wp-json/quillory/v1/update-prices/7");
    // One article serves all rounds: each failed push stays owed, which makes the article due
    // again without force.
    EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 1}, {"skipped", 0}}));
    EXPECT_EQ(other.count("POST", "/wp-json/quillory/v1/update-prices/7"), sent + 1);
    EXPECT_EQ(logs().back(), json({{"brief_id", brief_of(id)},
                                   {"message", "WordPress price update failed: " +
                                                   testsupport::not_our_receiver(address)}}));
    EXPECT_EQ(pending_of(id), 1);
  }
  EXPECT_EQ(links_of(id)["111"]["impact"]["price"], 10.02);  // the new prices are kept

  other.reply("POST", "/*", 200, testsupport::kPluginPriceUpdate);
  EXPECT_EQ(run(false), json({{"updated", 1}, {"failed", 0}, {"skipped", 0}}));
  EXPECT_EQ(logs().back()["message"], "price update sent to WordPress");
  EXPECT_EQ(pending_of(id), 0);
}

// A redirect is not followed: libcurl would turn the POST into a body-less GET (302) or send the
// signed body to wherever it leads (307). The push fails naming the target and stays owed.
TEST_F(PriceRunTest, ARedirectedPushFailsNamingWhereItLeads) {
  for (const int status : {302, 307}) {
    SCOPED_TRACE(status);
    const auto id = article(kOneOffer);
    // The target's query holds a token, which the log line must show as ***.
    wp.reply("POST", "/wp-json/quillory/v1/update-prices/*",
             StubReply{.status = status, .headers = {{"Location", "/elsewhere?token=abc"}}});
    // Where it leads answers as the plug-in would: still no confirmation.
    for (const char* method : {"GET", "POST"})
      wp.reply(method, "/elsewhere", 200, testsupport::kPluginPriceUpdate);
    EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 1}, {"skipped", 0}}));
    EXPECT_EQ(logs().back(),
              json({{"brief_id", brief_of(id)},
                    {"message", "WordPress price update failed: " +
                                    testsupport::sent_on(wp.url() + "/elsewhere?token=***")}}));
    // Neither method arrives at the target: not the GET that a 302 could lead to, nor the repeated
    // POST of a 307.
    EXPECT_EQ(wp.count("GET", "/elsewhere") + wp.count("POST", "/elsewhere"), 0u);
    EXPECT_EQ(pending_of(id), 1);
    // The push is still owed, so without this the article would be due in the next round and the
    // failed count would be 2.
    exec("DELETE FROM articles WHERE id=?1", {id});
  }
}

// The network and the site on one server that keeps connections: the push does not ride the one
// the look-up left open, where libcurl would send it again after the site read it and hung up.
TEST_F(PriceRunTest, APushTheSiteDropsUnansweredIsSentOnceAndFails) {
  StubServer shop(StubServer::Connections::kept);
  const std::string push = "/wp-json/quillory/v1/update-prices/7";
  shop.reply("GET", kItems, 200, impact_item("10.02").dump());
  // The first push is read and dropped without an answer; a second would be confirmed. A silent
  // repeat would therefore show up as an updated article and a count of 2.
  shop.replies("POST", push,
               {StubReply{.hang_up = true}, StubReply{.body = testsupport::kPluginPriceUpdate}});
  // Sends impact's look-ups to the same server as the push, so that a kept connection exists which
  // the push could reuse.
  testsupport::EndpointsEnv env(
      json{{"base", {{"impact", shop.url()}, {"daisycon", daisycon.url()}}}}.dump());
  exec("UPDATE sites SET wordpress_url=?1 WHERE id=?2", {shop.url(), site});
  const auto id = article(kOneOffer);

  EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 1}, {"skipped", 0}}));
  EXPECT_EQ(shop.count("POST", push), 1u);
  EXPECT_EQ(logs().back(), json({{"brief_id", brief_of(id)},
                                 {"message",
                                  "WordPress price update failed: Request to 127.0.0.1 failed: "
                                  "Empty reply from server"}}));
  EXPECT_EQ(pending_of(id), 1);
}

// Without a receiver address the push goes to the typed domain, a site like any other: its
// redirect into this machine is not followed. shop.test stands in for a public host.
TEST_F(PriceRunTest, APushToTheTypedDomainIsNotRedirectedIntoThisMachine) {
  StubServer inside;
  // Would confirm the push if it ever got here, so following the redirect would turn the failure
  // into a success.
  inside.reply("POST", "*", 200, testsupport::kPluginPriceUpdate);
  const std::string port = std::to_string(wp.port());
  // connect_to has libcurl's form of host and port, then the host and port really connected to.
  // The name shop.test is thus never resolved, and its requests reach the wp stub.
  testsupport::EndpointsEnv env(
      json{{"base", {{"impact", impact.url()}, {"daisycon", daisycon.url()}}},
           {"connect_to", {"shop.test:" + port + ":127.0.0.1:" + port}}}
          .dump());
  // With wordpress_url empty, the address is taken from the domain.
  exec("UPDATE sites SET wordpress_url='', domain=?1 WHERE id=?2",
       {"http://shop.test:" + port, site});
  wp.reply("POST", "/wp-json/quillory/v1/update-prices/*",
           StubReply{.status = 307, .headers = {{"Location", inside.url() + "/prices"}}});
  const auto id = article(kOneOffer);

  EXPECT_EQ(run(false), json({{"updated", 0}, {"failed", 1}, {"skipped", 0}}));
  EXPECT_EQ(wp.count("POST", "/wp-json/quillory/v1/update-prices/7"), 1u);
  // The request reached the site once, and nothing went on to the redirect's target.
  EXPECT_TRUE(inside.requests().empty());
  EXPECT_EQ(logs().back(), json({{"brief_id", brief_of(id)},
                                 {"message", "WordPress price update failed: " +
                                                 testsupport::sent_on(inside.url() + "/prices")}}));
}

TEST_F(PriceRunTest, AFailedWriteUndoesOnlyItsOwnArticle) {
  // Unmoved prices: nothing to push, so the three articles' writes are committed together.
  const json unmoved = {{"111", {{"impact", {{"price", 10.02}, {"url", "https://old"}}}}}};
  const auto first = article(unmoved), middle = article(unmoved), last = article(unmoved);
  const json before = links_of(middle);
  // The hook throws inside the middle article's writes, so its history row has to be undone while
  // its neighbours keep theirs.
  prices::run_seams().after_history = [middle](std::int64_t id) {
    if (id == middle) throw Error("disk went away");
  };
  EXPECT_EQ(run(), json({{"updated", 2}, {"failed", 1}, {"skipped", 0}}));
  EXPECT_EQ(logs().back()["message"],
            "price update failed for article " + std::to_string(middle) + ": disk went away");
  for (auto id : {first, last}) {
    EXPECT_EQ(history_of(id), 1u);
    EXPECT_EQ(links_of(id)["111"]["impact"]["url"], "https://impact.example/new");
    EXPECT_EQ(pending_of(id), 0);
  }
  EXPECT_EQ(history_of(middle), 0u);
  EXPECT_EQ(links_of(middle), before);
  // Null, not 0: the middle article has no check row at all and therefore stays due.
  EXPECT_EQ(pending_of(middle), json());
  EXPECT_TRUE(wp.requests().empty());
}

// Edits the links between the look-up and the write, when the fresh prices belong to an older
// version. The run must not overwrite the edit: it looks the prices up once more for the new
// links, and gives up if these have changed again.
TEST_F(PriceRunTest, AnEditDuringTheLookUpsIsKeptAndTheArticleRefreshedAgain) {
  const json added = {{"111", kOneOffer["111"]}, {"222", {{"impact", {{"title", "Mine"}}}}}};
  const json repriced = {{"111", {{"impact", {{"price", 99}, {"title", "Mine"}}}}}};
  const json fresh = {{"currency", "USD"}, {"price", 10.02}, {"url", "https://impact.example/new"}};
  // What an offer looks like after the refresh: currency, price and url are replaced, other
  // members such as the title stay. The offer is taken by value, so the constant it came from is
  // not changed.
  auto refreshed = [&](json offer) {
    offer.update(fresh);
    return offer;
  };
  // One edit with the outcome expected of it. The history and pushes fields count only what this
  // case adds, and look_ups shows whether a second attempt was made.
  struct Case {
    const char* name;
    // Runs after the n-th look-up of the article (1, or 2 when it is refreshed again).
    std::function<void(int n, std::int64_t brief)> edit;
    json summary;
    int look_ups;
    json links;  // null: the brief is gone
    std::size_t history;
    std::size_t pushes;
    json title = nullptr;  // in the brief's content
  };
  const std::vector<Case> cases = {
      {"an offer added",
       [&](int n, std::int64_t brief) {
         // Edits only after the first look-up, so the second attempt finds the links steady. The
         // result is two history rows, one for each offer, and none from the abandoned attempt.
         if (n == 1) set_links(brief, added);
       },
       {{"updated", 1}, {"failed", 0}, {"skipped", 0}},
       2,
       {{"111", {{"impact", refreshed(kOneOffer["111"]["impact"])}}},
        {"222", {{"impact", refreshed({{"title", "Mine"}})}}}},
       2,
       1},
      {"every offer removed",
       [&](int n, std::int64_t brief) {
         // Without links there is nothing left to price: the article is skipped, with no second
         // look-up and no failure.
         if (n == 1) set_links(brief, json::object());
       },
       {{"updated", 0}, {"failed", 0}, {"skipped", 1}},
       1,
       json::object(),
       0,
       0},
      {"the brief deleted",
       [&](int n, std::int64_t brief) {
         // Goes through the real command, so the run finds the brief gone when it comes to write.
         if (n == 1) ok("delete_brief", {{"id", brief}});
       },
       {{"updated", 0}, {"failed", 0}, {"skipped", 1}},
       1,
       nullptr,
       0,
       0},
      // Another member of the brief is no edit of the links: the refresh is written at once.
      {"the title edited",
       [&](int, std::int64_t brief) {
         // Touches the same brief_content as the links do, so the run has to compare the links
         // alone and not the whole content.
         ok("update_brief", {{"id", brief},
                             {"title", "Tents, edited"},
                             {"focusKeyword", "tents"},
                             {"secondaryKeywords", json::array()},
                             {"instructions", ""}});
       },
       {{"updated", 1}, {"failed", 0}, {"skipped", 0}},
       1,
       {{"111", {{"impact", refreshed(kOneOffer["111"]["impact"])}}}},
       1,
       1,
       "Tents, edited"},
      // Edited again while it is refreshed again: nothing is written, and it stays due.
      {"edited twice",
       [&](int n, std::int64_t brief) { set_links(brief, n == 1 ? added : repriced); },
       {{"updated", 0}, {"failed", 1}, {"skipped", 0}},
       2,
       repriced,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM articles");
    exec("DELETE FROM logs");
    // Empties the cached look-up answers, so that every case starts from the same state.
    affiliate::mem_clear();
    const auto pushed = wp.requests().size();
    const auto id = article(kOneOffer);
    const std::int64_t brief = brief_of(id).get<std::int64_t>();
    int look_ups = 0;
    // Counts the look-ups and passes the number on, which lets a case act on the first, the second
    // or both.
    prices::run_seams().looked_up = [&](std::int64_t) { c.edit(++look_ups, brief); };
    EXPECT_EQ(run(), c.summary);
    // The hook refers to variables of this loop round and must not outlive it.
    prices::run_seams().looked_up = nullptr;
    EXPECT_EQ(look_ups, c.look_ups);
    // A null marks the deleted brief, for which links_of would find no row to read.
    if (!c.links.is_null()) {
      EXPECT_EQ(links_of(id), c.links);
      EXPECT_EQ(
          query("SELECT brief_content->>'$.title' AS t FROM briefs WHERE id=?1", {brief})[0]["t"],
          c.title);
    }
    EXPECT_EQ(history_of(id), c.history);
    // Both sides are booleans: the check row is absent exactly when the article was not updated.
    // That keeps skipped and failed articles due.
    EXPECT_EQ(pending_of(id).is_null(), c.summary["updated"] == 0);  // checked when updated
    ASSERT_EQ(wp.requests().size(), pushed + c.pushes);
    // The push carries the links as they were finally stored, with the user's added offer among
    // them.
    if (c.pushes > 0)
      EXPECT_EQ(json::parse(wp.requests()[pushed].body), json({{"affiliate_links", c.links}}));
    const auto lines = logs();
    if (c.summary["failed"] == 1) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back()["message"],
                "price update failed for article " + std::to_string(id) +
                    ": its links were edited while their prices were looked up");
    } else {
      // An edit the run could cope with is not reported as a failure.
      for (const json& line : lines)
        EXPECT_EQ(line["message"].get<std::string>().find("failed"), std::string::npos) << line;
    }
  }
  // The article left by the second edit is refreshed by the next run.
  EXPECT_EQ(run(false), json({{"updated", 1}, {"failed", 0}, {"skipped", 0}}));
}

TEST_F(PriceRunTest, AnEditInsideABatchRefreshesOnlyThatArticleAgain) {
  // Unmoved prices: nothing to push, so the three articles' writes are committed together.
  const json unmoved = {{"111", {{"impact", {{"price", 10.02}, {"url", "https://old"}}}}}};
  const auto first = article(unmoved), middle = article(unmoved), last = article(unmoved);
  // Adds a second offer at the unmoved price, so that the refresh still has nothing to push.
  const json edited = {{"111", unmoved["111"]}, {"222", {{"impact", {{"price", 10.02}}}}}};
  std::map<std::int64_t, int> look_ups;
  prices::run_seams().looked_up = [&](std::int64_t id) {
    // The count goes up for each look-up, whichever article it belongs to; the edit happens only
    // after the middle article's first.
    if (++look_ups[id] == 1 && id == middle) set_links(brief_of(id).get<std::int64_t>(), edited);
  };
  EXPECT_EQ(run(), json({{"updated", 3}, {"failed", 0}, {"skipped", 0}}));
  // Only the edited article is looked up twice; its neighbours are not dragged into the second
  // attempt.
  EXPECT_EQ(look_ups, (std::map<std::int64_t, int>{{first, 1}, {middle, 2}, {last, 1}}));
  for (auto id : {first, last}) {
    EXPECT_EQ(history_of(id), 1u);
    EXPECT_EQ(links_of(id)["111"]["impact"]["url"], "https://impact.example/new");
    EXPECT_EQ(pending_of(id), 0);
  }
  // The user's offer is kept and priced; the history holds only the written refresh.
  const json offer = {{"currency", "USD"}, {"price", 10.02}, {"url", "https://impact.example/new"}};
  EXPECT_EQ(links_of(middle), json({{"111", {{"impact", offer}}}, {"222", {{"impact", offer}}}}));
  // One row for each of the two offers. A row from the first attempt would make it three.
  EXPECT_EQ(history_of(middle), 2u);
  EXPECT_EQ(pending_of(middle), 0);
  EXPECT_TRUE(wp.requests().empty());
  for (const json& line : logs())
    EXPECT_EQ(line["message"].get<std::string>().find("failed"), std::string::npos) << line;
}

// Without a key the push can't be signed, so none is sent. The article counts as failed and the
// push stays owed, as with a refusal by the site.
TEST_F(PriceRunTest, ASiteWithoutAKeyGetsNoPush) {
  exec("UPDATE sites SET api_key='' WHERE id=?1", {site});
  const auto id = article(kOneOffer);
  EXPECT_EQ(run(), json({{"updated", 0}, {"failed", 1}, {"skipped", 0}}));
  EXPECT_EQ(logs().back(),
            json({{"brief_id", brief_of(id)},
                  {"message", "WordPress price update failed: the site has no API key"}}));
  EXPECT_TRUE(wp.requests().empty());
  EXPECT_EQ(pending_of(id), 1);
}

TEST_F(PriceRunTest, AFailureInsideTheWritesLeavesNothingAndTheNextRunWritesOnce) {
  const auto id = article(kOneOffer);
  const json before = links_of(id);
  // Throws after the history row was written, so the checks below show that this row is undone
  // together with the rest.
  prices::run_seams().after_history = [](std::int64_t) { throw Error("disk went away"); };
  EXPECT_EQ(run(), json({{"updated", 0}, {"failed", 1}, {"skipped", 0}}));
  EXPECT_EQ(logs().back()["message"],
            "price update failed for article " + std::to_string(id) + ": disk went away");
  EXPECT_EQ(history_of(id), 0u);
  EXPECT_EQ(links_of(id), before);
  EXPECT_TRUE(query("SELECT * FROM prices_checked").empty());
  EXPECT_TRUE(wp.requests().empty());

  prices::run_seams().after_history = nullptr;
  // No check was recorded, so an unforced run takes the article again, and exactly one history row
  // and one push result.
  EXPECT_EQ(run(false), json({{"updated", 1}, {"failed", 0}, {"skipped", 0}}));
  EXPECT_EQ(history_of(id), 1u);
  EXPECT_EQ(wp.requests().size(), 1u);

  // A database failure inside the writes undoes them the same way.
  exec(
      "CREATE TRIGGER no_check BEFORE UPDATE ON prices_checked BEGIN SELECT RAISE(ABORT, "
      "'check refused'); END");
  // Without this the run would get the cached 10.02 and never see the new 15.
  affiliate::mem_clear();
  impact.reply("GET", kItems, 200, impact_item("15").dump());
  // Forced, because the article was checked just now. That earlier check left a row in
  // prices_checked, so this run updates it and sets off the trigger.
  EXPECT_EQ(run(), json({{"updated", 0}, {"failed", 1}, {"skipped", 0}}));
  EXPECT_EQ(logs().back()["message"],
            "price update failed for article " + std::to_string(id) + ": check refused");
  EXPECT_EQ(history_of(id), 1u);
  // Still the earlier price: the 15 was undone along with its history row.
  EXPECT_EQ(links_of(id)["111"]["impact"]["price"], 10.02);
}

// Holds the scheduler's run inside its look-up while a second run is started by command. The
// second must wait for the first and return its summary instead of doing the work twice.
TEST_F(PriceRunTest, RunsStartedTogetherShareOneRun) {
  // The mutex guards open, joined and lookups, which the stub, the hook and the test use from
  // different threads.
  std::mutex m;
  std::condition_variable cv;
  bool open = false, joined = false;
  int lookups = 0;
  impact.on("GET", kItems, [&](const RecordedRequest&) {
    std::unique_lock lk(m);
    ++lookups;
    cv.notify_all();
    // Waiting gives the mutex up, so the hook and the test can take it while the look-up is held.
    cv.wait(lk, [&] { return open; });
    return StubReply{200, impact_item("10.02").dump()};
  });
  // Called when a run joins one that is already going, which is the moment the test waits for.
  prices::run_seams().joined = [&] {
    std::lock_guard lk(m);
    joined = true;
    cv.notify_all();
  };
  const auto id = article(kOneOffer);
  std::thread daily([&] { lifecycle::queue_tick(app_, db_); });
  {
    std::unique_lock lk(m);
    // The second run may start only after the first stands in its look-up; otherwise it could be
    // the one that leads.
    cv.wait(lk, [&] { return lookups == 1; });
  }
  json manual;
  std::thread button([&] { manual = run(); });
  {
    // Without the guard the second run would stand in the look-up too and never join.
    std::unique_lock lk(m);
    // The wait is limited and the check doesn't stop the test, so the look-up is released and both
    // threads can be joined even if the second run never joins.
    EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return joined; }));
    open = true;
  }
  cv.notify_all();
  daily.join();
  button.join();
  // The manual run reports the shared run's counts, and this is read only after its thread has
  // ended.
  EXPECT_EQ(manual, json({{"updated", 1}, {"failed", 0}, {"skipped", 0}}));
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(history_of(id), 1u);
  EXPECT_EQ(wp.requests().size(), 1u);
}

TEST_F(PriceRunTest, TheAddressComesFromTheSiteAndTheIdIsOneSegment) {
  struct Case {
    json site;
    std::string post_id;
    std::optional<std::string> url;
  };
  const std::string path = "/wp-json/quillory/v1/update-prices/";
  const std::vector<Case> cases = {
      {{{"wordpress_url", " https://wp.example// "}, {"domain", "d.example"}},
       "7",
       "https://wp.example" + path + "7"},
      {{{"wordpress_url", "  "}, {"domain", "d.example/"}}, "7", "https://d.example" + path + "7"},
      {{{"wordpress_url", "htt"}, {"domain", ""}}, "7", "https://htt" + path + "7"},
      {{{"wordpress_url", "http"}}, "7", "http" + path + "7"},
      {{{"wordpress_url", "HTTP://x"}}, "7", "https://HTTP://x" + path + "7"},
      {{{"wordpress_url", "http://127.0.0.1:9"}},
       "7/../x",
       "http://127.0.0.1:9" + path + "7%2F..%2Fx"},
      {{{"wordpress_url", ""}, {"domain", " "}}, "7", std::nullopt},
      {{{"wordpress_url", 5}}, "7", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(prices::endpoint(c.site, c.post_id), c.url) << c.site.dump();
}

TEST_F(PriceRunTest, TheSchedulerRunsTheRefreshUnforcedOncePerDay) {
  const auto due = article(kOneOffer);
  const auto recent = article(kOneOffer);
  // Checked one day ago, so only a forced run would take it; its empty history shows that the
  // scheduler doesn't force.
  exec("INSERT INTO prices_checked (article_id, checked_at) VALUES (?1, datetime('now','-1 day'))",
       {recent});
  lifecycle::queue_tick(app_, db_);
  EXPECT_EQ(ok("product_price_history", {{"articleId", due}}).size(), 1u);
  EXPECT_EQ(ok("product_price_history", {{"articleId", recent}}).size(), 0u);
  // Makes both articles due again, so that nothing but the once-a-day rule can hold back the
  // second tick.
  exec("DELETE FROM prices_checked");
  lifecycle::queue_tick(app_, db_);  // the same day: no second run
  EXPECT_EQ(ok("product_price_history", {{"articleId", due}}).size(), 1u);
}

}  // namespace price_run_test

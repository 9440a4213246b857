// The Webgains client through the affiliate commands, against a stub of its platform API that
// pages the campaign feed with a cursor.
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"

using namespace afftest;

namespace webgains_test {

// The publisher and campaign ids also appear in the kFeed path, so a change here must be made
// there too.
const json kCreds = {{"access_token", "wg-token"}, {"publisher_id", "55"}, {"campaign_id", "66"}};
const char* kFeed = "/auth/publishers/55/campaigns/66/feeds/products";

// Builds one feed page with items from to from + count - 1; page(200, 5, nullptr) holds P200 to
// P204. A null cursor leaves meta out altogether, which marks the last page.
json page(int from, int count, const json& cursor) {
  json data = json::array();
  for (int i = from; i < from + count; ++i)
    data.push_back({{"title", "P" + std::to_string(i)},
                    {"gtin", std::to_string(i)},
                    {"price", "1.50 EUR"},
                    {"link", "https://track.webgains.com/" + std::to_string(i)}});
  json out = {{"data", data}};
  if (!cursor.is_null()) out["meta"] = {{"search_cursor", cursor}};
  return out;
}

class WebgainsTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    site = site_with({{"webgains", kCreds}});
  }
  std::int64_t site = 0;
};

TEST_F(WebgainsTest, PagesFollowTheCursor) {
  // The three pages are served in this order. The first has its cursor under meta, the second has
  // it at the top level and as a number; the client must accept both and send the number back as
  // text.
  webgains.replies(
      "GET", kFeed,
      {{200, page(0, 100, "c2").dump()},
       {200, json{{"data", page(100, 100, nullptr)["data"]}, {"search_cursor", 3}}.dump()},
       {200, page(200, 5, nullptr).dump()}});
  json result =
      ok("affiliate_search", {{"siteId", site}, {"query", "p20"}, {"provider", "webgains"}});
  auto reqs = webgains.requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The first request carries no cursor at all, not an empty one.
  EXPECT_EQ(reqs[0].query, (testsupport::Pairs{{"limit", "100"}}));
  EXPECT_EQ(reqs[1].query, (testsupport::Pairs{{"limit", "100"}, {"search_cursor", "c2"}}));
  EXPECT_EQ(reqs[2].query, (testsupport::Pairs{{"limit", "100"}, {"search_cursor", "3"}}));
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer wg-token");
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
  EXPECT_EQ(result["total"], 6);  // P20 and P200 to P204
  // Uses the same credentials and the test's database, so that these lookups can find the feed the
  // search command has stored.
  auto api = affiliate::Api::create("webgains", kCreds).with_db(db_);
  EXPECT_EQ(affiliate::find_product_by_ean(api, "204")->title, "P204");
  EXPECT_FALSE(affiliate::find_product_by_ean(api, "204 "));  // exact bytes
  EXPECT_EQ(
      ok("affiliate_product", {{"siteId", site}, {"ean", "P3"}, {"provider", "webgains"}})["ean"],
      "3");                                   // details match the title as well
  EXPECT_EQ(webgains.requests().size(), 3u);  // the cached feed serves them all
}

// The stub always offers another cursor, so only the client's own limits can end the paging.
TEST_F(WebgainsTest, PageAndProductCaps) {
  int served = 0;
  webgains.on("GET", kFeed, [&](const RecordedRequest&) -> StubReply {
    ++served;
    return {200, page(served * 100, 100, "next").dump()};
  });
  auto api = affiliate::Api::create("webgains", kCreds);
  // Ten pages of 100 reach the limit of 1000 products, and no eleventh page is requested.
  EXPECT_EQ(affiliate::webgains_products(api).size(), 1000u);
  EXPECT_EQ(served, 10);

  int small = 0;
  // With one product per page the product limit is far away, so the page limit has to stop the
  // loop.
  webgains.on("GET", kFeed, [&](const RecordedRequest&) -> StubReply {
    ++small;
    return {200, page(small, 1, "next").dump()};
  });
  auto other = affiliate::Api::create(
      "webgains", json{{"publisher_id", "55"}, {"campaign_id", "66"}, {"access_token", "other"}});
  EXPECT_EQ(affiliate::webgains_products(other).size(), 30u);  // 30 pages at most
  EXPECT_EQ(small, 30);
}

TEST_F(WebgainsTest, AFailingLaterPage) {
  struct Case {
    const char* name;
    StubReply third;
    std::size_t products;
    std::string error;
  };
  // An HTTP error or an unreadable body on the third page ends the paging and keeps the 200
  // products already read. The redirect leads to a port where nothing should be listening, so the
  // transfer itself fails; that is thrown, and the earlier pages are lost with it.
  const Case cases[] = {
      {"500 keeps the first pages", {500, "oops"}, 200, ""},
      {"unreadable page ends paging", {200, "<html>"}, 200, ""},
      {"transport error drops them",
       {302, "", "text/plain", {{"Location", "http://127.0.0.1:1/closed"}}},
       0,
       "Webgains request failed"},
  };
  int n = 0;
  for (const auto& c : cases) {
    webgains.replies("GET", kFeed,
                     {{200, page(0, 100, "a").dump()}, {200, page(100, 100, "b").dump()}, c.third});
    // Each case gets its own token, so no two cases share the same credentials.
    auto api = affiliate::Api::create(
        "webgains",
        {{"publisher_id", "55"}, {"campaign_id", "66"}, {"access_token", std::to_string(n++)}});
    try {
      EXPECT_EQ(affiliate::webgains_products(api).size(), c.products) << c.name;
      // Fails the transport case if the call returns normally, since its expected error is not
      // empty.
      EXPECT_EQ(c.error, "") << c.name;
    } catch (const std::exception& e) {
      // Only as much of the message as c.error is long gets compared, because the rest depends on
      // the transport.
      EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << c.name;
    }
  }
  // On the first page there is nothing to keep, so the status and the body are reported as an
  // error.
  webgains.reply("GET", kFeed, 401, R"({"message":"Unauthenticated."})");
  EXPECT_EQ(fails("affiliate_search", {{"siteId", site}, {"query", "x"}, {"provider", "webgains"}}),
            R"(Webgains API error 401: {"message":"Unauthenticated."})");
}

TEST_F(WebgainsTest, PriceAndCodeRules) {
  struct Case {
    json item;
    std::optional<double> price;
    std::string currency;
    std::optional<std::string> ean;
  };
  // A price may carry its currency after a space; otherwise the currency field applies. A bare
  // text must be a number as a whole, so "12,99" and "2.5.1" give no price, and without a price
  // the currency is EUR even if the item names another. Before a currency code, unreadable or
  // out-of-range text gives 0.0 instead. sale_price steps in for a null price. A list in gtin
  // yields its first entry, and an empty list still blocks ean, whereas null does not.
  const Case cases[] = {
      {{{"price", "12.99 EUR"}}, 12.99, "EUR", std::nullopt},
      {{{"price", "12.99"}, {"currency", "USD"}}, 12.99, "USD", std::nullopt},
      {{{"price", "12,99"}, {"currency", "USD"}}, std::nullopt, "EUR", std::nullopt},
      {{{"price", "abc GBP"}}, 0.0, "GBP", std::nullopt},
      {{{"price", "+2.50"}, {"currency", "GBP"}}, 2.5, "GBP", std::nullopt},
      {{{"price", "2.5.1"}, {"currency", "GBP"}}, std::nullopt, "EUR", std::nullopt},
      {{{"price", "\t"}}, std::nullopt, "EUR", std::nullopt},
      // An exponent counts: never the mantissa alone; out of range is no price.
      {{{"price", "1e2"}, {"currency", "USD"}}, 100.0, "USD", std::nullopt},
      {{{"price", "+1.5E-1"}}, 0.15, "EUR", std::nullopt},
      {{{"price", "1e400"}, {"currency", "USD"}}, std::nullopt, "EUR", std::nullopt},
      {{{"price", "2.5e1 GBP"}}, 25.0, "GBP", std::nullopt},
      {{{"price", "1e400 GBP"}}, 0.0, "GBP", std::nullopt},
      {{{"price", nullptr}, {"sale_price", 5}}, 5.0, "EUR", std::nullopt},
      {{{"price", true}}, std::nullopt, "EUR", std::nullopt},
      {{{"gtin", {"111", "222"}}}, std::nullopt, "EUR", "111"},
      {{{"gtin", json::array()}, {"ean", "9"}}, std::nullopt, "EUR", std::nullopt},
      {{{"gtin", nullptr}, {"ean", 42}}, std::nullopt, "EUR", "42"},
      {{{"gtin", " 7 "}}, std::nullopt, "EUR", " 7 "},
  };
  for (const auto& c : cases) {
    auto p = affiliate::webgains_normalize(c.item);
    EXPECT_EQ(p.price, c.price) << c.item;
    EXPECT_EQ(p.currency, c.currency) << c.item;
    EXPECT_EQ(p.ean, c.ean) << c.item;
    EXPECT_EQ(p.provider, "webgains");
  }
}

TEST_F(WebgainsTest, CampaignsAndValidation) {
  struct Case {
    std::string body;
    std::size_t entries;
  };
  // The campaigns may stand under data or be the whole body, and null data means none. An entry
  // without a name still counts.
  const Case cases[] = {
      {R"({"data": [{"id": 1, "name": "Shop"}, {"id": 2}]})", 2},
      {R"([{"id": 1, "name": "Shop"}])", 1},
      {R"({"data": null})", 0},
  };
  for (const auto& c : cases) {
    webgains.reply("GET", "/campaigns", 200, c.body);
    // The body doubles as the token, which gives each case credentials of its own.
    auto api = affiliate::Api::create("webgains", {{"access_token", c.body}});
    EXPECT_EQ(affiliate::get_categories(api, std::nullopt).size(), c.entries) << c.body;
  }
  webgains.reply("GET", "/campaigns", 200, cases[0].body);
  json list = ok("affiliate_categories", {{"siteId", site}, {"provider", "webgains"}});
  // The numeric id of the answer is handed out as text.
  EXPECT_EQ(list[0]["id"], "1");
  EXPECT_EQ(list[0]["name"], "Shop");
  EXPECT_EQ(webgains.requests().back().header("Authorization"), "Bearer wg-token");
  // Validation depends on the campaigns answer: the 200 set above makes the credentials valid, the
  // 401 below makes them invalid without raising an error.
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "webgains"}})["valid"], true);
  webgains.reply("GET", "/campaigns", 401, "");
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "webgains"}}),
            (json{{"message", "The provider rejected these credentials or could not be reached."},
                  {"valid", false}}));
}

}  // namespace webgains_test

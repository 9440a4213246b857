// The Impact and Daisycon clients through the affiliate commands, against stubs of their REST
// APIs with basic authentication.
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"
#include "platform/crypto.h"
#include "platform/unicode.h"

using namespace afftest;

namespace rest_networks_test {

// The slash and question mark in the account are deliberate: put into a URL unescaped, they would
// split the path and start the query too early.
const json kImpact = {{"account_sid", "IR/ab?1"}, {"auth_token", "im-secret"}};
const json kDaisycon = {{"username", "dc-user"}, {"password", "dc-pass"}, {"publisher_id", "987"}};
// Stub paths are written in decoded form, so the account appears here with its plain slash and
// question mark.
const char* kItems = "/Mediapartners/IR/ab?1/Catalogs/ItemSearch";
const char* kProducts = "/publishers/987/productfeeds/products";

// Works on a copy, so the shared credentials stay without a media id for the other tests.
json with_media(std::string id) {
  json out = kDaisycon;
  out["media_id"] = std::move(id);
  return out;
}

class RestNetworksTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    // One site holds the credentials of both networks, and the provider argument of each command
    // picks between them.
    site = site_with({{"impact", kImpact}, {"daisycon", kDaisycon}});
  }
  std::int64_t site = 0;
};

TEST_F(RestNetworksTest, ImpactSearchSendsBasicAuthBelowTheAccount) {
  // The first product uses CurrentPrice and Currency, the second has neither, so a single answer
  // covers both the given currency and the default. The total is sent as text.
  impact.reply("GET", kItems, 200,
               json{{"@total", "250"},
                    {"Items",
                     {{{"Name", "Tent"}, {"CurrentPrice", "49.95"}, {"Currency", "EUR"}},
                      {{"Title", "Mat"}, {"Url", "https://impact/mat"}}}}}
                   .dump());
  json result = ok("affiliate_search", {{"siteId", site},
                                        {"query", "tent"},
                                        {"provider", "impact"},
                                        {"page", 2},
                                        {"pageSize", 100},
                                        {"categoryId", "12"}});
  auto r = impact.requests().back();
  // The raw target is compared because the decoded path would hide whether the account was
  // escaped. Upper-casing both sides accepts %2f as well as %2F.
  EXPECT_EQ(platform::unicode::to_upper(r.target.substr(0, r.target.find('?'))),
            "/MEDIAPARTNERS/IR%2FAB%3F1/CATALOGS/ITEMSEARCH");  // one path segment
  // The command was asked for 100 products, but 20 is what goes out.
  EXPECT_EQ(r.query,
            (testsupport::Pairs{
                {"Keyword", "tent"}, {"PageSize", "20"}, {"Page", "2"}, {"CatalogId", "12"}}));
  EXPECT_EQ(r.header("Authorization"),
            "Basic " + platform::crypto::base64_encode("IR/ab?1:im-secret"));
  EXPECT_EQ(r.header("Accept"), "application/json");
  // The total is the network's 250, converted from text, and not the two products in this answer.
  EXPECT_EQ(result["total"], 250);
  EXPECT_EQ(result["products"][0]["price"], 49.95);
  EXPECT_EQ(result["products"][0]["currency"], "EUR");
  EXPECT_EQ(result["products"][1]["currency"], "USD");
  EXPECT_EQ(result["products"][1]["provider"], "impact");
}

TEST_F(RestNetworksTest, ImpactTotalsAndEntryLists) {
  auto api = affiliate::Api::create("impact", kImpact);
  struct Case {
    json answer;
    std::size_t products;
    std::uint64_t total;
  };
  const json two = json::array({{{"Name", "A"}}, {{"Name", "B"}}});
  // A null @total moves on to TotalCount, but an unreadable one such as "n/a" does not, and the
  // products are counted instead: 2, not 500. A bare array is accepted as the list and counted
  // too. Items that is null or a single object gives no products.
  const Case cases[] = {
      {{{"@total", "n/a"}, {"TotalCount", 500}, {"Items", two}}, 2, 2},
      {{{"TotalCount", 500}, {"Items", two}}, 2, 500},
      {{{"@total", nullptr}, {"TotalCount", "7"}, {"Items", two}}, 2, 7},
      {two, 2, 2},
      {{{"Items", nullptr}}, 0, 0},
      {{{"Items", {{"Name", "A"}}}}, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    impact.reply("GET", kItems, 200, c.answer.dump());
    // The counter makes the queries q0 to q5, so no two rows ask the same thing.
    auto r = affiliate::search_inner(api, {"q" + std::to_string(n++), std::nullopt, 1, 20});
    EXPECT_EQ(r.products.size(), c.products) << c.answer;
    EXPECT_EQ(r.total, c.total) << c.answer;
  }
}

TEST_F(RestNetworksTest, NormalisersFollowTheirFallbacks) {
  struct Case {
    const char* name;
    affiliate::Product product;
    std::optional<double> price;
    std::string currency;
    std::optional<std::string> category;
    std::optional<std::string> image;
  };
  // The rows separate a value that passes the search on from one that ends it. A null CurrentPrice
  // lets OriginalPrice through, but an empty string or an object in the first price field stops
  // there and leaves no price. Images differ: an empty image_default does move on to image_url.
  // Labels becomes the category when it is text, not when it is an array.
  const Case cases[] = {
      {"impact original price",
       affiliate::impact_normalize({{"CurrentPrice", nullptr}, {"OriginalPrice", 24.99}}), 24.99,
       "USD", std::nullopt, std::nullopt},
      {"impact empty current price stops",
       affiliate::impact_normalize({{"CurrentPrice", ""}, {"OriginalPrice", 24.99}}), std::nullopt,
       "USD", std::nullopt, std::nullopt},
      {"impact labels",
       affiliate::impact_normalize(
           {{"Labels", "Camping"}, {"Price", "3"}, {"OriginalImageUrl", "o"}}),
       3.0, "USD", "Camping", "o"},
      {"impact label array", affiliate::impact_normalize({{"Labels", {"a", "b"}}}), std::nullopt,
       "USD", std::nullopt, std::nullopt},
      {"daisycon sale price", affiliate::daisycon_normalize({{"sale_price", "7,50"}}), 7.5, "EUR",
       std::nullopt, std::nullopt},
      {"daisycon object price stops",
       affiliate::daisycon_normalize({{"price", json::object()}, {"sale_price", 2}}), std::nullopt,
       "EUR", std::nullopt, std::nullopt},
      {"daisycon image and category",
       affiliate::daisycon_normalize({{"image_default", ""},
                                      {"image_url", "https://img"},
                                      {"category_name", "Tuin"},
                                      {"currency", "GBP"},
                                      {"price", 4}}),
       4.0, "GBP", "Tuin", "https://img"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.product.price, c.price) << c.name;
    EXPECT_EQ(c.product.currency, c.currency) << c.name;
    EXPECT_EQ(c.product.category, c.category) << c.name;
    EXPECT_EQ(c.product.image_url, c.image) << c.name;
  }
  // The blank short description gives way to the long one, and the EAN keeps its leading zeros
  // because it is handled as text.
  auto d = affiliate::daisycon_normalize({{"EAN", "0042"},
                                          {"name", "N"},
                                          {"description", "long"},
                                          {"description_short", " "},
                                          {"deeplink", "https://dl"}});
  EXPECT_EQ(d.ean, "0042");
  EXPECT_EQ(d.title, "N");
  EXPECT_EQ(d.description, "long");
  EXPECT_EQ(d.url, "https://dl");
  EXPECT_EQ(d.provider, "daisycon");
}

TEST_F(RestNetworksTest, DaisyconSearchWithMediaAndFeed) {
  daisycon.reply("GET", kProducts, 200,
                 json{{"total", 31}, {"data", {{{"title", "Tent"}, {"price", 10}}}}}.dump());
  // A second site carries the media id, while the fixture's own site has none. The two searches
  // below use one each to show the parameter coming and going.
  auto media_site = site_with({{"daisycon", with_media("55")}});
  json result = ok("affiliate_search", {{"siteId", media_site},
                                        {"query", "tent"},
                                        {"provider", "daisycon"},
                                        {"pageSize", 150},
                                        {"categoryId", "f1"}});
  auto r = daisycon.requests().back();
  // The requested 150 products are cut to 20, and the page defaults to 1. The category id travels
  // as productfeed_id.
  EXPECT_EQ(r.query, (testsupport::Pairs{{"search", "tent"},
                                         {"page", "1"},
                                         {"per_page", "20"},
                                         {"media_id", "55"},
                                         {"productfeed_id", "f1"}}));
  EXPECT_EQ(r.header("Authorization"),
            "Basic " + platform::crypto::base64_encode("dc-user:dc-pass"));
  // The answer lists one product, so 31 must come from its total member.
  EXPECT_EQ(result["total"], 31);
  EXPECT_EQ(result["products"][0]["currency"], "EUR");

  // A bare array has no total, so the two products are counted.
  daisycon.reply("GET", kProducts, 200, json::array({{{"title", "A"}}, {{"title", "B"}}}).dump());
  result = ok("affiliate_search", {{"siteId", site}, {"query", "mat"}, {"provider", "daisycon"}});
  // Without a media id or category both parameters are left out, not sent empty.
  EXPECT_EQ(daisycon.requests().back().query,
            (testsupport::Pairs{{"search", "mat"}, {"page", "1"}, {"per_page", "20"}}));
  EXPECT_EQ(result["total"], 2);
}

TEST_F(RestNetworksTest, FirstProductLookups) {
  // The first entry is returned as it is, not compared with what was asked.
  impact.reply("GET", kItems, 200, json::array({{{"Name", "First"}, {"Gtin", "1"}}}).dump());
  daisycon.reply("GET", kProducts, 200, json{{"data", {{{"title", "Only"}}}}}.dump());
  auto im = affiliate::Api::create("impact", kImpact);
  auto dc = affiliate::Api::create("daisycon", with_media("9"));
  // The asked 555 differs from the entry's Gtin of 1, and the entry is still returned. A page size
  // of 1 suffices because nothing after the first entry is looked at.
  EXPECT_EQ(affiliate::find_product_by_ean(im, "555")->title, "First");
  EXPECT_EQ(impact.requests().back().query,
            (testsupport::Pairs{{"Gtin", "555"}, {"PageSize", "1"}}));
  EXPECT_EQ(affiliate::find_product_by_ean(dc, "555")->title, "Only");
  // The media id is added to lookups as well as to searches.
  EXPECT_EQ(daisycon.requests().back().query,
            (testsupport::Pairs{{"ean", "555"}, {"per_page", "1"}, {"media_id", "9"}}));

  EXPECT_EQ(
      ok("affiliate_product", {{"siteId", site}, {"ean", " x"}, {"provider", "impact"}})["title"],
      "First");
  // The product command searches by keyword where the EAN lookup above uses Gtin, and it sends the
  // identifier with its leading space.
  EXPECT_EQ(impact.requests().back().query,
            (testsupport::Pairs{{"Keyword", " x"}, {"PageSize", "1"}}));
  EXPECT_EQ(
      ok("affiliate_product", {{"siteId", site}, {"ean", "p1"}, {"provider", "daisycon"}})["title"],
      "Only");
  // Daisycon has a field of its own for this, so the identifier goes out as product_id and not as
  // ean.
  EXPECT_EQ(daisycon.requests().back().query,
            (testsupport::Pairs{{"product_id", "p1"}, {"per_page", "1"}}));

  impact.reply("GET", kItems, 200, R"({"Items": []})");
  // The data member is an object here, not a list. That counts as nothing found, so the command
  // returns null and does not fail.
  daisycon.reply("GET", kProducts, 200, R"({"data": {"title": "not a list"}})");
  EXPECT_EQ(ok("affiliate_product", {{"siteId", site}, {"ean", "y"}, {"provider", "impact"}}),
            nullptr);
  EXPECT_EQ(ok("affiliate_product", {{"siteId", site}, {"ean", "y"}, {"provider", "daisycon"}}),
            nullptr);
}

TEST_F(RestNetworksTest, CategoryLists) {
  // The two catalogs name their id, name and count differently, and both spellings must be
  // understood. One count is a number and the other text.
  impact.reply("GET", "/Mediapartners/IR/ab?1/Catalogs", 200,
               json{{"Catalogs",
                     {{{"Id", "11"}, {"Name", "Outdoor"}, {"NumberOfItems", 120}},
                      {{"CatalogId", "12"}, {"CatalogName", "Home"}, {"ItemCount", "7"}}}}}
                   .dump());
  daisycon.reply("GET", "/publishers/987/productfeeds", 200,
                 json::array({{{"id", 5}, {"program_name", "Shop"}, {"total_products", 40}},
                              {{"id", 6}, {"name", "Other"}}})
                     .dump());
  // The counts come back in the type they were sent in, 120 as a number and "7" as text.
  EXPECT_EQ(ok("affiliate_categories", {{"siteId", site}, {"provider", "impact"}}), json::parse(R"([
              {"id":"11","name":"Outdoor","has_children":false,"product_count":120},
              {"id":"12","name":"Home","has_children":false,"product_count":"7"}])"));
  EXPECT_TRUE(impact.requests().back().query.empty());
  json dc = ok("affiliate_categories", {{"siteId", site}, {"provider", "daisycon"}});
  ASSERT_EQ(dc.size(), 2u);
  // Daisycon sends the id as the number 5, and it is returned as text.
  EXPECT_EQ(dc[0]["id"], "5");
  EXPECT_EQ(dc[0]["name"], "Shop");
  EXPECT_EQ(dc[0]["product_count"], 40);
  // The second feed gives no count, which is reported as null and not as 0.
  EXPECT_EQ(dc[1]["product_count"], nullptr);
  EXPECT_EQ(daisycon.requests().back().query, (testsupport::Pairs{{"per_page", "100"}}));

  // With a parent id and an empty data list, the answer is an empty array and not null.
  daisycon.reply("GET", "/publishers/987/productfeeds", 200, R"({"data": []})");
  EXPECT_EQ(
      ok("affiliate_categories", {{"siteId", site}, {"provider", "daisycon"}, {"parentId", "x"}}),
      json::array());
}

TEST_F(RestNetworksTest, ValidationAndErrors) {
  impact.reply("GET", "/Mediapartners/IR/ab?1/Catalogs", 200, "{}");
  // A 204 with no body must count as valid, so validation cannot depend on parsing JSON.
  daisycon.reply("GET", "/publishers/987/productfeeds", 204, "");
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "impact"}})["valid"], true);
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "daisycon"}})["valid"], true);
  // Validation asks for a single entry, enough to learn whether the login is accepted.
  EXPECT_EQ(daisycon.requests().back().query,
            (testsupport::Pairs{{"page", "1"}, {"per_page", "1"}}));
  // The same 401 has two outcomes: validation turns it into false, while the category list fails
  // and passes on the status and the body.
  impact.reply("GET", "/Mediapartners/IR/ab?1/Catalogs", 401, "Unauthorized");
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "impact"}})["valid"], false);
  EXPECT_EQ(fails("affiliate_categories", {{"siteId", site}, {"provider", "impact"}}),
            "Impact API error 401: Unauthorized");
  // A 200 answer that is not JSON is an error here. Rakuten's client, by contrast, reads broken
  // XML as an empty result.
  daisycon.reply("GET", kProducts, 200, "<html>");
  EXPECT_EQ(fails("affiliate_search", {{"siteId", site}, {"query", "t"}, {"provider", "daisycon"}}),
            "Daisycon returned invalid JSON");
}

}  // namespace rest_networks_test

namespace rest_networks_test {

// Each network's page-size cap, whatever size the caller passes.
TEST_F(RestNetworksTest, PageSizeCaps) {
  // The answers hold no products because this test looks at the requests that go out, not at what
  // comes back.
  impact.reply("GET", kItems, 200, "[]");
  daisycon.reply("GET", kProducts, 200, "[]");
  rakuten.reply("POST", "/token", token_reply("t"));
  rakuten.reply("GET", "/productsearch/1.0", 200, "<result/>", "text/xml");
  cj.reply("POST", "/query", 200, "{}");
  struct Case {
    const char* provider;
    json creds;
    // Points at the fixture's stub for the network, so the loop can inspect the server that
    // received the request.
    StubServer* stub;
    const char* param;
    const char* value;
  };
  // These are the clients' own limits, reached by calling search_products directly. The commands
  // above already cut the size to 20, so they would never show them.
  const Case cases[] = {
      {"impact", kImpact, &impact, "PageSize", "100"},
      {"daisycon", kDaisycon, &daisycon, "per_page", "100"},
      {"rakuten", {{"sid", "1"}, {"api_token", "t"}}, &rakuten, "max", "50"},
  };
  for (const auto& c : cases) {
    auto api = affiliate::Api::create(c.provider, c.creds);
    // 250 is above the limit of all three networks, so the value sent has to be the cap: 100, 100
    // and 50.
    affiliate::search_products(api, "q", std::nullopt, 2, 250);
    EXPECT_EQ(c.stub->requests().back().param(c.param), c.value) << c.provider;
  }
  auto api = affiliate::Api::create("cj", json{{"company_id", "1"}});
  // CJ is given an offset instead of a page number. Page 3 with 100 per page skips the first two
  // pages, so the offset is (3 - 1) * 100 = 200.
  affiliate::search_inner(api, {"q", std::nullopt, 3, 100});
  // The paging values are written into the query text in the JSON body, so they are looked for
  // there and not among the URL parameters.
  EXPECT_NE(cj.requests().back().json()["query"].get<std::string>().find("limit: 100, offset: 200"),
            std::string::npos);
}

}  // namespace rest_networks_test

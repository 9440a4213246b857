// The eBay client through the affiliate commands, against stubs of its identity service and
// Browse API.
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"
#include "platform/crypto.h"
#include "platform/unicode.h"

using namespace afftest;

namespace ebay_test {

// The marketplace is written as a site name here, while the tests expect it on the wire as the
// header value EBAY_DE.
const json kCreds = {
    {"client_id", "app-id"}, {"client_secret", "cert-id"}, {"marketplace", "ebay.de"}};
const char* kToken = "/identity/v1/oauth2/token";
const char* kSummaries = "/buy/browse/v1/item_summary/search";

// The same object serves as an entry of a search answer and as the whole answer for a single item.
// The price value is a string, as the stub sends it, and the client must turn it into a number:
// "19.99" is later compared with 19.99.
json summary(const std::string& id, const std::string& title) {
  return {{"itemId", id},
          {"title", title},
          {"gtin", "8712345678901"},
          {"price", {{"value", "19.99"}, {"currency", "EUR"}}},
          {"image", {{"imageUrl", "https://i.ebayimg.com/" + id + ".jpg"}}},
          {"itemAffiliateWebUrl", "https://ebay.de/itm/" + id}};
}

class EbayTest : public AffiliateTest {
 protected:
  // Two different tokens are queued, so a test can tell a reused token (still eb-1) from a renewed
  // one (eb-2).
  void SetUp() override {
    AffiliateTest::SetUp();
    site = site_with({{"ebay", kCreds}});
    ebay.replies("POST", kToken, {token_reply("eb-1"), token_reply("eb-2")});
  }
  // Token requests are POSTs to the same stub, so keeping the GETs leaves the Browse calls alone.
  // Their order is kept, which lets tests take back() as the latest call.
  std::vector<RecordedRequest> browse_requests() {
    std::vector<RecordedRequest> out;
    for (auto& r : ebay.requests())
      if (r.method == "GET") out.push_back(r);
    return out;
  }
  std::int64_t site = 0;
};

TEST_F(EbayTest, SearchSendsTheBrowseRequest) {
  // The total of 87 differs from the single summary sent, so the later check shows that the total
  // comes from the answer and not from counting products.
  ebay.reply("GET", kSummaries, 200,
             json{{"total", 87}, {"itemSummaries", {summary("v1|1|0", "Tent")}}}.dump());
  json result = ok("affiliate_search", {{"siteId", site},
                                        {"query", "tent"},
                                        {"provider", "ebay"},
                                        {"page", 2},
                                        {"categoryId", "888"}});
  // No token is held yet, so the token request has to come before the search itself.
  auto token = ebay.requests().front();
  EXPECT_EQ(token.path, kToken);
  EXPECT_EQ(token.form(), (testsupport::Pairs{{"grant_type", "client_credentials"},
                                              {"scope", "https://api.ebay.com/oauth/api_scope"}}));
  EXPECT_EQ(token.header("Authorization"),
            "Basic " + platform::crypto::base64_encode("app-id:cert-id"));
  auto reqs = browse_requests();
  ASSERT_EQ(reqs.size(), 1u);
  // No page size is given in the command, so the limit is the default of 20, and page 2 starts at
  // (2 - 1) * 20 = 20.
  EXPECT_EQ(reqs[0].query, (testsupport::Pairs{{"q", "tent"},
                                               {"limit", "20"},
                                               {"offset", "20"},
                                               {"filter", "buyingOptions:{FIXED_PRICE}"},
                                               {"fieldgroups", "EXTENDED"},
                                               {"category_ids", "888"}}));
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer eb-1");
  EXPECT_EQ(reqs[0].header("X-EBAY-C-MARKETPLACE-ID"), "EBAY_DE");
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
  EXPECT_EQ(result["total"], 87);
  EXPECT_EQ(result["products"][0]["price"], 19.99);
  EXPECT_EQ(result["products"][0]["url"], "https://ebay.de/itm/v1|1|0");
  EXPECT_EQ(result["products"][0]["provider"], "ebay");
  // The cache key joins query, category, page and page size; leaving one out would let different
  // searches share a row.
  EXPECT_EQ(query("SELECT ckey FROM aff_cache WHERE kind='search'").at(0)["ckey"], "tent|888|2|20");
}

TEST_F(EbayTest, CampaignIdNamesThePartnerCampaignOnEveryBrowseRequest) {
  ebay.reply("GET", kSummaries, 200, json{{"itemSummaries", {summary("1", "Tent")}}}.dump());
  ebay.on("GET", "/buy/browse/v1/item/*", [](const RecordedRequest&) -> StubReply {
    return {200, summary("9", "Tent").dump()};
  });
  // One round makes two Browse calls, a search and an item request, because affiliate_product goes
  // to the item resource with whatever stands in the ean field.
  auto browse_all = [&](const std::string& query) {
    ok("affiliate_search", {{"siteId", site}, {"query", query}, {"provider", "ebay"}});
    ok("affiliate_product", {{"siteId", site}, {"ean", query}, {"provider", "ebay"}});
  };
  browse_all("tent");
  for (const auto& r : browse_requests()) EXPECT_FALSE(r.has_header("X-EBAY-C-ENDUSERCTX"));

  // Saved the way the form saves it: trimmed, kept beside the sealed secret.
  json creds = kCreds;
  creds["campaign_id"] = " 5338123456 ";
  ok("affiliate_save_credentials", {{"siteId", site}, {"provider", "ebay"}, {"creds", creds}});
  // The token lives in this memory cache, so clearing it keeps the second round from building on
  // what the first one left there.
  affiliate::mem_clear();
  // The stub keeps the requests of the first round, so the new ones are found by their position
  // after this count. The second round also uses another word, since a search with products is
  // cached and would not reach the stub again.
  const auto before = browse_requests().size();
  browse_all("stove");
  auto reqs = browse_requests();
  // Without this stop, a round that sent nothing would skip the loop below and pass.
  ASSERT_EQ(reqs.size(), before + 2);
  for (auto i = before; i < reqs.size(); ++i)
    EXPECT_EQ(reqs[i].header("X-EBAY-C-ENDUSERCTX"), "affiliateCampaignId=5338123456")
        << reqs[i].path;
}

TEST_F(EbayTest, PagingCapsTheLimitAndComputesTheOffset) {
  ebay.reply("GET", kSummaries, 200, R"({"itemSummaries": []})");
  // No marketplace is given here, and the header is then expected to fall back to EBAY_US.
  auto api = affiliate::Api::create("ebay", json{{"client_id", "a"}, {"client_secret", "b"}});
  struct Case {
    std::uint32_t page, size;
    const char* limit;
    const char* offset;
  };
  // The limit is capped at 50 before the offset is computed: page 2 of size 80 starts at 50, not
  // 80. The last case gives 4294967294 * 50 = 214748364700, which does not fit in 32 bits, so the
  // product must be formed in a wider type.
  const Case cases[] = {{2, 30, "30", "30"},
                        {2, 80, "50", "50"},
                        {1, 20, "20", "0"},
                        {4294967295u, 50, "50", "214748364700"}};
  for (const auto& c : cases) {
    affiliate::search_products(api, "tent", std::nullopt, c.page, c.size);
    auto r = browse_requests().back();
    EXPECT_EQ(r.param("limit"), c.limit);
    EXPECT_EQ(r.param("offset"), c.offset);
    EXPECT_EQ(r.header("X-EBAY-C-MARKETPLACE-ID"), "EBAY_US");
  }
}

TEST_F(EbayTest, ErrorsAreNotRetried) {
  struct Case {
    StubReply reply;
    std::string error;
  };
  // The error text ends with the body when there is one and stops after the status when it is
  // empty. A 200 whose body is not JSON is an error too.
  const Case cases[] = {
      {{401, R"({"errors":[]})"}, R"(eBay Partner Network API error 401: {"errors":[]})"},
      {{404, ""}, "eBay Partner Network API error 404"},
      {{200, "<html/>", "text/html"}, "eBay Partner Network returned invalid JSON"},
  };
  // The same query can be repeated because a failed search is not cached: each round gets its own
  // error.
  for (const auto& c : cases) {
    ebay.reply("GET", kSummaries, c.reply);
    EXPECT_EQ(
        fails("affiliate_search", {{"siteId", site}, {"query", "tent"}, {"provider", "ebay"}}),
        c.error);
  }
  EXPECT_EQ(ebay.count("POST", kToken), 1u);  // no renewal on 401
  // The memory cache must be cleared after this, or the token already held would be used again and
  // the refusal of the token endpoint would not be met.
  ebay.reply("POST", kToken, {401, R"({"error":"invalid_client"})"});
  affiliate::mem_clear();
  EXPECT_EQ(fails("affiliate_search", {{"siteId", site}, {"query", "tent"}, {"provider", "ebay"}}),
            "Failed to obtain eBay Partner Network access token");
}

TEST_F(EbayTest, DetailsByItemResource) {
  // An item with an empty title is served beside a complete one, and other ids get a 404, which
  // covers the three outcomes checked below.
  ebay.on("GET", "/buy/browse/v1/item/*", [](const RecordedRequest& r) -> StubReply {
    if (r.path == "/buy/browse/v1/item/v1|123|0") return {200, summary("v1|123|0", "Tent").dump()};
    if (r.path == "/buy/browse/v1/item/v1|124|0") return {200, summary("v1|124|0", "").dump()};
    return {404, R"({"errors":[{"errorId":11001}]})"};
  });
  json p = ok("affiliate_product", {{"siteId", site}, {"ean", "v1|123|0"}, {"provider", "ebay"}});
  EXPECT_EQ(p["title"], "Tent");
  // The path seen by the stub is decoded, while target holds the raw form, where the bar must be
  // sent as %7C. Upper-casing makes %7c and %7C compare equal.
  EXPECT_EQ(platform::unicode::to_upper(browse_requests().back().target),
            "/BUY/BROWSE/V1/ITEM/V1%7C123%7C0");
  // An answer without a usable title counts as no product, so the command succeeds with null,
  // unlike the 404 below, which is an error.
  EXPECT_EQ(ok("affiliate_product", {{"siteId", site}, {"ean", "v1|124|0"}, {"provider", "ebay"}}),
            nullptr);
  EXPECT_EQ(fails("affiliate_product", {{"siteId", site}, {"ean", "x"}, {"provider", "ebay"}}),
            R"(eBay Partner Network API error 404: {"errors":[{"errorId":11001}]})");
  EXPECT_EQ(ok("affiliate_categories", {{"siteId", site}, {"provider", "ebay"}}).size(), 19u);
}

TEST_F(EbayTest, LookupByEanTakesTheFirstSummary) {
  auto api = affiliate::Api::create("ebay", kCreds);
  // Two summaries are sent although the client asks for one, so the first must be picked whatever
  // the network returns.
  ebay.reply("GET", kSummaries, 200,
             json{{"itemSummaries", {summary("1", "First"), summary("2", "Second")}}}.dump());
  auto p = affiliate::find_product_by_ean(api, "4006381333931");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "First");
  EXPECT_EQ(browse_requests().back().query,
            (testsupport::Pairs{{"gtin", "4006381333931"}, {"limit", "1"}}));
  // The product found before is answered from the cache, so the request count stays at 1.
  affiliate::find_product_by_ean(api, "4006381333931");
  EXPECT_EQ(browse_requests().size(), 1u);
  // The itemSummaries key is missing altogether, which must read as no match and not as an error.
  ebay.reply("GET", kSummaries, 200, R"({"total": 0})");
  EXPECT_FALSE(affiliate::find_product_by_ean(api, "1"));
  EXPECT_FALSE(affiliate::find_product_by_ean(api, "1"));
  EXPECT_EQ(browse_requests().size(), 3u);  // a miss is asked again
}

TEST_F(EbayTest, ValidateForcesANewToken) {
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "ebay"}})["valid"], true);
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "ebay"}})["valid"], true);
  // A validation that accepted the token in hand would leave this at 1 and would not test the
  // credentials at all.
  EXPECT_EQ(ebay.count("POST", kToken), 2u);
  // A separate Api built from the same credentials finds the token under the same key, and the
  // later of the two tokens is the one kept.
  auto api = affiliate::Api::create("ebay", kCreds);
  EXPECT_EQ(affiliate::mem_get(api.token_key()), "eb-2");
}

TEST_F(EbayTest, NetworksWithoutCategoriesAskNothingAndCacheNothing) {
  // Neither stub is given a reply, so the empty lists have to come from the client itself.
  auto other = site_with({{"rakuten", {{"sid", "1"}, {"api_token", "t"}}},
                          {"cj", {{"personal_access_token", "p"}, {"company_id", "1"}}}});
  for (const char* provider : {"rakuten", "cj"})
    EXPECT_EQ(ok("affiliate_categories", {{"siteId", other}, {"provider", provider}}),
              json::array());
  EXPECT_TRUE(query("SELECT * FROM aff_cache").empty());  // an empty list is not cached
  EXPECT_TRUE(rakuten.requests().empty());
  EXPECT_TRUE(cj.requests().empty());
}

}  // namespace ebay_test

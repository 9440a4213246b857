// The Amazon client through the affiliate commands, against stubs of its token endpoints and
// its Creators API (camel-case JSON).
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"
#include "platform/crypto.h"

using namespace afftest;

namespace amazon_test {

const json kCreds = {
    {"client_id", "amz-id"}, {"client_secret", "amz-secret"}, {"partner_tag", "tag-21"}};
const char* kCognito = "/oauth2/token";
const char* kLwa = "/auth/o2/token";
const char* kSearch = "/catalog/v1/searchItems";

// Builds one item the way the API nests it. The price is the same for each item, and the extra
// braces around the listing make it an array with one object in it.
json item(const std::string& asin, const std::string& ean, const std::string& title) {
  return {{"asin", asin},
          {"detailPageURL", "https://www.amazon.nl/dp/" + asin},
          {"itemInfo",
           {{"title", {{"displayValue", title}}},
            {"externalIds", {{"eANs", {{"displayValues", {ean}}}}}}}},
          {"offersV2",
           {{"listings", {{{"price", {{"money", {{"amount", 24.5}, {"currency", "EUR"}}}}}}}}}}};
}

class AmazonTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    // The two sign-in paths return different tokens, so the Authorization header of a later
    // request shows which one was used.
    amazon.reply("POST", kCognito, token_reply("amz-tok"));
    amazon.reply("POST", kLwa, token_reply("lwa-tok"));
  }
  // Token calls and catalog calls reach the same stub. Keeping only paths that start with
  // /catalog/ lets a test count and index API requests whether or not a sign-in came first.
  std::vector<RecordedRequest> api_requests() {
    std::vector<RecordedRequest> out;
    for (auto& r : amazon.requests())
      if (r.path.rfind("/catalog/", 0) == 0) out.push_back(r);
    return out;
  }
};

// Follows one search from sign-in to cached row: the token request, the exact API request, the
// converted answer and the key it is stored under.
TEST_F(AmazonTest, SearchSpeaksCamelCaseAndAnswersInPascalCase) {
  auto site = site_with({{"amazon", kCreds}});
  json answer = {
      {"searchResult",
       {{"totalResultCount", 120},
        {"items", {item("B01", "8712345678901", "Tent")}},
        {"searchRefinements",
         {{"searchIndex", {{{"id", "Sports"}, {"displayName", "Sports & Outdoors"}}}}}}}}};
  amazon.reply("POST", kSearch, 200, answer.dump());
  json result = ok("affiliate_search",
                   {{"siteId", site}, {"query", "tent"}, {"provider", "amazon"}, {"page", 3}});

  // The first request has to be the sign-in, because the memory table starts empty and the search
  // needs a token.
  auto token = amazon.requests().front();
  EXPECT_EQ(token.path, kCognito);  // 2.2: the European sign-in endpoint
  EXPECT_EQ(token.body, "grant_type=client_credentials&scope=creatorsapi%2Fdefault");
  EXPECT_EQ(token.header("Authorization"),
            "Basic " + platform::crypto::base64_encode("amz-id:amz-secret"));

  auto reqs = api_requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  // Comparing the whole text fixes the default search index, the page, the order of the keys and
  // the full list of ten resources, so a change to any of them shows up here.
  EXPECT_EQ(reqs[0].body,
            R"({"itemCount":10,"itemPage":3,"keywords":"tent","marketplace":"www.amazon.nl",)"
            R"("partnerTag":"tag-21","resources":["itemInfo.title","itemInfo.byLineInfo",)"
            R"("itemInfo.classifications","itemInfo.features","itemInfo.externalIds",)"
            R"("images.primary.large","offersV2.listings.price","customerReviews.count",)"
            R"("customerReviews.starRating","browseNodeInfo.browseNodes"],"searchIndex":"All"})");
  // With version 2.2 the header names the version after the token; the version 3 test below
  // expects the token alone.
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer amz-tok, Version 2.2");
  EXPECT_EQ(reqs[0].header("x-marketplace"), "www.amazon.nl");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");

  EXPECT_EQ(result["total"], 120);
  ASSERT_EQ(result["products"].size(), 1u);
  EXPECT_EQ(result["products"][0]["ean"], "8712345678901");
  EXPECT_EQ(result["products"][0]["price"], 24.5);
  EXPECT_EQ(result["products"][0]["url"], "https://www.amazon.nl/dp/B01");
  // The stub sends no count for the refinement, and the result says so with a null and not with a
  // zero.
  EXPECT_EQ(result["refinements"], json::parse(R"([{"label": "Category", "type": "SearchIndex",
      "values": [{"count": null, "id": "Sports", "label": "Sports & Outdoors"}]}])"));
  // The key holds the query, an empty field, the page and 20, although the request itself asks for
  // 10 items.
  EXPECT_EQ(query("SELECT ckey FROM aff_cache WHERE kind='search'").at(0)["ckey"], "tent||3|20");
}

TEST_F(AmazonTest, VersionThreeSignsInWithFormCredentials) {
  json creds = kCreds;
  creds["credential_version"] = " v3.2 ";
  creds["marketplace"] = "amazon.co.uk";
  auto site = site_with({{"amazon", creds}});
  amazon.reply("POST", kSearch, 200, R"({"searchResult": {"items": []}})");
  json result =
      ok("affiliate_search",
         {{"siteId", site}, {"query", "tent"}, {"provider", "amazon"}, {"categoryId", "Sports"}});
  EXPECT_EQ(result, json::parse(R"({"products": [], "refinements": [], "total": 0})"));
  auto token = amazon.requests().front();
  EXPECT_EQ(token.path, kLwa);
  // Here the id and secret travel in the form, where version 2.2 puts them in a Basic header, and
  // the scope is written with two colons in place of the slash.
  EXPECT_EQ(token.form(), (testsupport::Pairs{{"grant_type", "client_credentials"},
                                              {"scope", "creatorsapi::default"},
                                              {"client_id", "amz-id"},
                                              {"client_secret", "amz-secret"}}));
  EXPECT_FALSE(token.has_header("Authorization"));
  auto req = api_requests().at(0);
  EXPECT_EQ(req.header("Authorization"), "Bearer lwa-tok");
  EXPECT_EQ(req.header("x-marketplace"), "www.amazon.co.uk");
  EXPECT_EQ(req.json()["searchIndex"], "Sports");
}

// Runs each failure through the search command and compares the error text, then checks a refused
// sign-in.
TEST_F(AmazonTest, ErrorsAndRenewal) {
  auto site = site_with({{"amazon", kCreds}});
  const std::string html = "<html>" + std::string(200, 'x') + "</html>";
  struct Case {
    std::vector<StubReply> replies;
    std::string outcome;  // the error, or "empty"
  };
  // A top-level message wins over the errors list and is trimmed, while a message from the list
  // keeps its spaces. A body that is not JSON is quoted up to 160 characters. A first 401 leads to
  // one more try with a new token, and the second 401 is reported. A 200 that is not JSON counts
  // as an empty result.
  const std::vector<Case> cases = {
      {{{500, R"({"errors": [{"code": "X", "message": " first "}]})"}},
       "Amazon Creators API error 500:  first "},
      {{{400, R"({"message": "  bad tag  ", "errors": [{"message": "x"}]})"}},
       "Amazon Creators API error 400: bad tag"},
      {{{500, html, "text/html"}}, "Amazon Creators API error 500: " + html.substr(0, 160)},
      {{{401, R"({"message": "expired"})"}, {401, R"({"message": "still expired"})"}},
       "Amazon Creators API error 401: still expired"},
      {{{429, ""}}, "Amazon API rate limit exceeded. Please try again later."},
      {{{200, "not json", "text/plain"}}, "empty"},
  };
  // Numbers the queries q1, q2 and so on, so that no case can be answered from a result cached by
  // an earlier one.
  int n = 0;
  for (const auto& c : cases) {
    amazon.replies("POST", kSearch, c.replies);
    auto a = call("affiliate_search",
                  {{"siteId", site}, {"query", "q" + std::to_string(++n)}, {"provider", "amazon"}});
    if (c.outcome == "empty")
      EXPECT_EQ(a.value["total"], 0) << a.value.dump();
    else
      EXPECT_EQ(a.value, c.outcome);
  }
  // One call each; the 401 pair forced a second token.
  EXPECT_EQ(amazon.count("POST", kCognito), 2u);

  // Clearing the table below drops the held token and so forces a sign-in, which meets this
  // refusal. The empty description is passed over in favour of the error code.
  amazon.reply("POST", kCognito, {400, R"({"error": "invalid_client", "error_description": ""})"});
  affiliate::mem_clear();
  EXPECT_EQ(fails("affiliate_search", {{"siteId", site}, {"query", "x"}, {"provider", "amazon"}}),
            "Failed to obtain Amazon Creators API access token: invalid_client");
}

// A token is held a little shorter than the server allows; the expected values fit expires_in less
// 120 seconds, but at least 60.
TEST_F(AmazonTest, TokenLifetimeFollowsExpiresIn) {
  struct Case {
    json answer;
    std::int64_t lifetime;
  };
  // 3600 gives 3480. 150 would leave 30 and is raised to 60. The text "3600" counts like the
  // number, and a missing value gives the same 3480.
  const Case cases[] = {
      {{{"access_token", "a"}, {"expires_in", 3600}}, 3480},
      {{{"access_token", "a"}, {"expires_in", 150}}, 60},
      {{{"access_token", "a"}, {"expires_in", "3600"}}, 3480},
      {{{"access_token", "a"}}, 3480},
  };
  amazon.reply("POST", kSearch, 200, "{}");
  int n = 0;
  for (const auto& c : cases) {
    json creds = kCreds;
    // A new client id means a new scope, so no case finds the token of the one before it or waits
    // for its request, which would move the clock.
    creds["client_id"] = "life-" + std::to_string(++n);
    auto api = affiliate::Api::create("amazon", creds);
    amazon.reply("POST", kCognito, 200, c.answer.dump());
    affiliate::amazon_request(api, "SearchItems", affiliate::amazon_body(api, {}));
    // Probes both sides of the limit: one second before the end the token is still there, and at
    // the exact second it is gone.
    advance(std::chrono::seconds(c.lifetime - 1));
    EXPECT_TRUE(affiliate::mem_get(api.token_key())) << c.answer.dump();
    advance(std::chrono::seconds(1));
    EXPECT_FALSE(affiliate::mem_get(api.token_key())) << c.answer.dump();
  }
}

// The clock stands still between the two searches, so the second one waits a full second plus 5
// ms. The single entry also shows that the sign-in caused no pause of its own.
TEST_F(AmazonTest, OneRequestPerSecondPerScope) {
  json creds = kCreds;
  creds["client_id"] = "spaced";
  auto api = affiliate::Api::create("amazon", creds);
  amazon.reply("POST", kSearch, 200, "{}");
  affiliate::search_inner(api, {"a", {}, 1, 20});
  affiliate::search_inner(api, {"b", {}, 1, 20});
  EXPECT_EQ(sleeps(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1005)});
}

// Covers the remaining calls in turn: product by id, lookup by EAN, validation and categories,
// each with its own request size or list of resources.
TEST_F(AmazonTest, DetailsLookupAndValidate) {
  auto site = site_with({{"amazon", kCreds}});
  amazon.reply(
      "POST", "/catalog/v1/getItems", 200,
      json{{"itemsResult", {{"items", {item("B01", "1", "First"), item("B02", "2", "Second")}}}}}
          .dump());
  // The ean argument carries an item id here; it arrives as the one entry of itemIds.
  json p = ok("affiliate_product", {{"siteId", site}, {"ean", "B01"}, {"provider", "amazon"}});
  EXPECT_EQ(p["title"], "First");
  json body = api_requests().back().json();
  EXPECT_EQ(body["itemIds"], json::array({"B01"}));
  EXPECT_EQ(body["resources"].size(), 9u);

  // By EAN: the first item whose EAN matches once both are trimmed.
  amazon.reply(
      "POST", kSearch, 200,
      json{{"searchResult",
            {{"items", {item("B05", "999", "Other"), item("B06", " 8712345678901", "Match")}}}}}
          .dump());
  auto api = affiliate::Api::create("amazon", kCreds);
  auto found = affiliate::find_product_by_ean(api, "8712345678901 ");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title, "Match");
  json ean_body = api_requests().back().json();
  EXPECT_EQ(ean_body["itemCount"], 10);
  // Trimming is for the comparison only: the search and the cache key below both keep the trailing
  // space.
  EXPECT_EQ(ean_body["keywords"], "8712345678901 ");
  EXPECT_EQ(ean_body["resources"].size(), 7u);
  EXPECT_TRUE(affiliate::mem_get(api.scope() + "|ean|8712345678901 "));
  // The stub still returns both items, and neither has this EAN, so the first hit is not taken as
  // a substitute.
  EXPECT_FALSE(affiliate::find_product_by_ean(api, "123"));

  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "amazon"}})["valid"], true);
  // Validation is a real search cut down to one item and one resource.
  EXPECT_EQ(api_requests().back().body,
            R"({"itemCount":1,"keywords":"test","marketplace":"www.amazon.nl",)"
            R"("partnerTag":"tag-21","resources":["itemInfo.title"],"searchIndex":"All"})");
  // A refusal by the network makes the credentials not valid; the command itself still succeeds,
  // which ok requires.
  amazon.reply("POST", kSearch, 429, "");
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "amazon"}})["valid"], false);
  // The search stub still answers 429 at this point, and the full list of 15 comes back all the
  // same.
  EXPECT_EQ(ok("affiliate_categories", {{"siteId", site}, {"provider", "amazon"}}).size(), 15u);
}

}  // namespace amazon_test

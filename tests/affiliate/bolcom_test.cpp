// The bolcom client through the affiliate commands, against a stub of its token endpoint and
// catalogue API.
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"
#include "platform/crypto.h"
#include "platform/unicode.h"

using namespace afftest;

namespace bolcom_test {

const json kCreds = {{"client_id", "bol-id"}, {"client_secret", "bol-secret"}};
const char* kSearch = "/marketing/catalog/v1/products/search";

// Holds two spellings of the same data: a price as a number and as an object with a decimal comma,
// and refinements with name, value and productCount or with entries, id, label and count. The
// total of 37 differs from the two products listed, so a test can tell the reported total from a
// count of the list.
json search_answer() {
  return json::parse(R"({
    "totalResultSize": 37,
    "products": [
      {"ean": "8712345678901", "title": "Tent", "offers": [{"price": 49.99}],
       "url": "https://bol.com/p/1"},
      {"title": "Stove", "offers": [{"price": {"value": "12,99"}}]}],
    "refinements": [
      {"name": "Brand", "values": [{"value": "vango", "productCount": 3}]},
      {"entries": [{"id": 1, "label": "Red", "count": "4"}]}]})");
}

class BolcomTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    site = site_with({{"bolcom", kCreds}});
    // The tokens are handed out in turn and have different names, so the Authorization header of a
    // catalogue call shows which token request it relied on.
    bol.replies("POST", "/token",
                {token_reply("tok-1"), token_reply("tok-2"), token_reply("tok-3")});
  }
  json search_args(const std::string& query) {
    return {{"siteId", site}, {"query", query}, {"provider", "bolcom"}};
  }
  // Token calls are POSTs and catalogue calls are GETs, so the method is enough to separate them.
  // Tests that must rule out token calls too look at bol.requests() instead.
  std::vector<RecordedRequest> catalog_requests() {
    std::vector<RecordedRequest> out;
    for (auto& r : bol.requests())
      if (r.method == "GET") out.push_back(r);
    return out;
  }
  std::int64_t site = 0;
};

TEST_F(BolcomTest, SearchSendsTheCatalogueRequestAndCachesTheAnswer) {
  bol.reply("GET", kSearch, 200, search_answer().dump());
  // No provider is named, so the command has to settle on bolcom by itself. The spaces around the
  // term must be gone both from the request and from the cache key.
  json result = ok("affiliate_search",
                   {{"siteId", site}, {"query", "  tent  "}, {"categoryId", "3133"}, {"page", 2}});

  // The token has to be fetched before the search can carry it, so it is the first request. The id
  // and secret travel in the Basic header and not in the body.
  auto token = bol.requests().front();
  EXPECT_EQ(token.path, "/token");
  EXPECT_EQ(token.body, "grant_type=client_credentials");
  EXPECT_EQ(token.header("Authorization"),
            "Basic " + platform::crypto::base64_encode("bol-id:bol-secret"));

  auto reqs = catalog_requests();
  ASSERT_EQ(reqs.size(), 1u);
  // The page size of 20 is the default, since the call gave none. The category comes last, and
  // SearchArgumentsAndEmptyAnswers relies on that position.
  EXPECT_EQ(reqs[0].query, (testsupport::Pairs{{"search-term", "tent"},
                                               {"include-image", "true"},
                                               {"include-offer", "true"},
                                               {"include-rating", "true"},
                                               {"include-relevant-refinements", "true"},
                                               {"country-code", "NL"},
                                               {"page", "2"},
                                               {"page-size", "20"},
                                               {"category-id", "3133"}}));
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
  EXPECT_EQ(reqs[0].header("Accept-Language"), "nl");

  EXPECT_EQ(result["total"], 37);
  ASSERT_EQ(result["products"].size(), 2u);
  EXPECT_EQ(result["products"][0]["ean"], "8712345678901");
  EXPECT_EQ(result["products"][0]["price"], 49.99);
  EXPECT_EQ(result["products"][1]["price"], 12.99);
  EXPECT_EQ(result["products"][1]["provider"], "bolcom");
  // Counts and ids keep the JSON type they came with, so 3 stays a number and "4" a string. A
  // value without a label gets an empty one, and a refinement without a name becomes "unknown" in
  // both label and type.
  EXPECT_EQ(result["refinements"], json::parse(R"([
      {"label": "Brand", "type": "Brand", "values": [{"count": 3, "id": "vango", "label": ""}]},
      {"label": "unknown", "type": "unknown", "values": [{"count": "4", "id": 1, "label": "Red"}]}])"));

  auto rows = query("SELECT scope, kind, ckey, expires_at FROM aff_cache");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["scope"], affiliate::scope_of({affiliate::Provider::bolcom}, kCreds));
  EXPECT_EQ(rows[0]["kind"], "search");
  // The key joins the trimmed term, category, page and page size. The repeated call below sends
  // "tent" without spaces and must still hit this row.
  EXPECT_EQ(rows[0]["ckey"], "tent|3133|2|20");
  EXPECT_EQ(rows[0]["expires_at"], affiliate::now_seconds() + 3600);

  // Served from the cache: no request at all.
  EXPECT_EQ(ok("affiliate_search",
               {{"siteId", site}, {"query", "tent"}, {"categoryId", "3133"}, {"page", 2}}),
            result);
  // One token request and one search, both from the first call.
  EXPECT_EQ(bol.requests().size(), 2u);
}

TEST_F(BolcomTest, SearchArgumentsAndEmptyAnswers) {
  bol.reply("GET", kSearch, 404, "");
  // Site 9999 would fail as well, but the complaint is about the term, so the arguments are
  // checked before the site is looked up.
  EXPECT_EQ(fails("affiliate_search", {{"siteId", 9999}, {"query", "  "}}), "Enter a search term.");
  EXPECT_EQ(fails("affiliate_search", {{"siteId", site}, {"query", std::string(256, 'x')}}),
            "Search term too long.");
  // 200 characters of two bytes are 400 bytes. The term is accepted, so the limit of 255 counts
  // characters and not bytes.
  std::string two_byte;
  for (int i = 0; i < 200; ++i) two_byte += "\u00e9";
  json empty = ok(
      "affiliate_search",
      {{"siteId", site}, {"query", two_byte}, {"pageSize", 50}, {"page", 0}, {"categoryId", ""}});
  // A 404 from the search is an answer without hits, not an error.
  EXPECT_EQ(empty, json::parse(R"({"products": [], "refinements": [], "total": 0})"));
  auto reqs = catalog_requests();
  ASSERT_EQ(reqs.size(), 1u);
  // Page 0 is raised to 1 and page size 50 is lowered to 20. Further down, page size 0 is raised
  // to 1.
  EXPECT_EQ(reqs[0].param("page"), "1");
  EXPECT_EQ(reqs[0].param("page-size"), "20");
  // An empty category id is left out of the request instead of being sent as a blank parameter.
  EXPECT_FALSE(reqs[0].query.back().first == "category-id");
  EXPECT_TRUE(query("SELECT * FROM aff_cache").empty());  // an empty answer is asked again

  ok("affiliate_search", {{"siteId", site}, {"query", std::string(255, 'x')}, {"pageSize", 0}});
  EXPECT_EQ(catalog_requests().back().param("page-size"), "1");
  // A page of HTML with status 200 also counts as no hits, so the command succeeds with a total of
  // 0.
  bol.reply("GET", kSearch, 200, "<html>busy</html>", "text/html");
  EXPECT_EQ(ok("affiliate_search", search_args("tent"))["total"], 0);
}

TEST_F(BolcomTest, RenewsTheTokenOnceOn401) {
  // The first 401 makes the client fetch a new token and repeat the request. The caller sees just
  // the second answer.
  bol.replies("GET", kSearch, {{401, ""}, {200, search_answer().dump()}});
  EXPECT_EQ(ok("affiliate_search", search_args("tent"))["total"], 37);
  auto reqs = catalog_requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer tok-2");
  // The new token must replace the old one in memory, or the next call would start with the
  // rejected tok-1 again.
  EXPECT_EQ(
      affiliate::mem_get(affiliate::scope_of({affiliate::Provider::bolcom}, kCreds) + "|token"),
      "tok-2");

  // The term differs from the one above because "tent" is now cached and would send no request.
  // The second 401 ends the attempt, and its body, not the first one, is reported.
  bol.replies("GET", kSearch, {{401, "no"}, {401, "still no"}});
  EXPECT_EQ(fails("affiliate_search", search_args("stove")), "Bol.com API error 401: still no");
}

TEST_F(BolcomTest, ErrorTexts) {
  struct Case {
    StubReply reply;
    std::string error;
  };
  // A 429 gets a fixed text without the body, and an empty body leaves no trailing colon after the
  // status.
  const Case cases[] = {
      {{429, "slow down"}, "Bol.com API rate limit exceeded. Please try again later."},
      {{500, "boom"}, "Bol.com API error 500: boom"},
      {{503, ""}, "Bol.com API error 503"},
  };
  // The same term works for the whole loop because failures are not cached, so each round reaches
  // the stub.
  for (const auto& c : cases) {
    bol.reply("GET", kSearch, c.reply);
    EXPECT_EQ(fails("affiliate_search", search_args("tent")), c.error);
  }
  // A network that echoes the secret or the token does not put them in the error text.
  bol.reply("GET", kSearch, {400, "bad client bol-secret with token tok-1"});
  // What stands in for the secret and the token is left open; the test only requires that neither
  // appears and that the text before them survives.
  std::string echoed = fails("affiliate_search", search_args("tent"));
  EXPECT_EQ(echoed.rfind("Bol.com API error 400: bad client ", 0), 0u);
  EXPECT_EQ(echoed.find("bol-secret"), std::string::npos);
  EXPECT_EQ(echoed.find("tok-1"), std::string::npos);

  bol.reply("POST", "/token", {401, R"({"error":"invalid_client"})"});
  // Without this the token from the calls above would still be in memory, and the failing token
  // endpoint would not be asked.
  affiliate::mem_clear();
  EXPECT_EQ(fails("affiliate_search", search_args("tent")),
            "Failed to obtain Bol.com access token");
  EXPECT_TRUE(query("SELECT * FROM aff_cache").empty());
}

TEST_F(BolcomTest, ProductDetails) {
  // Gives one id a product with an empty title, another a blank title and no EAN, and the rest a
  // 404, so a single handler covers the found, unusable and unknown cases.
  bol.on("GET", "/marketing/catalog/v1/products/*", [](const RecordedRequest& r) -> StubReply {
    if (r.path == "/marketing/catalog/v1/products/8712345678901")
      return {200, R"({"ean": "8712345678901", "title": "", "offers": [{"price": 5}]})"};
    if (r.path == "/marketing/catalog/v1/products/0000") return {200, R"({"title": " "})"};
    return {404, ""};
  });
  json found = ok("affiliate_product", {{"siteId", site}, {"ean", "8712345678901"}});
  EXPECT_EQ(found["ean"], "8712345678901");  // an empty title with an EAN still counts
  EXPECT_EQ(found["price"], 5.0);
  auto req = catalog_requests().back();
  EXPECT_EQ(req.query,
            (testsupport::Pairs{
                {"include-image", "true"}, {"include-offer", "true"}, {"include-rating", "true"}}));
  auto rows = query("SELECT kind, ckey FROM aff_cache");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["kind"], "product");
  // Repeats the lookup to show that the row is used: the number of catalogue requests stays at 1.
  ok("affiliate_product", {{"siteId", site}, {"ean", "8712345678901"}});
  EXPECT_EQ(catalog_requests().size(), 1u);

  // Neither title nor EAN, and unknown ids: null, asked again each time.
  EXPECT_EQ(ok("affiliate_product", {{"siteId", site}, {"ean", "0000"}}), nullptr);
  // The leading space is not trimmed, so this is a different id from the cached one, and the stub
  // does not know it.
  EXPECT_EQ(ok("affiliate_product", {{"siteId", site}, {"ean", " 8712345678901"}}), nullptr);
  EXPECT_EQ(ok("affiliate_product", {{"siteId", site}, {"ean", " 8712345678901"}}), nullptr);
  // One request for the product found, one for 0000 and two for the unknown id, since a null
  // result is not stored.
  EXPECT_EQ(catalog_requests().size(), 4u);
  // An id is one path segment, whatever it holds.
  ok("affiliate_product", {{"siteId", site}, {"ean", "../search?x=1#y"}});
  // Two bare dots would be resolved as "parent directory" by URL handling and the request would
  // land on another path. Sent as %2E%2E they remain a segment, which the stub decodes back to
  // "..".
  ok("affiliate_product", {{"siteId", site}, {"ean", ".."}});
  auto reqs = catalog_requests();
  // (Percent-escapes compare without regard to case: the endpoint mapping writes them lower.)
  EXPECT_EQ(platform::unicode::to_upper(reqs[reqs.size() - 2].target),
            "/MARKETING/CATALOG/V1/PRODUCTS/..%2FSEARCH%3FX%3D1%23Y?INCLUDE-IMAGE=TRUE&"
            "INCLUDE-OFFER=TRUE&INCLUDE-RATING=TRUE");
  EXPECT_EQ(platform::unicode::to_upper(reqs.back().target)
                .rfind("/MARKETING/CATALOG/V1/PRODUCTS/%2E%2E?", 0),
            0u);
  EXPECT_EQ(reqs.back().path, "/marketing/catalog/v1/products/..");
}

TEST_F(BolcomTest, CategoriesAreBuiltIn) {
  json list = ok("affiliate_categories", {{"siteId", site}});
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[0], json::parse(R"({"has_children": false, "id": "2512", "name": "Baby & Peuter",
                                     "product_count": null})"));
  EXPECT_EQ(list[11]["name"], "Wonen");
  // A parent id leads to a cache row of its own, with the id as key; the call without a parent
  // uses the empty key.
  ok("affiliate_categories", {{"siteId", site}, {"parentId", "x"}});
  // The list needs neither a catalogue call nor a token.
  EXPECT_TRUE(bol.requests().empty());
  auto rows = query("SELECT kind, ckey, expires_at FROM aff_cache ORDER BY ckey");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["ckey"], "");
  EXPECT_EQ(rows[1]["ckey"], "x");
  // 86400 seconds is one day, against one hour for a search result.
  EXPECT_EQ(rows[0]["expires_at"], affiliate::now_seconds() + 86400);
}

TEST_F(BolcomTest, ValidateAlwaysAsksForANewToken) {
  // Plants a token that an ordinary call would use. If validation accepted it, the count of token
  // requests below would be 0 and outdated credentials could pass.
  affiliate::mem_put(affiliate::scope_of({affiliate::Provider::bolcom}, kCreds) + "|token", "old",
                     270);
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "bolcom"}}),
            json::parse(R"({"message": null, "valid": true})"));
  EXPECT_EQ(bol.count("POST", "/token"), 1u);

  // The reason given by the token endpoint is not passed on; the message is the same fixed text
  // for a rejection and for a provider that cannot be reached.
  bol.reply("POST", "/token", {400, R"({"error":"invalid_client"})"});
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "bolcom"}}),
            json::parse(R"({"message": "The provider rejected these credentials or could not be )"
                        R"(reached.", "valid": false})"));

  // An id without its secret is treated like no credentials at all, and so is a provider that was
  // not set up for the site.
  auto partial = site_with({{"bolcom", {{"client_id", "x"}}}});
  const json none = {{"message", "No credentials saved for this provider."}, {"valid", false}};
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", partial}, {"provider", "bolcom"}}), none);
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "ebay"}}), none);
  // The count covers the two validations with full credentials. The partial and missing ones are
  // answered without a token request.
  EXPECT_EQ(bol.count("POST", "/token"), 2u);
  // Provider names are case-sensitive. An unknown name or site fails the command, whereas bad
  // credentials give a normal answer with valid false.
  EXPECT_EQ(fails("affiliate_validate", {{"siteId", site}, {"provider", "Bolcom"}}),
            "Unsupported affiliate provider: Bolcom");
  EXPECT_EQ(fails("affiliate_validate", {{"siteId", 9999}, {"provider", "bolcom"}}),
            "Site not found.");
}

TEST_F(BolcomTest, LookupByEanCachesInMemoryWithoutADatabase) {
  bol.reply("GET", "/marketing/catalog/v1/products/8712345678901", 200,
            R"({"ean": "8712345678901", "title": "Tent"})");
  // Created without with_db, so this client has only the process memory to cache in.
  auto api = affiliate::Api::create("bolcom", kCreds);
  auto p = affiliate::find_product_by_ean(api, "8712345678901");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "Tent");
  // Equal to the first result and, as the count below shows, obtained without another request.
  EXPECT_EQ(affiliate::find_product_by_ean(api, "8712345678901"), p);
  EXPECT_EQ(catalog_requests().size(), 1u);
  EXPECT_TRUE(affiliate::mem_get(api.scope() + "|ean|8712345678901"));
  EXPECT_TRUE(query("SELECT * FROM aff_cache").empty());
  // The same lookup through a client with the database does not see the memory entry.
  EXPECT_TRUE(affiliate::find_product_by_ean(api.with_db(db_), "8712345678901"));
  // The client with a database looks there and not in memory, finds nothing and asks the network a
  // second time.
  EXPECT_EQ(catalog_requests().size(), 2u);
}

TEST_F(BolcomTest, SpacesNineRequestsPerSecond) {
  // An empty answer is enough here, because only the timing of the requests is checked.
  bol.reply("GET", kSearch, 404, "");
  // Credentials of its own, so no earlier test's requests count in its window.
  auto api = affiliate::Api::create("bolcom", {{"client_id", "spacing"}, {"client_secret", "s"}});
  // The terms differ, so no search can be answered for another. Ten in a row go over the allowance
  // once, which gives exactly one recorded wait of 1005 ms, slightly more than the full second.
  for (int i = 0; i < 10; ++i) affiliate::search_inner(api, {"q" + std::to_string(i), {}, 1, 20});
  EXPECT_EQ(sleeps(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1005)});
}

}  // namespace bolcom_test

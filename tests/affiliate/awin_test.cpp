// The Awin client through the affiliate commands, against a stub of its product-data service:
// the feed list in JSON and in CSV, and CSV product feeds.
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"
#include "platform/unicode.h"

using namespace afftest;

namespace awin_test {

// The key holds a slash and a question mark, which would split the path or start the query if they
// were sent raw. SearchDownloadsTheDefaultFeedOnce checks that they travel as %2F and %3F.
const json kCreds = {{"api_key", "aw/key?1"}, {"publisher_id", "4321"}};
// Written with the escapes decoded, because the stub matches and records path in that form; the
// escaped text is in target.
const char* kList = "/datafeed/list/apikey/aw/key?1";

const std::string kHeader =
    "aw_deep_link,product_name,search_price,currency,ean,upc,brand_name,merchant_category\n";

// Follows the column order of kHeader and leaves upc empty. The id shows up only in the link.
// Fields are not quoted, so a comma in a name would shift the columns after it.
std::string line(const std::string& id, const std::string& name, const std::string& ean) {
  return "https://www.awin1.com/pclick.php?p=" + id + "," + name + ",9.99,EUR," + ean +
         ",,Acme,Audio\n";
}

class AwinTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    site = site_with({{"awin", kCreds}});
    // The two entries spell their keys differently. Feed 111 comes first and is the one a search
    // without a category downloads, although 222 reports more products.
    awin.reply("GET", kList, 200,
               R"([{"feedId": "111", "feedName": "Shop A", "productCount": "2"},
                   {"iFeedId": 222, "sFeedName": "Shop B", "iNoOfProducts": 5}])");
  }
  // Leaves out the calls for the feed list, so the size of the result is the number of
  // product-feed downloads, however often the list itself was read.
  std::vector<RecordedRequest> feed_requests() {
    std::vector<RecordedRequest> out;
    for (auto& r : awin.requests())
      if (r.path != kList) out.push_back(r);
    return out;
  }
  std::int64_t site = 0;
};

TEST_F(AwinTest, SearchDownloadsTheDefaultFeedOnce) {
  awin.reply("GET", "/datafeed/111/apikey/aw/key?1", 200,
             kHeader + line("1", "Radio", "871") + line("2", "Speaker", "872") +
                 line("3", "Radio alarm", "873"),
             "text/csv");
  // "radio" matches Radio and Radio alarm but not Speaker. The total is therefore 2 even though a
  // page holds one product.
  json result = ok("affiliate_search",
                   {{"siteId", site}, {"query", "radio"}, {"provider", "awin"}, {"pageSize", 1}});
  auto reqs = feed_requests();
  ASSERT_EQ(reqs.size(), 1u);
  // The part before the question mark is compared in upper case, so %2f and %2F both pass. The
  // parameters after it are checked separately below.
  EXPECT_EQ(platform::unicode::to_upper(reqs[0].target.substr(0, reqs[0].target.find('?'))),
            "/DATAFEED/111/APIKEY/AW%2FKEY%3F1");
  EXPECT_EQ(reqs[0].query, (testsupport::Pairs{{"publisherId", "4321"},
                                               {"format", "csv"},
                                               {"delimiter", ","},
                                               {"compression", "none"}}));
  EXPECT_EQ(result["total"], 2);
  EXPECT_EQ(result["products"][0]["title"], "Radio");
  EXPECT_EQ(result["products"][0]["provider"], "awin");

  ok("affiliate_search",
     {{"siteId", site}, {"query", "radio"}, {"provider", "awin"}, {"pageSize", 1}, {"page", 2}});
  // This client is built directly and not by a command, but with the same credentials and database
  // it finds the feed that the first search downloaded.
  auto api = affiliate::Api::create("awin", kCreds).with_db(db_);
  EXPECT_EQ(affiliate::find_product_by_ean(api, "872")->title, "Speaker");
  EXPECT_FALSE(affiliate::find_product_by_ean(api, "872 "));  // exact bytes
  EXPECT_EQ(ok("affiliate_product",
               {{"siteId", site}, {"ean", "Radio alarm"}, {"provider", "awin"}})["ean"],
            "873");                       // a title matches as well
  EXPECT_EQ(feed_requests().size(), 1u);  // one download serves them all
}

TEST_F(AwinTest, ACategoryIsAFeed) {
  // The handler looks at the raw target, since in the decoded path the category a/b could not be
  // told from two segments. Any other feed gets a 404 whose body must reappear in the error text.
  awin.on("GET", "/datafeed/*", [](const RecordedRequest& r) -> StubReply {
    if (platform::unicode::to_upper(r.target).rfind("/DATAFEED/A%2FB/", 0) == 0)
      return {200, kHeader + line("1", "Tent", "1"), "text/csv"};
    return {404, "no such feed", "text/plain"};
  });
  json result =
      ok("affiliate_search",
         {{"siteId", site}, {"query", "tent"}, {"provider", "awin"}, {"categoryId", "a/b"}});
  EXPECT_EQ(result["products"][0]["title"], "Tent");
  EXPECT_EQ(awin.requests().size(), 1u);  // no feed list needed
  EXPECT_EQ(fails("affiliate_search",
                  {{"siteId", site}, {"query", "x"}, {"provider", "awin"}, {"categoryId", "9"}}),
            "Awin API error 404: no such feed");
}

TEST_F(AwinTest, FeedListInBothForms) {
  struct Case {
    const char* name;
    std::string body;
    json list;
  };
  // JSON entries are taken leniently: the count "12" stays a string, and the bare 3 becomes an
  // entry without id or name. In CSV, header names match whatever their case or outer spaces, and
  // a row with a blank id is dropped, while the short row 126 is kept. Names keep their spaces.
  // Counts 42 and +7 become numbers; 1.200 and the quoted 1,200 become null, so no thousands
  // separator is guessed at.
  const Case cases[] = {
      {"json", R"([{"feedId": "1", "productCount": "12"}, {"id": 2, "name": "B"}, 3])",
       json::parse(R"([{"id":"1","name":"","has_children":false,"product_count":"12"},
                       {"id":"2","name":"B","has_children":false,"product_count":null},
                       {"id":"","name":"","has_children":false,"product_count":null}])")},
      {"json object", R"({"feeds": []})", json::array()},
      {"csv",
       " Feed ID , ADVERTISER NAME,No Of Products \n123, Shop A ,42\n ,Blank,1\n"
       "124,Thousands,1.200\n125,Quoted,\"1,200\"\n126\n127,Plus,+7\n",
       json::parse(R"([{"id":"123","name":" Shop A ","has_children":false,"product_count":42},
                       {"id":"124","name":"Thousands","has_children":false,"product_count":null},
                       {"id":"125","name":"Quoted","has_children":false,"product_count":null},
                       {"id":"126","name":"","has_children":false,"product_count":null},
                       {"id":"127","name":"Plus","has_children":false,"product_count":7}])")},
      {"csv without an id column", "Name,Products\nA,1\n", json::array()},
      {"empty", "", json::array()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(affiliate::to_value(affiliate::awin_feed_list(c.body)), c.list) << c.name;
}

TEST_F(AwinTest, FeedFileRows) {
  auto one = [](const std::string& csv) { return affiliate::awin_parse_csv(csv); };
  // search_price wins over price, so the result is 0.99 from the quoted decimal comma and not 5.
  // The blank currency becomes EUR, and the EAN stays text, which keeps its leading zeros.
  auto p =
      one(" Product_Name ,SEARCH_PRICE,price,currency,ean,upc,aw_image_url,brand\n"
          "Lamp,\"0,99\",5,,,0012345,https://img,B\n");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].title, "Lamp");
  EXPECT_EQ(p[0].price, 0.99);
  EXPECT_EQ(p[0].currency, "EUR");
  EXPECT_EQ(p[0].ean, "0012345");
  EXPECT_EQ(p[0].image_url, "https://img");
  EXPECT_EQ(p[0].brand, "B");

  // Row B has three fields under a four-column header. Row A has a 5 under price, but the
  // unreadable search_price does not fall back to it. Row C keeps product_name as its title
  // although its title column says Later.
  auto rows =
      one("product_name,search_price,price,title\nA,n/a,5,\nB,,\nC,,,Later\n , , , \nD,1,2,T\n");
  ASSERT_EQ(rows.size(), 3u);   // a short row and a blank row skipped
  EXPECT_FALSE(rows[0].price);  // the chosen column is not a number
  EXPECT_EQ(rows[1].title, "C");
  EXPECT_EQ(rows[2].price, 1.0);

  EXPECT_EQ(one("title,title\nfirst,second\n")[0].title, "second");  // the later column wins
  EXPECT_TRUE(one("").empty());
  EXPECT_TRUE(one("product_name\n").empty());

  // Of 1500 rows the parser returns the first 1000, P0 to P999, and drops the rest without an
  // error.
  std::string big = "product_name,ean\n";
  for (int i = 0; i < 1500; ++i) big += "P" + std::to_string(i) + "," + std::to_string(i) + "\n";
  auto capped = one(big);
  ASSERT_EQ(capped.size(), 1000u);
  EXPECT_EQ(capped.back().title, "P999");
}

TEST_F(AwinTest, EmptyFeedListErrorsAndValidation) {
  // Replaces the list that SetUp registered, so there is no default feed to pick.
  awin.reply("GET", kList, 200, "[]");
  auto api = affiliate::Api::create("awin", kCreds);
  EXPECT_TRUE(affiliate::awin_products(api, std::nullopt).empty());
  EXPECT_FALSE(affiliate::find_product_by_ean(api, "1"));
  EXPECT_EQ(awin.requests().size(), 2u);  // the empty list is asked again, no feed request
  // An account without feeds still counts as valid; what matters is that the list could be read.
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "awin"}})["valid"], true);

  // The reply echoes the key, and the error text must show dots in its place. Validation turns the
  // same 401 into valid false instead of failing the command.
  awin.reply("GET", kList, 401, "Invalid API key aw/key?1");
  EXPECT_EQ(fails("affiliate_categories", {{"siteId", site}, {"provider", "awin"}}),
            "Awin API error 401: Invalid API key ••••");
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "awin"}})["valid"], false);

  // Points the client at a plain-http host while env is in scope. The request is refused with an
  // error that names the host without its port.
  testsupport::EndpointsEnv env(json{{"base", {{"awin", "http://awin.example.test:1"}}}}.dump());
  EXPECT_EQ(fails("affiliate_categories", {{"siteId", site}, {"provider", "awin"}}),
            "Awin request failed: Refusing to send credentials over plain http to "
            "awin.example.test");
}

TEST_F(AwinTest, FeedIsCachedAndEmptyFeedsAreNot) {
  // The first download has a header but no rows, the second has one row. The empty result is not
  // kept, so the second call downloads again; the third is served from the cache, which makes two
  // requests.
  awin.replies("GET", "/datafeed/111/apikey/aw/key?1",
               {{200, kHeader, "text/csv"}, {200, kHeader + line("1", "A", "1"), "text/csv"}});
  auto api = affiliate::Api::create("awin", kCreds);
  EXPECT_TRUE(affiliate::awin_products(api, std::nullopt).empty());
  EXPECT_EQ(affiliate::awin_products(api, std::nullopt).size(), 1u);
  EXPECT_EQ(affiliate::awin_products(api, std::nullopt).size(), 1u);
  EXPECT_EQ(feed_requests().size(), 2u);
  // One second more than two hours. The stored feed is no longer used by then, and naming 111
  // outright leads to a third download.
  advance(std::chrono::seconds(7201));
  affiliate::awin_products(api, "111");
  EXPECT_EQ(feed_requests().size(), 3u);
}

}  // namespace awin_test

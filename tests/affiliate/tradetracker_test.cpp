// The TradeTracker client through the affiliate commands, against a stub of its SOAP service that
// checks the envelopes byte for byte and relays its session cookie.
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"

using namespace afftest;

namespace tradetracker_test {

// The passphrase holds an ampersand and angle brackets so that sign-in shows whether the client
// escapes credentials; kAuthParams carries the escaped form of the same values, so the two must
// change together.
const json kCreds = {
    {"customer_id", "12345"}, {"passphrase", "p&ss<word>"}, {"affiliate_site_id", "678"}};
const char* kPath = "/soap/affiliate";
const char* kNs = "https://ws.tradetracker.com/soap/affiliate";

// Gives the exact bytes the client has to send. The stub and the tests compare whole strings, so
// attribute order and the lack of whitespace between elements matter. params goes in as it is, so
// callers pass text that is already escaped.
std::string envelope(const std::string& op, const std::string& params) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope )"
         R"(xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" )"
         R"(xmlns:ns1="https://ws.tradetracker.com/soap/affiliate" )"
         R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
         R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
         R"(xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/" )"
         R"(SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><SOAP-ENV:Body><ns1:)" +
         op + ">" + params + "</ns1:" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The parameters of the authenticate call in the order they must be sent. The two false flags come
// from no entry of kCreds, so the client has to add them itself.
const std::string kAuthParams =
    R"(<customerID xsi:type="xsd:int">12345</customerID>)"
    R"(<passphrase xsi:type="xsd:string">p&amp;ss&lt;word&gt;</passphrase>)"
    R"(<sandbox xsi:type="xsd:boolean">false</sandbox><demo xsi:type="xsd:boolean">false</demo>)";

// Wraps value in a successful response. Nothing is escaped, so value may be markup such as a list
// of items, and an empty value gives an empty return element. For "getFeeds" the wrapper element
// is ns1:getFeedsResponse.
std::string answer(const std::string& op, const std::string& value) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope )"
         R"(xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"><SOAP-ENV:Body><ns1:)" +
         op + "Response><return>" + value + "</return></ns1:" + op +
         "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The text is inserted raw, which lets a test put surrounding blanks or an invalid byte into the
// fault string.
std::string fault(const std::string& text) {
  return R"(<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">)"
         R"(<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>)" +
         text + "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Opens depth elements and closes them all, so nested(2) is "<a><a></a></a>". The result is
// balanced, which leaves the depth as the only thing a parser can object to.
std::string nested(int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += "<a>";
  for (int i = 0; i < depth; ++i) out += "</a>";
  return out;
}

// One feed item in the shape of the service: the price has a decimal comma, no currency is given,
// and the EAN is a name and value pair under additional instead of an element of its own.
std::string product(const std::string& id, const std::string& ean) {
  return "<item><ID>" + id + "</ID><name>Product " + id +
         "</name><price>12,95</price><productURL>https://tc.tradetracker.net/" + id +
         "</productURL><additional><item><name>ean</name><value>" + ean +
         "</value></item></additional></item>";
}

// Plays the service for one site. A request must first sign in with the exact envelope and then
// return the cookies of the latest sign-in; only then does it get the feeds or products answer the
// test has set. Each refusal is a SOAP fault, so it surfaces as a failed command.
class TradeTrackerTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    site = site_with({{"tradetracker", kCreds}});
    // The handler captures this and reads feeds, products and logins when a request arrives, so a
    // test can replace an answer after SetUp and between two commands.
    tradetracker.on("POST", kPath, [this](const RecordedRequest& r) -> StubReply {
      const std::string action = r.header("SOAPAction");
      if (action == std::string("\"") + kNs + "#authenticate\"") {
        if (r.body != envelope("authenticate", kAuthParams))
          return {500, fault("bad envelope"), "text/xml"};
        StubReply ok{200, answer("authenticate", ""), "text/xml"};
        // The counter goes up before it is used, so the first sign-in hands out s1 and the second
        // s2. A client that kept an older session would fail the cookie check below.
        ok.headers = {{"Set-Cookie", "PHPSESSID=s" + std::to_string(++logins) + "; path=/"},
                      {"Set-Cookie", "lang=nl; HttpOnly"}};
        return ok;
      }
      // Both cookies have to come back in the order they were set, joined by "; ", with the path
      // and HttpOnly attributes removed. After the first sign-in that is "PHPSESSID=s1; lang=nl".
      if (r.header("Cookie") != "PHPSESSID=s" + std::to_string(logins) + "; lang=nl")
        return {500, fault("Not authenticated"), "text/xml"};
      if (action == std::string("\"") + kNs + "#getFeeds\"") return {200, feeds, "text/xml"};
      if (action == std::string("\"") + kNs + "#getFeedProducts\"")
        return {200, products, "text/xml"};
      return {500, fault("Unknown operation"), "text/xml"};
    });
  }
  // Picks the recorded requests by their SOAPAction header, whose value includes the double
  // quotes. It returns copies, and the tests use back() for the latest call of an operation.
  std::vector<RecordedRequest> calls(const std::string& op) {
    std::vector<RecordedRequest> out;
    for (auto& r : tradetracker.requests())
      if (r.header("SOAPAction") == std::string("\"") + kNs + "#" + op + "\"") out.push_back(r);
    return out;
  }
  std::int64_t site = 0;
  // Counts accepted sign-ins and is also the number inside the session cookie that is currently
  // valid.
  int logins = 0;
  // Both answers start out as successful but empty; a test overwrites the one it needs.
  std::string feeds = answer("getFeeds", "");
  std::string products = answer("getFeedProducts", "");
};

// Runs a search and then a product lookup through the commands, checking the request bytes and the
// normalised result of the first, and that the second signs in again.
TEST_F(TradeTrackerTest, SearchSignsInAndRelaysTheCookie) {
  products = answer("getFeedProducts", product("1", "871") + product("2", "872"));
  json result = ok("affiliate_search", {{"siteId", site},
                                        {"query", "tv & radio"},
                                        {"provider", "tradetracker"},
                                        {"page", 3},
                                        {"pageSize", 20},
                                        {"categoryId", "44"}});
  auto call = calls("getFeedProducts");
  ASSERT_EQ(call.size(), 1u);
  // Page 3 with 20 per page becomes offset (3 - 1) * 20 = 40. The query is escaped, and the
  // category id is sent as feedID, the last of the options.
  EXPECT_EQ(call[0].body, envelope("getFeedProducts",
                                   R"(<affiliateSiteID xsi:type="xsd:int">678</affiliateSiteID>)"
                                   R"(<options xsi:type="ns1:FeedProductFilter">)"
                                   R"(<q xsi:type="xsd:string">tv &amp; radio</q>)"
                                   R"(<limit xsi:type="xsd:int">20</limit>)"
                                   R"(<offset xsi:type="xsd:int">40</offset>)"
                                   R"(<feedID xsi:type="xsd:int">44</feedID></options>)"));
  EXPECT_EQ(call[0].header("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(result["total"], 42);  // offset + count
  ASSERT_EQ(result["products"].size(), 2u);
  EXPECT_EQ(result["products"][0]["ean"], "871");
  // The feed says "12,95" with a comma; it must arrive as the number 12.95.
  EXPECT_EQ(result["products"][0]["price"], 12.95);
  // product() gives no currency, so this is the client's default.
  EXPECT_EQ(result["products"][0]["currency"], "EUR");
  EXPECT_EQ(result["products"][0]["provider"], "tradetracker");

  // The sign-in is made anew for every operation.
  products = answer("getFeedProducts", product("3", "873"));
  // The leading space in " 3" is deliberate: the value must reach the service untrimmed, as the
  // productID below shows.
  ok("affiliate_product", {{"siteId", site}, {"ean", " 3"}, {"provider", "tradetracker"}});
  // One sign-in for each of the two commands. The second product request could only pass the stub
  // with the cookie numbered s2.
  EXPECT_EQ(calls("authenticate").size(), 2u);
  EXPECT_EQ(
      calls("getFeedProducts").back().body,
      envelope("getFeedProducts", R"(<affiliateSiteID xsi:type="xsd:int">678</affiliateSiteID>)"
                                  R"(<options xsi:type="ns1:FeedProductFilter">)"
                                  R"(<productID xsi:type="xsd:string"> 3</productID>)"
                                  R"(<limit xsi:type="xsd:int">1</limit></options>)"));
}

// Page 4294967295 is the largest 32-bit value, so the offset is 4294967294 * 100 = 429496729400.
// Computed in 32 bits it would wrap to 4294967096. The test calls search_inner directly with this
// page.
TEST_F(TradeTrackerTest, OffsetIsComputedIn64Bits) {
  auto api = affiliate::Api::create("tradetracker", kCreds);
  affiliate::search_inner(api, {"x", std::nullopt, 4294967295u, 100});
  EXPECT_NE(calls("getFeedProducts")
                .back()
                .body.find(R"(<offset xsi:type="xsd:int">429496729400</offset>)"),
            std::string::npos);
}

TEST_F(TradeTrackerTest, FeedsAreTheCategories) {
  // The second feed has a product count that is not a number; it must become null while the feed
  // itself stays in the list.
  feeds = answer("getFeeds",
                 "<item><ID>7</ID><name>Shop A</name><productCount>120</productCount></item>"
                 "<item><ID>8</ID><name>Shop B</name><productCount>n/a</productCount></item>");
  json list = ok("affiliate_categories", {{"siteId", site}, {"provider", "tradetracker"}});
  // Ids stay strings, whereas a readable count turns into a number.
  EXPECT_EQ(list, json::parse(R"([
      {"id":"7","name":"Shop A","has_children":false,"product_count":120},
      {"id":"8","name":"Shop B","has_children":false,"product_count":null}])"));
  EXPECT_EQ(calls("getFeeds").back().body,
            envelope("getFeeds", R"(<affiliateSiteID xsi:type="xsd:int">678</affiliateSiteID>)"));
}

// The service is only asked for a text search with at most 10 hits, so the client has to pick the
// match itself. Product 1 comes first and differs only by a leading zero, which must not count as
// equal; Product 2 is the answer.
TEST_F(TradeTrackerTest, EanLookupComparesTheAdditionalFieldExactly) {
  products =
      answer("getFeedProducts", product("1", "08710000000001") + product("2", "8710000000001"));
  auto api = affiliate::Api::create("tradetracker", kCreds);
  auto p = affiliate::find_product_by_ean(api, "8710000000001");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "Product 2");
  EXPECT_NE(
      calls("getFeedProducts")
          .back()
          .body.find(
              R"(<q xsi:type="xsd:string">8710000000001</q><limit xsi:type="xsd:int">10</limit>)"
              R"(</options>)"),
      std::string::npos);
  // The stub still returns both products here, but neither has this EAN, so the lookup yields
  // nothing instead of the nearest hit.
  EXPECT_FALSE(affiliate::find_product_by_ean(api, "8710000000009"));
}

TEST_F(TradeTrackerTest, FaultsAndStatuses) {
  struct Case {
    StubReply reply;
    std::string error;
  };
  // A fault is an error even with status 200, and its text is trimmed. With no fault string, or
  // one of blanks only, including the no-break space &#160;, the message is "SOAP fault". A
  // readable body without a fault reports the status, as 503 does, while an unreadable one reports
  // the XML error instead, as 502 does.
  const Case cases[] = {
      {{500, fault("  Invalid passphrase  "), "text/xml"}, "TradeTracker: Invalid passphrase"},
      {{200, fault("Quota"), "text/xml"}, "TradeTracker: Quota"},
      {{500, R"(<Envelope><Body><Fault><faultcode>x</faultcode></Fault></Body></Envelope>)",
        "text/xml"},
       "TradeTracker: SOAP fault"},
      {{500,
        R"(<Envelope><Body><Fault><faultstring> &#160; </faultstring></Fault></Body></Envelope>)",
        "text/xml"},
       "TradeTracker: SOAP fault"},
      {{503, answer("authenticate", ""), "text/xml"}, "TradeTracker API error 503"},
      {{502, "<html><body>Bad gateway", "text/html"}, "unbalanced XML"},
      // A fault wins wherever it stands, also after the result or inside an item.
      {{200,
        "<Envelope><Body><r><return><item>1</item></return></r></Body>"
        "<Fault><faultstring>Late</faultstring></Fault></Envelope>",
        "text/xml"},
       "TradeTracker: Late"},
      {{200, answer("authenticate", "<item><Fault><faultstring>In</faultstring></Fault></item>"),
        "text/xml"},
       "TradeTracker: In"},
      // An invalid byte in the fault text reads as U+FFFD.
      {{500, fault("Ongeldig \xFF wachtwoord"), "text/xml"},
       "TradeTracker: Ongeldig \uFFFD wachtwoord"},
      {{200, answer("authenticate", nested(300)), "text/xml"}, "XML nested too deeply"},
  };
  for (const auto& c : cases) {
    // The fixed reply takes the place of the handler from SetUp for the whole path, so the
    // sign-in, which comes first, already receives it and the search goes no further.
    tradetracker.reply("POST", kPath, c.reply);
    EXPECT_EQ(
        fails("affiliate_search", {{"siteId", site}, {"query", "x"}, {"provider", "tradetracker"}}),
        c.error);
  }
  // The last case of the loop is still being served. Validation does not pass on the XML error but
  // turns it into valid = false with one general message.
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "tradetracker"}}),
            (json{{"message", "The provider rejected these credentials or could not be reached."},
                  {"valid", false}}));
}

TEST_F(TradeTrackerTest, InvalidBytesInAnItemReadAsReplacementCharacters) {
  // The literals are split after \xFF because a following d would otherwise be read as another
  // digit of the hex escape. In "Ac\xC3me" the byte starts a sequence that never continues, so it
  // alone is replaced and the m survives.
  products = answer("getFeedProducts",
                    "<item><ID>1</ID><name>Tent \xFF</name><b\xFF"
                    "d>x</b\xFF"
                    "d><additional><item>"
                    "<name>brand</name><value>Ac\xC3me</value></item></additional></item>");
  json result =
      ok("affiliate_search", {{"siteId", site}, {"query", "x"}, {"provider", "tradetracker"}});
  ASSERT_EQ(result["products"].size(), 1u);
  EXPECT_EQ(result["products"][0]["title"], "Tent \uFFFD");
  EXPECT_EQ(result["products"][0]["brand"], "Ac\uFFFDme");
  // Element names become JSON keys, so they need the same repair as text.
  EXPECT_EQ(json(affiliate::tt_items(products)).at(0).at("b\uFFFDd"), "x");
  // nlohmann::json throws from dump() on a string that is not valid UTF-8, so a raw byte left
  // anywhere in the result would show here.
  EXPECT_NO_THROW(result.dump());
}

TEST_F(TradeTrackerTest, ItemsOfAnAnswer) {
  struct Case {
    const char* name;
    std::string body;
    json items;
  };
  // A list of item elements becomes one entry per item, with an empty item as "". Any other single
  // element becomes one object keyed by its tag. An empty value, a missing body and a missing
  // return all give an empty array, not an error.
  const Case cases[] = {
      {"item list", answer("op", "<item><a>1</a></item><item><a>2</a></item><item/>"),
       json::array({{{"a", "1"}}, {{"a", "2"}}, ""})},
      {"single element", answer("op", "<product><a>1</a></product>"),
       json::array({{{"product", {{"a", "1"}}}}})},
      {"empty value", answer("op", ""), json::array()},
      {"no body", "<Envelope><Header/></Envelope>", json::array()},
      {"empty response", "<Envelope><Body><r/></Body></Envelope>", json::array()},
  };
  for (const auto& c : cases) EXPECT_EQ(json(affiliate::tt_items(c.body)), c.items) << c.name;
}

TEST_F(TradeTrackerTest, NormaliseAnItem) {
  // Sends the fragment through the real parser and takes the first item, so the cases are written
  // as XML and tt_normalize sees the JSON shape it gets in use.
  auto item = [](const std::string& xml) {
    return affiliate::tt_items(answer("op", "<item>" + xml + "</item>")).at(0);
  };
  struct Case {
    const char* name;
    std::string xml;
    std::optional<std::string> ean, brand, category;
    std::optional<double> price;
    std::string currency;
  };
  // The EAN under additional is matched without regard to case and wins unless it is empty; then
  // the item's own EAN is used. A lone pair without an item wrapper is read as well. Once
  // categories is present, a missing name there means no category, and categoryName is not
  // consulted; without categories it is.
  const Case cases[] = {
      {"additional ean, lower case",
       "<additional><item><name>ean</name><value>123</value></item></additional>", "123",
       std::nullopt, std::nullopt, std::nullopt, "EUR"},
      {"empty additional ean falls back",
       "<EAN>456</EAN><additional><item><name>EAN</name><value></value></item>"
       "<item><name>Brand</name><value>Acme</value></item></additional>",
       "456", "Acme", std::nullopt, std::nullopt, "EUR"},
      {"additional as one object",
       "<additional><name>EAN</name><value>789</value></additional><brand>B</brand>", "789", "B",
       std::nullopt, std::nullopt, "EUR"},
      {"category without name",
       "<categories><item><id>1</id></item></categories><categoryName>TV</categoryName>",
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, "EUR"},
      {"category name",
       "<categories><item><name>Audio</name></item></categories><price>12,95</price>"
       "<currency>GBP</currency>",
       std::nullopt, std::nullopt, "Audio", 12.95, "GBP"},
      {"category of a flat item", "<categoryName>TV</categoryName><identifier>9</identifier>", "9",
       std::nullopt, "TV", std::nullopt, "EUR"},
  };
  for (const auto& c : cases) {
    auto p = affiliate::tt_normalize(item(c.xml));
    EXPECT_EQ(p.ean, c.ean) << c.name;
    EXPECT_EQ(p.brand, c.brand) << c.name;
    EXPECT_EQ(p.category, c.category) << c.name;
    EXPECT_EQ(p.price, c.price) << c.name;
    EXPECT_EQ(p.currency, c.currency) << c.name;
  }
}

TEST_F(TradeTrackerTest, PlainHttpElsewhereIsRefusedBeforeSending) {
  // Points the client at a plain http address on another host. The object is kept in scope until
  // after tt_auth has run.
  testsupport::EndpointsEnv env(
      json{{"base", {{"tradetracker", "http://tt.example.test:1"}}}}.dump());
  auto api = affiliate::Api::create("tradetracker", kCreds);
  try {
    affiliate::tt_auth(api);
    // Reached only when tt_auth returns normally. The try block is used so that the text of the
    // exception can be compared.
    ADD_FAILURE();
  } catch (const std::exception& e) {
    // The message names the host without its port and carries the client's own prefix.
    EXPECT_EQ(std::string(e.what()),
              "TradeTracker request failed: Refusing to send credentials over plain http to "
              "tt.example.test");
  }
}

}  // namespace tradetracker_test

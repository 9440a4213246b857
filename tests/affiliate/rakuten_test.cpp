// The Rakuten client through the affiliate commands, against a stub of its OAuth token endpoint
// and XML product search.
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"
#include "platform/crypto.h"

using namespace afftest;

namespace rakuten_test {

// The sid does three jobs in the requests checked below: it is the user part of the basic
// authentication, the scope of the token request and the mid of the search.
const json kCreds = {{"sid", "3456789"}, {"api_token", "rk-secret"}};
const char* kToken = "/token";
const char* kSearch = "/productsearch/1.0";

// Builds one product entry. The price has a decimal comma and carries its currency as an
// attribute, so tests that use it also exercise both readings.
std::string item(const std::string& name, const std::string& upc) {
  return "<item><mid>1</mid><productname>" + name + "</productname><upccode>" + upc +
         "</upccode><price currency=\"EUR\">19,95</price><linkurl>https://click.linksynergy.com/" +
         upc + "</linkurl></item>";
}

class RakutenTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    site = site_with({{"rakuten", kCreds}});
    // Two different tokens are lined up, so a test can tell from the Bearer header which sign-in a
    // search used.
    rakuten.replies("POST", kToken, {token_reply("rk-1"), token_reply("rk-2")});
  }
  // The stub records sign-ins and searches in one list. Keeping just the GET requests drops the
  // token calls, which are POSTs, and leaves the searches in the order they arrived.
  std::vector<RecordedRequest> searches() {
    std::vector<RecordedRequest> out;
    for (auto& r : rakuten.requests())
      if (r.method == "GET") out.push_back(r);
    return out;
  }
  std::int64_t site = 0;
};

TEST_F(RakutenTest, SearchSignsInAndReadsTheXml) {
  // TotalMatches says 1234 while three items follow, so the total checked below cannot come from
  // counting products. TotalPages is there as a number that must not be mistaken for it.
  rakuten.reply("GET", kSearch, 200,
                "<?xml version=\"1.0\"?><result TotalMatches=\"1234\"><TotalPages>3</TotalPages>" +
                    item("Tent", "0001") + item("Mat", "0002") + item("Lamp", "0003") + "</result>",
                "text/xml");
  json result = ok("affiliate_search", {{"siteId", site},
                                        {"query", "tent & co"},
                                        {"provider", "rakuten"},
                                        {"page", 2},
                                        {"pageSize", 80},
                                        {"categoryId", "Outdoor"}});
  // The sign-in has to be the very first request, since the search needs its token.
  auto token = rakuten.requests().front();
  EXPECT_EQ(token.path, kToken);
  EXPECT_EQ(token.form(),
            (testsupport::Pairs{{"grant_type", "client_credentials"}, {"scope", "3456789"}}));
  EXPECT_EQ(token.header("Authorization"),
            "Basic " + platform::crypto::base64_encode("3456789:rk-secret"));
  auto reqs = searches();
  ASSERT_EQ(reqs.size(), 1u);
  // The page size of 80 passed to the command arrives as max 20. The ampersand in the query
  // survives encoding and decoding.
  EXPECT_EQ(reqs[0].query, (testsupport::Pairs{{"keyword", "tent & co"},
                                               {"max", "20"},
                                               {"pagenumber", "2"},
                                               {"mid", "3456789"},
                                               {"cat", "Outdoor"}}));
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer rk-1");
  EXPECT_EQ(result["total"], 1234);
  ASSERT_EQ(result["products"].size(), 3u);
  EXPECT_EQ(result["products"][0]["title"], "Tent");
  EXPECT_EQ(result["products"][2]["title"], "Lamp");
  EXPECT_EQ(result["products"][0]["price"], 19.95);
  EXPECT_EQ(result["products"][0]["currency"], "EUR");
  EXPECT_EQ(result["products"][0]["provider"], "rakuten");
}

TEST_F(RakutenTest, TotalComesOnlyFromTheRootAttribute) {
  struct Case {
    std::string xml;
    std::uint64_t total;
  };
  // A total must be a whole number from end to end, with a plus sign allowed. A minus sign, a
  // trailing letter, a leading space or a value too large for 64 bits gives 0. A child element
  // named TotalMatches is ignored, and broken or empty XML gives an empty result instead of an
  // error.
  const Case cases[] = {
      {R"(<result TotalMatches="+77"/>)", 77},
      {R"(<result TotalMatches="-5"/>)", 0},
      {R"(<result TotalMatches="12a"/>)", 0},
      {R"(<result TotalMatches=" 12"/>)", 0},
      {R"(<result TotalMatches="99999999999999999999"/>)", 0},
      {R"(<result><TotalMatches>40</TotalMatches></result>)", 0},
      {"<result", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    auto r = affiliate::rakuten_parse(c.xml);
    EXPECT_EQ(r.total, c.total) << c.xml;
    EXPECT_TRUE(r.products.empty());
  }
  auto r = affiliate::rakuten_parse("<result><item/><other/><x><item/></x><item/></result>");
  EXPECT_EQ(r.products.size(), 2u);  // direct "item" children only
}

TEST_F(RakutenTest, ItemFieldsTakeTheFirstNonEmptyChild) {
  // Wraps the given children in an item element and reads it directly, with no request to the
  // stub.
  auto one = [](const std::string& body) {
    return affiliate::rakuten_item(affiliate::parse_xml("<item>" + body + "</item>"));
  };
  affiliate::Product bare = one("");
  EXPECT_EQ(bare.provider, "rakuten");
  // With no price element at all the currency is still filled in, as USD.
  EXPECT_EQ(bare.currency, "USD");
  EXPECT_FALSE(bare.price || bare.ean || bare.url || bare.category || bare.image_url);

  // Blank elements come before filled ones here: the upccode of spaces yields to upc, and the
  // empty linkurl to buyurl. The short description beats the long one and is trimmed, and the
  // primary category beats the secondary.
  auto p =
      one("<upccode>  </upccode><upc>0123</upc><linkname>Link name</linkname>"
          "<description><long>Long</long><short> Short </short></description>"
          "<saleprice currency=\"\">n/a</saleprice><linkurl></linkurl><buyurl>https://buy</buyurl>"
          "<category><primary>Home</primary><secondary>Garden</secondary></category>"
          "<brand>Acme</brand><imageurl> </imageurl>");
  EXPECT_EQ(p.ean, "0123");
  EXPECT_EQ(p.title, "Link name");
  EXPECT_EQ(p.description, "Short");
  EXPECT_EQ(p.price, 0.0);    // present but not a number
  EXPECT_EQ(p.currency, "");  // the attribute is there, though empty
  EXPECT_EQ(p.url, "https://buy");
  EXPECT_EQ(p.category, "Home");
  EXPECT_EQ(p.brand, "Acme");
  EXPECT_FALSE(p.image_url);

  // Price goes before saleprice, and the currency is read from the element that supplied the
  // price. The EUR on saleprice is therefore not borrowed, and the result is 12.5 USD.
  auto q =
      one("<description>Own text<long>Long</long></description><category>Toys</category>"
          "<price>12.50</price><saleprice currency=\"EUR\">9</saleprice>");
  // The description's own text is used when it has no short or long child, as the last check of
  // this test shows.
  EXPECT_EQ(q.description, "Long");
  EXPECT_EQ(q.category, "Toys");
  EXPECT_EQ(q.price, 12.5);
  EXPECT_EQ(q.currency, "USD");
  EXPECT_EQ(one("<description> Only </description>").description, "Only");
}

TEST_F(RakutenTest, DetailsLookupAndValidation) {
  rakuten.reply("GET", kSearch, 200, "<result>" + item("Tent", "0001") + "</result>", "text/xml");
  json p = ok("affiliate_product", {{"siteId", site}, {"ean", " id 1"}, {"provider", "rakuten"}});
  EXPECT_EQ(p["title"], "Tent");
  // The identifier goes out as a keyword exactly as typed, leading space included.
  EXPECT_EQ(searches().back().query,
            (testsupport::Pairs{{"keyword", " id 1"}, {"mid", "3456789"}, {"max", "1"}}));

  // These credentials have no sid, so mid is sent empty instead of being left out.
  auto api = affiliate::Api::create("rakuten", json{{"api_token", "t"}});
  auto hit = affiliate::find_product_by_ean(api, "0009");  // the first result, not compared
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->ean, "0001");
  EXPECT_EQ(searches().back().query,
            (testsupport::Pairs{{"upc", "0009"}, {"mid", ""}, {"max", "1"}}));

  EXPECT_EQ(ok("affiliate_categories", {{"siteId", site}, {"provider", "rakuten"}}), json::array());
  // The site's credentials and the bare api_token each signed in once. The category list in
  // between added no sign-in.
  EXPECT_EQ(rakuten.count("POST", kToken), 2u);  // one per credential set
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "rakuten"}})["valid"], true);
  // Validation asks for a new token even though one is already held, because a stored token would
  // prove nothing about the credentials now.
  EXPECT_EQ(rakuten.count("POST", kToken), 3u);  // forced
}

TEST_F(RakutenTest, Errors) {
  // A 401 on the search reaches the caller with the status and the body. The client does not sign
  // in again and repeat the search, hence the single GET.
  rakuten.reply("GET", kSearch, 401, "<error>Invalid token</error>", "text/xml");
  EXPECT_EQ(fails("affiliate_search", {{"siteId", site}, {"query", "x"}, {"provider", "rakuten"}}),
            "Rakuten Advertising API error 401: <error>Invalid token</error>");
  EXPECT_EQ(searches().size(), 1u);  // no renewal
  // XML that breaks off is read as no results, so the command succeeds with empty lists and a
  // total of 0.
  rakuten.reply("GET", kSearch, 200, "<result><item>", "text/xml");
  EXPECT_EQ(ok("affiliate_search", {{"siteId", site}, {"query", "y"}, {"provider", "rakuten"}}),
            (json{{"products", json::array()}, {"refinements", json::array()}, {"total", 0}}));
  // Clearing the memory drops the held token. The next search then has to sign in and meets the
  // 400 answer, which it would otherwise not reach.
  affiliate::mem_clear();
  rakuten.reply("POST", kToken, {400, R"({"error":"invalid_grant"})"});
  EXPECT_EQ(fails("affiliate_search", {{"siteId", site}, {"query", "z"}, {"provider", "rakuten"}}),
            "Failed to obtain Rakuten Advertising access token");
  // The same refused sign-in that makes a search fail is reported by validation as a plain false.
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "rakuten"}})["valid"], false);
}

TEST_F(RakutenTest, HostileAnswers) {
  const json args = {{"siteId", site}, {"query", "x"}, {"provider", "rakuten"}};
  // Nesting past the reader's bound is its error, not an empty result as malformed XML is.
  std::string deep = "<result>";
  // The tags are balanced, so the document is well formed and its depth is the sole reason to
  // refuse it.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  rakuten.reply("GET", kSearch, 200, deep + item("Tent", "0001") + "</result>", "text/xml");
  EXPECT_EQ(fails("affiliate_search", args), "XML nested too deeply");

  // Items past the number asked for are not read.
  affiliate::mem_clear();
  // Three items are sent for a page size of 2, so a reader that trusts the network to respect max
  // would return one too many.
  rakuten.reply("GET", kSearch, 200,
                "<result>" + item("A", "1") + item("B", "2") + item("C", "3") + "</result>",
                "text/xml");
  json two = ok("affiliate_search",
                {{"siteId", site}, {"query", "x"}, {"provider", "rakuten"}, {"pageSize", 2}});
  EXPECT_EQ(searches().back().query.at(1), (std::pair<std::string, std::string>{"max", "2"}));
  ASSERT_EQ(two["products"].size(), 2u);
  EXPECT_EQ(two["products"][1]["title"], "B");

  // An invalid byte in any text reads as U+FFFD.
  affiliate::mem_clear();
  // The three kinds of bad bytes are a byte that cannot occur in UTF-8, a lead byte followed by an
  // ordinary letter, and a three-byte sequence that stops after two bytes.
  rakuten.reply("GET", kSearch, 200,
                "<result TotalMatches=\"1\"><item><productname>Tent \xFF 4p</productname>"
                "<description><short>Ro\xC3my</short></description>"
                "<price currency=\"EU\xFF\">19,95</price><manufacturer>\xE2\x82</manufacturer>"
                "</item></result>",
                "text/xml");
  json result = ok("affiliate_search", args);
  ASSERT_EQ(result["products"].size(), 1u);
  const json& p = result["products"][0];
  EXPECT_EQ(p["title"], "Tent \uFFFD 4p");
  // The lead byte alone is replaced. The letter m after it is kept, not swallowed as part of the
  // broken sequence.
  EXPECT_EQ(p["description"], "Ro\uFFFDmy");
  EXPECT_EQ(p["currency"], "EU\uFFFD");
  // The cut-off sequence gives one replacement character per byte, so two.
  EXPECT_EQ(p["brand"], "\uFFFD\uFFFD");
  EXPECT_EQ(p["price"], 19.95);
  // The JSON library throws when it dumps text that is not valid UTF-8, so one bad byte left in a
  // product would make the whole result impossible to write.
  EXPECT_NO_THROW(result.dump());
}

}  // namespace rakuten_test

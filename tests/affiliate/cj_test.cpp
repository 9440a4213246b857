// The CJ client through the affiliate commands, against a stub of its GraphQL endpoint.
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"

using namespace afftest;

namespace cj_test {

const json kCreds = {{"company_id", "7654321"}, {"personal_access_token", "cj-pat"}};
const char* kQuery = "/query";

// The gtin also makes up the id and the end of the link, so it identifies an entry throughout. The
// null salePrice leaves 25.00 as the price.
json entry(const std::string& title, const std::string& gtin) {
  return {{"id", "p-" + gtin},
          {"title", title},
          {"gtin", gtin},
          {"link", "https://www.anrdoezrs.net/" + gtin},
          {"price", {{"amount", "25.00"}, {"currency", "EUR"}}},
          {"salePrice", nullptr}};
}

// With a null total the totalCount member is left out altogether, which is how the tests reach the
// fallback. Callers with a single entry pass json::array, because one value in braces may be taken
// as the object itself instead of a list.
json answer(const json& list, const json& total = nullptr) {
  json products = {{"resultList", list}};
  if (!total.is_null()) products["totalCount"] = total;
  return {{"data", {{"shoppingProducts", products}}}};
}

class CjTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    site = site_with({{"cj", kCreds}});
  }
  std::int64_t site = 0;
};

TEST_F(CjTest, SearchPostsTheExactQuery) {
  cj.reply("POST", kQuery, 200, answer({entry("Tent", "1"), entry("Mat", "2")}, 812).dump());
  // Page 3 with 20 per page gives offset (3 - 1) * 20 = 40. The quotes and the backslash in the
  // term must be escaped inside the GraphQL string, and the category has no place in the query.
  json result = ok("affiliate_search", {{"siteId", site},
                                        {"query", R"(tent "xl" \ a)"},
                                        {"provider", "cj"},
                                        {"page", 3},
                                        {"pageSize", 20},
                                        {"categoryId", "ignored"}});
  auto r = cj.requests().back();
  EXPECT_EQ(r.header("Authorization"), "Bearer cj-pat");
  // Compares the 16 characters of the media type only, so a charset may follow.
  EXPECT_EQ(r.header("Content-Type").substr(0, 16), "application/json");
  EXPECT_EQ(
      r.json(),
      (json{{"query", R"({ shoppingProducts(companyId: "7654321", keywords: ["tent \"xl\" \\ a"], )"
                      R"(limit: 20, offset: 40) { totalCount resultList { id title description )"
                      R"(brand link imageLink gtin advertiserName price { amount currency } )"
                      R"(salePrice { amount currency } } } })"}}));
  EXPECT_EQ(result["total"], 812);
  EXPECT_EQ(result["products"][1]["title"], "Mat");
  EXPECT_EQ(result["products"][1]["provider"], "cj");
}

TEST_F(CjTest, PagingIsComputedIn64Bits) {
  // The largest 32-bit page number with 1000 per page gives 4294967294 * 1000 = 4294967294000. In
  // 32-bit arithmetic the product would wrap round to a wrong offset.
  EXPECT_NE(affiliate::cj_query("1", "x", 1000, (4294967295ull - 1) * 1000)
                .find("limit: 1000, offset: 4294967294000)"),
            std::string::npos);
  // A line break and a control character must come out as escapes, in the company id as well as in
  // the keyword; raw ones would break the string literal.
  EXPECT_NE(
      affiliate::cj_query("1\n", "\x01", 1, 0).find(R"(companyId: "1\n", keywords: ["\u0001"])"),
      std::string::npos);
}

TEST_F(CjTest, ParseErrorsAndTotals) {
  struct Case {
    std::string body;
    std::string error;
    std::size_t products;
    std::uint64_t total;
  };
  // Errors without data fail, but an error entry without a message beside usable products is
  // ignored. The entry with an empty title is dropped from the products yet counted in the
  // fallback total: 2 products, total 3. A total of "n/a" also falls back to the list length, here
  // 1. 1e400 is too large for a double and gives an error of its own.
  const Case cases[] = {
      {R"({"errors":[{"message":"Not authorized"}],"data":null})",
       "CJ Affiliate API error: Not authorized", 0, 0},
      {answer(json::array({entry("A", "1")}), 5).dump().insert(1, R"("errors":[{"code":1}],)"), "",
       1, 5},
      {answer({entry("A", "1"), entry("", "2"), entry("C", "3")}).dump(), "", 2, 3},
      {answer(json::array({entry("A", "1")}), "n/a").dump(), "", 1, 1},
      {R"({"data":{"shoppingProducts":{"totalCount":9}}})", "", 0, 9},
      {R"({"data":null})", "", 0, 0},
      {R"({"data":{"shoppingProducts":{"totalCount":1e400}}})",
       "CJ Affiliate returned an answer that cannot be read", 0, 0},
  };
  for (const auto& c : cases) {
    try {
      auto r = affiliate::cj_parse(c.body);
      // Reached only if nothing was thrown, so it fails for a case that expects an error. The
      // catch block covers the reverse: an unexpected exception does not match the empty text.
      EXPECT_EQ(c.error, "") << c.body;
      EXPECT_EQ(r.products.size(), c.products) << c.body;
      EXPECT_EQ(r.total, c.total) << c.body;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  try {
    affiliate::cj_parse("<html>");
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "CJ Affiliate returned invalid JSON");  // no parser message
  }
}

TEST_F(CjTest, PricesPreferAPositiveSale) {
  struct Case {
    json price, sale;
    std::optional<double> amount;
    std::string currency;
  };
  // A sale of 0 is not positive, so 12.5 stays. A sale of 9.99 without a currency borrows GBP from
  // the price, while one with its own currency keeps it. Plain strings and numbers are accepted in
  // place of objects, "19,90" reads as 19.9, and USD applies where no currency is given.
  const Case cases[] = {
      {{{"amount", 12.5}, {"currency", "EUR"}}, {{"amount", "0"}}, 12.5, "EUR"},
      {{{"amount", 20}, {"currency", "GBP"}}, {{"amount", "9.99"}}, 9.99, "GBP"},
      {{{"amount", 20}, {"currency", "GBP"}}, {{"amount", 5}, {"currency", "EUR"}}, 5.0, "EUR"},
      {"19,90", nullptr, 19.9, "USD"},
      {{{"amount", "x"}}, nullptr, std::nullopt, "USD"},
      {json::array(), 3, 3.0, "USD"},
  };
  for (const auto& c : cases) {
    auto p = affiliate::cj_normalize({{"title", "T"}, {"price", c.price}, {"salePrice", c.sale}});
    EXPECT_EQ(p.price, c.amount) << c.price << c.sale;
    EXPECT_EQ(p.currency, c.currency) << c.price << c.sale;
  }
  // Uses the second-choice fields: name stands in for the title and upc for the gtin, with its
  // outer spaces removed and its zeros kept.
  auto p = affiliate::cj_normalize({{"name", "N"},
                                    {"upc", " 0042 "},
                                    {"googleProductCategory", "Toys"},
                                    {"imageLink", "https://img"}});
  EXPECT_EQ(p.title, "N");
  EXPECT_EQ(p.ean, "0042");
  EXPECT_EQ(p.category, "Toys");
  EXPECT_EQ(p.image_url, "https://img");
}

TEST_F(CjTest, LookupByEanMatchesTrimmedGtins) {
  cj.reply("POST", kQuery, 200,
           answer({entry("Other", "111"), entry("Wanted", "8712345678901")}).dump());
  auto api = affiliate::Api::create("cj", kCreds);
  // The trailing space is sent to the service as typed, but the comparison with the returned gtins
  // ignores it. Up to 25 hits are requested because the match need not come first, as here.
  auto p = affiliate::find_product_by_ean(api, "8712345678901 ");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "Wanted");
  EXPECT_NE(cj.requests().back().json()["query"].get<std::string>().find(
                R"(keywords: ["8712345678901 "], limit: 25, offset: 0)"),
            std::string::npos);
  EXPECT_FALSE(affiliate::find_product_by_ean(api, "999"));  // a keyword hit is not a match

  // The same stub answer gives a product here and none in the lookup above: this command asks for
  // a single hit and does not compare its gtin.
  json d = ok("affiliate_product", {{"siteId", site}, {"ean", "999"}, {"provider", "cj"}});
  EXPECT_EQ(d["title"], "Other");  // details take the first hit
  EXPECT_NE(cj.requests().back().json()["query"].get<std::string>().find("limit: 1, offset: 0"),
            std::string::npos);
}

TEST_F(CjTest, ValidationAndHttpErrors) {
  // Validation is a real search for "test" with limit 1. An empty result still proves that the
  // credentials work.
  cj.reply("POST", kQuery, 200, answer(json::array(), 0).dump());
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "cj"}}),
            (json{{"message", nullptr}, {"valid", true}}));
  EXPECT_NE(cj.requests().back().json()["query"].get<std::string>().find(
                R"(keywords: ["test"], limit: 1, offset: 0)"),
            std::string::npos);
  cj.reply("POST", kQuery, 403, "Forbidden");
  EXPECT_EQ(fails("affiliate_search", {{"siteId", site}, {"query", "x"}, {"provider", "cj"}}),
            "CJ Affiliate API error 403: Forbidden");
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "cj"}})["valid"], false);
  // The status is 200, so this failure can be seen only in the body, and it must still reach the
  // caller as an error.
  cj.reply("POST", kQuery, 200, R"({"errors":[{"message":"Bad token"}]})");
  EXPECT_EQ(fails("affiliate_product", {{"siteId", site}, {"ean", "1"}, {"provider", "cj"}}),
            "CJ Affiliate API error: Bad token");
}

}  // namespace cj_test

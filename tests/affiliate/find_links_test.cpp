// affiliate_find_links against stubs of three networks, one of which fails.
#include "affiliate_fixture.h"
#include "platform/crypto.h"

using namespace afftest;

namespace find_links_test {

// The account and publisher ids inside these two paths come from the credentials saved in SetUp,
// so they have to change together.
const char* kItems = "/Mediapartners/IR-1/Catalogs/ItemSearch";
const char* kProducts = "/publishers/987/productfeeds/products";

class FindLinksTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    site = make_site();
    // Saved through the command, so the secret fields are sealed at rest.
    save("impact", {{"account_sid", "IR-1"}, {"auth_token", "im-secret"}});
    save("daisycon", {{"username", "dc-user"}, {"password", "dc-pass"}, {"publisher_id", "987"}});
    save("cj", {{"personal_access_token", "cj-token"}, {"company_id", "5"}});
    // Impact sends its price as a string, and Daisycon sends neither price nor currency, so both
    // number conversion and missing values are covered.
    impact.reply("GET", kItems, 200,
                 json{{"Items",
                       {{{"Name", "Tent I"},
                         {"CurrentPrice", "49.95"},
                         {"Currency", "EUR"},
                         {"Url", "https://impact.example/t"}}}}}
                     .dump());
    daisycon.reply(
        "GET", kProducts, 200,
        json{{"data", {{{"title", "Tent D"}, {"link", "https://dc.example/t"}}}}}.dump());
    // cj answers every request with an error.
  }
  // Needs site to be set first, as the credentials are stored on that site.
  void save(const std::string& provider, const json& creds) {
    ok("affiliate_save_credentials", {{"siteId", site}, {"provider", provider}, {"creds", creds}});
  }
  // A null exclusion leaves no network out.
  json find(const std::string& ean, json exclude = nullptr) {
    return ok("affiliate_find_links",
              {{"siteId", site}, {"ean", ean}, {"excludeProvider", exclude}});
  }
  std::int64_t site = 0;
};

TEST_F(FindLinksTest, OffersOfTheNetworksThatKnowTheProductSortedByKey) {
  json answer = find(" 555 ");
  // Comparing the text also fixes the key order. The price Daisycon did not send becomes null,
  // while its missing currency becomes EUR.
  EXPECT_EQ(
      answer.dump(),
      R"({"daisycon":{"currency":"EUR","price":null,"title":"Tent D","url":"https://dc.example/t"},)"
      R"("impact":{"currency":"EUR","price":49.95,"title":"Tent I","url":"https://impact.example/t"}})");
  // Taking back() of an empty list is undefined, so the test must stop here if nothing was asked.
  ASSERT_FALSE(impact.requests().empty());
  auto r = impact.requests().back();
  EXPECT_EQ(r.param("Gtin"), " 555 ");  // passed on as received
  EXPECT_EQ(r.header("Authorization"),
            "Basic " + platform::crypto::base64_encode("IR-1:im-secret"));
  EXPECT_EQ(daisycon.requests().back().header("Authorization"),
            "Basic " + platform::crypto::base64_encode("dc-user:dc-pass"));
  EXPECT_FALSE(cj.requests().empty());  // asked, failed, left out
}

TEST_F(FindLinksTest, ExclusionIsExactAndProductsWithoutLinksAreLeftOut) {
  EXPECT_EQ(find("1", "impact"), json::parse(R"({"daisycon":{"currency":"EUR","price":null,
      "title":"Tent D","url":"https://dc.example/t"}})"));
  // The provider key is compared with its case, so "Impact" excludes nothing and both offers
  // remain. Each lookup uses a new EAN, so an answer cached for an earlier one cannot stand in.
  EXPECT_EQ(find("2", "Impact").size(), 2u);
  // Daisycon still finds a product, but without a link it is no offer, which leaves Impact alone.
  daisycon.reply("GET", kProducts, 200, json{{"data", {{{"title", "No link"}}}}}.dump());
  EXPECT_EQ(find("3").size(), 1u);
  // With no match, no link and a failing network, the answer is an empty object and not an error.
  impact.reply("GET", kItems, 200, R"({"Items": []})");
  EXPECT_EQ(find("4"), json::object());

  // A site without credentials also gives an empty object, while an unknown site is refused.
  const auto bare = make_site("Bare");
  EXPECT_EQ(ok("affiliate_find_links", {{"siteId", bare}, {"ean", "1"}}), json::object());
  EXPECT_EQ(fails("affiliate_find_links", {{"siteId", 999}, {"ean", "1"}}), "Site not found.");
}

}  // namespace find_links_test

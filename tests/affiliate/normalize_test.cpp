/*
 * Feeds small hand-written JSON items to the functions that turn one network's answer into the
 * shared Product record, and compares the fields that come out. No server or database takes part:
 * each test parses text, calls a function and checks the returned value. The bol.com, Amazon and
 * eBay parts mostly pin down which source field wins when several are present, and what an absent
 * or unreadable one becomes. The rest covers the helpers that choose Amazon's key spelling, API
 * version and sign-in endpoint, and eBay's marketplace code.
 */
#include <gtest/gtest.h>

#include "affiliate/networks.h"

using json = nlohmann::json;
using namespace affiliate;

namespace normalize_test {

TEST(AffiliateBolNormalize, Fields) {
  // The numeric ean must come out as text, and the blank title must give way to name. The
  // top-level price of 99 is a decoy, because the price is taken from the offer.
  json item = json::parse(R"({
    "ean": 8712345678901, "title": " ", "name": "Tent", "description": "Big",
    "offers": [{"price": {"value": "12,99"}}], "price": 99,
    "images": [{"type": "SIDE", "url": "a"}, {"type": "PRIMARY", "uri": "b"}],
    "rating": {"averageRating": "4.5", "totalReviews": "12"},
    "manufacturer": "Vango", "categoryName": "Camping", "productUrl": "https://bol/p"})");
  Product p = bol_normalize(item);
  EXPECT_EQ(p.ean, "8712345678901");
  EXPECT_EQ(p.title, "Tent");
  EXPECT_EQ(p.description, "Big");
  // "12,99" uses a decimal comma and still reads as 12.99.
  EXPECT_EQ(p.price, 12.99);
  EXPECT_EQ(p.currency, "EUR");
  // The PRIMARY image wins although it is second in the list, and its address may sit under uri
  // instead of url.
  EXPECT_EQ(p.image_url, "b");
  EXPECT_EQ(p.rating, 4.5);
  EXPECT_EQ(p.rating_count, 12u);
  EXPECT_EQ(p.brand, "Vango");
  EXPECT_EQ(p.category, "Camping");
  EXPECT_EQ(p.url, "https://bol/p");
  EXPECT_EQ(p.provider, "bolcom");
}

TEST(AffiliateBolNormalize, PricesImagesAndRatings) {
  struct Case {
    const char* item;
    std::optional<double> price;
    std::optional<std::string> image;
    std::optional<double> rating;
  };
  // A null price moves on to bestOffer, while an empty object or a boolean gives no price. With
  // two PRIMARY images the last one wins; with none, the first image that has an address is used.
  // For ratings, average goes before averageRating.
  const Case cases[] = {
      {R"({"price": 5})", std::nullopt, std::nullopt, std::nullopt},  // only the first offer
      {R"({"offers": [{"price": {"amount": 5}}]})", 5.0, std::nullopt, std::nullopt},
      {R"({"offers": [{"price": {}}]})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"offers": [{"price": null, "bestOffer": {"price": 7.5}}]})", 7.5, std::nullopt,
       std::nullopt},
      {R"({"offers": [{"price": true}]})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"offers": {"price": 1}})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"images": [{"type": "X", "url": "a"}, {"url": "c"}]})", std::nullopt, "a", std::nullopt},
      {R"({"images": [{"type": "PRIMARY", "url": "a"}, {"type": "PRIMARY", "url": "b"}]})",
       std::nullopt, "b", std::nullopt},
      {R"({"images": [{"type": "X"}, {"uri": "u"}]})", std::nullopt, "u", std::nullopt},
      {R"({"rating": {}})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"rating": {"average": 3, "averageRating": 4}})", std::nullopt, std::nullopt, 3.0},
  };
  for (const auto& c : cases) {
    Product p = bol_normalize(json::parse(c.item));
    EXPECT_EQ(p.price, c.price) << c.item;
    EXPECT_EQ(p.image_url, c.image) << c.item;
    EXPECT_EQ(p.rating, c.rating) << c.item;
    // An absent title becomes an empty string, whereas an absent ean stays unset.
    EXPECT_EQ(p.title, "") << c.item;
    EXPECT_FALSE(p.ean) << c.item;
  }
}

TEST(AffiliateAmazonNormalize, Fields) {
  // The Brand here is blank, so the brand has to come from Manufacturer. The second feature is an
  // object rather than text, which tests how the description is built.
  json item = json::parse(R"({
    "ASIN": "B01", "DetailPageURL": " https://amazon.nl/dp/B01 ",
    "ItemInfo": {
      "Title": {"DisplayValue": " Tent "},
      "ExternalIds": {"EANs": {"DisplayValues": ["8712345678901", "x"]}},
      "Features": {"DisplayValues": ["Light", {"x": 1}, "Third"]},
      "ByLineInfo": {"Brand": {"DisplayValue": " "}, "Manufacturer": {"DisplayValue": "Vango"}},
      "Classifications": {"Binding": {"DisplayValue": "Sports"}}},
    "Images": {"Primary": {"Large": {"Url": "https://img/l.jpg"}}},
    "OffersV2": {"Listings": [{"Price": {"Money": {"Amount": "19,95", "Currency": "GBP"}}}]},
    "CustomerReviews": {"StarRating": {"Value": 4.4}, "Count": 31}})");
  Product p = amazon_normalize(item);
  EXPECT_EQ(p.ean, "8712345678901");
  // The title keeps its surrounding spaces, although the URL further down is trimmed.
  EXPECT_EQ(p.title, " Tent ");
  EXPECT_EQ(p.description, "Light");  // the object is counted among the two, and skipped
  EXPECT_EQ(p.price, 19.95);
  EXPECT_EQ(p.currency, "GBP");
  EXPECT_EQ(p.image_url, "https://img/l.jpg");
  EXPECT_EQ(p.rating, 4.4);
  EXPECT_EQ(p.rating_count, 31u);
  EXPECT_EQ(p.brand, "Vango");
  EXPECT_EQ(p.category, "Sports");
  EXPECT_EQ(p.url, "https://amazon.nl/dp/B01");
  EXPECT_EQ(p.provider, "amazon");

  // Without OffersV2 the price is read from Offers, where Amount sits directly under Price. No
  // currency is given there, so EUR is filled in.
  Product old =
      amazon_normalize(json::parse(R"({"Offers": {"Listings": [{"Price": {"Amount": 12}}]}})"));
  EXPECT_EQ(old.price, 12.0);
  EXPECT_EQ(old.currency, "EUR");
  EXPECT_EQ(old.title, "");
  EXPECT_FALSE(old.ean);
}

TEST(AffiliateAmazonNaming, BothWays) {
  json answer =
      json::parse(R"({"searchResult": {"items": [{"itemInfo": {"title": "keep Case"}}]}})");
  // Just the first letter of each key changes, at every depth. The value "keep Case" must come
  // through untouched.
  EXPECT_EQ(pascalize(answer),
            json::parse(R"({"SearchResult": {"Items": [{"ItemInfo": {"Title": "keep Case"}}]}})"));
  EXPECT_EQ(pascalize_inverse(pascalize(answer)), answer);
  // The first letter may lie outside ASCII, and an empty key has no letter to change and stays as
  // it is.
  EXPECT_EQ(pascalize(json::parse(R"({"élan": 1, "": 2})")), json::parse(R"({"Élan": 1, "": 2})"));

  struct Case {
    const char* in;
    const char* out;
  };
  // The first letter of each dotted part is lowered. An empty part, as between the dots of "A..B",
  // is kept, so the number of dots does not change.
  const Case cases[] = {{"ItemInfo.Title", "itemInfo.title"},
                        {"OffersV2.Listings.Price", "offersV2.listings.price"},
                        {"A..B", "a..b"},
                        {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(camel_resource(c.in), c.out);
}

TEST(AffiliateAmazonSignIn, EndpointByVersion) {
  struct Case {
    const char* version;
    const char* region_or_host;
    const char* scope;
    bool in_form;
  };
  // "2.10" must not be taken for "2.1": it gets the eu-south-2 endpoint that an empty version also
  // gets. The unlisted "3.9" shares that endpoint and the slash scope, yet still sends its
  // credentials in the form as the other 3.x versions do.
  const Case cases[] = {
      {"2.1", "us-east-1", "creatorsapi/default", false},
      {"2.2", "eu-south-2", "creatorsapi/default", false},
      {"2.3", "us-west-2", "creatorsapi/default", false},
      {"2.10", "eu-south-2", "creatorsapi/default", false},
      {"", "eu-south-2", "creatorsapi/default", false},
      {"3.1", "api.amazon.com", "creatorsapi::default", true},
      {"3.2", "api.amazon.co.uk", "creatorsapi::default", true},
      {"3.3", "api.amazon.co.jp", "creatorsapi::default", true},
      {"3.9", "eu-south-2", "creatorsapi/default", true},
  };
  for (const auto& c : cases) {
    auto s = amazon_sign_in(c.version);
    EXPECT_NE(s.endpoint.find(c.region_or_host), std::string::npos) << c.version;
    EXPECT_EQ(s.scope, c.scope) << c.version;
    EXPECT_EQ(s.credentials_in_form, c.in_form) << c.version;
  }
}

TEST(AffiliateAmazonSignIn, VersionFromCredentialsOrMarketplace) {
  struct Case {
    json creds;
    const char* version;
  };
  // A credential_version beats the marketplace, after its spaces and leading v letters are
  // removed, so " v3.2 " gives 3.2 even for amazon.com. Without one, the four American
  // marketplaces listed give 2.1, while amazon.de or no marketplace gives 2.2.
  const Case cases[] = {
      {json::object(), "2.2"},
      {{{"marketplace", "amazon.com"}}, "2.1"},
      {{{"marketplace", "amazon.ca"}}, "2.1"},
      {{{"marketplace", "amazon.com.mx"}}, "2.1"},
      {{{"marketplace", "amazon.com.br"}}, "2.1"},
      {{{"marketplace", "amazon.de"}}, "2.2"},
      {{{"marketplace", "amazon.com"}, {"credential_version", " v3.2 "}}, "3.2"},
      {{{"credential_version", "vv2.10"}}, "2.10"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(amazon_version(Api::create("amazon", c.creds)), c.version) << c.creds.dump();
}

TEST(AffiliateEbayNormalize, Fields) {
  // The empty gtin must be passed over for epid, and itemWebUrl must win over itemHref.
  Product p = ebay_normalize(json::parse(R"({
    "gtin": "", "epid": "123", "title": "Tent", "description": "Long",
    "price": {"value": "12,50", "currency": "EUR"},
    "thumbnailImages": [{"imageUrl": "t.jpg"}], "brand": "Vango", "categoryPath": "Sports|Camping",
    "itemWebUrl": "https://ebay/itm/1", "itemHref": "https://api/1"})"));
  EXPECT_EQ(p.ean, "123");
  EXPECT_EQ(p.description, "Long");
  EXPECT_EQ(p.price, 12.5);
  EXPECT_EQ(p.currency, "EUR");
  EXPECT_EQ(p.image_url, "t.jpg");
  EXPECT_EQ(p.category, "Sports|Camping");
  EXPECT_EQ(p.url, "https://ebay/itm/1");
  EXPECT_FALSE(p.rating);
  EXPECT_EQ(p.provider, "ebay");

  struct Case {
    const char* item;
    std::optional<double> price;
    const char* currency;
  };
  // A price object with a value or a currency in it counts as a price, and reads as 0 when no
  // number can be had. An empty or absent price object leaves the price unset. The currency falls
  // back to USD in both cases.
  const Case cases[] = {
      {R"({"price": {"value": "n/a"}})", 0.0, "USD"},
      {R"({"price": {"value": 9}})", 9.0, "USD"},
      {R"({"price": {"currency": "GBP"}})", 0.0, "GBP"},
      {R"({"price": {}})", std::nullopt, "USD"},
      {R"({})", std::nullopt, "USD"},
  };
  for (const auto& c : cases) {
    Product q = ebay_normalize(json::parse(c.item));
    EXPECT_EQ(q.price, c.price) << c.item;
    EXPECT_EQ(q.currency, c.currency) << c.item;
  }
  // The name in the categories list goes before categoryPath.
  EXPECT_EQ(ebay_normalize(json::parse(R"({"image": {"imageUrl": "i"}, "categories":
      [{"categoryName": "Tents"}], "categoryPath": "x"})"))
                .category,
            "Tents");
}

TEST(AffiliateEbayMarketplace, Codes) {
  // The lookup is case-sensitive, so "EBAY.DE" is unknown and gets the same EBAY_US as an empty
  // id.
  const std::pair<const char*, const char*> cases[] = {
      {"ebay.nl", "EBAY_NL"},    {"ebay.de", "EBAY_DE"},
      {"ebay.es", "EBAY_ES"},    {"ebay.fr", "EBAY_FR"},
      {"ebay.co.uk", "EBAY_GB"}, {"ebay.com", "EBAY_US"},
      {"EBAY.DE", "EBAY_US"},    {"", "EBAY_US"}};
  for (const auto& [id, code] : cases) EXPECT_EQ(ebay_marketplace_code(id), code) << id;
}

}  // namespace normalize_test

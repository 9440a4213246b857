/*
 * Checks how the affiliate records are written to JSON text and read back. Writing has to give a
 * fixed text with unset members as null, while reading returns an empty optional when the text
 * does not fit the record. Several tests chain the two, so a record must survive the round trip
 * unchanged. The last test covers the conversion of a Product into a ProductHit, which replaces
 * gaps with defaults.
 */
#include "affiliate/records.h"

#include <gtest/gtest.h>

using json = nlohmann::json;
using namespace affiliate;

namespace records_test {

TEST(AffiliateRecords, ProductWritesEveryMemberInOrder) {
  Product p;
  p.title = "Tent";
  p.currency = "EUR";
  p.provider = "bolcom";
  p.price = 20.0;
  EXPECT_EQ(write(p),
            R"({"ean":null,"title":"Tent","description":"","price":20.0,"currency":"EUR",)"
            R"("image_url":null,"rating":null,"rating_count":null,"brand":null,"category":null,)"
            R"("url":null,"provider":"bolcom"})");
  p.price = 19.95;
  // JSON has no infinity, so such a rating is written as null.
  p.rating = std::numeric_limits<double>::infinity();
  p.rating_count = 3;
  EXPECT_NE(write(p).find(R"("price":19.95,)"), std::string::npos);
  EXPECT_NE(write(p).find(R"("rating":null,"rating_count":3,)"), std::string::npos);
}

TEST(AffiliateRecords, ProductReading) {
  struct Case {
    const char* text;
    bool reads;
  };
  // Unknown members and trailing spaces are accepted. An absent currency, a price given as text, a
  // negative count, a repeated member, text after the closing brace and a top-level array each
  // make the read fail.
  const Case cases[] = {
      {R"({"title":"T","description":"","currency":"EUR","provider":"x"})", true},
      {R"({"title":"T","description":"","currency":"EUR","provider":"x","extra":[1]})", true},
      {R"({"title":"T","description":"","provider":"x"})", false},  // no currency
      {R"({"title":"T","description":"","currency":"EUR","provider":"x","price":"1"})", false},
      {R"({"title":"T","description":"","currency":"EUR","provider":"x","rating_count":-1})",
       false},
      {R"({"title":"T","title":"U","description":"","currency":"EUR","provider":"x"})", false},
      {R"({"title":"T","description":"","currency":"EUR","provider":"x"} x)", false},
      {R"({"title":"T","description":"","currency":"EUR","provider":"x"}  )", true},
      {"[]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read<Product>(c.text).has_value(), c.reads) << c.text;

  auto p = read<Product>(R"({"title":"T","description":"","currency":"EUR","provider":"x",)"
                         R"("price":5,"ean":null})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->price, 5.0);
  EXPECT_FALSE(p->ean);
  // Written back: all twelve members, the eight absent ones null.
  EXPECT_EQ(json::parse(write(*p)).size(), 12u);
}

TEST(AffiliateRecords, CategoryKeepsTheCountAsGiven) {
  // The count is held as raw JSON, so the text "12" stays text and does not turn into a number.
  Category c{"1", "Tents", false, json("12")};
  EXPECT_EQ(write(c), R"({"id":"1","name":"Tents","has_children":false,"product_count":"12"})");
  auto back = read<Category>(write(c));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c);
  EXPECT_FALSE(read<Category>(R"({"id":"1","name":"x"})"));  // has_children is required
  auto list = read<std::vector<Category>>(write(std::vector<Category>{c, c}));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
}

TEST(AffiliateRecords, SearchResultRoundTrip) {
  SearchResult r;
  r.total = 45;
  // The JSON library keeps object keys sorted, so b and a come out as a and b.
  r.refinements.push_back(json{{"b", 1}, {"a", 2}});
  EXPECT_EQ(write(r), R"({"products":[],"total":45,"refinements":[{"a":2,"b":1}]})");
  EXPECT_EQ(read<SearchResult>(write(r)), r);
  EXPECT_FALSE(read<SearchResult>(R"({"products":[],"refinements":[]})"));
  // One unreadable product makes the whole result unreadable; it is not skipped.
  EXPECT_FALSE(read<SearchResult>(R"({"products":[{"title":1}],"total":1,"refinements":[]})"));
  EXPECT_FALSE(read<SearchResult>("not json"));
}

TEST(AffiliateRecords, HitFillsTheGaps) {
  Product p;
  p.title = "Tent";
  p.price = 12.5;
  // 2 to the power 40 does not fit the 32-bit count of a hit, so it is held at the maximum,
  // 4294967295, instead of wrapping round to 0.
  p.rating_count = 1ull << 40;
  ProductHit h = p.hit("8712345678901");
  EXPECT_EQ(h.ean, "8712345678901");
  EXPECT_EQ(h.currency, "EUR");
  EXPECT_EQ(h.url, "");
  EXPECT_EQ(h.price, 12.5);
  EXPECT_EQ(h.rating_count, std::numeric_limits<std::uint32_t>::max());
  p.ean = "1";
  p.currency = "USD";
  // The EAN passed in is a fallback and does not replace the product's own.
  EXPECT_EQ(p.hit("2").ean, "1");
  EXPECT_EQ(p.hit("2").currency, "USD");
}

}  // namespace records_test

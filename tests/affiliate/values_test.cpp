/*
 * Checks how loosely typed JSON values from providers are read as text, whole numbers, lists and
 * prices. Most tests are tables of input and expected result, where an empty optional means the
 * value is unusable, which is kept apart from zero or empty text. The helpers are called directly,
 * without a stub or database.
 */
#include "affiliate/values.h"

#include <gtest/gtest.h>

#include "affiliate/api.h"

using json = nlohmann::json;
using namespace affiliate;

namespace values_test {

TEST(AffiliateValues, TextForms) {
  struct Case {
    json value;
    std::optional<std::string> text;
  };
  // Text is not trimmed here, and 4.0 keeps its fraction because the JSON number type is
  // respected.
  const Case cases[] = {
      {"  kept  ", "  kept  "},
      {4, "4"},
      {4.0, "4.0"},
      {-2, "-2"},
      {19.95, "19.95"},
      {true, "true"},
      {false, "false"},
      {nullptr, std::nullopt},
      {json::array({1}), std::nullopt},
      {json::object(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vs(c.value), c.text) << c.value.dump();
}

TEST(AffiliateValues, FirstNonBlankText) {
  // A blank text counts as missing, so the search moves on to b, whose number is returned as text.
  EXPECT_EQ(fs(json{{"a", "  "}, {"b", 12}}, {"a", "b"}), "12");
  EXPECT_EQ(fs(json{{"a", true}, {"b", 12}}, {"a", "b"}), "true");
  EXPECT_EQ(fs(json{{"a", "\u00a0 x \u2003"}}, {"a"}), "x");  // Unicode blanks trimmed
  EXPECT_EQ(fs(json{{"a", nullptr}, {"b", json::array()}}, {"a", "b"}), std::nullopt);
  EXPECT_EQ(fs(json{{"a", "x"}}, {}), std::nullopt);
  EXPECT_EQ(fs(json::array({"x"}), {"a"}), std::nullopt);
}

TEST(AffiliateValues, WholeNumbers) {
  struct Case {
    json value;
    std::optional<std::uint64_t> n;
  };
  // Fractions are cut off, so 2.9 gives 2, but only for numbers: the text "1.5" is refused. A
  // number that is too large is clamped to the maximum, while a text one above it gives nothing.
  const Case cases[] = {
      {17, 17},
      {-1, std::nullopt},
      {2.9, 2},
      {-2.0, std::nullopt},
      {1e30, std::numeric_limits<std::uint64_t>::max()},
      {"+17", 17},
      {" 42 ", 42},
      {"-3", std::nullopt},
      {"1.5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vu(c.value), c.n) << c.value.dump();
}

TEST(AffiliateValues, ArraysAndCategories) {
  EXPECT_TRUE(arr(json{{"a", 1}}).empty());
  EXPECT_EQ(arr(json::array({1, "x"})).size(), 2u);

  Category c = cat("7", "Tents", json(nullptr));
  EXPECT_EQ(c.id, "7");
  EXPECT_FALSE(c.has_children);
  EXPECT_FALSE(c.product_count.has_value());
  // The count is kept as the JSON value it came as, so the text "12" is not converted.
  EXPECT_EQ(cat("7", "Tents", json("12")).product_count, json("12"));
}

TEST(AffiliateValues, PriceTexts) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // A comma counts as a decimal point and reading stops at the first character that no longer
  // fits. So "1.234,56" is read up to the second separator and gives 1.234, and "1e3" gives 1
  // because exponents are not read.
  const Case cases[] = {
      {"12,99", 12.99},
      {"12.99", 12.99},
      {"  7 ", 7.0},
      {"12,99 EUR", 12.99},
      {"EUR 12,99", std::nullopt},
      {"1.234,56", 1.234},
      {"-3,5", -3.5},
      {",5", 0.5},
      {"5,", 5.0},
      {"1e3", 1.0},
      {"", std::nullopt},
      {"+4", 4.0},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"€5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(php_float(c.text), c.value) << c.text;
}

}  // namespace values_test

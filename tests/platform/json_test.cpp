/*
 * Pins down how JSON text is read under a nesting limit, how values are written as text, and how
 * loose values are looked up and judged true or false. The reading cases send one text through
 * three entry points, which report failure by flags, by a discarded value or by an exception, and
 * must agree.
 */
#include "platform/json.h"

#include <gtest/gtest.h>

namespace {

std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

}  // namespace

TEST(JsonReadTest, RefusesTextNestedPastTheLimitWithoutBuildingIt) {
  struct Case {
    std::string text;
    bool too_deep, valid;
    bool number_overflow = false;
  };
  // The outermost bracket is level 1, so 256 arrays pass while an object around 256 arrays makes
  // 257. 1e400 overflows a double; 18446744073709551616 is one past the largest uint64 yet still
  // valid.
  const Case cases[] = {
      {nested(256), false, true},
      {nested(257), true, false},
      {"{\"a\":" + nested(256) + "}", true, false},
      {nested(1'000'000), true, false},
      {std::string(1'000'000, '['), true, false},  // deep and unterminated
      {"[1,", false, false},
      {"{\"a\":[1,{\"b\":null}]}", false, true},
      {"{\"total\":1e400}", false, false, true},
      {"[-1e400]", false, false, true},
      {"[1e308, 18446744073709551616]", false, true},
  };
  for (const auto& c : cases) {
    platform::JsonRead r = platform::read_json_checked(c.text);
    EXPECT_EQ(r.too_deep, c.too_deep) << c.text.substr(0, 40);
    EXPECT_EQ(r.number_overflow, c.number_overflow) << c.text.substr(0, 40);
    EXPECT_EQ(!platform::read_json(c.text).is_discarded(), c.valid) << c.text.substr(0, 40);
    if (c.valid)
      EXPECT_NO_THROW(platform::read_json_or_throw(c.text));
    else
      EXPECT_THROW(platform::read_json_or_throw(c.text), nlohmann::json::exception);
  }
}

TEST(JsonReadTest, KeepsTheShallowPartsOfATooDeepDocument) {
  // With a limit of 3, the outer object and its id survive.
  auto r = platform::read_json_checked("{\"id\":7,\"args\":" + nested(100000) + "}", 3);
  EXPECT_TRUE(r.too_deep);
  ASSERT_TRUE(r.value.is_object());
  EXPECT_EQ(r.value["id"], 7);
}

TEST(JsonTextTest, WritesInvalidUtf8AsReplacementCharacters) {
  // Byte FF cannot occur in UTF-8 and becomes EF BF BD (U+FFFD), while valid multi-byte text stays
  // unescaped.
  EXPECT_EQ(platform::json_text({{"a", "x\xFFy"}, {"b", 1}}), "{\"a\":\"x\xEF\xBF\xBDy\",\"b\":1}");
  EXPECT_EQ(platform::json_text("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
}

TEST(JsonMemberTest, ReadsLooseValuesAsOutsideServicesMeanThem) {
  const nlohmann::json obj = {{"a", 1}, {"n", nullptr}};
  EXPECT_EQ(platform::member(obj, "a"), 1);
  EXPECT_TRUE(platform::member(obj, "missing").is_null());
  EXPECT_TRUE(platform::member(nlohmann::json::array({1}), "a").is_null());

  // Containers are judged by being empty, not by their elements.
  const struct {
    nlohmann::json value;
    bool truth;
  } cases[] = {
      {nullptr, false},
      {false, false},
      {true, true},
      {0, false},
      {-1, true},
      {std::uint64_t{1} << 63, true},
      {0.0, false},
      {0.5, true},
      {"", false},
      {"0", false},
      {"00", true},
      {"false", true},
      {nlohmann::json::array(), false},
      {nlohmann::json::array({0}), true},
      {nlohmann::json::object(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::truthy(c.value), c.truth) << c.value.dump();
}

/*
 * Checks two ways of filling named placeholders: one pass that never rereads inserted text, and
 * one fill after another, where a later fill can act on text from an earlier one. Names without a
 * value stay as written.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

namespace ps = platform::strings;

namespace {

TEST(Fill, OncePassesNamesWithTheirTemplateOffsets) {
  std::vector<std::pair<std::string, std::size_t>> asked;
  auto out = ps::fill_once("a{{x}}b{{y}}{{x}}", [&](std::string_view name, std::size_t at) {
    asked.emplace_back(std::string(name), at);
    return name == "x" ? std::optional<std::string>("{{y}}") : std::nullopt;
  });
  EXPECT_EQ(out, "a{{y}}b{{y}}{{y}}");  // inserted text is not read again
  EXPECT_EQ(asked,
            (std::vector<std::pair<std::string, std::size_t>>{{"x", 1}, {"y", 7}, {"x", 12}}));
}

TEST(Fill, BracesAndRepeatedPairs) {
  struct Case {
    std::string tmpl;
    ps::Braces braces;
    std::string once, each;
  };
  const ps::Fills fills = {{"a", "{b}"}, {"b", "2"}};
  // In the first case, filling a gives "{b}-{b}-{c}", and filling b then gives "2-2-{c}". In the
  // other two the inserted {b} does not match the braces in use, so both ways agree.
  const Case cases[] = {
      {"{a}-{b}-{c}", {"{", "}"}, "{b}-2-{c}", "2-2-{c}"},
      {"%7Ba%7D", {"%7B", "%7D"}, "{b}", "{b}"},
      {"{{a}} {a}", {}, "{b} {a}", "{b} {a}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ps::fill_once(c.tmpl, fills, c.braces), c.once) << c.tmpl;
    EXPECT_EQ(ps::fill_each(c.tmpl, fills, c.braces), c.each) << c.tmpl;
  }
}

}  // namespace

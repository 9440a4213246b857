// Golden texts: tests/products/cases/<kind>/<name>.json is the input and the .txt beside it the
// expected text; the tables of small cases are one JSON file each. A case is added by adding
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/unicode.h"
#include "products/product.h"
#include "support/files.h"

namespace product {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

fs::path cases() {
  return testsupport::case_dir("products/cases");
}

// A malformed case file makes json::parse throw, which ends the test that reads it.
json read_json(const fs::path& path) {
  return json::parse(testsupport::read_file(path));
}

// Runs `build` on every <name><input> of the folder and compares with <name>.txt.
template <typename Build>
void golden(const char* folder, const char* input, Build build) {
  const fs::path dir = cases() / folder;
  const auto names = testsupport::case_names(dir, input);
  // Without this check a misspelt or empty folder would give a loop of no rounds, and the test
  // would pass having compared nothing.
  ASSERT_FALSE(names.empty()) << dir;
  for (const auto& name : names) {
    // The names come without their ending, so "a" with the input ".json" reads a.json and is
    // compared with a.txt.
    const std::string in = testsupport::read_file(dir / (name + input));
    EXPECT_EQ(build(in), testsupport::read_file(dir / (name + ".txt"))) << folder << "/" << name;
  }
}

TEST(ProductCases, DataSection) {
  golden("data_section", ".json",
         [](const std::string& in) { return build_product_data_section(json::parse(in)); });
}

// Covers two steps at once: the JSON is first turned into research data, and that into the prompt
// text.
TEST(ProductCases, ResearchSection) {
  golden("research_section", ".json", [](const std::string& in) {
    return research_prompt_addition(research_of(json::parse(in)));
  });
}

TEST(ProductCases, HtmlToText) {
  golden("html_to_text", ".html", [](const std::string& in) { return html_to_text(in, 2500); });
}

TEST(ProductCases, HtmlToTextKeepsTheFirstCharacters) {
  // 10,000 characters of text (two bytes each), markup around every word.
  std::string page;
  // Each round leaves four letters and a space once the tags are gone. The 2500 characters kept
  // are thus 500 words, or 4500 bytes, and a limit counted in bytes would give a shorter text.
  for (int i = 0; i < 2000; ++i) page += "<b>\u00e9\u00e9\u00e9\u00e9</b> ";
  const std::string text = html_to_text(page, 2500);
  ASSERT_EQ(platform::unicode::length(text), 2500u);
  // Twelve characters are two full words with their spaces and half of the third: 4+1+4+1+2.
  EXPECT_EQ(platform::unicode::substr(text, 0, 12),
            "\u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9");
  EXPECT_EQ(html_to_text("<p>short</p>", 2500), "short");
}

TEST(ProductCases, RewritePrompts) {
  const fs::path dir = cases() / "rewrite_prompts";
  const auto names = testsupport::case_names(dir, ".json");
  // The count is fixed here, so adding a case to this folder also means raising this number.
  ASSERT_EQ(names.size(), 3u);
  for (const auto& name : names) {
    json in = read_json(dir / (name + ".json"));
    // One input gives two texts, which is why this test has its own loop and does not use golden.
    auto [system, user] = build_rewrite_prompts(
        in["system"].get<std::string>(), in["user"].get<std::string>(),
        in["old_content"].get<std::string>(), in["context"], in["language"].get<std::string>());
    EXPECT_EQ(system, testsupport::read_file(dir / (name + ".system.txt"))) << name;
    EXPECT_EQ(user, testsupport::read_file(dir / (name + ".user.txt"))) << name;
  }
}

TEST(ProductCases, RewritePromptCutsTheOldArticle) {
  std::string old;
  // 15,000 letters of two bytes followed by 5,000 of one byte. A cut at 15,000 characters keeps
  // every "ä" and no "z"; a cut at 15,000 bytes would keep only 7,500 letters.
  for (int i = 0; i < 20000; ++i) old += i < 15000 ? "\u00e4" : "z";
  auto [system, user] = build_rewrite_prompts("s", "u", old, json::object(), "nl");
  const std::string marker = "=== ORIGINAL ARTICLE ===\n";
  const auto at = user.find(marker) + marker.size();
  const auto end = user.find("\n\nPlease rewrite");
  // Everything between the heading and the closing request is compared, so a note or dots added
  // after the cut would fail as well.
  EXPECT_EQ(user.substr(at, end - at), old.substr(0, 30000));  // 15000 two-byte characters
}

TEST(ProductCases, ParseRewrite) {
  for (const auto& c : read_json(cases() / "parse_rewrite.json"))
    EXPECT_EQ(parse_rewrite(c["reply"]), c["article"]) << c["reply"].dump();
}

TEST(ProductCases, EnsureProductBlocks) {
  for (const auto& c : read_json(cases() / "ensure_product_blocks.json"))
    EXPECT_EQ(ensure_product_blocks(c["content"].get<std::string>(),
                                    c["names"].get<std::vector<std::string>>()),
              c["expected"])
        << c.dump();
}

TEST(ProductCases, Values) {
  // Each row is a pair of input and expected result.
  const json table = read_json(cases() / "values.json");
  for (const auto& c : table["nf"]) EXPECT_EQ(nf(c[0].get<double>()), c[1]) << c[0];
  for (const auto& c : table["show"]) EXPECT_EQ(show(c[0]), c[1]) << c[0];
  for (const auto& c : table["number"]) EXPECT_EQ(number_of(c[0]), c[1].get<double>()) << c[0];

  // JSON has no way to write infinity or NaN as numbers, so these cases stand in the code and not
  // in the table.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(nf(inf), "inf.00");
  EXPECT_EQ(nf(-inf), "-inf.00");
  EXPECT_EQ(nf(std::nan("")), "NaN.00");
  // Words for infinity are read whatever their case, sign or outer spaces. "1e400" lies beyond the
  // largest double, about 1.8e308, and becomes infinity, not an error.
  EXPECT_EQ(number_of("Infinity"), inf);
  EXPECT_EQ(number_of(" -INF "), -inf);
  // NaN is not equal to itself, so an equality check could never pass here.
  EXPECT_TRUE(std::isnan(number_of("nan")));
  EXPECT_EQ(number_of("1e400"), inf);
}

TEST(ProductCases, Truthiness) {
  // The text "0" counts as false just like the number, but only in that exact form: "00", "false"
  // and a single space are true. Containers are judged by being empty, so one holding just 0 or
  // null is true.
  for (const json& v : {json(nullptr), json(false), json(0), json(0.0), json(""), json("0"),
                        json::array(), json::object()})
    EXPECT_FALSE(truthy(v)) << v.dump();
  for (const json& v : {json(true), json(-1), json(0.5), json("false"), json(" "), json("00"),
                        json::array({0}), json{{"a", nullptr}}})
    EXPECT_TRUE(truthy(v)) << v.dump();
}

TEST(ProductCases, LanguagesAndShops) {
  struct Case {
    const char* code;
    const char* name;
    const char* country;
  };
  // Codes must match exactly: "NL" and "nl-BE" fall back to English and "us", as the unlisted "sv"
  // does. The country is not always the language code: "en" gives "us" and "pt" gives "br".
  for (const Case& c :
       {Case{"nl", "Dutch", "nl"}, Case{"en", "English", "us"}, Case{"es", "Spanish", "es"},
        Case{"de", "German", "de"}, Case{"fr", "French", "fr"}, Case{"pt", "Portuguese", "br"},
        Case{"it", "Italian", "it"}, Case{"NL", "English", "us"}, Case{"sv", "English", "us"},
        Case{"", "English", "us"}, Case{"nl-BE", "English", "us"}}) {
    EXPECT_EQ(lang_name(c.code), c.name) << c.code;
    EXPECT_EQ(gl_for(c.code), c.country) << c.code;
  }

  // Case does not matter, and a shop's domain counts anywhere in the address, as the last entry
  // shows with amazon.com in its query. For tweakers.net the path decides: pricewatch is a shop
  // page, reviews is not.
  for (const char* shop :
       {"https://www.amazon.de/dp/B0", "https://WWW.BOL.COM/nl/p/1", "https://www.coolblue.be/x",
        "https://www.mediamarkt.nl/", "https://www.ebay.co.uk/itm/1", "https://www.walmart.com/ip",
        "https://nl.aliexpress.com/item", "https://www.alternate.nl/x", "https://www.megekko.nl/",
        "https://www.idealo.de/preisvergleich", "https://www.beslist.nl/p",
        "https://www.kieskeurig.nl/", "https://www.saturn.de/de/product",
        "https://tweakers.net/pricewatch/123", "https://example.com/?ref=amazon.com"})
    EXPECT_TRUE(is_shop_url(shop)) << shop;
  // amazonia.org begins like a shop's name but must not match, so the name alone is not enough.
  for (const char* page : {"", "https://tweakers.net/reviews/123", "https://www.rtings.com/tv",
                           "https://www.consumentenbond.nl/test", "https://amazonia.org/"})
    EXPECT_FALSE(is_shop_url(page)) << page;
}

}  // namespace
}  // namespace product

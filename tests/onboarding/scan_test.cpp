#include "onboarding/site_setup.h"
#include "onboarding_fixture.h"
#include "platform/unicode.h"
#include "support/builders.h"

using namespace onboardingtest;

namespace {

TEST(PageText, KeepsTitleDescriptionAndVisibleText) {
  const std::pair<std::string, std::string> cases[] = {
      {"<html><head><title> Tom &amp; Jerry </title><meta name=\"description\" "
       "content=\" Fun &amp; games \"></head><body><nav>menu</nav><p>Cats&nbsp;&amp;&amp;quot;"
       "mice&#39;</p><SCRIPT>x()</script>\n<footer>f</footer></body></html>",
       "Tom &amp; Jerry\nFun &amp; games\nTom & Jerry Cats &\"mice'"},
      {"<p>only body</p>", "only body"},
      {"<title>T</title><p>body</p>", "T\n\nT body"},
      {"<p>a</p><script>never closed", "a never closed"},
      {"<head><title>H</title></head><header>gone</header><headline>kept</headline>",
       "H\n\nH kept"},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(site_setup::page_text(html), text) << html;
}

class ScanTest : public SiteTest {
 protected:
  static StubReply page(const std::string& body) {
    return {200, "<p>" + body + "</p>", "text/html"};
  }
};

TEST_F(ScanTest, KeepsPagesAboveEightyBytes) {
  // 80 bytes: dropped; 81: kept. Forty-one two-byte letters pass with far fewer characters.
  site_.reply("GET", "/", page(std::string(80, 'a')));
  site_.reply("GET", "/about", page(testsupport::repeat("é", 41)));
  site_.reply("GET", "/over-ons",
              StubReply{404, "<p>" + std::string(500, 'n') + "</p>", "text/html"});
  site_.reply("GET", "/about-us",
              StubReply{500, "<p>" + std::string(500, 'e') + "</p>", "text/html"});
  EXPECT_EQ(ok("site_scan_website", {{"domain", "HTTPS://Shop.test/x"}}),
            "\n--- https://shop.test/about ---\n" + testsupport::repeat("é", 41));
  EXPECT_EQ(seen(), (std::vector<std::string>{"GET shop.test/", "GET shop.test/about",
                                              "GET shop.test/over-ons", "GET shop.test/about-us"}));
  for (const auto& r : site_.requests()) {
    EXPECT_FALSE(r.has_header("Accept-Encoding"));
    EXPECT_FALSE(r.has_header("Cookie"));
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/5.0 (compatible; QuillorySetup/1.0)");
  }
}

TEST_F(ScanTest, StopsAfterTwoLongPagesAndCutsAtSixThousand) {
  site_.reply("GET", "/", page(testsupport::repeat("ü", 4000)));
  site_.reply("GET", "/about", page(testsupport::repeat("b", 4000)));
  std::string text = ok("site_scan_website", {{"domain", "shop.test"}});
  EXPECT_EQ(platform::unicode::length(text), 6000u);
  EXPECT_EQ(text.rfind("\n--- https://shop.test ---\n", 0), 0u);
  EXPECT_EQ(seen(), (std::vector<std::string>{"GET shop.test/", "GET shop.test/about"}));
}

TEST_F(ScanTest, NothingReadableIsAnError) {
  route(false, false);
  EXPECT_EQ(fails("site_scan_website", {{"domain", "shop.test"}}),
            "Could not read that website. Check the domain, or fill in the answers by hand.");
  EXPECT_EQ(fails("site_scan_website", {{"domain", ""}}), "Fill in the domain first");
}

}  // namespace

#include "onboarding/site_setup.h"
#include "onboarding_fixture.h"

using namespace onboardingtest;

namespace {

using Pairs = platform::http::Pairs;

TEST(ClassifyPlatform, FirstMatchingRuleDecides) {
  struct Case {
    std::string page;
    Pairs headers;
    std::string platform;
    std::vector<std::string> evidence;
  };
  const std::vector<Case> cases = {
      {"<script src=//cdn.shopify.com/x.js></script> wp-content",
       {},
       "shopify",
       {"Shopify theme files / headers found"}},
      {"", {{"x-shopid", ""}, {"x-shopid", "12"}}, "unknown", {}},
      {"", {{"x-shopify-stage", "production"}}, "shopify", {"Shopify theme files / headers found"}},
      {"<a href=https://www.JIMDO.com>made with</a>",
       {},
       "unsupported:Jimdo",
       {"Jimdo markers found"}},
      {"<img src=https://static.wixstatic.com/a.png>",
       {},
       "unsupported:Wix",
       {"Wix markers found"}},
      {"<html data-wf-site=1>", {}, "unsupported:Webflow", {"Webflow markers found"}},
      {"<meta name=generator content=\"WordPress 6.5\">",
       {},
       "wordpress",
       {"WordPress files (wp-content / wp-json) found"}},
      {"",
       {{"link", "<https://shop.test/WP-JSON/>; rel=\"https://api.w.org/\""}},
       "wordpress",
       {"WordPress files (wp-content / wp-json) found"}},
      {"",
       {{"set-cookie", "a=1"}, {"set-cookie", "XSRF-TOKEN=abc"}},
       "laravel",
       {"Laravel session cookie found"}},
      {"<p>plain</p>", {}, "unknown", {}},
  };
  for (const auto& c : cases) {
    auto [platform, evidence] = site_setup::classify_platform(c.page, c.headers);
    EXPECT_EQ(platform, c.platform) << c.page;
    EXPECT_EQ(evidence, c.evidence) << c.page;
  }
}

class DetectTest : public SiteTest {};

TEST_F(DetectTest, ProbesInOrderAndSuggestsTheReceivingAddress) {
  struct Case {
    std::string name;
    StubReply home, health, ingest, rest;
    json want;
    std::vector<std::string> requests;
  };
  const StubReply none{404, "not here", "text/html"};
  const StubReply wp_home{200, "<link href=/wp-content/x.css>", "text/html"};
  const std::string article = "https://shop.test/wp-json/quillory/v1/article";
  const std::string ingest = "https://shop.test/quillory/ingest";
  const std::vector<Case> cases = {
      {"WordPress with the plug-in",
       wp_home,
       {200, R"({"plugin":"quillory","version":"2.4.0"})"},
       none,
       none,
       {{"evidence",
         {"WordPress files (wp-content / wp-json) found",
          "The Quillory plugin answers on /wp-json/quillory/v1/health"}},
        {"platform", "wordpress"},
        {"plugin_installed", true},
        {"suggested_url", article}},
       {"GET shop.test/", "GET shop.test/wp-json/quillory/v1/health"}},
      {"WordPress without the plug-in",
       wp_home,
       none,
       none,
       none,
       {{"evidence", {"WordPress files (wp-content / wp-json) found"}},
        {"platform", "wordpress"},
        {"plugin_installed", false},
        {"suggested_url", article}},
       {"GET shop.test/", "GET shop.test/wp-json/quillory/v1/health"}},
      {"a health reply spelling it with a capital",
       {200, "<p>hello</p>", "text/html"},
       {200, R"({"plugin":"Quillory"})"},
       none,
       {200, "{}"},
       {{"evidence", {"WordPress REST API answers on /wp-json/"}},
        {"platform", "wordpress"},
        {"plugin_installed", false},
        {"suggested_url", article}},
       {"GET shop.test/", "GET shop.test/wp-json/quillory/v1/health",
        "GET shop.test/quillory/ingest", "GET shop.test/wp-json/"}},
      {"the ingest route over Shopify markers",
       {403, "<script>Shopify.theme = {}</script>", "text/html"},
       none,
       {405, ""},
       none,
       {{"evidence",
         {"Shopify theme files / headers found",
          "The Quillory ingest route exists (/quillory/ingest answered 405)"}},
        {"platform", "laravel"},
        {"plugin_installed", true},
        {"suggested_url", ingest}},
       {"GET shop.test/", "GET shop.test/wp-json/quillory/v1/health",
        "GET shop.test/quillory/ingest"}},
      {"a Shopify store without either route",
       {200, "", "text/html", {{"X-ShopId", "77"}}},
       none,
       {200, "ok"},
       none,
       {{"evidence", {"Shopify theme files / headers found"}},
        {"platform", "shopify"},
        {"plugin_installed", false},
        {"suggested_url", ""}},
       {"GET shop.test/", "GET shop.test/wp-json/quillory/v1/health",
        "GET shop.test/quillory/ingest"}},
  };
  for (const auto& c : cases) {
    StubServer& s = site_;
    s.reply("GET", "/", c.home);
    s.reply("GET", "/wp-json/quillory/v1/health", c.health);
    s.reply("GET", "/quillory/ingest", c.ingest);
    s.reply("GET", "/wp-json/", c.rest);
    auto before = s.requests().size();
    EXPECT_EQ(ok("detect_platform", {{"domain", "Shop.test"}}), c.want) << c.name;
    auto all = seen();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
              c.requests)
        << c.name;
  }
}

TEST_F(DetectTest, AnUnreachableHostIsAnError) {
  route(false, false);
  auto error = fails("detect_platform", {{"domain", "shop.test"}});
  EXPECT_EQ(error.rfind("Could not reach https://shop.test (", 0), 0u) << error;
  EXPECT_EQ(fails("detect_platform", {{"domain", " / "}}), "Fill in the domain first");
}

}  // namespace

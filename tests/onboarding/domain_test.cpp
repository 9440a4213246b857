#include "onboarding/site_setup.h"
#include "onboarding_fixture.h"

using namespace onboardingtest;

namespace {

TEST(NormalizeDomain, ReducesWhatWasTypedToTheHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"  HTTPS://User:Pw@Shop.Example.COM:8443/path/x?q=1#top  ", "shop.example.com"},
      {"shop.example.", "shop.example"},
      {"..www.shop.example..", "www.shop.example"},
      {"shop.example/a@b", "shop.example"},
      {"ftp://x://ÄBC.example", "äbc.example"},
      {"https://", ""},
      {"/only/a/path", ""},
      {":8080", ""},
      {"...", ""},
      {" \u00a0\t", ""},
  };
  for (auto [typed, host] : cases) EXPECT_EQ(site_setup::normalize_domain(typed), host) << typed;
  EXPECT_EQ(site_setup::alt_host("www.shop.test"), "shop.test");
  EXPECT_EQ(site_setup::alt_host("wwwshop.test"), "www.wwwshop.test");
  EXPECT_EQ(site_setup::alt_host("www."), "");
}

class CheckDomainTest : public SiteTest {};

TEST_F(CheckDomainTest, AnAnswerOfAnyStatusIsReachable) {
  struct Case {
    int status;
    std::string location;  // a redirect's target, or none
    json want;
  };
  const Case cases[] = {
      {404,
       "",
       {{"reachable", true}, {"status", 404}, {"final_host", kHost}, {"redirected", false}}},
      {500,
       "",
       {{"reachable", true}, {"status", 500}, {"final_host", kHost}, {"redirected", false}}},
      {301,
       "https://www.shop.test/",
       {{"reachable", true},
        {"status", 200},
        {"final_host", "www.shop.test"},
        {"redirected", true}}},
      {302,
       "https://shop.test/home",
       {{"reachable", true}, {"status", 200}, {"final_host", kHost}, {"redirected", false}}},
  };
  for (const auto& c : cases) {
    site_.on("GET", "/*", [&](const testsupport::RecordedRequest& r) {
      if (r.path == "/" && r.header("Host") == kHost && !c.location.empty())
        return StubReply{c.status, "", "text/html", {{"Location", c.location}}};
      if (r.path == "/" && r.header("Host") == kHost && c.location.empty())
        return StubReply{c.status, "<html>big body</html>", "text/html"};
      return StubReply{200, "<html>ok</html>", "text/html"};
    });
    auto before = site_.requests().size();
    EXPECT_EQ(ok("check_domain", {{"domain", "https://Shop.test/some/page"}}), c.want) << c.status;
    auto requests = site_.requests();
    ASSERT_GT(requests.size(), before);
    const auto& first = requests[before];
    EXPECT_EQ(first.header("User-Agent"), "Mozilla/5.0 (compatible; QuillorySetup/1.0)");
    EXPECT_FALSE(first.has_header("Cookie"));
    EXPECT_EQ(first.path, "/");
  }
  // The other name is never tried while the typed one answers.
  for (const auto& line : seen()) EXPECT_EQ(line.find("GET www.shop.test/home"), std::string::npos);
}

TEST_F(CheckDomainTest, TriesTheOtherNameOnlyWhenTheTypedOneIsDown) {
  site_.reply("GET", "/", 200, "<html></html>", "text/html");
  route(false, true);
  json only_other = ok("check_domain", {{"domain", "shop.test"}});
  EXPECT_EQ(only_other["reachable"], false);
  EXPECT_EQ(only_other["alternative"], "www.shop.test");
  EXPECT_EQ(only_other["alternative_status"], 200);
  EXPECT_EQ(only_other["alternative_final_host"], "www.shop.test");
  EXPECT_NE(only_other["error"].get<std::string>().find("shop.test"), std::string::npos);
  EXPECT_EQ(only_other.size(), 5u);
  EXPECT_EQ(seen(), (std::vector<std::string>{"GET www.shop.test/"}));

  route(false, false);
  json down = ok("check_domain", {{"domain", "shop.test"}});
  EXPECT_EQ(down.size(), 2u);
  EXPECT_EQ(down["reachable"], false);
  EXPECT_NE(down["error"].get<std::string>().find("shop.test"), std::string::npos);

  for (const char* empty : {"https://", "  ", "/path"})
    EXPECT_EQ(fails("check_domain", {{"domain", empty}}), "Fill in the domain");
}

}  // namespace

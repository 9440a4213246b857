// Networks answering past their limits or with header-breaking secrets, through the affiliate
// commands: a feed that never ends or inflates without end, and keys or tokens that would add a
// header.
#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"

using namespace afftest;

namespace limited_answers_test {

const char* kFeed = "/datafeed/111/apikey/aw-key";

class LimitedAnswersTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    site = make_site();
  }
  // Saved through the command, so the secret fields are sealed at rest.
  void save(const std::string& provider, const json& creds) {
    ok("affiliate_save_credentials", {{"siteId", site}, {"provider", provider}, {"creds", creds}});
  }
  json search(const std::string& provider) {
    return {{"siteId", site}, {"query", "tent"}, {"provider", provider}};
  }
  std::int64_t site = 0;
};

TEST_F(LimitedAnswersTest, AFeedPastTheLimitIsRefused) {
  save("awin", {{"api_key", "aw-key"}, {"publisher_id", "4321"}});
  awin.reply("GET", "/datafeed/list/apikey/aw-key", 200, R"([{"feedId": "111"}])");
  const std::string row = "https://www.awin1.com/p,Tent,9.99,EUR,871\n";
  struct Case {
    std::string name;
    StubReply reply;
  };
  const std::vector<Case> cases = {
      {"gzip bomb",
       {.body = testsupport::gzip_zeros(std::size_t{1} << 30),
        .content_type = "application/octet-stream",
        .headers = {{"Content-Encoding", "gzip"}}}},
      // Never a line end and never an end: nothing of it is kept while it is read. Sent
      // compressed, so the test does not push 256 MB through loopback.
      {"endless",
       {.content_type = "application/octet-stream",
        .headers = {{"Content-Encoding", "gzip"}},
        .piece = testsupport::endless_gzip_zeros(std::size_t{1} << 20)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    awin.reply("GET", kFeed, c.reply);
    EXPECT_EQ(fails("affiliate_search", search("awin")),
              "Awin request failed: Awin answered more than 256 MB");
  }

  // An endless feed of products is read up to the 1000th and left there.
  awin.reply("GET", kFeed, {.content_type = "text/csv", .piece = [row](std::size_t i) {
                              return i == 0
                                         ? "aw_deep_link,product_name,search_price,currency,ean\n"
                                         : std::string(row) + row + row;
                            }});
  EXPECT_EQ(ok("affiliate_search", search("awin"))["total"], 1000);
}

TEST_F(LimitedAnswersTest, LineBreaksInKeysAndTokensAreNeverSent) {
  save("cj", {{"company_id", "5"}, {"personal_access_token", "cj-token\r\nX-Injected: yes"}});
  std::string error = fails("affiliate_search", search("cj"));
  EXPECT_NE(error.find("The Authorization header for 127.0.0.1 holds a line break or a NUL byte"),
            std::string::npos)
      << error;
  EXPECT_EQ(error.find("X-Injected"), std::string::npos) << error;
  EXPECT_TRUE(cj.requests().empty());

  // The network's own token answer carries the break.
  save("rakuten", {{"sid", "3456789"}, {"api_token", "rk-secret"}});
  rakuten.reply("POST", "/token", token_reply("rk-1\r\nX-Injected: yes"));
  error = fails("affiliate_search", search("rakuten"));
  EXPECT_NE(error.find("The Authorization header for 127.0.0.1 holds a line break or a NUL byte"),
            std::string::npos)
      << error;
  for (const auto& r : rakuten.requests()) EXPECT_EQ(r.method, "POST") << r.path;
}

}  // namespace limited_answers_test

// The typed site and the model answering as a hostile or broken service would, through the
// commands a user runs: each ends in a clear error, nothing local is fetched and no key leaves.
#include "onboarding/site_setup.h"
#include "platform/secrets.h"
#include "support/builders.h"
#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace {

using nlohmann::json;
using testsupport::StubReply;
using testsupport::StubServer;

const std::string& bomb() {
  static const std::string bytes = testsupport::gzip_zeros(std::size_t{1} << 30);
  return bytes;
}

StubReply bomb_reply() {
  return {.body = bomb(),
          .content_type = "application/octet-stream",
          .headers = {{"Content-Encoding", "gzip"}}};
}

StubReply endless_reply() {
  return {.content_type = "application/octet-stream",
          .piece = [](std::size_t) { return std::string(1 << 16, 'x'); }};
}

StubReply redirect(const std::string& location, int status = 302) {
  return {.status = status, .headers = {{"Location", location}}};
}

class HostileAnswersTest : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    inside_.reply("GET", "*", 200, "<html><body>internal admin page " + std::string(600, 'x'));
    leak_.reply("POST", "*", 200, "{}");
    const std::string site = std::to_string(site_.port());
    env_ = std::make_unique<testsupport::EndpointsEnv>(json{
        {"connect_to",
         {"shop.test:443:127.0.0.1:" + site, "www.shop.test:443:127.0.0.1:" + site,
          "leak.test:80:127.0.0.1:" + std::to_string(leak_.port())}},
        {"ca_file", certs_.ca_file}}.dump());
    set("text_provider", "anthropic");
    set("anthropic_api_key", secrets::seal("sk-ant-test-1234"));
    set("anthropic_base_url", model_.url());
  }
  void TearDown() override {
    env_.reset();
    StoreTest::TearDown();
  }
  std::string inside(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(inside_.port()) + path;
  }

  testsupport::TestCertificates certs_{"shop.test"};
  StubServer site_{StubServer::Tls{certs_.cert_file, certs_.key_file}};
  StubServer inside_, leak_, model_;
  std::unique_ptr<testsupport::EndpointsEnv> env_;
};

TEST_F(HostileAnswersTest, TheTypedSiteCannotLeadIntoThisMachine) {
  const std::string port = std::to_string(inside_.port());
  struct Case {
    std::string location, address;
  };
  const std::vector<Case> cases = {
      {inside("/admin"), "127.0.0.1"},
      {"http://2130706433:" + port + "/", "127.0.0.1"},
      {"http://169.254.169.254/latest/meta-data/", "169.254.169.254"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    site_.reply("GET", "*", redirect(c.location));
    const std::string refused = "it leads to the local address " + c.address;

    json check = ok("check_domain", {{"domain", "shop.test"}});
    EXPECT_EQ(check["reachable"], false);
    EXPECT_NE(check["error"].get<std::string>().find(refused), std::string::npos) << check;
    EXPECT_FALSE(check.contains("alternative_status")) << check;

    EXPECT_EQ(fails("site_scan_website", {{"domain", "shop.test"}}),
              "Could not read that website. Check the domain, or fill in the answers by hand.");

    std::string detect = fails("detect_platform", {{"domain", "shop.test"}});
    EXPECT_EQ(detect.rfind("Could not reach https://shop.test (Refusing to fetch ", 0), 0u)
        << detect;
    EXPECT_NE(detect.find(refused), std::string::npos) << detect;
  }
  EXPECT_TRUE(inside_.requests().empty());

  // A redirect within the typed host is still followed.
  site_.reply("GET", "/", redirect("/home"));
  site_.reply("GET", "/home", 200, "<html><link href='/wp-content/x.css'></html>", "text/html");
  EXPECT_EQ(ok("detect_platform", {{"domain", "shop.test"}})["platform"], "wordpress");
}

TEST_F(HostileAnswersTest, HugeAnswersEndAtTheLimit) {
  struct Case {
    std::string name;
    StubReply reply;
  };
  const std::vector<Case> cases = {{"gzip bomb", bomb_reply()}, {"endless", endless_reply()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site_.reply("GET", "*", c.reply);
    EXPECT_EQ(fails("detect_platform", {{"domain", "shop.test"}}),
              "Could not reach https://shop.test (shop.test answered more than 4 MB)");

    model_.reply("POST", "/v1/messages", c.reply);
    std::string error = fails("connect_help", {{"platform", "Laravel"},
                                               {"webhookUrl", ""},
                                               {"error", "401"},
                                               {"domain", "shop.test"},
                                               {"language", "en"}});
    EXPECT_NE(error.find("Claude answered more than 16 MB"), std::string::npos) << error;
  }
}

TEST_F(HostileAnswersTest, TheModelKeyStaysOnItsHost) {
  const json help = {{"platform", "Laravel"},
                     {"webhookUrl", ""},
                     {"error", "401"},
                     {"domain", "shop.test"},
                     {"language", "en"}};
  model_.reply("POST", "/v1/messages", redirect("http://leak.test/v1/messages", 307));
  std::string error = fails("connect_help", help);
  EXPECT_NE(error.find("redirected the request to http://leak.test/v1/messages"), std::string::npos)
      << error;
  EXPECT_TRUE(leak_.requests().empty());

  // A saved key with a line break would add a header of its own.
  set("anthropic_api_key", secrets::seal("sk-ant-1234\r\nX-Injected: yes"));
  model_.reply("POST", "/v1/messages", testsupport::anthropic_reply("fine"));
  const std::size_t before = model_.requests().size();
  error = fails("connect_help", help);
  EXPECT_NE(error.find("The x-api-key header for 127.0.0.1 holds a line break or a NUL byte"),
            std::string::npos)
      << error;
  EXPECT_EQ(error.find("X-Injected"), std::string::npos) << error;
  EXPECT_EQ(model_.requests().size(), before);
}

}  // namespace

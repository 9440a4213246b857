// The TradeTracker client against a real SOAP peer: PHP's SoapServer in non-WSDL mode, served by
// PHP's built-in server on loopback. It decodes our envelopes itself and answers in its own
// encoding, so this checks that both sides really speak the same RPC/encoded SOAP.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "affiliate/networks.h"
#include "affiliate/operations.h"
#include "affiliate_fixture.h"
#include "support/files.h"
#include "support/temp_dir.h"

using namespace afftest;

namespace tradetracker_peer_test {

// `php -S` with the peer script; ready once it reports that it listens.
class PhpPeer {
 public:
  // Starts the server and blocks until it reports its start or its output ends. Failure does not
  // throw: ready() stays false, and the destructor copes with whatever was set up.
  explicit PhpPeer(const std::filesystem::path& sessions)
      : port_(testsupport::free_loopback_port()) {
    const std::string script =
        testsupport::case_dir("affiliate/peers/tradetracker_soap.php").string();
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    const std::string save_path = "session.save_path=" + sessions.string();
    int err[2];
    if (pipe(err) != 0) return;
    // If fork fails, pid_ is -1 and the parent carries on: with no writer left on the pipe, the
    // read loop ends at once and ready_ stays false.
    pid_ = fork();
    if (pid_ == 0) {
      // Both output streams go into the pipe, so the start message is found whichever one PHP
      // uses.
      dup2(err[1], STDERR_FILENO);
      dup2(err[1], STDOUT_FILENO);
      close(err[0]);
      close(err[1]);
      // -n ignores php.ini, which keeps local settings out, so the soap extension has to be named
      // here.
      execlp("php", "php", "-n", "-d", "extension=soap", "-d", save_path.c_str(), "-S",
             listen.c_str(), script.c_str(), static_cast<char*>(nullptr));
      // Reached only when php cannot be run. _exit skips the exit handlers and stdio buffers
      // copied from the test process.
      _exit(127);
    }
    // The parent must drop its write end; otherwise the loop below would never see end of file if
    // the server died early.
    close(err[1]);
    out_ = fdopen(err[0], "r");
    char line[512];
    while (fgets(line, sizeof line, out_))
      if (std::string(line).find("started") != std::string::npos) {
        ready_ = true;
        break;
      }
  }
  // Stops and reaps the server before closing the pipe, so it has a reader until it ends and
  // leaves no zombie.
  ~PhpPeer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) fclose(out_);
  }
  bool ready() const { return ready_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
  // Stays open after the start message, as the server goes on writing to it.
  FILE* out_ = nullptr;
  bool ready_ = false;
};

class TradeTrackerPeerTest : public AffiliateTest {
 protected:
  void SetUp() override {
    AffiliateTest::SetUp();
    // Checked before anything is started, so a machine without PHP or its soap extension skips
    // these tests instead of failing them.
    if (system("php -n -d extension=soap -r 'exit(class_exists(\"SoapServer\") ? 0 : 1);'") != 0)
      GTEST_SKIP() << "php-cli with php-soap is not installed (scripts/install-deps)";
    peer_ = std::make_unique<PhpPeer>(sessions_.path());
    ASSERT_TRUE(peer_->ready());
    // Points the client's TradeTracker base address at the peer; this needs the peer's port, so it
    // comes last.
    env_ = std::make_unique<testsupport::EndpointsEnv>(
        json{{"base", {{"tradetracker", peer_->url()}}}}.dump());
  }
  // Undoes SetUp in reverse. After a skip both pointers are still null, and resetting them does
  // nothing.
  void TearDown() override {
    env_.reset();
    peer_.reset();
    AffiliateTest::TearDown();
  }
  std::int64_t site_for(const std::string& passphrase) {
    return site_with(
        {{"tradetracker",
          {{"customer_id", "12345"}, {"passphrase", passphrase}, {"affiliate_site_id", "678"}}}});
  }

 private:
  // Holds PHP's session files. Declared before peer_, so it is destroyed after the server that
  // uses it.
  testsupport::TempDir sessions_;
  std::unique_ptr<PhpPeer> peer_;
  std::unique_ptr<testsupport::EndpointsEnv> env_;
};

TEST_F(TradeTrackerPeerTest, SignInSearchAndFeedsAgainstPhpSoapServer) {
  // The passphrase holds XML's special characters, so sign-in succeeds only if the envelope
  // escapes them properly.
  auto site = site_for("p&ss<word>");
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "tradetracker"}}),
            (json{{"message", nullptr}, {"valid", true}}));

  json result = ok("affiliate_search",
                   {{"siteId", site}, {"query", "radio & tv"}, {"provider", "tradetracker"}});
  EXPECT_EQ(result["total"], 1);
  ASSERT_EQ(result["products"].size(), 1u);
  json p = result["products"][0];
  EXPECT_EQ(p["title"], "Radio & TV");
  EXPECT_EQ(p["ean"], "8710000000001");
  EXPECT_EQ(p["brand"], "Acme");
  EXPECT_EQ(p["category"], "Audio");
  EXPECT_EQ(p["price"], 19.5);
  EXPECT_EQ(p["url"], "https://tc.tradetracker.net/?p=1");

  json feeds = ok("affiliate_categories", {{"siteId", site}, {"provider", "tradetracker"}});
  EXPECT_EQ(feeds, json::parse(R"([
      {"id":"7","name":"Shop & Co","has_children":false,"product_count":120},
      {"id":"8","name":"Other","has_children":false,"product_count":3}])"));

  // Built directly from credentials, without a site or the dispatcher, to reach the lookup by EAN.
  auto api = affiliate::Api::create(
      "tradetracker",
      {{"customer_id", "12345"}, {"passphrase", "p&ss<word>"}, {"affiliate_site_id", "678"}});
  auto hit = affiliate::find_product_by_ean(api, "8710000000002");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->title, "Speaker");
}

// One fault, two outcomes: a search fails with the peer's message behind the network's name, while
// validation succeeds as a command and answers valid as false.
TEST_F(TradeTrackerPeerTest, AWrongPassphraseIsTheFault) {
  auto site = site_for("wrong");
  EXPECT_EQ(
      fails("affiliate_search", {{"siteId", site}, {"query", "x"}, {"provider", "tradetracker"}}),
      "TradeTracker: Invalid customerID or passphrase");
  EXPECT_EQ(ok("affiliate_validate", {{"siteId", site}, {"provider", "tradetracker"}})["valid"],
            false);
}

}  // namespace tradetracker_peer_test

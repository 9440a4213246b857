/*
 * Gives the affiliate tests their surroundings: SetUp installs the clock, the sleeper, an empty
 * memory table and the stub addresses, and TearDown removes what it installed. A derived fixture
 * calls this SetUp first and then sets replies on the stubs. Pauses requested by the code under
 * test end up in sleeps_ and move clock_, so a test can check both the wait and the time after it.
 */
#pragma once
// A store with one stub server per network, reached through QUILLORY_ENDPOINTS, a clock that
// stands still and pauses that move it instead of waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "affiliate/api.h"
#include "platform/runtime.h"
#include "platform/time.h"
#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace afftest {

using nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;
using testsupport::StubServer;

// A whole second, so expiry times can be checked to the exact second.
inline const platform::time::TimePoint kT0 =
    platform::time::TimePoint{} + std::chrono::seconds(1'800'000'000);

class AffiliateTest : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_ = std::make_shared<platform::time::FixedClock>(kT0);
    platform::time::set_clock(clock_);
    platform::runtime::set_sleeper([this](std::chrono::milliseconds d) {
      // Pauses may come from several threads at once, as in the concurrent throttle test.
      std::lock_guard lk(sleeps_mu_);
      sleeps_.push_back(d);
      clock_->advance(d);
    });
    // The table outlives a single test, so tokens and answers of an earlier one could be found
    // here.
    affiliate::mem_clear();
    env_ = std::make_unique<testsupport::EndpointsEnv>(json{
        {"base",
         {{"bolcom", bol.url()},
          {"amazon", amazon.url()},
          {"ebay", ebay.url()},
          {"rakuten", rakuten.url()},
          {"cj", cj.url()},
          {"impact", impact.url()},
          {"daisycon", daisycon.url()},
          {"tradetracker", tradetracker.url()},
          {"awin", awin.url()},
          {"webgains", webgains.url()}}}}.dump());
  }
  void TearDown() override {
    StoreTest::TearDown();
    env_.reset();
    // The sleeper captures this, so it must be gone before the fixture is destroyed.
    platform::runtime::set_sleeper(nullptr);
    platform::time::set_clock(nullptr);
  }

  // A site whose settings hold these credentials under affiliate_apis.
  std::int64_t site_with(const json& apis, const json& extra = json::object()) {
    auto id = make_site();
    json settings = extra;
    // Set after the copy of extra, so apis wins if extra holds the same key.
    settings["affiliate_apis"] = apis;
    // Written straight to the row and not through save_site, so credentials stay exactly as the
    // test gave them.
    exec("UPDATE sites SET settings=?1 WHERE id=?2", {settings.dump(), id});
    return id;
  }
  std::vector<std::chrono::milliseconds> sleeps() {
    std::lock_guard lk(sleeps_mu_);
    return sleeps_;
  }
  // Moves the time without recording a pause.
  void advance(std::chrono::seconds d) { clock_->advance(d); }

  StubServer bol;
  StubServer amazon;
  StubServer ebay;
  StubServer rakuten;
  StubServer cj;
  StubServer impact;
  StubServer daisycon;
  StubServer tradetracker;
  StubServer awin;
  StubServer webgains;
  // Open to derived tests, which also advance it by milliseconds.
  std::shared_ptr<platform::time::FixedClock> clock_;

 private:
  std::unique_ptr<testsupport::EndpointsEnv> env_;
  std::mutex sleeps_mu_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

// A token answer that claims 299 seconds; a lifetime passed to oauth can be shorter.
inline StubReply token_reply(const std::string& token) {
  return {200, json{{"access_token", token}, {"expires_in", 299}, {"token_type", "Bearer"}}.dump()};
}

}  // namespace afftest

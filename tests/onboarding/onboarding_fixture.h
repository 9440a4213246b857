#pragma once
// Sites on loopback that answer as https://{host}: a TLS stub trusted through the test CA, with
// the typed host (and its www. form) mapped onto it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace onboardingtest {

using nlohmann::json;
using testsupport::StubReply;
using testsupport::StubServer;

// A loopback port nothing listens on.
int closed_port();

class SiteTest : public testsupport::StoreTest {
 protected:
  static constexpr const char* kHost = "shop.test";

  SiteTest();
  // Maps the hosts to the stub (or to a refusing port when `up` is false for them).
  void route(bool bare_up = true, bool www_up = true);
  // The requests the stub saw, as "METHOD host path".
  std::vector<std::string> seen() const;

  testsupport::TestCertificates certs_{kHost};
  StubServer site_{StubServer::Tls{certs_.cert_file, certs_.key_file}};
  std::unique_ptr<testsupport::EndpointsEnv> env_;
};

inline int closed_port() {
  return testsupport::free_loopback_port();
}

inline SiteTest::SiteTest() {
  route();
}

inline void SiteTest::route(bool bare_up, bool www_up) {
  env_.reset();
  const int refused = closed_port();
  auto entry = [&](const std::string& host, bool up) {
    return host + ":443:127.0.0.1:" + std::to_string(up ? site_.port() : refused);
  };
  json cfg = {{"connect_to", {entry(kHost, bare_up), entry(std::string("www.") + kHost, www_up)}},
              {"ca_file", certs_.ca_file}};
  env_ = std::make_unique<testsupport::EndpointsEnv>(cfg.dump());
}

inline std::vector<std::string> SiteTest::seen() const {
  std::vector<std::string> out;
  for (const auto& r : site_.requests()) out.push_back(r.method + " " + r.header("Host") + r.path);
  return out;
}

}  // namespace onboardingtest

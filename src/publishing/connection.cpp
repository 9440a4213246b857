#include "publishing/connection.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/http.h"
#include "publishing/custom.h"
#include "publishing/receiver.h"
#include "publishing/send.h"

namespace publish {
namespace {

using json = nlohmann::json;
namespace http = platform::http;

constexpr std::chrono::seconds kHealthTimeout{15};
constexpr std::chrono::seconds kProbeTimeout{20};

// The body a probe signs: the receivers answer it without storing anything.
constexpr std::string_view kProbeBody = "{}";

constexpr std::string_view kWordPressNoSecret =
    "This site has no secret. Create one and enter the same secret in WordPress under Settings "
    "→ Quillory.";

void probe_wordpress(const json& site, const std::string& url) {
  http::Request req;
  req.url = health_url(url);
  req.timeout = kHealthTimeout;
  req.reach = http::Reach::service;  // the site the user configured
  receive(std::move(req), Exchange::wordpress_health);
  // The health route is public: only a signed request to the article route shows that a send
  // would be accepted. The plug-in refuses every unsigned write, so without a secret the test
  // fails here.
  const std::string secret = site_secret(site);
  if (secret.empty()) throw Error(std::string(kWordPressNoSecret));
  http::Request probe = signed_post(url, secret, std::string(kProbeBody), kProbeTimeout);
  probe.header("Accept", "application/json");
  receive(std::move(probe), Exchange::wordpress_probe);
}

}  // namespace

std::string health_url(const std::string& webhook_url) {
  auto slash = webhook_url.rfind('/');
  if (slash == std::string::npos) return webhook_url + "/health";
  return webhook_url.substr(0, slash) + "/health";
}

void test_connection(const json& site) {
  const std::string url = webhook_url(site);
  const std::string p = platform(site);
  if (p == "custom") {
    test_custom(site);
    return;
  }
  if (p == "wordpress") return probe_wordpress(site, url);
  receive(ingest_request(site, std::string(kProbeBody), kProbeTimeout), Exchange::ingest_probe, p);
}

}  // namespace publish

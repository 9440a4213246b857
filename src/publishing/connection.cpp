#include "publishing/connection.h"

#include <fmt/format.h>

#include <chrono>
#include <span>
#include <string_view>

#include "platform/error.h"
#include "platform/http.h"
#include "publishing/custom.h"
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
constexpr std::string_view kWordPressSecretRefused =
    "WordPress refused the secret. Enter the same secret as in WordPress under Settings → "
    "Quillory, and check that this computer's clock is right.";
constexpr std::string_view kWordPressNoArticleRoute =
    "The plugin answers, but not at this address (404). Articles go to "
    "…/wp-json/quillory/v1/article.";

struct Refusal {
  long status;
  std::string_view message;
};

constexpr Refusal kIngestRefusals[] = {
    {401, "The server rejected the secret (401). Check QUILLORY_INGEST_SECRET."},
    {404, "Endpoint not found (404). The URL should end in /quillory/ingest."},
    {503, "Ingest is disabled on the server: set QUILLORY_INGEST_SECRET in its .env."},
};

constexpr Refusal kWordPressRefusals[] = {
    {401, kWordPressSecretRefused},
    {403, kWordPressSecretRefused},
    {404, kWordPressNoArticleRoute},
};

// Sends the signed empty body and reads only the status: 200, 201 and 422 mean the receiver
// took the secret at this address; a refusal fails with its text.
void probe_send(http::Request req, std::span<const Refusal> refusals) {
  req.read_body = false;
  const long status = http::send(req).status;
  if (status == 200 || status == 201 || status == 422) return;
  for (const Refusal& r : refusals)
    if (r.status == status) throw Error(std::string(r.message));
  throw Error(fmt::format("The server answered {}", status));
}

void probe_wordpress(const json& site, const std::string& url) {
  const std::string health = health_url(url);
  http::Request req;
  req.url = health;
  req.timeout = kHealthTimeout;
  req.follow_redirects = false;
  req.reach = http::Reach::service;  // the site the user configured
  http::Response res = http::send(req);
  if (!res.ok())
    throw Error(fmt::format("{} answered {}", http::redact_url(health),
                            http::status_text(res.status, http::UnknownPhrase::placeholder)));
  // The health route is public: only a signed request to the article route shows that a send
  // would be accepted. The plug-in refuses every unsigned write, so without a secret the test
  // fails here.
  const std::string secret = site_secret(site);
  if (secret.empty()) throw Error(std::string(kWordPressNoSecret));
  http::Request probe = signed_post(url, secret, std::string(kProbeBody), kProbeTimeout);
  probe.header("Accept", "application/json");
  probe_send(std::move(probe), kWordPressRefusals);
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
  probe_send(ingest_request(site, std::string(kProbeBody), kProbeTimeout), kIngestRefusals);
}

}  // namespace publish

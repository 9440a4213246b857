#include "publishing/connection.h"

#include <fmt/format.h>

#include <chrono>

#include "platform/error.h"
#include "platform/http.h"
#include "publishing/custom.h"
#include "publishing/send.h"

namespace publish {
namespace {

using json = nlohmann::json;
namespace http = platform::http;

constexpr std::chrono::seconds kHealthTimeout{15};
constexpr std::chrono::seconds kIngestTimeout{20};

void probe_wordpress(const std::string& url) {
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
}

void probe_ingest(const json& site) {
  http::Request req = ingest_request(site, "{}", kIngestTimeout);
  req.read_body = false;
  const long status = http::send(req).status;
  switch (status) {
    case 200:
    case 201:
    case 422:
      return;
    case 401:
      throw Error("The server rejected the secret (401). Check QUILLORY_INGEST_SECRET.");
    case 404:
      throw Error("Endpoint not found (404). The URL should end in /quillory/ingest.");
    case 503:
      throw Error("Ingest is disabled on the server: set QUILLORY_INGEST_SECRET in its .env.");
    default:
      throw Error(fmt::format("The server answered {}", status));
  }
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
  if (p == "wordpress") return probe_wordpress(url);
  probe_ingest(site);
}

}  // namespace publish

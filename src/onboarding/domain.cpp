#include <chrono>

#include "onboarding/site_setup.h"
#include "platform/error.h"
#include "platform/unicode.h"

namespace site_setup {

namespace {

constexpr std::chrono::seconds kCheckTimeout{8};

std::string cut_at_first(std::string text, std::string_view stops) {
  auto at = text.find_first_of(stops);
  if (at != std::string::npos) text.resize(at);
  return text;
}

}  // namespace

std::string normalize_domain(std::string_view typed) {
  std::string text = platform::unicode::to_lower(platform::unicode::trim(typed));
  if (auto at = text.rfind("://"); at != std::string::npos) text = text.substr(at + 3);
  text = cut_at_first(std::move(text), "/?#");
  if (auto at = text.rfind('@'); at != std::string::npos) text = text.substr(at + 1);
  // The port is cut after the user part, because "me:pw@" has a colon of its own.
  text = cut_at_first(std::move(text), ":");
  auto first = text.find_first_not_of('.');
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of('.');
  return text.substr(first, last - first + 1);
}

std::string alt_host(std::string_view host) {
  if (host.size() >= 4 && host.substr(0, 4) == "www.") return std::string(host.substr(4));
  return "www." + std::string(host);
}

platform::http::Request site_request(std::string url, std::chrono::milliseconds timeout) {
  platform::http::Request req;
  req.url = std::move(url);
  req.timeout = timeout;
  req.user_agent = std::string(kUserAgent);
  req.max_body = kMaxPageBytes;
  req.reach = platform::http::Reach::outside;
  return req;
}

RootAnswer fetch_root(std::string_view host) {
  auto req = site_request("https://" + std::string(host) + "/", kCheckTimeout);
  req.read_body = false;
  RootAnswer out;
  try {
    auto response = platform::http::send(req);
    out.status = response.status;
    auto url = platform::http::parse_url(response.final_url);
    out.final_host = url ? url->host : "";
  } catch (const std::exception& e) {
    // A failure becomes data: status stays empty, which is how check_domain tells silence from an
    // answer.
    out.error = e.what();
  }
  return out;
}

json check_domain(std::string_view domain) {
  const std::string host = normalize_domain(domain);
  if (host.empty()) throw Error("Fill in the domain");
  RootAnswer first = fetch_root(host);
  // A response with an error status such as 404 still counts as reachable.
  if (first.status) {
    return json{{"reachable", true},
                {"status", *first.status},
                {"final_host", first.final_host},
                {"redirected", !first.final_host.empty() && first.final_host != host}};
  }
  const std::string other = alt_host(host);
  RootAnswer second = fetch_root(other);
  // The error is the one of the host that was typed, even when the other host answers.
  json out{{"reachable", false}, {"error", first.error}};
  if (second.status) {
    out["alternative"] = other;
    out["alternative_status"] = *second.status;
    out["alternative_final_host"] = second.final_host;
  }
  return out;
}

}  // namespace site_setup

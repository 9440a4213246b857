/*
 * Finds out which platform a website runs on and suggests the address articles should be sent to.
 * detect_platform fetches the home page, classify_platform judges its text and headers, and
 * further requests to known routes then confirm, replace or fill in that verdict. Only the home
 * page has to be reachable; a failed probe just adds no evidence. The order matters, because the
 * later probes are skipped or run depending on the platform name found so far.
 */
#include <chrono>

#include "onboarding/site_setup.h"
#include "platform/error.h"
#include "platform/unicode.h"

namespace site_setup {

namespace {

// Applies to each request separately. One detection sends up to four in turn (home page, health
// route, ingest route, REST root), so the allowances add up to 48 seconds.
constexpr std::chrono::seconds kDetectTimeout{12};

struct Marker {
  std::string_view text;      // a lower-case substring of the page
  std::string_view platform;  // "shopify", "wordpress" or a builder's name
};

// The page markers, first match wins.
constexpr Marker kPageMarkers[] = {
    {"cdn.shopify.com", "shopify"},              // Shopify's file CDN
    {"shopify.theme", "shopify"},                // the theme object Shopify pages define
    {"wixstatic.com", "Wix"},                    // Wix's static-file service
    {"static1.squarespace.com", "Squarespace"},  // Squarespace's first static-file server
    {"sqspcdn.com", "Squarespace"},              // Squarespace's CDN
    {"data-wf-site", "Webflow"},
    {"cdn.jsdelivr.net/npm/@webflow", "Webflow"},  // Webflow's scripts on jsDelivr
    {"jimdo", "Jimdo"},
    {"weebly.com", "Weebly"},  // Weebly's own domain
};

// Compares names exactly, so callers pass them in lower case. The pointer refers into the given
// headers and is valid only as long as they are.
const std::string* first_header(const platform::http::Pairs& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key == name) return &value;
  return nullptr;
}

bool has_value(const platform::http::Pairs& headers, std::string_view name) {
  const std::string* v = first_header(headers, name);
  return v && !v->empty();
}

platform::http::Request get(const std::string& url) {
  return site_request(url, kDetectTimeout);
}

}  // namespace

// Works on the given data alone, without network access. The first match decides: page markers,
// then WordPress traces, then Laravel cookies. A page containing both "cdn.shopify.com" and
// "wp-content" is therefore "shopify".
std::pair<std::string, std::vector<std::string>> classify_platform(
    std::string_view page, const platform::http::Pairs& headers) {
  const std::string text = platform::unicode::to_lower(page);
  // A response can carry several set-cookie headers, so all are collected, while first_header
  // would see just one. The ';' keeps a name from matching across the end of one cookie and the
  // start of the next.
  std::string cookies;
  for (const auto& [key, value] : headers) {
    if (key != "set-cookie") continue;
    if (!cookies.empty()) cookies += ';';
    cookies += platform::unicode::to_lower(value);
  }
  const std::string* link = first_header(headers, "link");
  const std::string link_text = link ? platform::unicode::to_lower(*link) : "";

  bool shopify_headers = has_value(headers, "x-shopid") || has_value(headers, "x-shopify-stage");
  for (const Marker& m : kPageMarkers) {
    bool shopify = m.platform == "shopify";
    // A Shopify header counts as a match for any Shopify row. Those rows stand first in the table,
    // so such a header wins over a builder's marker in the page.
    if (text.find(m.text) == std::string::npos && !(shopify && shopify_headers)) continue;
    if (shopify) return {"shopify", {"Shopify theme files / headers found"}};
    return {"unsupported:" + std::string(m.platform), {std::string(m.platform) + " markers found"}};
  }
  // WordPress announces its REST API in the Link header, which can reveal it even when the page
  // shows no wp- paths.
  if (text.find("wp-content") != std::string::npos ||
      text.find("wp-includes") != std::string::npos ||
      text.find("content=\"wordpress") != std::string::npos ||
      link_text.find("wp-json") != std::string::npos)
    return {"wordpress", {"WordPress files (wp-content / wp-json) found"}};
  if (cookies.find("laravel_session") != std::string::npos ||
      cookies.find("xsrf-token") != std::string::npos)
    return {"laravel", {"Laravel session cookie found"}};
  return {"unknown", {}};
}

// Empty means that no answer came at all; an error status such as 404 is still returned as a
// status. The body is not read because callers look only at the number.
std::optional<long> probe_status(const std::string& url) {
  auto req = get(url);
  req.read_body = false;
  try {
    return platform::http::send(req).status;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

json detect_platform(std::string_view domain) {
  const std::string host = normalize_domain(domain);
  if (host.empty()) throw Error("Fill in the domain first");
  const std::string base = "https://" + host;

  platform::http::Response home;
  try {
    home = platform::http::send(get(base + "/"));
  } catch (const std::exception& e) {
    throw Error("Could not reach " + base + " (" + e.what() + ")");
  }
  // Both values are changed by the probes below; evidence is only added to, so the reasons for an
  // earlier verdict stay in the list.
  auto [platform_name, evidence] = classify_platform(home.decoded_text(), home.header_list());
  bool plugin = false;

  try {
    auto health = platform::http::send(get(base + "/wp-json/quillory/v1/health"));
    // The status alone is not enough, since a site may answer 200 for any path; the body must also
    // name the plugin. A match replaces even an "unsupported:" verdict.
    if (health.ok() && health.decoded_text().find("quillory") != std::string::npos) {
      plugin = true;
      platform_name = "wordpress";
      evidence.push_back("The Quillory plugin answers on /wp-json/quillory/v1/health");
    }
  } catch (const std::exception&) {
    // No answer from the health route: the plug-in is simply not seen.
  }

  if (platform_name != "wordpress") {
    auto status = probe_status(base + "/quillory/ingest");
    // This is a GET to a route meant for POST, so an existing route is expected to refuse it: 405
    // for the method, 401 for the secret, 503 when no secret is set. A 404 or a 200 is not taken
    // as proof.
    if (status && (*status == 401 || *status == 405 || *status == 503)) {
      plugin = true;
      platform_name = "laravel";
      evidence.push_back("The Quillory ingest route exists (/quillory/ingest answered " +
                         std::to_string(*status) + ")");
    }
  }
  // Last resort for a site that gave no other sign. It shows WordPress but not the plugin, so
  // plugin stays false.
  if (platform_name == "unknown") {
    auto status = probe_status(base + "/wp-json/");
    if (status && *status == 200) {
      platform_name = "wordpress";
      evidence.push_back("WordPress REST API answers on /wp-json/");
    }
  }

  // Stays empty for Shopify, unsupported and unknown sites. For WordPress and Laravel the address
  // is suggested even when the plugin was not seen, so plugin_installed has to be read along with
  // it.
  std::string suggested;
  if (platform_name == "laravel") suggested = base + "/quillory/ingest";
  if (platform_name == "wordpress") suggested = base + "/wp-json/quillory/v1/article";
  return json{{"evidence", evidence},
              {"platform", platform_name},
              {"plugin_installed", plugin},
              {"suggested_url", suggested}};
}

}  // namespace site_setup

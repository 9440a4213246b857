/*
 * Signs in to Google with a service-account key and sends the GA4 and Search Console requests that
 * need that sign-in. The key text becomes Creds, then a signed JWT, and the token endpoint
 * exchanges that for an access token, which goes out as a bearer header on later calls. Requests
 * share one send step with a fixed timeout, and a status of 300 or more turns into an Error
 * carrying Google's own message. A Google object holds just its two base addresses, so a token is
 * either passed in by the caller or fetched anew by the method.
 */
#include "analytics/google.h"

#include <fmt/format.h>

#include "analytics/connection.h"
#include "platform/crypto.h"
#include "platform/endpoints.h"
#include "platform/error.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/time.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace analytics {
namespace {

// These carry no trailing slash because the request paths added to them begin with one.
constexpr const char* kTokenUri = "https://oauth2.googleapis.com/token";
constexpr const char* kGaBase = "https://analyticsdata.googleapis.com";
constexpr const char* kScBase = "https://www.googleapis.com";
// The grant type is already percent-encoded here. The JWT is appended as it is, since base64url
// letters and dots need no escaping in a form body.
constexpr const char* kAssertionGrant =
    "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=";

// Serves key files that name no token_uri. A configured base loses its trailing slashes before
// "/token" is added, while the built-in address is already complete.
std::string default_token_uri() {
  if (auto base = platform::endpoints::base("google_oauth")) {
    std::string b = *base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + "/token";
  }
  return kTokenUri;
}

// A parser failure keeps the parser's own message.
json parse_answer(const std::string& body) {
  try {
    return platform::read_json_or_throw(body);
  } catch (const json::exception& e) {
    throw Error(e.what());
  }
}

// Takes the request by value and sets timeout and reach last, so whatever the caller put there is
// overridden.
http::Response send_timed(http::Request req) {
  req.timeout = kGoogleTimeout;
  req.reach = http::Reach::service;
  return http::send(req);
}

// The assertion is a credential: it travels only over https, or to a stub on this machine.
void require_https(const std::string& token_uri) {
  auto url = http::parse_url(token_uri);
  // An address that does not parse is refused as well; plain http passes for a loopback host
  // alone.
  if (url &&
      (url->scheme == "https" || (url->scheme == "http" && http::is_loopback_host(url->host))))
    return;
  throw Error("The service account token_uri must be an https address.");
}

// Counts characters, not bytes, so a cut never falls inside a well-formed sequence: the lead byte
// tells the length, and 2 characters of "aé" take 1 + 2 = 3 bytes. A stray byte counts as one
// character, and the min keeps a sequence broken off at the end within the text.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80           ? 1
                      : (c >> 5) == 0x6  ? 2
                      : (c >> 4) == 0xE  ? 3
                      : (c >> 3) == 0x1E ? 4
                                         : 1;
    i = std::min(text.size(), i + len);
    ++count;
  }
  return std::string(text.substr(0, i));
}

}  // namespace

std::string scopes() {
  return "https://www.googleapis.com/auth/analytics.readonly "
         "https://www.googleapis.com/auth/webmasters.readonly";
}

// The email is trimmed before the test for empty, so one of blanks alone counts as missing. The
// private key is kept exactly as read.
Creds parse_creds(std::string_view key_file) {
  json doc;
  try {
    doc = platform::read_json_or_throw(key_file);
  } catch (const std::exception&) {
    throw Error("The credentials file is not valid JSON.");
  }
  Creds c;
  c.client_email = platform::unicode::trim(platform::text_member(doc, "client_email"));
  if (c.client_email.empty()) throw Error("Invalid service account JSON: client_email is missing.");
  c.private_key = platform::text_member(doc, "private_key");
  if (c.private_key.empty()) throw Error("Invalid service account JSON: private_key is missing.");
  c.token_uri = platform::text_member(doc, "token_uri");
  // An address in the key file wins over the configured endpoint, which is why token() checks it
  // before sending.
  if (c.token_uri.empty()) c.token_uri = default_token_uri();
  return c;
}

// The audience has to be the address the assertion is posted to, so token() takes both from the
// same Creds. The lifetime is one hour, the longest Google accepts: issued at 1000, it expires at
// 4600.
std::string build_jwt(const Creds& creds, const std::string& scope, std::int64_t now_seconds) {
  const std::string header = R"({"alg":"RS256","typ":"JWT"})";
  const json claims = {{"aud", creds.token_uri},
                       {"exp", now_seconds + 3600},
                       {"iat", now_seconds},
                       {"iss", creds.client_email},
                       {"scope", scope}};
  namespace crypto = platform::crypto;
  // The signature covers exactly these characters, so the same string is reused unchanged in the
  // result; encoding it a second time could break the match.
  const std::string input =
      crypto::base64url_encode(header) + "." + crypto::base64url_encode(claims.dump());
  std::string signature;
  try {
    signature = crypto::rsa_sha256_sign(creds.private_key, input);
  } catch (const Error& e) {
    const std::string what = e.what();
    // The two causes are told apart by the start of the signer's message alone. A change to that
    // wording would report a failed signing as an unreadable key.
    if (what.rfind("RSA signing failed", 0) == 0)
      throw Error(fmt::format("JWT signing failed: {}", what));
    throw Error(fmt::format("Could not read the service account private key: {}", what));
  }
  return input + "." + crypto::base64url_encode(signature);
}

// Takes the first text it finds: error.message, then error_description, then a plain error string,
// then the start of the body. With status 400, {"error":"invalid_grant","error_description":"Bad
// key"} gives "Google API error (400): Bad key".
std::string api_error(long status, std::string_view body) {
  std::string detail;
  bool found = false;
  json doc = platform::read_json(body);
  if (doc.is_object()) {
    auto err = doc.find("error");
    if (err != doc.end() && err->is_object()) {
      auto msg = err->find("message");
      if (msg != err->end() && msg->is_string()) {
        detail = msg->get<std::string>();
        found = true;
      }
    }
    if (!found) {
      auto desc = doc.find("error_description");
      if (desc != doc.end() && desc->is_string()) {
        detail = desc->get<std::string>();
        found = true;
      }
    }
    if (!found && err != doc.end() && err->is_string()) {
      detail = err->get<std::string>();
      found = true;
    }
  }
  // The body can hold any bytes, for instance a proxy's HTML page. It is made valid UTF-8 because
  // nlohmann's dump throws on anything else once the message is put into JSON.
  if (!found) detail = platform::unicode::valid_utf8(first_chars(body, 300));
  return fmt::format("Google API error ({}): {}", status, detail);
}

// Works byte by byte, so "a:b/c" becomes "a%3Ab%2Fc". One byte grows to three at most, which is
// what the reserve allows for.
std::string pct_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // The loop variable must be unsigned: with a signed char, a byte above 0x7F would give a
  // negative index into kHex.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

// A slash left on a base would double up with the one that starts each request path.
Google Google::with_bases(std::string ga_base, std::string sc_base) {
  while (!ga_base.empty() && ga_base.back() == '/') ga_base.pop_back();
  while (!sc_base.empty() && sc_base.back() == '/') sc_base.pop_back();
  Google g;
  g.ga_base_ = std::move(ga_base);
  g.sc_base_ = std::move(sc_base);
  return g;
}

// Each base falls back on its own, so one service can be redirected while the other keeps its
// built-in address.
Google Google::standard() {
  return with_bases(platform::endpoints::base("ga4").value_or(kGaBase),
                    platform::endpoints::base("search_console").value_or(kScBase));
}

// Signs a new assertion on every call and keeps nothing. The address check stands before the
// request is built, so a refused token_uri ends the sign-in with nothing sent.
std::string Google::token(std::string_view key_file) const {
  Creds creds = parse_creds(key_file);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(platform::time::now().time_since_epoch())
          .count();
  const std::string jwt = build_jwt(creds, scopes(), now);
  require_https(creds.token_uri);
  http::Request req;
  req.method = "POST";
  req.url = creds.token_uri;
  req.text(kAssertionGrant + jwt, "application/x-www-form-urlencoded");
  http::Response res = send_timed(std::move(req));
  if (res.status >= 300) throw Error(api_error(res.status, res.body));
  json doc = parse_answer(res.body);
  // A successful status is not enough: an answer without a string access_token is also a failure,
  // with its own message.
  if (doc.is_object()) {
    auto t = doc.find("access_token");
    if (t != doc.end() && t->is_string()) return t->get<std::string>();
  }
  throw Error("Google returned no access token.");
}

// Without a body the request carries no JSON, as the GET in list_sc_properties needs.
json Google::call(const Call& call, const std::string& token, const json* body) const {
  http::Request req;
  req.method = call.method;
  req.url = call.url;
  req.sensitive_header("Authorization", "Bearer " + token);
  if (body) req.json(*body);
  http::Response res = send_timed(std::move(req));
  if (res.status >= 300) throw Error(api_error(res.status, res.body));
  return parse_answer(res.body);
}

json Google::ga_report(const std::string& property_id, const std::string& token,
                       const json& body) const {
  return call({"POST", fmt::format("{}/v1beta/properties/{}:runReport", ga_base_, property_id)},
              token, &body);
}

// A property is itself a URL or an "sc-domain:" string, so it is encoded whole to stay a single
// path segment.
json Google::sc_query(const std::string& property, const std::string& token,
                      const json& body) const {
  return call({"POST", fmt::format("{}/webmasters/v3/sites/{}/searchAnalytics/query", sc_base_,
                                   pct_encode(property))},
              token, &body);
}

// The answer is dropped: the test passes when neither the sign-in nor the report throws, even if
// the report has no rows. The limit is a string because Google's JSON writes 64-bit integers that
// way.
void Google::test_ga4(std::string_view key_file, const std::string& property_id) const {
  const std::string t = token(key_file);
  json body = json::object();
  body["dateRanges"] =
      json::array({json::object({{"startDate", "yesterday"}, {"endDate", "yesterday"}})});
  body["metrics"] = json::array({json::object({{"name", "screenPageViews"}})});
  body["limit"] = "1";
  ga_report(property_id, t, body);
}

// The result is an array even when the account has no properties and siteEntry is absent. A
// missing member becomes null, so an entry with just siteUrl "u" gives
// {"url":"u","permission":null}.
json Google::sc_sites(const json& answer) {
  json out = json::array();
  if (!answer.is_object()) return out;
  auto list = answer.find("siteEntry");
  if (list == answer.end() || !list->is_array()) return out;
  for (const auto& e : *list) {
    json url = nullptr, permission = nullptr;
    if (e.is_object()) {
      if (auto u = e.find("siteUrl"); u != e.end()) url = *u;
      if (auto p = e.find("permissionLevel"); p != e.end()) permission = *p;
    }
    out.push_back({{"url", url}, {"permission", permission}});
  }
  return out;
}

json Google::list_sc_properties(std::string_view key_file) const {
  const std::string t = token(key_file);
  return sc_sites(call({"GET", sc_base_ + "/webmasters/v3/sites"}, t));
}

// One token serves all candidates, and a failed sign-in ends the test at once because it happens
// outside the loop. The probe covers the three days before today: on the 10th it asks for the 7th
// to the 9th.
void Google::test_sc(std::string_view key_file, const std::string& property) const {
  const std::string t = token(key_file);
  const auto today = platform::time::utc_date(platform::time::now());
  const json body = {{"startDate", platform::time::add_days_to_date(today, -3).value_or(today)},
                     {"endDate", platform::time::add_days_to_date(today, -1).value_or(today)},
                     {"dimensions", json::array({"page"})},
                     {"rowLimit", 1}};
  // This text survives only if there is no candidate. Otherwise each failure replaces it, and the
  // error thrown is that of the last candidate tried.
  std::string last = "no Search Console URL variants";
  for (const auto& candidate : sc_url_variants(property)) {
    try {
      sc_query(candidate, t, body);
      return;
    } catch (const std::exception& e) {
      last = e.what();
    }
  }
  throw Error(last);
}

}  // namespace analytics

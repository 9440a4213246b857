#pragma once
// The one HTTP client of the program (libcurl). Every request states its time-out; only http and
// https are spoken, redirects included; TLS is always verified; QUILLORY_ENDPOINTS' connect_to
// and ca_file are applied to every request. Nothing here logs, and error texts never carry
// header values or credential-like URL parts.
#include <chrono>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform::http {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Bodies past this many bytes, counted after decompression, fail unless the request states more.
inline constexpr std::size_t kDefaultMaxBody = std::size_t{16} << 20;

// Which addresses a request may reach, checked after name resolution on every hop.
enum class Reach {
  // A configured service's own client or the user's own receiver: no address check. Said only
  // where the address is the program's or the user's configuration, never one read from outside.
  service,
  // The default. The site address the user typed and its own pages: the first host is fetched
  // as given (link-local never); a redirect to another host must resolve to a public address.
  outside,
  // An address read from outside (search results, links in model output, a review page, an
  // image address): every hop, the first included, must be public; a local name or address
  // literal is refused before any connection, and every name is checked after resolution.
  public_only,
  // For both: a host routed by QUILLORY_ENDPOINTS' connect_to counts as public; "local" and
  // "public" are those of platform/addresses.h. Before anything is sent, through a configured
  // proxy or not, a name is resolved here and every address it resolves to is judged; the
  // connection, or a socks proxy that takes an address, gets only those. A name that does not
  // resolve here is left to a proxy that resolves names.
};

struct Header {
  std::string name{};
  std::string value{};
  bool sensitive = false;  // an API key or token: makes the request need https (or loopback)
};

// A request body, serialised when it is set.
struct Body {
  enum class Kind { none, json, form, text, bytes };
  Kind kind = Kind::none;
  std::string data{};
  std::string content_type{};
};

struct Request {
  std::string method = "GET";
  std::string url{};
  Pairs query{};  // appended to the URL's own query, percent-encoded
  std::vector<Header> headers{};
  std::optional<std::string> bearer{};
  std::optional<std::pair<std::string, std::string>> basic{};  // user, password
  Body body{};
  std::chrono::milliseconds timeout{0};  // required: send() refuses a request without one
  std::string user_agent{};              // empty: "Quillory/<version>"
  bool follow_redirects = true;
  bool accept_encoding = true;  // false: no Accept-Encoding header, the body comes as sent
  bool read_body = true;        // false: the transfer ends after the head; the body stays empty
  // Beyond it send() throws "{service} answered more than {N} MB".
  std::size_t max_body = kDefaultMaxBody;
  std::string service{};  // names the party in error texts; empty: the host
  Reach reach = Reach::outside;
  // When set, the body goes here chunk by chunk as it arrives instead of into Response::body
  // (max_body still counts it); returning false ends the transfer early, without an error.
  std::function<bool(std::string_view chunk)> on_data{};

  Request& header(std::string name, std::string value);
  Request& sensitive_header(std::string name, std::string value);
  Request& param(std::string name, std::string value);
  // The body setters also set the Content-Type (a header set by hand wins).
  Request& json(const nlohmann::json& value);  // keys sorted, as nlohmann::json keeps them
  Request& form(const Pairs& fields);          // application/x-www-form-urlencoded
  Request& text(std::string value, std::string content_type = "text/plain; charset=utf-8");
  Request& bytes(std::string value, std::string content_type = "application/octet-stream");
};

struct Response {
  long status = 0;
  Pairs headers{};  // of the final response, in order, names as received
  std::string body{};
  std::string final_url{};  // where the response came from, after redirects

  // The headers with lower-case names; a value keeps its text only when every byte is
  // printable ASCII or a tab, else it reads as "".
  Pairs header_list() const;
  // The body decoded by the charset Content-Type declares (UTF-8 when none or unknown), with
  // U+FFFD for sequences that do not decode.
  std::string decoded_text() const;

  // First header of that name (case-insensitive), or "".
  std::string header(std::string_view name) const;
  // Every Set-Cookie value, in order.
  std::vector<std::string> cookies() const;
  // Throws Error when the body is not JSON.
  nlohmann::json json() const;
  const std::string& text() const { return body; }
  std::string_view bytes() const { return body; }
  bool ok() const { return status >= 200 && status < 300; }
};

// Test seam for a busy machine: every request waits at least `least`, whatever it states, so a
// stub that answers at once never loses a race with a short time-out; zero, the start, keeps
// each time-out as stated (QUILLORY_ENDPOINTS' least_timeout_ms raises it for a whole program).
// Returns the one it replaces.
std::chrono::milliseconds set_least_timeout(std::chrono::milliseconds least);

// A transport failure after the request went out (its head at least): the peer may have acted on
// it though no answer was read, as a create that made its post and timed out before answering.
struct MaybeDelivered : Error {
  using Error::Error;
};

// Performs the request. Throws Error on a transport failure (time-out, DNS, refused, TLS), on a
// body beyond max_body, on a missing time-out and on credentials bound for plain http to a
// non-loopback host (before any connection); MaybeDelivered when the request had gone out. Any
// HTTP status is a Response, not an error.
Response send(const Request& request);

// The URL with user info and credential-like query parameters (key, api_key, token, secret,
// signature, password, sig, ...) replaced by ***, for error texts and log lines.
std::string redact_url(std::string_view url);

// What stands for the phrase of a code that has none: nothing (the number alone) or the text
// "<unknown status code>", as the site receivers' error texts write it.
enum class UnknownPhrase { omit, placeholder };
// "401 Unauthorized": the status number and its standard reason phrase.
std::string status_text(long status, UnknownPhrase unknown = UnknownPhrase::omit);

// The absolute address a Location value points at, relative to `base`, without its fragment;
// nullopt when either is not a URL.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location);

// Percent-encodes everything but A-Z a-z 0-9 - . _ ~.
std::string url_encode(std::string_view text);
// name=value pairs joined by &, both sides url_encode()d.
std::string form_encode(const Pairs& fields);

// Parts as written in the URL (still percent-encoded); query and fragment without ? and #.
// port is the explicit port, else the scheme's default, else -1.
struct Url {
  std::string scheme{}, user{}, password{}, host{};
  int port = -1;
  std::string path{}, query{}, fragment{};
};
// Absolute URLs only; nullopt when the text is not one.
std::optional<Url> parse_url(std::string_view url);

// The proxy a request to this URL goes through, as libcurl reads the environment: http_proxy
// (lower case only) or https_proxy/HTTPS_PROXY by scheme, else all_proxy/ALL_PROXY, unless
// no_proxy/NO_PROXY excepts the host; never for loopback hosts and hosts routed by connect_to.
// "" for none.
std::string proxy_for(std::string_view url);

// True for localhost, 127.0.0.0/8 and ::1.
bool is_loopback_host(std::string_view host);

// When QUILLORY_ENDPOINTS has a base for service_key, the URL with its scheme, host and port
// replaced by the base's and the base's path put in front of its path; otherwise url unchanged.
// Throws Error when the configured base is not a URL.
std::string rebase(std::string_view url, std::string_view service_key);

}  // namespace platform::http

#include "platform/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/addresses.h"
#include "platform/endpoints.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/strings.h"
#include "platform/unicode.h"

namespace platform::http {
namespace {

using strings::ascii_lower;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlHandle {
  CURLU* h = curl_url();
  UrlHandle() = default;
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
  ~UrlHandle() { curl_url_cleanup(h); }

  bool set_url(std::string_view url, unsigned flags = CURLU_NON_SUPPORT_SCHEME) {
    std::string text(url);
    return h && curl_url_set(h, CURLUPART_URL, text.c_str(), flags) == CURLUE_OK;
  }
  std::string get(CURLUPart part, unsigned flags = 0) const {
    char* value = nullptr;
    if (curl_url_get(h, part, &value, flags) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
  }
};

// The system's CA bundle followed by the configured extra one, read once per extra file.
// CURLOPT_CAINFO_BLOB replaces the default bundle, hence the concatenation.
std::shared_ptr<const std::string> ca_bundle(const std::string& extra_path) {
  static std::mutex mutex;
  static std::string cached_path;
  static std::shared_ptr<const std::string> cached;
  std::lock_guard lock(mutex);
  if (cached && cached_path == extra_path) return cached;

  auto read = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  };
  const auto* info = curl_version_info(CURLVERSION_NOW);
  std::string system_path =
      info && info->cainfo ? info->cainfo : "/etc/ssl/certs/ca-certificates.crt";
  auto extra = read(extra_path);
  if (!extra) throw Error(fmt::format("Cannot read the CA file {}", extra_path));
  std::string bundle = read(system_path).value_or("");
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle += *extra;
  cached_path = extra_path;
  cached = std::make_shared<const std::string>(std::move(bundle));
  return cached;
}

// Requests that reach loopback, or a host remapped by connect_to, must not go through a proxy.
bool bypass_proxy(const std::string& host) {
  if (is_loopback_host(host)) return true;
  for (const auto& entry : endpoints::connect_to()) {
    std::string_view target = entry;
    std::string_view entry_host = target.substr(0, target.find(':'));
    if (entry_host.empty() || iequals(entry_host, host)) return true;
  }
  return false;
}

// The first of these environment variables that is set and not empty, or "".
std::string first_env(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (const char* value = std::getenv(name); value && *value) return value;
  return {};
}

// libcurl's reading of no_proxy: "*" alone excepts every host; otherwise entries apart by commas
// or blanks, a name excepting itself and its subdomains (a leading or trailing dot aside), an
// address itself, or with /bits its network.
bool no_proxy_excepts(std::string_view list, std::string_view host) {
  if (list == "*") return true;
  std::string name(host);
  const bool literal = addresses::literal_standing(name).has_value();
  if (!literal && !name.empty() && name.back() == '.') name.pop_back();
  std::size_t at = 0;
  while (at < list.size()) {
    auto end = list.find_first_of(", \t", at);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    if (literal) {
      // libcurl reads "/0" as no mask: the address itself.
      if (entry.ends_with("/0")) entry.remove_suffix(2);
      if (addresses::in_network(name, entry)) return true;
      continue;
    }
    if (entry.back() == '.') entry.remove_suffix(1);
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty()) continue;
    if (iequals(entry, name)) return true;
    if (entry.size() < name.size() && name[name.size() - entry.size() - 1] == '.' &&
        iequals(entry, std::string_view(name).substr(name.size() - entry.size())))
      return true;
  }
  return false;
}

// The proxy a hop goes through, "" for none. Decided here and handed to libcurl, rather than
// left to libcurl's own reading of the environment, so that the address check knows whether the
// connection it sees is the proxy's or the target's.
std::string proxy_of(const Url& url) {
  if (bypass_proxy(url.host)) return {};
  std::string scheme = ascii_lower(url.scheme);
  // Only the lower-case http_proxy: a CGI program gets HTTP_PROXY from a request's Proxy header.
  std::string proxy =
      scheme == "http" ? first_env({"http_proxy"}) : first_env({"https_proxy", "HTTPS_PROXY"});
  if (proxy.empty()) proxy = first_env({"all_proxy", "ALL_PROXY"});
  if (proxy.empty() || no_proxy_excepts(first_env({"no_proxy", "NO_PROXY"}), url.host)) return {};
  return proxy;
}

// A host QUILLORY_ENDPOINTS' connect_to names (a test's stand-in for a public host).
bool routed_host(const Url& url) {
  for (const auto& entry : endpoints::connect_to()) {
    std::string_view target = entry;
    auto colon = target.find(':');
    std::string_view entry_host = target.substr(0, colon);
    std::string_view rest = colon == std::string_view::npos ? "" : target.substr(colon + 1);
    std::string_view entry_port = rest.substr(0, rest.find(':'));
    if (!entry_host.empty() && iequals(entry_host, url.host) &&
        (entry_port.empty() || entry_port == std::to_string(url.port)))
      return true;
  }
  return false;
}

bool carries_credentials(const Request& request, const Url& url) {
  if (!url.user.empty() || !url.password.empty() || request.bearer || request.basic) return true;
  return std::any_of(request.headers.begin(), request.headers.end(), [](const Header& h) {
    return h.sensitive || iequals(h.name, "Authorization") ||
           iequals(h.name, "Proxy-Authorization");
  });
}

std::string with_query(const std::string& url, const Pairs& query) {
  if (query.empty()) return url;
  auto fragment = url.find('#');
  std::string head = url.substr(0, fragment);
  std::string tail = fragment == std::string::npos ? "" : url.substr(fragment);
  auto mark = head.find('?');
  if (mark == std::string::npos)
    head += '?';
  else if (mark + 1 != head.size() && head.back() != '&')
    head += '&';
  return head + form_encode(query) + tail;
}

// A new status line starts another response's headers (a 100 Continue's, say).
long status_of_line(std::string_view line) {
  auto space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  long status = 0;
  for (char c : line.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One hop: its response, the body's bookkeeping and why an address was refused, if it was.
struct Transfer {
  Response response;
  const Request* request = nullptr;
  bool follow = false;  // a redirect answer's body is not wanted
  bool too_large = false;
  bool stopped = false;  // the body was not wanted or the sink had enough: not an error
  std::size_t received = 0;
  // Every reach but service: the address is checked, and may be loopback or private only when
  // allowed.
  bool check_address = false;
  bool private_allowed = false;
  std::string proxy{};  // "" for none
  // A CURLOPT_RESOLVE entry holding libcurl to the addresses judged before sending; "" for none.
  std::string pinned{};
  std::string refused_address{};
  // What a callback threw (an allocation when memory has run out, a sink's own failure): thrown
  // again once libcurl has returned.
  std::exception_ptr thrown{};
};

// libcurl is C: nothing may unwind through it. A callback that throws ends the transfer with
// `failed` instead, and perform() throws it after libcurl has returned.
template <class Result, class Callback>
Result guarded(Transfer* transfer, Result failed, Callback callback) noexcept {
  try {
    return callback();
  } catch (...) {
    transfer->thrown = std::current_exception();
    return failed;
  }
}

size_t receive_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const Request& request = *transfer->request;
  size_t n = size * count;
  if (!request.read_body || (transfer->follow && is_redirect(transfer->response.status) &&
                             !transfer->response.header("Location").empty())) {
    transfer->stopped = true;
    return 0;  // the head is all that was wanted
  }
  if (transfer->received + n > request.max_body) {
    transfer->too_large = true;
    return 0;  // stops the transfer with CURLE_WRITE_ERROR
  }
  transfer->received += n;
  if (request.on_data) {
    if (request.on_data(std::string_view(data, n))) return n;
    transfer->stopped = true;
    return 0;
  }
  std::string& body = transfer->response.body;
  // Grows by doubling, and past half the limit straight to the limit: a body at the limit holds
  // the limit, and no late step copies a nearly full buffer. std::string::reserve would round a
  // growing capacity up to twice the old one, past the limit; an empty string reserves exactly.
  if (body.size() + n > body.capacity()) {
    std::size_t capacity = std::max(body.capacity() * 2, body.size() + n);
    if (capacity > request.max_body / 2) capacity = request.max_body;
    std::string grown;
    grown.reserve(capacity);
    grown.append(body);
    body.swap(grown);
  }
  body.append(data, n);
  return n;
}

// A return other than the size given stops the transfer with CURLE_WRITE_ERROR.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  return guarded(static_cast<Transfer*>(user), size_t{0},
                 [&] { return receive_body(data, size, count, user); });
}

size_t receive_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    transfer->response.headers.clear();
    transfer->response.status = status_of_line(line);
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  std::string_view name = line.substr(0, colon);
  // A stated length within the limit is reserved once (the decoded body may still outgrow it).
  const Request& request = *transfer->request;
  bool skipped = transfer->follow && is_redirect(transfer->response.status);
  if (iequals(name, "Content-Length") && !request.on_data && !skipped &&
      transfer->response.body.empty()) {
    std::size_t length = 0;
    bool digits = !value.empty() && value.size() < 19;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    if (digits) length = std::stoull(std::string(value));
    if (digits && length <= request.max_body) transfer->response.body.reserve(length);
  }
  transfer->response.headers.emplace_back(std::string(name), std::string(value));
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  return guarded(static_cast<Transfer*>(user), size_t{0},
                 [&] { return receive_header(data, size, count, user); });
}

std::string address_text(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw =
      address->sa_family == AF_INET6
          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)
          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
  inet_ntop(address->sa_family, raw, text, sizeof text);
  return text;
}

// The local address a host names as written, before any look-up: a loopback name, or an address
// literal that is not public (libcurl's parser already wrote 2130706433 or 0177.1 as 127.0.0.1).
// "" for any other host, which is checked once resolved.
std::string local_host_text(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  std::string name = ascii_lower(host);
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name == "localhost" || name.ends_with(".localhost")) return name;
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const sockaddr* address = nullptr;
  if (inet_pton(AF_INET, name.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    address = reinterpret_cast<const sockaddr*>(&v4);
  } else if (inet_pton(AF_INET6, name.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    address = reinterpret_cast<const sockaddr*>(&v6);
  }
  if (!address || addresses::standing(address) == addresses::Standing::public_) return {};
  return address_text(address);
}

std::string refusal(const std::string& url, const std::string& address) {
  return fmt::format("Refusing to fetch {}: it leads to the local address {}", redact_url(url),
                     address);
}

curl_socket_t judged_socket(void* user, curl_sockaddr* address) {
  auto* transfer = static_cast<Transfer*>(user);
  using addresses::Standing;
  // Through a proxy the only connection is the proxy's, which the user configured; the target
  // was checked before sending.
  auto standing =
      !transfer->proxy.empty() ? Standing::public_ : addresses::standing(&address->addr);
  if (standing == Standing::link_local ||
      (standing == Standing::local && !transfer->private_allowed)) {
    transfer->refused_address = address_text(&address->addr);
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  return guarded(static_cast<Transfer*>(user), CURL_SOCKET_BAD,
                 [&] { return judged_socket(user, address); });
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw Error("Out of memory");
  list.release();
  list.reset(grown);
}

bool credential_name(std::string_view name) {
  std::string key;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) key += ascii_lower(c);
  static constexpr std::array<std::string_view, 7> suffixes = {
      "key", "token", "secret", "signature", "sig", "password", "passwd"};
  return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view s) {
    return key.size() >= s.size() && key.compare(key.size() - s.size(), s.size(), s) == 0;
  });
}

const char* reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return nullptr;
  }
}

// The charset parameter of a Content-Type value, unquoted; "" when there is none.
std::string charset_of(std::string_view content_type) {
  std::string lowered = ascii_lower(content_type);
  auto at = lowered.find("charset=");
  if (at == std::string::npos) return {};
  std::string_view value = std::string_view(content_type).substr(at + 8);
  value = value.substr(0, value.find(';'));
  std::string out(value);
  out.erase(std::remove_if(out.begin(), out.end(),
                           [](char c) { return c == '"' || c == '\'' || c == ' '; }),
            out.end());
  return out;
}

}  // namespace

Request& Request::header(std::string name, std::string value) {
  headers.push_back({std::move(name), std::move(value), false});
  return *this;
}

Request& Request::sensitive_header(std::string name, std::string value) {
  headers.push_back({std::move(name), std::move(value), true});
  return *this;
}

Request& Request::param(std::string name, std::string value) {
  query.emplace_back(std::move(name), std::move(value));
  return *this;
}

Request& Request::json(const nlohmann::json& value) {
  body = {Body::Kind::json, value.dump(), "application/json"};
  return *this;
}

Request& Request::form(const Pairs& fields) {
  body = {Body::Kind::form, form_encode(fields), "application/x-www-form-urlencoded"};
  return *this;
}

Request& Request::text(std::string value, std::string content_type) {
  body = {Body::Kind::text, std::move(value), std::move(content_type)};
  return *this;
}

Request& Request::bytes(std::string value, std::string content_type) {
  body = {Body::Kind::bytes, std::move(value), std::move(content_type)};
  return *this;
}

std::string Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return value;
  return {};
}

std::vector<std::string> Response::cookies() const {
  std::vector<std::string> out;
  for (const auto& [key, value] : headers)
    if (iequals(key, "Set-Cookie")) out.push_back(value);
  return out;
}

Pairs Response::header_list() const {
  Pairs out;
  out.reserve(headers.size());
  for (const auto& [name, value] : headers) {
    bool printable = std::all_of(value.begin(), value.end(), [](char c) {
      auto u = static_cast<unsigned char>(c);
      return u == '\t' || (u >= 0x20 && u <= 0x7e);
    });
    out.emplace_back(ascii_lower(name), printable ? value : std::string());
  }
  return out;
}

std::string Response::decoded_text() const {
  return platform::unicode::from_charset(body, charset_of(header("Content-Type")));
}

nlohmann::json Response::json() const {
  auto value = platform::read_json(body);
  if (value.is_discarded()) throw Error("The reply is not valid JSON");
  return value;
}

namespace {

bool holds_line_break(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Refuses header text that would end a header line early, naming the header, never its value.
void check_header_text(const Request& request, const std::string& host) {
  auto refuse = [&](std::string_view name) {
    throw Error(fmt::format("The {} header for {} holds a line break or a NUL byte", name, host));
  };
  for (const auto& h : request.headers) {
    if (holds_line_break(h.name))
      throw Error(fmt::format("A header name for {} holds a line break or a NUL byte", host));
    if (holds_line_break(h.value)) refuse(h.name);
  }
  if (request.bearer && holds_line_break(*request.bearer)) refuse("Authorization");
  if (request.basic &&
      (holds_line_break(request.basic->first) || holds_line_break(request.basic->second)))
    refuse("Authorization");
  if (holds_line_break(request.user_agent)) refuse("User-Agent");
}

struct Hop {
  std::string url;
  Url parts;
  std::string method;
  bool with_body = true;
};

// Every address a name resolves to here, looked up as libcurl looks it up (either family); empty
// when it does not resolve, nullopt when the deadline came first. The look-up runs on a thread of
// its own, as libcurl's resolver does, so that the request's deadline bounds the wait.
std::optional<std::vector<sockaddr_storage>> look_up(
    const std::string& name, std::chrono::steady_clock::time_point deadline) {
  struct State {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::vector<sockaddr_storage> found;
  };
  auto state = std::make_shared<State>();
  std::thread([state, name] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::vector<sockaddr_storage> found;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) == 0) {
      for (const addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        sockaddr_storage address{};
        std::memcpy(&address, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof address));
        found.push_back(address);
      }
      freeaddrinfo(list);
    }
    std::lock_guard lock(state->mutex);
    state->found = std::move(found);
    state->done = true;
    state->done_cv.notify_all();
  }).detach();
  std::unique_lock lock(state->mutex);
  if (!state->done_cv.wait_until(lock, deadline, [&] { return state->done; })) return std::nullopt;
  return std::move(state->found);
}

// The proxy kinds that take the target's name and resolve it themselves (libcurl's spellings of
// http, https, SOCKS4a and SOCKS5h, in any case).
constexpr std::string_view kProxiesResolvingNames[] = {"http", "https", "socks4a", "socks5h"};

// Whether libcurl hands the proxy an address it resolves here (SOCKS4, spelt socks4 or socks, and
// SOCKS5). The kind is read as libcurl reads the proxy text: with its own URL parser, a missing
// scheme guessed (http, or ftp for "ftp.…"), one to three slashes after it. A text libcurl
// refuses never connects; it counts as taking an address, so no name is left to libcurl.
bool proxy_takes_address(std::string_view proxy) {
  if (proxy.empty()) return false;  // none: the connection itself is checked
  UrlHandle u;
  if (!u.set_url(proxy, CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME)) return true;
  const std::string scheme = ascii_lower(u.get(CURLUPART_SCHEME));
  for (std::string_view kind : kProxiesResolvingNames)
    if (scheme == kind) return false;
  return true;
}

// Judges a hop's target before anything is sent, the same way through a proxy of any kind or
// none: a local name or address literal as written, otherwise every address the name resolves to
// here. Returns the CURLOPT_RESOLVE entry that holds libcurl to the addresses judged, so that the
// one it connects to, or hands a socks proxy, is one of them; "" for a literal, and for a name
// that does not resolve here (left to a proxy that resolves names; without one libcurl fails).
std::string judged_target(const Hop& hop, const Transfer& transfer,
                          std::chrono::steady_clock::time_point deadline) {
  const std::string& host = hop.parts.host;
  if (auto standing = addresses::literal_standing(host)) {
    // A link-local literal is refused even as typed.
    if (*standing == addresses::Standing::link_local || !transfer.private_allowed)
      if (std::string local = local_host_text(host); !local.empty())
        throw Error(refusal(hop.url, local));
    return {};
  }
  if (!transfer.private_allowed)
    if (std::string local = local_host_text(host); !local.empty())
      throw Error(refusal(hop.url, local));
  // libcurl looks an international name up in its ASCII form.
  UrlHandle u;
  std::string name = u.set_url(hop.url) ? u.get(CURLUPART_HOST, CURLU_PUNYCODE) : std::string();
  if (name.empty()) name = host;
  auto in_time = [&](const std::string& spelling) {
    auto found = look_up(spelling, deadline);
    if (!found) throw Error(fmt::format("Request to {} failed: timed out", host));
    return std::move(*found);
  };
  const auto found = in_time(name);
  auto judged = found;
  // A proxy may read "name." as "name" (Squid does), which can resolve where "name." does not.
  if (std::string bare = name; bare.ends_with('.')) {
    while (bare.ends_with('.')) bare.pop_back();
    if (!bare.empty())
      for (const auto& address : in_time(bare)) judged.push_back(address);
  }
  for (const auto& stored : judged) {
    const auto* address = reinterpret_cast<const sockaddr*>(&stored);
    auto standing = addresses::standing(address);
    if (standing == addresses::Standing::link_local ||
        (standing == addresses::Standing::local && !transfer.private_allowed))
      throw Error(refusal(hop.url, address_text(address)));
  }
  if (found.empty()) {
    if (proxy_takes_address(transfer.proxy))
      throw Error(fmt::format("Request to {} failed: Could not resolve host: {}", host, name));
    return {};
  }
  std::string pinned = fmt::format("{}:{}:", name, hop.parts.port);
  for (std::size_t i = 0; i < found.size(); ++i) {
    std::string text = address_text(reinterpret_cast<const sockaddr*>(&found[i]));
    if (i > 0) pinned += ',';
    pinned += found[i].ss_family == AF_INET6 ? "[" + text + "]" : text;
  }
  return pinned;
}

std::string origin_of(const Url& url) {
  return fmt::format("{}://{}:{}", ascii_lower(url.scheme), ascii_lower(url.host), url.port);
}

std::string mib_text(std::size_t bytes) {
  constexpr std::size_t mib = std::size_t{1} << 20;
  if (bytes % mib == 0) return std::to_string(bytes / mib);
  return fmt::format("{:.2f}", static_cast<double>(bytes) / mib);
}

// The handle of one exchange. Requests to configured services take this thread's kept handle,
// whose open connections (and TLS sessions) libcurl reuses from one transfer to the next (a
// request that is not safe to repeat opens its own connection on it, see perform()); an
// outside address takes a fresh one, so every hop of it opens (and checks) its own connection and
// never rides on one opened without the check. Options are reset after every use, so nothing of
// one request (callbacks, credentials, time-out) reaches the next.
class Handle {
 public:
  explicit Handle(bool reuse) {
    thread_local Kept kept;
    // A request made from inside another's callback gets its own handle.
    if (reuse && !kept.busy) {
      if (!kept.curl) kept.curl = curl_easy_init();
      if (kept.curl) {
        kept_ = &kept;
        kept.busy = true;
        curl_ = kept.curl;
        return;
      }
    }
    curl_ = curl_easy_init();
    if (!curl_) throw Error("Out of memory");
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (!kept_) {
      curl_easy_cleanup(curl_);
      return;
    }
    curl_easy_reset(curl_);  // keeps the live connections
    kept_->busy = false;
  }
  CURL* get() const { return curl_; }

 private:
  struct Kept {
    CURL* curl = nullptr;
    bool busy = false;
    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept() {
      if (curl) curl_easy_cleanup(curl);
    }
  };
  CURL* curl_ = nullptr;
  Kept* kept_ = nullptr;
};

// libcurl sends a request again, unasked, when the kept connection it rode closes before any
// answer byte; only these may be sent twice.
bool safe_to_repeat(const std::string& method) {
  return method == "GET" || method == "HEAD";
}

// One request-response exchange.
void perform(const Request& request, const Hop& hop, Transfer& transfer,
             std::chrono::steady_clock::time_point deadline, const std::string& service) {
  Handle handle(!transfer.check_address);
  CURL* curl = handle.get();
  if (!safe_to_repeat(hop.method)) {
    // A connection of its own, closed afterwards: a failure is reported, never retried.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  }
  char error_text[CURL_ERROR_SIZE] = {};
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  const std::string& host = hop.parts.host;
  if (left.count() <= 0) throw Error(fmt::format("Request to {} failed: timed out", host));

  curl_easy_setopt(curl, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.accept_encoding) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  if (transfer.check_address) {
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &transfer);
  }
  std::string agent =
      request.user_agent.empty() ? std::string("Quillory/") + QUILLORY_VERSION : request.user_agent;
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());

  std::shared_ptr<const std::string> bundle;
  if (auto extra = endpoints::ca_file()) {
    bundle = ca_bundle(*extra);
    curl_blob blob{const_cast<char*>(bundle->data()), bundle->size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  }
  Slist connect_to;
  for (const auto& entry : endpoints::connect_to()) append(connect_to, entry);
  if (connect_to) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to.get());
  // An empty proxy means none; the empty no_proxy keeps libcurl from reading the environment's.
  curl_easy_setopt(curl, CURLOPT_PROXY, transfer.proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  Slist pinned;
  if (!transfer.pinned.empty()) {
    append(pinned, transfer.pinned);
    curl_easy_setopt(curl, CURLOPT_RESOLVE, pinned.get());
  }

  if (request.bearer) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
    curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, request.bearer->c_str());
  } else if (request.basic) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.basic->first.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.basic->second.c_str());
  }

  Slist headers;
  bool has_content_type = false;
  for (const auto& h : request.headers) {
    has_content_type = has_content_type || iequals(h.name, "Content-Type");
    // "Name:" would remove a header in curl; "Name;" sends it empty.
    append(headers, h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  append(headers, "Expect:");  // no 100-continue round trip before larger bodies

  const std::string& method = hop.method;
  bool sends_body = hop.with_body && (request.body.kind != Body::Kind::none || method == "POST" ||
                                      method == "PUT" || method == "PATCH");
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (sends_body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.data.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data.data());
    if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!has_content_type)
      append(headers, request.body.content_type.empty()
                          ? "Content-Type:"  // not curl's form default for an empty body
                          : "Content-Type: " + request.body.content_type);
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  CURLcode rc = curl_easy_perform(curl);
  if (transfer.thrown) std::rethrow_exception(transfer.thrown);
  if (!transfer.refused_address.empty()) throw Error(refusal(hop.url, transfer.refused_address));
  // Once the request went out the peer may have acted on it: the caller that must not send a
  // create twice is told so.
  long sent = 0;
  curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
  auto fail = [&](std::string text) -> void {
    if (sent > 0) throw MaybeDelivered(text);
    throw Error(text);
  };
  if (transfer.too_large)
    fail(fmt::format("{} answered more than {} MB", service, mib_text(request.max_body)));
  // One text for every time-out, whichever phase libcurl was in, so the screens can word it.
  if (rc == CURLE_OPERATION_TIMEDOUT) fail(fmt::format("Request to {} failed: timed out", host));
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.stopped)) {
    std::string detail = error_text[0] ? error_text : curl_easy_strerror(rc);
    fail(fmt::format("Request to {} failed: {}", host, detail));
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    transfer.response.final_url = effective;
}

}  // namespace

std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  UrlHandle u;
  if (!u.set_url(base)) return std::nullopt;
  if (curl_url_set(u.h, CURLUPART_URL, location.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
    return std::nullopt;
  curl_url_set(u.h, CURLUPART_FRAGMENT, nullptr, 0);
  return u.get(CURLUPART_URL);
}

namespace {
std::atomic<std::chrono::milliseconds::rep> g_least_timeout{0};
}  // namespace

std::chrono::milliseconds set_least_timeout(std::chrono::milliseconds least) {
  return std::chrono::milliseconds(g_least_timeout.exchange(least.count()));
}

Response send(const Request& request) {
  auto url = parse_url(request.url);
  std::string host = url && !url->host.empty() ? url->host : redact_url(request.url);
  if (request.timeout.count() <= 0)
    throw Error(fmt::format("The request to {} has no time-out", host));
  if (!url) throw Error(fmt::format("Invalid URL: {}", redact_url(request.url)));
  bool credentials = carries_credentials(request, *url);
  if (credentials && ascii_lower(url->scheme) != "https" && !is_loopback_host(url->host))
    throw Error(fmt::format("Refusing to send credentials over plain http to {}", host));
  if (request.bearer && request.basic)
    throw Error(fmt::format("The request to {} carries two kinds of authentication", host));
  check_header_text(request, host);
  const std::string service = request.service.empty() ? host : request.service;

  global_init();
  const auto timeout = std::max({request.timeout, std::chrono::milliseconds(g_least_timeout.load()),
                                 endpoints::least_timeout()});
  // A time-out past the clock's range (a least time-out near the 64-bit maximum) ends with it.
  const auto now = std::chrono::steady_clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::time_point::max() - now);
  const auto deadline = now + std::min(timeout, room);
  Hop hop{with_query(request.url, request.query), *url, request.method, true};
  // Redirects are followed here rather than by libcurl so that every hop passes the origin
  // and address rules below.
  constexpr int kMaxRedirects = 10;
  for (int redirects = 0;; ++redirects) {
    Transfer transfer;
    transfer.request = &request;
    transfer.follow = request.follow_redirects;
    transfer.check_address = request.reach != Reach::service;
    // A typed host keeps its standing on every hop; a routed host stands in for a public one.
    transfer.private_allowed = routed_host(hop.parts) || (request.reach == Reach::outside &&
                                                          iequals(hop.parts.host, url->host));
    transfer.proxy = proxy_of(hop.parts);
    if (transfer.check_address && !routed_host(hop.parts))
      transfer.pinned = judged_target(hop, transfer, deadline);
    perform(request, hop, transfer, deadline, service);

    Response& response = transfer.response;
    std::string location = response.header("Location");
    if (!request.follow_redirects || !is_redirect(response.status) || location.empty())
      return std::move(response);
    if (redirects == kMaxRedirects)
      throw Error(fmt::format("Request to {} failed: more than {} redirects", host, kMaxRedirects));

    auto target = resolve_location(hop.url, location);
    auto parts = target ? parse_url(*target) : std::nullopt;
    if (!parts) throw Error(fmt::format("{} redirected to an invalid address", service));
    std::string scheme = ascii_lower(parts->scheme);
    if (scheme != "http" && scheme != "https")
      throw Error(fmt::format("Request to {} failed: redirected to {}, which is not http or https",
                              host, redact_url(*target)));
    if (credentials && origin_of(*parts) != origin_of(hop.parts))
      throw Error(
          fmt::format("{} redirected the request to {}; it carries credentials and only "
                      "follows redirects to the same scheme, host and port",
                      service, redact_url(*target)));
    // libcurl's rules: 303 turns anything but HEAD into GET, 301 and 302 turn POST into GET.
    long status = response.status;
    if ((status == 303 && hop.method != "HEAD") ||
        ((status == 301 || status == 302) && hop.method == "POST")) {
      hop.method = "GET";
      hop.with_body = false;
    }
    hop.url = *target;
    hop.parts = *parts;
  }
}

std::string redact_url(std::string_view url) {
  std::string out(url);
  auto fragment = out.find('#');
  std::string tail = fragment == std::string::npos ? "" : out.substr(fragment);
  out.resize(std::min(fragment, out.size()));

  if (auto scheme_end = out.find("://"); scheme_end != std::string::npos) {
    auto start = scheme_end + 3;
    auto end = std::min(out.find_first_of("/?", start), out.size());
    auto at = out.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start) out.replace(start, at - start, "***");
  }

  auto mark = out.find('?');
  if (mark == std::string::npos) return out + tail;
  std::string query = out.substr(mark + 1);
  out.resize(mark + 1);
  size_t pos = 0;
  while (true) {
    auto amp = query.find('&', pos);
    std::string_view part(query.data() + pos,
                          (amp == std::string::npos ? query.size() : amp) - pos);
    auto eq = part.find('=');
    if (eq != std::string_view::npos && credential_name(part.substr(0, eq))) {
      out.append(part.substr(0, eq + 1));
      out += "***";
    } else {
      out.append(part);
    }
    if (amp == std::string::npos) break;
    out += '&';
    pos = amp + 1;
  }
  return out + tail;
}

std::string url_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string form_encode(const Pairs& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += url_encode(name);
    out += '=';
    out += url_encode(value);
  }
  return out;
}

std::optional<Url> parse_url(std::string_view text) {
  UrlHandle u;
  if (!u.set_url(text)) return std::nullopt;
  Url url;
  url.scheme = u.get(CURLUPART_SCHEME);
  url.user = u.get(CURLUPART_USER);
  url.password = u.get(CURLUPART_PASSWORD);
  url.host = u.get(CURLUPART_HOST);
  std::string port = u.get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  url.port = port.empty() ? -1 : std::stoi(port);
  url.path = u.get(CURLUPART_PATH);
  url.query = u.get(CURLUPART_QUERY);
  url.fragment = u.get(CURLUPART_FRAGMENT);
  return url;
}

std::string proxy_for(std::string_view url) {
  auto parts = parse_url(url);
  return parts ? proxy_of(*parts) : std::string();
}

bool is_loopback_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (iequals(host, "localhost")) return true;
  std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string rebase(std::string_view url, std::string_view service_key) {
  auto base = endpoints::base(service_key);
  if (!base) return std::string(url);
  UrlHandle b;
  if (!b.set_url(*base))
    throw Error(
        fmt::format("The endpoint for {} is not a URL: {}", service_key, redact_url(*base)));
  UrlHandle u;
  if (!u.set_url(url)) return std::string(url);

  std::string prefix = b.get(CURLUPART_PATH);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  std::string path = prefix + u.get(CURLUPART_PATH);
  std::string port = b.get(CURLUPART_PORT);

  curl_url_set(u.h, CURLUPART_SCHEME, b.get(CURLUPART_SCHEME).c_str(), CURLU_NON_SUPPORT_SCHEME);
  curl_url_set(u.h, CURLUPART_HOST, b.get(CURLUPART_HOST).c_str(), 0);
  curl_url_set(u.h, CURLUPART_PORT, port.empty() ? nullptr : port.c_str(), 0);
  curl_url_set(u.h, CURLUPART_PATH, path.c_str(), 0);
  if (std::string user = b.get(CURLUPART_USER); !user.empty()) {
    curl_url_set(u.h, CURLUPART_USER, user.c_str(), 0);
    std::string password = b.get(CURLUPART_PASSWORD);
    curl_url_set(u.h, CURLUPART_PASSWORD, password.empty() ? nullptr : password.c_str(), 0);
  }
  return u.get(CURLUPART_URL);
}

std::string status_text(long status, UnknownPhrase unknown) {
  const char* phrase = reason_phrase(status);
  if (!phrase && unknown == UnknownPhrase::placeholder) phrase = "<unknown status code>";
  return phrase ? fmt::format("{} {}", status, phrase) : std::to_string(status);
}

}  // namespace platform::http

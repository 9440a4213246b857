#include "platform/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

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

  bool set_url(std::string_view url) {
    std::string text(url);
    return h && curl_url_set(h, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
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

struct Transfer {
  Response response;
  std::size_t max_body = 0;
  bool too_large = false;
  bool skip_body = false;
  bool body_skipped = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (transfer->skip_body) {
    transfer->body_skipped = true;
    return 0;  // the head is all that was wanted
  }
  if (transfer->max_body && transfer->response.body.size() + n > transfer->max_body) {
    transfer->too_large = true;
    return 0;  // stops the transfer with CURLE_WRITE_ERROR
  }
  transfer->response.body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A new status line starts the headers of a redirect's target or follows a 100 Continue.
  if (line.substr(0, 5) == "HTTP/") {
    transfer->response.headers.clear();
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  transfer->response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return n;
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

Response send(const Request& request) {
  auto url = parse_url(request.url);
  std::string host = url && !url->host.empty() ? url->host : redact_url(request.url);
  if (request.timeout.count() <= 0)
    throw Error(fmt::format("The request to {} has no time-out", host));
  if (!url) throw Error(fmt::format("Invalid URL: {}", redact_url(request.url)));
  if (carries_credentials(request, *url) && ascii_lower(url->scheme) != "https" &&
      !is_loopback_host(url->host))
    throw Error(fmt::format("Refusing to send credentials over plain http to {}", host));
  if (request.bearer && request.basic)
    throw Error(fmt::format("The request to {} carries two kinds of authentication", host));

  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) throw Error("Out of memory");
  CURL* curl = handle.get();

  std::string full_url = with_query(request.url, request.query);
  Transfer transfer;
  transfer.max_body = request.max_body;
  transfer.skip_body = !request.read_body;
  char error_text[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, full_url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.accept_encoding) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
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
  if (bypass_proxy(url->host)) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");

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

  const std::string& method = request.method;
  bool sends_body = request.body.kind != Body::Kind::none || method == "POST" || method == "PUT" ||
                    method == "PATCH";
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
  if (transfer.too_large) throw Error("response too large");
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.body_skipped)) {
    std::string detail = error_text[0] ? error_text : curl_easy_strerror(rc);
    throw Error(fmt::format("Request to {} failed: {}", host, detail));
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    transfer.response.final_url = effective;
  return std::move(transfer.response);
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

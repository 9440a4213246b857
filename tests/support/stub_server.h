#pragma once
// A scriptable HTTP(S) server on 127.0.0.1 for tests: answers routes with canned or computed
// replies and records every request it receives, matched or not.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method{};
  std::string path{};    // percent-decoded, without the query
  std::string target{};  // as sent: path and query, still encoded
  Pairs query{};         // decoded, in order
  Pairs headers{};
  std::string body{};
  int remote_port = 0;  // the client's port: requests on one connection share it

  // First header of that name (case-insensitive), or "".
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  // First query parameter of that name, or "".
  std::string param(std::string_view name) const;
  // The body parsed as JSON (throws on invalid JSON).
  nlohmann::json json() const;
  // The body parsed as application/x-www-form-urlencoded.
  Pairs form() const;
};

struct StubReply {
  int status = 200;
  std::string body{};
  std::string content_type = "application/json";
  Pairs headers{};
  std::chrono::milliseconds delay{0};  // before answering; cut short when the server stops
  // When set, the body is sent chunked instead: piece(i) is the i-th piece, "" ends it. Pieces
  // go on until then, the client leaves or the server stops.
  std::function<std::string(std::size_t index)> piece{};
  // The request is read and recorded, and its connection closed without an answer (plain HTTP).
  bool hang_up = false;
};

// `inflated` zero bytes, gzip-compressed (about 1 KB per MB): a small answer that decodes large.
std::string gzip_zeros(std::size_t inflated);
// Pieces for StubReply::piece of a gzip stream of zeros that never ends, each piece `inflated`
// bytes once decoded; sent with Content-Encoding: gzip it is endless at little cost on the wire.
std::function<std::string(std::size_t index)> endless_gzip_zeros(std::size_t inflated);

// A throw-away CA and a server certificate for one host name and its subdomains (plus IP
// 127.0.0.1), as PEM files in a temporary folder that the destructor removes.
class TestCertificates {
 public:
  explicit TestCertificates(const std::string& host);
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  std::filesystem::path dir;
  std::string ca_file;    // the CA certificate, to trust
  std::string cert_file;  // the server certificate
  std::string key_file;   // the server's private key
};

class StubServer {
 public:
  using Handler = std::function<StubReply(const RecordedRequest&)>;

  struct Tls {
    std::string cert_file{};
    std::string key_file{};
  };

  // One request per connection, or connections kept open for more, however long a client
  // leaves one idle (stopping ends the idle ones).
  enum class Connections { one_request, kept };

  // Binds 127.0.0.1 on a free port and serves on its own thread until destroyed.
  StubServer();
  explicit StubServer(Connections connections);
  explicit StubServer(const Tls& tls);
  ~StubServer();
  StubServer(const StubServer&) = delete;
  StubServer& operator=(const StubServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (https for the TLS variant).
  std::string url() const;

  // Routes match the method and the decoded path exactly; a path ending in "*" matches by
  // prefix, and exact routes win. A later registration for the same route replaces the earlier.
  void on(std::string method, std::string path, Handler handler);
  void reply(std::string method, std::string path, int status, std::string body,
             std::string content_type = "application/json");
  void reply(std::string method, std::string path, StubReply reply);
  // Replies given in order, one per request; the last one repeats.
  void replies(std::string method, std::string path, std::vector<StubReply> replies);

  std::vector<RecordedRequest> requests() const;
  std::size_t count(std::string_view method, std::string_view path) const;
  // Waits until at least n requests have arrived in all.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout);

 private:
  void start(Connections connections = Connections::one_request);
  StubReply answer(const RecordedRequest& request);
  bool stopping() const;

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::vector<RecordedRequest> requests_;
};

// The time-out no request of a test goes below, in the test programs and in the programs they
// start: far past what a stub needs on a busy machine, well inside a test's own limit.
inline constexpr std::chrono::milliseconds kLeastTimeout = std::chrono::minutes(2);

// A loopback port the kernel had free a moment ago: nothing listens there (until someone binds
// it), so connections are refused.
int free_loopback_port();

}  // namespace testsupport

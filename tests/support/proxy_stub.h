#pragma once
// An HTTP proxy on 127.0.0.1 for tests, and the proxy variables of the environment for a while.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Speaks the proxy side of HTTP: an absolute-form request ("GET http://host/x HTTP/1.1") goes on
// in origin form, and a CONNECT opens a tunnel, both to the loopback port routed for the host and
// port the client names ("images.example:80"). An unrouted target gets 502. On the same port it
// speaks SOCKS5 (no authentication): a CONNECT to a name or an address ("127.0.0.1:8080",
// "[::1]:8080") opens a tunnel the same way, recorded as "SOCKS5 CONNECT images.example:80"; an
// unrouted one is "host unreachable". It speaks SOCKS4 as well (an IPv4 address), recorded as
// "SOCKS4 CONNECT 127.0.0.1:8080". One connection at a time; each request line is recorded as
// received.
class ProxyStub {
 public:
  explicit ProxyStub(std::map<std::string, int> routes);
  ~ProxyStub();
  ProxyStub(const ProxyStub&) = delete;
  ProxyStub& operator=(const ProxyStub&) = delete;

  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:PORT"
  // "socks5://127.0.0.1:PORT" (libcurl resolves the target's name) or with another kind
  // ("socks5h": the proxy does).
  std::string socks_url(const std::string& kind = "socks5") const;
  std::vector<std::string> request_lines() const;
  // The connections made to the proxy so far, request or none, counted once every one made
  // before this call has been handled (the proxy takes them one at a time, in order).
  std::size_t connections();

 private:
  void serve();
  void handle(int client);
  void handle_socks4(int client);
  void handle_socks5(int client);
  // Records the request line and connects to the loopback port routed for the authority; -1
  // when none is.
  int open_route(const std::string& line, const std::string& authority);
  bool read_exactly(int client, char* into, std::size_t n);

  std::map<std::string, int> routes_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::size_t accepted_ = 0, counts_ = 0;  // counts_: those of connections() itself
};

// A name of this machine that resolves here, through the hosts file, to loopback or private
// addresses only: the machine's own host name, else a loopback name Debian's hosts file lists.
// Throws when none does.
struct LocalName {
  std::string name;
  std::vector<std::string> addresses;  // as the look-up gives them, IPv6 in brackets
};
LocalName name_of_this_machine();

// Sets the named proxy variables (http_proxy, https_proxy, HTTPS_PROXY, HTTP_PROXY, all_proxy,
// ALL_PROXY, no_proxy, NO_PROXY) and clears the others of them; the destructor puts back what
// the process had.
class ProxyEnv {
 public:
  explicit ProxyEnv(const std::map<std::string, std::string>& values);
  ~ProxyEnv();
  ProxyEnv(const ProxyEnv&) = delete;
  ProxyEnv& operator=(const ProxyEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace testsupport

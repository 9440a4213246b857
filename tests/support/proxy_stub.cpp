/*
 * Runs a small proxy on a thread of its own and changes the environment variables that would lead
 * a client to it. serve() takes one connection at a time and handle() picks the protocol by its
 * first byte; each protocol works out a "host:port" authority, looks it up in the routes, connects
 * to the loopback port found there and then copies bytes both ways. The recorded lines and the two
 * counters are shared with the test's thread under mutex_, while the routes stay unchanged once
 * the thread runs. A byte in the wake pipe ends each wait, so the destructor can join.
 */
#include "support/proxy_stub.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/addresses.h"

namespace testsupport {
namespace {

constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY",
                                           "all_proxy",  "ALL_PROXY",   "no_proxy",    "NO_PROXY"};

// send may take only part of the data, so the loop goes on with what is left. MSG_NOSIGNAL turns a
// closed peer into an error here instead of a SIGPIPE that would end the test process; the rest of
// the data is then dropped.
void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Returns a connected descriptor that the caller must close, or -1 when nothing accepts on the
// port.
int connect_loopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Bytes both ways until either side closes or the proxy stops.
void pipe_both_ways(int a, int b, int wake) {
  char buffer[16384];
  for (;;) {
    pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {wake, POLLIN, 0}};
    if (poll(fds, 3, -1) <= 0 || fds[2].revents) return;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a hang-up or an error leads to recv as well, which then
      // reports the end.
      if (!fds[i].revents) continue;
      ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
      // The end of one direction ends both; the callers close the two descriptors.
      if (n <= 0) return;
      send_all(i == 0 ? b : a, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
}

}  // namespace

ProxyStub::ProxyStub(std::map<std::string, int> routes) : routes_(std::move(routes)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 in the zeroed address lets the system choose a free port, which getsockname then writes
  // back into addr. The wake pipe has to exist before the thread starts, since serve() polls it
  // from its first round.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error("proxy stub: cannot listen on 127.0.0.1");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ProxyStub::~ProxyStub() {
  // The byte is not read by anyone, so the pipe stays readable and every later poll sees it too,
  // however deep in a handler the thread is. The descriptors are closed after the join because the
  // thread uses them until then.
  [[maybe_unused]] auto woken = ::write(wake_[1], "x", 1);
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string ProxyStub::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string ProxyStub::socks_url(const std::string& kind) const {
  return kind + "://127.0.0.1:" + std::to_string(port_);
}

// Makes a connection of its own and waits for the answer to "#". As the proxy takes connections in
// order, the answer proves that the earlier ones are done; an open tunnel before it makes this
// call wait until that tunnel ends.
std::size_t ProxyStub::connections() {
  int fd = connect_loopback(port_);
  if (fd < 0) throw std::runtime_error("the proxy stub does not answer");
  send_all(fd, "#");
  char done = 0;
  const bool answered = recv(fd, &done, 1, 0) == 1;
  close(fd);
  if (!answered) throw std::runtime_error("the proxy stub does not answer");
  std::lock_guard lock(mutex_);
  // Calls of this method are accepted connections too and are taken off: after three clients and
  // two calls, 5 - 2 gives 3.
  return accepted_ - counts_;
}

std::vector<std::string> ProxyStub::request_lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void ProxyStub::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0 || fds[1].revents) return;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept, as when the client has already gone, concerns that connection alone and the
    // loop goes on.
    if (client < 0) continue;
    {
      std::lock_guard lock(mutex_);
      // Counted before handling, so a client that sends nothing is included.
      ++accepted_;
    }
    handle(client);
    close(client);
  }
}

// Reads exactly n bytes, unless the client leaves or the proxy stops.
bool ProxyStub::read_exactly(int client, char* into, std::size_t n) {
  while (n > 0) {
    pollfd fds[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0 || fds[1].revents) return false;
    ssize_t got = recv(client, into, n, 0);
    if (got <= 0) return false;
    into += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

int ProxyStub::open_route(const std::string& line, const std::string& authority) {
  {
    // The line is recorded before the look-up, so refused targets appear in request_lines() as
    // well. The lock is released before connecting.
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  auto route = routes_.find(authority);
  return route == routes_.end() ? -1 : connect_loopback(route->second);
}

void ProxyStub::handle_socks4(int client) {
  // Version, command, port, IPv4 address, then a user id ending in NUL.
  unsigned char ask[8];
  // Command 1 is CONNECT; for another command the connection closes without a reply.
  if (!read_exactly(client, reinterpret_cast<char*>(ask), 8) || ask[1] != 1) return;
  // c starts as 1 just to enter the loop. The user id is read a byte at a time, so nothing after
  // its NUL is taken away from the tunnel.
  for (char c = 1; c != '\0';)
    if (!read_exactly(client, &c, 1)) return;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, ask + 4, text, sizeof text);
  // The port comes high byte first: 0x1f and 0x90 give 0x1f90, which is 8080.
  const std::string authority = std::string(text) + ":" + std::to_string(ask[2] << 8 | ask[3]);
  int upstream = open_route("SOCKS4 CONNECT " + authority, authority);
  // Granted (90) or rejected (91); the bound address is not used by clients.
  std::string reply("\0\x5a\0\0\0\0\0\0", 8);
  if (upstream < 0) reply[1] = 0x5b;
  send_all(client, reply);
  if (upstream < 0) return;
  pipe_both_ways(client, upstream, wake_[0]);
  close(upstream);
}

// RFC 1928 without authentication: the greeting, then one CONNECT to a name or an address.
void ProxyStub::handle_socks5(int client) {
  unsigned char greeting[2];
  char methods[255];
  // The second byte is the number of methods offered, at most 255, which is the size of the
  // buffer. The methods are read to clear the way for the request and are not looked at.
  if (!read_exactly(client, reinterpret_cast<char*>(greeting), 2) ||
      !read_exactly(client, methods, greeting[1]))
    return;
  // The length is given because the second byte is a NUL, at which a plain C string would end.
  send_all(client, std::string_view("\x05\x00", 2));
  unsigned char ask[4];
  if (!read_exactly(client, reinterpret_cast<char*>(ask), 4) || ask[1] != 1) return;
  std::string host;
  // Address type 3 is a name with a length byte in front, 1 is IPv4 (4 bytes) and 4 is IPv6 (16
  // bytes).
  if (ask[3] == 3) {
    unsigned char length = 0;
    if (!read_exactly(client, reinterpret_cast<char*>(&length), 1)) return;
    host.resize(length);
    if (!read_exactly(client, host.data(), length)) return;
  } else if (ask[3] == 1 || ask[3] == 4) {
    const int family = ask[3] == 1 ? AF_INET : AF_INET6;
    unsigned char raw[16];
    char text[INET6_ADDRSTRLEN] = {};
    if (!read_exactly(client, reinterpret_cast<char*>(raw), family == AF_INET ? 4 : 16)) return;
    inet_ntop(family, raw, text, sizeof text);
    // The brackets keep the address apart from the port that follows, so a route for IPv6 is keyed
    // as "[::1]:8080".
    host = family == AF_INET ? text : "[" + std::string(text) + "]";
  } else {
    return;
  }
  unsigned char port[2];
  if (!read_exactly(client, reinterpret_cast<char*>(port), 2)) return;
  const std::string authority = host + ":" + std::to_string(port[0] << 8 | port[1]);
  int upstream = open_route("SOCKS5 CONNECT " + authority, authority);
  // Succeeded, or "host unreachable"; the bound address is not used by clients.
  std::string reply("\x05\x00\x00\x01\0\0\0\0\0\0", 10);
  if (upstream < 0) reply[1] = 4;
  send_all(client, reply);
  if (upstream < 0) return;
  pipe_both_ways(client, upstream, wake_[0]);
  close(upstream);
}

void ProxyStub::handle(int client) {
  char first = 0;
  {
    pollfd fds[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // MSG_PEEK leaves the byte in the socket, so the handler chosen below reads its protocol from
    // the start.
    if (poll(fds, 2, -1) <= 0 || fds[1].revents || recv(client, &first, 1, MSG_PEEK) != 1) return;
  }
  if (first == '#') {  // connections() asking: every connection before it has been handled
    {
      std::lock_guard lock(mutex_);
      ++counts_;
    }
    // Read before the answer: closing on an unread byte would reset the answer away.
    if (recv(client, &first, 1, 0) == 1) send_all(client, "#");
    return;
  }
  if (first == 5) return handle_socks5(client);
  if (first == 4) return handle_socks4(client);
  std::string head;
  char buffer[4096];
  std::size_t end = std::string::npos;
  while (end == std::string::npos) {
    pollfd fds[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0 || fds[1].revents) return;
    ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
    end = head.find("\r\n\r\n");
  }
  // A read can run past the blank line; what came after the head is kept and sent on before the
  // copying starts.
  std::string rest = head.substr(end + 4);
  // Keeps the CRLF of the last header line but not the blank line, which is put back when the head
  // is sent on.
  head.resize(end + 2);
  const std::string line = head.substr(0, head.find("\r\n"));
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }

  // "METHOD target VERSION"
  auto first_space = line.find(' ');
  auto last_space = line.rfind(' ');
  if (first_space == std::string::npos || last_space <= first_space) return;
  const std::string method = line.substr(0, first_space);
  const std::string target = line.substr(first_space + 1, last_space - first_space - 1);
  // Starts at the space itself, so the request line can be joined again without adding one.
  const std::string version = line.substr(last_space);

  std::string authority, origin_form;
  const bool tunnel = method == "CONNECT";
  if (tunnel) {
    authority = target;
  } else if (target.rfind("http://", 0) == 0) {
    auto slash = target.find('/', 7);
    authority = target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
    origin_form = slash == std::string::npos ? "/" : target.substr(slash);
    // The routes are keyed with a port, so the default is added. A closing bracket means an IPv6
    // address whose colons are not a port: "[::1]" becomes "[::1]:80".
    if (authority.find(':') == std::string::npos || authority.back() == ']') authority += ":80";
  }
  auto route = routes_.find(authority);
  int upstream = route == routes_.end() ? -1 : connect_loopback(route->second);
  if (upstream < 0) {
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (tunnel) {
    send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  } else {
    // The request line is built anew with the path alone, and the client's headers follow as they
    // came, starting with the CRLF that ended the old line.
    send_all(upstream, method + " " + origin_form + version + head.substr(line.size()) + "\r\n");
  }
  send_all(upstream, rest);
  pipe_both_ways(client, upstream, wake_[0]);
  close(upstream);
}

// Tries the names in order and takes the first whose addresses are all local. A name that does not
// resolve is passed over.
LocalName name_of_this_machine() {
  char own[256] = {};
  // One byte less than the buffer, so the zeroed last byte ends the string even if the name is cut
  // short.
  gethostname(own, sizeof own - 1);
  for (const std::string name :
       {std::string(own), std::string("ip6-localhost"), std::string("ip6-loopback"),
        std::string("localhost.localdomain")}) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) continue;
    LocalName found{name, {}};
    bool local = true;
    for (const addrinfo* a = list; a; a = a->ai_next) {
      // A single public address rules the whole name out.
      local = local &&
              platform::addresses::standing(a->ai_addr) != platform::addresses::Standing::public_;
      char text[INET6_ADDRSTRLEN] = {};
      const void* raw = a->ai_family == AF_INET6
                            ? static_cast<const void*>(
                                  &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr)
                            : static_cast<const void*>(
                                  &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
      inet_ntop(a->ai_family, raw, text, sizeof text);
      found.addresses.push_back(a->ai_family == AF_INET6 ? "[" + std::string(text) + "]" : text);
    }
    freeaddrinfo(list);
    if (local && !found.addresses.empty()) return found;
  }
  throw std::runtime_error("no name of this machine resolves here to a local address");
}

// Saves and clears every variable of the list before it sets the given ones, so none of the
// machine's own settings leak into the test. Names in `values` should come from that list, as
// those are the ones put back.
ProxyEnv::ProxyEnv(const std::map<std::string, std::string>& values) {
  for (const char* name : kProxyVariables) {
    const char* now = std::getenv(name);
    // The value is copied before the variable is unset, since getenv's pointer may not outlive
    // that. nullopt keeps "was not set" apart from "was set to nothing", and the destructor treats
    // the two differently.
    saved_[name] = now ? std::optional<std::string>(now) : std::nullopt;
    ::unsetenv(name);
  }
  for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
}

ProxyEnv::~ProxyEnv() {
  for (const auto& [name, value] : saved_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
}

}  // namespace testsupport

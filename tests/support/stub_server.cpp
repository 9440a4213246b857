#include "support/stub_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace testsupport {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char above 127 can be, hence
           // the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Decodes form encoding: "a%20b+c" becomes "a b c". A percent sign without two hex digits after it
// stays as it is, so "100%" comes out unchanged.
std::string decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits before it decodes, so an encoded "%26" stays inside its value. Order and repeated names
// are kept, empty parts are skipped and a name without "=" gets an empty value: "a=1&&b" gives a
// with "1" and b with "".
Pairs parse_pairs(std::string_view text) {
  Pairs out;
  while (!text.empty()) {
    auto amp = text.find('&');
    std::string_view part = text.substr(0, amp);
    if (!part.empty()) {
      auto eq = part.find('=');
      out.emplace_back(decode(part.substr(0, eq)),
                       eq == std::string_view::npos ? "" : decode(part.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return out;
}

// The first match wins. A missing name gives an empty string, just as an empty value does;
// has_header() tells the two apart for headers.
std::string first(const Pairs& pairs, std::string_view name, bool any_case) {
  for (const auto& [key, value] : pairs)
    if (any_case ? iequals(key, name) : key == name) return value;
  return {};
}

// The descriptors of this process's connections accepted on `server_port`, with their
// clients' ports.
std::vector<std::pair<int, int>> accepted_on(int server_port) {
  std::vector<std::pair<int, int>> out;
  std::error_code ignored;
  // httplib does not hand out its sockets, so they are found among the open descriptors of the
  // process. If the directory cannot be read, the list is empty.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t local_size = sizeof local, peer_size = sizeof peer;
    // Both calls must succeed: files fail the first and the listening socket, having no peer,
    // fails the second. A client's socket in this same process passes, but has the server's port
    // as its peer and not as its local port.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
        local.sin_family != AF_INET)
      continue;
    if (ntohs(local.sin_port) == server_port) out.emplace_back(fd, ntohs(peer.sin_port));
  }
  return out;
}

// Closes this server's end of the connection from `client_port` without a byte of answer.
// httplib answers every request it reads, so the socket's descriptor is pointed at /dev/null:
// the connection closes, and what httplib writes afterwards goes nowhere.
void hang_up(int server_port, int client_port) {
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) throw std::runtime_error("stub server: cannot open /dev/null");
  for (auto [fd, port] : accepted_on(server_port))
    if (port == client_port) {
      // dup2 closes the socket and puts /dev/null under the same number in one step. A plain close
      // would free the number for reuse while httplib still writes to it.
      dup2(null, fd);
      break;
    }
  close(null);
}

// Copies the request out of httplib's object so that it outlives the handler. The query is parsed
// here from the raw target, while routes are matched on the path without it.
RecordedRequest record(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  r.target = req.target;
  if (auto mark = req.target.find('?'); mark != std::string::npos)
    r.query = parse_pairs(std::string_view(req.target).substr(mark + 1));
  for (const auto& [name, value] : req.headers) {
    // httplib files the peer's addresses among the headers; they were never sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    r.headers.emplace_back(name, value);
  }
  r.body = req.body;
  r.remote_port = req.remote_port;
  return r;
}

// --- certificates ---

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// Turns a failed OpenSSL or file call into an exception that names the step.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

// X509_add_ext puts a copy into the certificate, so the extension made here is freed afterwards.
void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Signed by issuer when given, else self-signed (the CA).
Cert make_certificate(EVP_PKEY* key, const std::string& common_name, long serial, X509* issuer,
                      EVP_PKEY* issuer_key, const std::string& host) {
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  X509* x = cert.get();
  // The field counts from zero, so 2 means version 3, which extensions require.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  // Starts an hour in the past, so a small difference between clocks does not make the certificate
  // "not yet valid".
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 7 * 86400);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Gives the extension code the certificates that "hash" and "keyid" are worked out from; for the
  // CA both are the certificate itself.
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  bool ca = issuer == nullptr;
  add_extension(x, &ctx, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_extension(x, &ctx, NID_key_usage,
                ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  add_extension(x, &ctx, NID_subject_key_identifier, "hash");
  // Comes after the subject key identifier because it is taken from the issuer's, which for the CA
  // is the one added just before.
  add_extension(x, &ctx, NID_authority_key_identifier, "keyid:always");
  if (!ca) {
    add_extension(x, &ctx, NID_ext_key_usage, "serverAuth");
    add_extension(x, &ctx, NID_subject_alt_name,
                  "DNS:" + host + ",DNS:*." + host + ",IP:127.0.0.1");
  }
  // The signature covers everything set above, so it has to come last. X509_sign returns the
  // signature's size, with 0 for failure.
  check(X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

// Writes the certificate when there is one, otherwise the private key.
void write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr, "open file");
  bool ok = cert ? PEM_write_X509(f, cert) == 1
                 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // Closed before the check, so a failed write does not leave the file open when the exception
  // leaves.
  std::fclose(f);
  check(ok, "write PEM");
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  return first(headers, name, true);
}

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return iequals(h.first, name); });
}

std::string RecordedRequest::param(std::string_view name) const {
  return first(query, name, false);
}

nlohmann::json RecordedRequest::json() const {
  return nlohmann::json::parse(body);
}

Pairs RecordedRequest::form() const {
  return parse_pairs(body);
}

// Makes a CA and a server certificate signed by it in a new directory. A client should trust
// ca_file, and the server is started with the other two. The CA's key is not written out, so
// nothing more can be signed once this returns.
TestCertificates::TestCertificates(const std::string& host) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillory-tls-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so the pattern holds the real path afterwards.
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  dir = pattern;
  ca_file = (dir / "ca.pem").string();
  cert_file = (dir / "server.pem").string();
  key_file = (dir / "server-key.pem").string();

  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  check(ca_key && server_key, "key generation");
  Cert ca = make_certificate(ca_key.get(), "Quillory Test CA", 1, nullptr, nullptr, host);
  Cert server = make_certificate(server_key.get(), host, 2, ca.get(), ca_key.get(), host);
  write_pem(ca_file, ca.get(), nullptr);
  write_pem(cert_file, server.get(), nullptr);
  write_pem(key_file, nullptr, server_key.get());
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  // The error code overload is used so that a failed removal does not throw out of a destructor.
  std::filesystem::remove_all(dir, ignored);
}

StubServer::StubServer() : server_(std::make_unique<httplib::Server>()) {
  start();
}

StubServer::StubServer(Connections connections) : server_(std::make_unique<httplib::Server>()) {
  start(connections);
}

StubServer::StubServer(const Tls& tls)
    : server_(std::make_unique<httplib::SSLServer>(tls.cert_file.c_str(), tls.key_file.c_str())),
      tls_(true) {
  // httplib reports files it could not load through is_valid() and not by an exception, so this is
  // where a bad pair shows.
  if (!server_->is_valid()) throw std::runtime_error("stub server: invalid certificate or key");
  start();
}

void StubServer::start(Connections connections) {
  // A maximum of 1 makes httplib close the connection after its first answer; otherwise a client
  // can send up to 100,000 requests over one.
  server_->set_keep_alive_max_count(connections == Connections::kept ? 100'000 : 1);
  // An answer's head and body go out at once, not held back until the head is acknowledged
  // (which a kept connection would wait for).
  server_->set_tcp_nodelay(true);
  // A client on a busy machine may pause for seconds between requests or within one.
  server_->set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(kLeastTimeout).count());
  server_->set_read_timeout(kLeastTimeout);
  server_->set_write_timeout(kLeastTimeout);
  httplib::Server::Handler handler = [this](const httplib::Request& req, httplib::Response& res) {
    StubReply reply = answer(record(req));
    // Returns with the response untouched; whatever httplib then sends for it ends up in
    // /dev/null.
    if (reply.hang_up) return hang_up(port_, req.remote_port);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (!reply.piece) {
      res.set_content(reply.body, reply.content_type);
      return;
    }
    // Shared, because httplib stores the provider as a copyable function and calls it again for
    // each chunk; the count has to carry on between the calls.
    auto index = std::make_shared<std::size_t>(0);
    res.set_chunked_content_provider(
        reply.content_type, [this, index, piece = reply.piece](size_t, httplib::DataSink& sink) {
          std::string next = piece((*index)++);
          // An empty piece ends the body. The stop flag ends it as well, as an endless body would
          // otherwise keep the destructor waiting in join.
          if (next.empty() || stopping()) {
            sink.done();
            return true;
          }
          return sink.write(next.data(), next.size());
        });
  };
  // The same handler takes every path, so the choice of a route, and the 404 for a missing one, is
  // left to answer().
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);

  // Bound before the thread starts, so url() has its port as soon as the constructor returns, and
  // connections made from then on are queued.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("stub server: cannot bind 127.0.0.1");
  // Set when the accept loop returns, so the wait below also ends if listening fails at once and
  // is_running() stays false.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended] {
    server_->listen_after_bind();
    *ended = true;
  });
  // stop() is a no-op until the accept loop runs, so do not hand the server out before.
  while (!server_->is_running() && !*ended) std::this_thread::yield();
}

// The order matters. The flag and the notification first end delayed replies and bodies sent in
// pieces, stop() then ends the accept loop, and shutting the kept connections down frees the
// threads that wait on them. Without these steps the join could last as long as the longest delay
// or time-out.
StubServer::~StubServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  // A kept connection's thread waits for the client's next request until the keep-alive
  // time-out; ended here, it sees the connection close at once.
  for (auto [fd, port] : accepted_on(port_)) ::shutdown(fd, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
}

bool StubServer::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

// Compresses zeros block by block, so even a huge `inflated` needs little memory beyond the
// result. A size of 0 still gives a complete, empty gzip file.
std::string gzip_zeros(std::size_t inflated) {
  z_stream z{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own; Z_RLE
  // is quick on long runs of one byte.
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_RLE) != Z_OK)
    throw std::runtime_error("gzip_zeros: deflateInit2");
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  std::size_t left = inflated;
  int flush = Z_NO_FLUSH;
  do {
    std::size_t n = std::min(left, zeros.size());
    left -= n;
    // The last block must carry Z_FINISH, which writes the trailer. For 2.5 MiB the rounds take 1,
    // 1 and 0.5 MiB, and the third one finishes.
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

// Returns a function for StubReply's `piece`: each call gives the next part of one gzip stream,
// worth `inflated` more zeros, and the stream has no end. The header is in the first part alone
// and copies of the function share the stream, so one function should serve one answer.
std::function<std::string(std::size_t)> endless_gzip_zeros(std::size_t inflated) {
  // Freed with the last copy of the returned function. The deleter also runs when deflateInit2
  // fails, where deflateEnd merely returns an error for the zeroed struct.
  auto z = std::shared_ptr<z_stream>(new z_stream{}, [](z_stream* s) {
    deflateEnd(s);
    delete s;
  });
  if (deflateInit2(z.get(), 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_RLE) != Z_OK)
    throw std::runtime_error("endless_gzip_zeros: deflateInit2");
  auto zeros = std::make_shared<const std::string>(inflated, '\0');
  return [z, zeros](std::size_t) {
    std::string out;
    char buffer[1 << 16];
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros->data()));
    z->avail_in = static_cast<uInt>(zeros->size());
    do {
      z->next_out = reinterpret_cast<Bytef*>(buffer);
      z->avail_out = sizeof buffer;
      // Z_SYNC_FLUSH pushes out everything taken in so far, so the client can inflate each piece
      // when it arrives, without waiting for the next.
      deflate(z.get(), Z_SYNC_FLUSH);
      out.append(buffer, sizeof buffer - z->avail_out);
    } while (z->avail_out == 0 || z->avail_in > 0);
    return out;
  };
}

std::string StubServer::url() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

StubReply StubServer::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Stored before a route is looked for, so requests without one are also seen by requests() and
    // count().
    requests_.push_back(request);
    auto route = routes_.find({request.method, request.path});
    if (route == routes_.end()) {
      // The longest matching prefix route.
      size_t best = 0;
      for (auto it = routes_.begin(); it != routes_.end(); ++it) {
        const auto& [method, path] = it->first;
        if (method != request.method || path.empty() || path.back() != '*') continue;
        std::string_view prefix(path.data(), path.size() - 1);
        if (request.path.compare(0, prefix.size(), prefix) == 0 && prefix.size() + 1 > best) {
          best = prefix.size() + 1;
          route = it;
        }
      }
    }
    // Copied, so it can run without the lock: a handler may call on() or requests() without a
    // deadlock, and a route replaced meanwhile does not pull it away.
    if (route != routes_.end()) handler = route->second;
  }
  arrived_.notify_all();

  StubReply reply;
  if (handler) {
    reply = handler(request);
  } else {
    reply.status = 404;
    reply.body =
        nlohmann::json{{"error", "No stub for " + request.method + " " + request.path}}.dump();
  }
  if (reply.delay.count() > 0) {
    std::unique_lock lock(mutex_);
    // Waits on the condition instead of sleeping, so the destructor can cut the delay short.
    stopping_cv_.wait_for(lock, reply.delay, [this] { return stopping_; });
  }
  return reply;
}

// A second call with the same method and path replaces the first. A path ending in "*" matches by
// prefix.
void StubServer::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{std::move(method), std::move(path)}] = std::move(handler);
}

void StubServer::reply(std::string method, std::string path, int status, std::string body,
                       std::string content_type) {
  StubReply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  reply(std::move(method), std::move(path), std::move(r));
}

void StubServer::reply(std::string method, std::string path, StubReply reply) {
  on(std::move(method), std::move(path), [reply](const RecordedRequest&) { return reply; });
}

// Gives the replies in turn and then repeats the last: A and B answer three requests as A, B, B.
void StubServer::replies(std::string method, std::string path, std::vector<StubReply> replies) {
  if (replies.empty()) throw std::invalid_argument("stub server: no replies given");
  struct Queue {
    std::mutex mutex;
    std::vector<StubReply> replies;
    size_t next = 0;
  };
  // answer() copies the handler for every request, so the position must be shared between the
  // copies. It has its own mutex because handlers run outside mutex_, possibly several at once.
  auto queue = std::make_shared<Queue>();
  queue->replies = std::move(replies);
  on(std::move(method), std::move(path), [queue](const RecordedRequest&) {
    std::lock_guard lock(queue->mutex);
    size_t i = std::min(queue->next, queue->replies.size() - 1);
    ++queue->next;
    return queue->replies[i];
  });
}

std::vector<RecordedRequest> StubServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Compares the stored path exactly: a "*" is no wildcard here and the query plays no part.
std::size_t StubServer::count(std::string_view method, std::string_view path) const {
  std::lock_guard lock(mutex_);
  return std::count_if(requests_.begin(), requests_.end(), [&](const RecordedRequest& r) {
    return r.method == method && r.path == path;
  });
}

bool StubServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // n is the total since the server started, not the number still to come, so requests that have
  // already arrived count and may end the wait at once. False means the time ran out.
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

// Binds to port 0 so that the system picks a free port, reads the number back and lets it go.
// Nothing holds the port after the return, so a connection to it is refused until something
// listens there.
int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace testsupport

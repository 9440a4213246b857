#include "app/serve.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/registry.h"
#include "platform/crypto.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/runtime.h"
#include "shell/assets.h"
#include "shell/context.h"
#include "shell/invoke.h"
#include "shell/process.h"
#include "store/db.h"

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace app {

namespace {

constexpr std::size_t kMaxBody = 64u << 20;     // larger bodies answer 413
constexpr std::size_t kInlineBody = 64u << 10;  // larger ones are parsed on a worker
constexpr auto kKeepAlive = std::chrono::seconds(15);
constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

bool equals_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Compares in constant time so the token cannot be guessed byte by byte.
bool same_token(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

// One accepted socket and the time by which its peer must have sent what it owes: the headers,
// or the body once the headers are in. shutdown() of a late one ends it without closing the fd
// under the server.
struct Connection {
  int fd = -1;
  // Moved by the connection's network thread at every step of a request and read by the
  // housekeeping, so no lock is shared by every request.
  std::atomic<Clock::rep> deadline{kNoDeadline.time_since_epoch().count()};
  void due(Clock::time_point when) {
    deadline.store(when.time_since_epoch().count(), std::memory_order_relaxed);
  }
};

// A command on its way: the connection sleeps (suspended) until the answer or the stop wakes it.
struct Pending {
  enum class State { running, answered, abandoned };
  std::mutex mu;
  MHD_Connection* connection = nullptr;
  State state = State::running;
  // The answer as it is sent, written out by the worker: a large list costs the network thread
  // nothing but the sending.
  bool ok = false;
  std::string text;
  bool restart = false;
};

// One open event stream. The connection sleeps while nothing is queued; a broadcast wakes it.
struct Stream {
  std::mutex mu;
  MHD_Connection* connection = nullptr;
  std::string out;  // frames not yet written
  bool suspended = false;
  bool closed = false;  // the server stops
  bool gone = false;    // the connection ended
};

// The commands in flight, for the stop to wake their connections. Shared with the commands
// themselves, which may finish after the server is gone.
struct Inflight {
  std::mutex mu;
  std::set<std::shared_ptr<Pending>> pendings;
};

enum class Route { invoke, events, asset, none };

// What the server knows of one request between the calls of its handler.
struct Exchange {
  Route route = Route::none;
  std::string name;
  std::string body;
  bool too_large = false;
  bool out_of_memory = false;  // the body did not fit in memory
  std::shared_ptr<Pending> pending;
  bool restart = false;
  json args;  // parsed by a network thread that then left the call to a worker
  bool parsed = false;
};

struct HeaderScan {
  int hosts = 0;
  bool origin = false;
  std::string origin_value;
};

MHD_Result scan_header(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* s = static_cast<HeaderScan*>(cls);
  if (equals_ci(key, "Host")) ++s->hosts;
  if (equals_ci(key, "Origin")) {
    s->origin = true;
    s->origin_value = value ? value : "";
  }
  return MHD_YES;
}

MHD_Result queue(MHD_Connection* c, unsigned status, std::string_view body = {},
                 const char* content_type = nullptr) {
  MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                    MHD_RESPMEM_MUST_COPY);
  if (content_type) MHD_add_response_header(r, "Content-Type", content_type);
  MHD_Result ok = MHD_queue_response(c, status, r);
  MHD_destroy_response(r);
  return ok;
}

std::size_t content_length(MHD_Connection* c) {
  const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Length");
  if (!v) return 0;
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(v, &end, 10);
  if (errno != 0 || end == v) return SIZE_MAX;
  return n > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(n);
}

}  // namespace

struct ServeMode::Impl {
  command::App& app;
  db::DbPtr db;
  const command::CommandTable& table;
  const ServePatience patience;
  int listen_fd = -1;
  int port = 0;
  std::array<std::string, 2> hosts;  // 127.0.0.1:{port} and localhost:{port}
  std::string token;
  MHD_Daemon* daemon = nullptr;

  std::mutex mu;  // everything below
  std::condition_variable wake;
  bool stopping = false;
  std::set<Connection*> connections;
  std::shared_ptr<Inflight> inflight = std::make_shared<Inflight>();
  std::vector<std::shared_ptr<Stream>> streams;

  Impl(command::App& a, db::DbPtr d, const command::CommandTable& t, ServePatience p)
      : app(a), db(std::move(d)), table(t), patience(p) {}

  static Connection* connection_of(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection*>(info->socket_context) : nullptr;
  }

  static void set_deadline(MHD_Connection* c, Clock::time_point when) {
    if (Connection* conn = connection_of(c)) conn->due(when);
  }

  // The status that refuses a request to the command channel, from its headers alone; 0 lets
  // it through. 403 for a foreign Host or Origin: pages of other sites must not drive the app.
  unsigned refusal(MHD_Connection* c, Route route) const {
    HeaderScan s;
    MHD_get_connection_values(c, MHD_HEADER_KIND, scan_header, &s);
    if (s.hosts != 1) return MHD_HTTP_BAD_REQUEST;
    std::string_view host = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Host");
    auto own = [&](std::string_view value, std::string_view scheme) {
      return value.size() > scheme.size() && equals_ci(value.substr(0, scheme.size()), scheme) &&
             (equals_ci(value.substr(scheme.size()), hosts[0]) ||
              equals_ci(value.substr(scheme.size()), hosts[1]));
    };
    if (!own(host, "")) return MHD_HTTP_FORBIDDEN;
    if (s.origin && !own(s.origin_value, "http://")) return MHD_HTTP_FORBIDDEN;
    if (route == Route::invoke) {
      const char* auth = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Authorization");
      std::string_view a = auth ? auth : "";
      constexpr std::string_view prefix = "Bearer ";
      if (a.size() <= prefix.size() || !a.starts_with(prefix) ||
          !same_token(a.substr(prefix.size()), token))
        return MHD_HTTP_UNAUTHORIZED;
      if (content_length(c) > kMaxBody) return MHD_HTTP_CONTENT_TOO_LARGE;
    } else {
      const char* given = MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "token");
      if (!same_token(given ? given : "", token)) return MHD_HTTP_UNAUTHORIZED;
    }
    return 0;
  }

  MHD_Result on_request(MHD_Connection* c, std::string_view url, std::string_view method,
                        const char* upload, std::size_t* upload_size, void** cls) {
    auto* ex = static_cast<Exchange*>(*cls);
    if (!ex) {
      // The headers are in and no body byte has been read: route and check now.
      ex = new Exchange;
      *cls = ex;
      if (method == "POST" && url.starts_with("/invoke/") && url.size() > 8) {
        ex->route = Route::invoke;
        ex->name = url.substr(8);
      } else if (method == "GET" && url == "/events") {
        ex->route = Route::events;
      } else if (method == "GET" || method == "HEAD") {
        ex->route = Route::asset;
      }
      if (ex->route == Route::invoke || ex->route == Route::events) {
        if (unsigned status = refusal(c, ex->route)) {
          set_deadline(c, kNoDeadline);
          return queue(c, status);
        }
      }
      set_deadline(c, ex->route == Route::invoke ? Clock::now() + patience.body : kNoDeadline);
      if (ex->route == Route::invoke) {
        ex->body.reserve(std::min(content_length(c), kInlineBody));
        return MHD_YES;  // the body comes in the next calls
      }
    }
    switch (ex->route) {
      case Route::invoke:
        return invoke(c, *ex, upload, upload_size);
      case Route::events:
        return events(c);
      case Route::asset:
        return asset(c, url);
      case Route::none:
        break;
    }
    return queue(c, MHD_HTTP_NOT_FOUND, "Not found", "text/plain; charset=utf-8");
  }

  MHD_Result invoke(MHD_Connection* c, Exchange& ex, const char* upload, std::size_t* upload_size) {
    if (*upload_size > 0) {
      // A body that grows past the limit, or past the memory there is, is read to its end and
      // dropped.
      if (ex.too_large || ex.out_of_memory) {
      } else if (ex.body.size() + *upload_size > kMaxBody) {
        ex.too_large = true;
      } else {
        try {
          // Once the body comes, room for all it announced: growing by doubling would hold the
          // old copy beside one twice its size.
          if (const std::size_t announced = content_length(c); announced > ex.body.capacity())
            ex.body.reserve(announced);
          ex.body.append(upload, *upload_size);
        } catch (const std::bad_alloc&) {
          ex.out_of_memory = true;
        }
      }
      if (ex.too_large || ex.out_of_memory) std::string().swap(ex.body);
      *upload_size = 0;
      return MHD_YES;
    }
    if (ex.too_large) return queue(c, MHD_HTTP_CONTENT_TOO_LARGE);
    if (ex.out_of_memory) return respond(c, false, platform::json_text(command::kOutOfMemory));
    // A record command is answered right here: the hop to a worker and back would cost more
    // than the command. One that writes does so only while the writer's lock is free: this
    // thread never waits behind a long holder, so its other connections (pages, streams,
    // kept-alive peers) go on. One that only reads stops once it has read for more than a
    // moment, and is read again on a worker, beside the writer: a list of a large store holds
    // neither this thread nor the writer's lock. Whatever may run long, or waits on the
    // network, goes to the task runtime.
    const command::Runs runs =
        ex.pending || ex.body.size() > kInlineBody ? command::Runs::any : table.runs(ex.name);
    if (runs != command::Runs::any) {
      set_deadline(c, kNoDeadline);
      command::Answer answer{false, nullptr};
      auto answered = [&answer](command::Answer a) { answer = std::move(a); };
      json args;
      if (!parse_args(ex.body, args, answered)) return respond(c, answer);
      const bool reads = runs == command::Runs::reads && db;
      {
        // A read takes the writer's lock as a write would (free now or within the short spin),
        // and else reads beside it.
        const bool beside = reads && db->reads_beside_writer();
        db::Db::Hold hold = db ? db->try_hold() : db::Db::Hold();
        if (hold || !db || beside) {
          if (!reads) {
            invoke_caught(app, db, table, ex.name, std::move(args), std::move(ex.body), answered);
            hold.release();  // unless the command's own lock took it over and released it
            return respond(c, answer);
          }
          db::Db::ShortReads short_reads;
          invoke_caught(app, db, table, ex.name, args, ex.body, answered);  // copies: may run again
          hold.release();
          if (!short_reads.ran_out()) return respond(c, answer);
        }
      }
      ex.args = std::move(args);
      ex.parsed = true;
    }
    if (!ex.pending) {
      set_deadline(c, kNoDeadline);
      auto pending = std::make_shared<Pending>();
      pending->connection = c;
      {
        std::lock_guard lk(mu);
        if (stopping) return MHD_NO;
        std::lock_guard ilk(inflight->mu);
        inflight->pendings.insert(pending);
        MHD_suspend_connection(c);
      }
      ex.pending = pending;
      std::optional<json> args;
      if (ex.parsed) args = std::move(ex.args);
      // Nothing of this server is captured: the command may outlive it.
      platform::runtime::spawn([&app = app, db = db, &table = table, inflight = inflight, pending,
                                name = ex.name, body = std::move(ex.body),
                                args = std::move(args)]() mutable {
        run(app, std::move(db), table, inflight, pending, std::move(name), std::move(body),
            std::move(args));
      });
      return MHD_YES;
    }
    // Woken: by the answer, or by the stop.
    std::lock_guard plk(ex.pending->mu);
    if (ex.pending->state != Pending::State::answered) return MHD_NO;
    ex.restart = ex.pending->restart;
    return respond(c, ex.pending->ok, std::move(ex.pending->text));
  }

  static MHD_Result respond(MHD_Connection* c, const command::Answer& answer) {
    return respond(c, answer.ok, platform::json_text(answer.value));
  }

  // 200 with the result or 400 with the error text; the text is handed over, not copied.
  static MHD_Result respond(MHD_Connection* c, bool answered_ok, std::string json_text) {
    auto* text = new std::string(std::move(json_text));
    MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(
        text->size(), text->data(), [](void* cls) { delete static_cast<std::string*>(cls); }, text);
    if (!r) {
      delete text;
      return MHD_NO;
    }
    MHD_add_response_header(r, "Content-Type", "application/json");
    MHD_Result ok = MHD_queue_response(c, answered_ok ? MHD_HTTP_OK : MHD_HTTP_BAD_REQUEST, r);
    MHD_destroy_response(r);
    return ok;
  }

  // Runs on a worker of the task runtime: the body is parsed there, not on a network thread,
  // unless the network thread parsed it already.
  static void run(command::App& app, db::DbPtr db, const command::CommandTable& table,
                  const std::shared_ptr<Inflight>& inflight,
                  const std::shared_ptr<Pending>& pending, std::string name, std::string body,
                  std::optional<json> parsed) {
    std::function<void(command::Answer)> answered = [inflight, pending](command::Answer answer) {
      std::string text = platform::json_text(answer.value);
      bool restart = shell::process::take_restart_request();
      {
        std::lock_guard lk(inflight->mu);
        inflight->pendings.erase(pending);
      }
      std::lock_guard plk(pending->mu);
      if (pending->state != Pending::State::running) return;
      pending->state = Pending::State::answered;
      pending->ok = answer.ok;
      pending->text = std::move(text);
      pending->restart = restart;
      MHD_resume_connection(pending->connection);
    };
    try {
      json args;
      if (parsed) {
        args = std::move(*parsed);
      } else if (!parse_args(body, args, answered)) {
        return;
      }
      invoke_caught(app, std::move(db), table, name, std::move(args), std::move(body), answered);
    } catch (const std::exception& e) {
      // Out of memory reading the body, or writing the answer: the connection still gets one.
      std::string().swap(body);
      answered(command::Answer{false, json(command::error_text(e))});
    }
  }

  // The arguments from the body (an empty body means none); false when the call was refused
  // and answered.
  static bool parse_args(const std::string& body, json& args,
                         const std::function<void(command::Answer)>& answered) {
    args = json::object();
    if (body.empty()) return true;
    platform::JsonRead read = platform::read_json_checked(body);
    const char* refused = read.too_deep               ? command::kTooDeepArgs
                          : read.value.is_discarded() ? "The request body is not valid JSON"
                          : !read.value.is_object()   ? "The request body is not a JSON object"
                                                      : nullptr;
    if (refused) {
      answered(command::Answer{false, json(refused)});
      return false;
    }
    args = std::move(read.value);
    return true;
  }

  // A failure before the dispatcher took the call still answers, or the request hangs.
  static void invoke_caught(command::App& app, db::DbPtr db, const command::CommandTable& table,
                            const std::string& name, json args, std::string body,
                            const std::function<void(command::Answer)>& answered) {
    try {
      command::Ctx ctx{app, std::move(db),
                       std::make_shared<command::RequestText>(std::move(body), "")};
      // The token and the Host/Origin checks make the caller the main window's own page.
      const shell::acl::Caller caller{"main", true};
      shell::invoke(std::move(ctx), caller, name, std::move(args), answered, table);
    } catch (const std::exception& e) {
      answered(command::Answer{false, json(command::error_text(e))});
    } catch (...) {
      answered(command::Answer{false, json("unknown error")});
    }
  }

  // The embedded front-end; HTML pages carry the content-security policy.
  MHD_Result asset(MHD_Connection* c, std::string_view url) {
    auto found = shell::assets::serve(*shell::app_context().assets, url);
    MHD_Response* r;
    unsigned status = MHD_HTTP_OK;
    if (!found) {
      static constexpr std::string_view missing = "Not found";
      status = MHD_HTTP_NOT_FOUND;
      r = MHD_create_response_from_buffer(missing.size(), const_cast<char*>(missing.data()),
                                          MHD_RESPMEM_PERSISTENT);
      MHD_add_response_header(r, "Content-Type", "text/plain; charset=utf-8");
    } else {
      r = MHD_create_response_from_buffer(found->bytes.size(), found->bytes.data(),
                                          MHD_RESPMEM_MUST_COPY);
      MHD_add_response_header(r, "Content-Type", found->content_type.c_str());
      MHD_add_response_header(r, "Cache-Control", std::string(found->cache_control()).c_str());
      if (found->is_html())
        MHD_add_response_header(r, "Content-Security-Policy",
                                shell::assets::kContentSecurityPolicy);
    }
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    MHD_Result ok = MHD_queue_response(c, status, r);
    MHD_destroy_response(r);
    return ok;
  }

  MHD_Result events(MHD_Connection* c) {
    auto s = std::make_shared<Stream>();
    s->connection = c;
    {
      std::lock_guard lk(mu);
      if (stopping) return MHD_NO;
      streams.push_back(s);
    }
    MHD_Response* r = MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN, 4096, read_stream, new std::shared_ptr<Stream>(s), [](void* cls) {
          auto* held = static_cast<std::shared_ptr<Stream>*>(cls);
          {
            std::lock_guard lk((*held)->mu);
            (*held)->gone = true;
          }
          delete held;
        });
    MHD_add_response_header(r, "Content-Type", "text/event-stream");
    MHD_add_response_header(r, "Cache-Control", "no-cache");
    MHD_Result ok = MHD_queue_response(c, MHD_HTTP_OK, r);
    MHD_destroy_response(r);
    return ok;
  }

  // Writes what is queued; with nothing queued the connection sleeps until a broadcast.
  static ssize_t read_stream(void* cls, uint64_t, char* buf, std::size_t max) {
    Stream& s = **static_cast<std::shared_ptr<Stream>*>(cls);
    std::lock_guard lk(s.mu);
    if (s.closed) return MHD_CONTENT_READER_END_OF_STREAM;
    if (s.out.empty()) {
      s.suspended = true;
      MHD_suspend_connection(s.connection);
      return 0;
    }
    std::size_t n = std::min(max, s.out.size());
    std::memcpy(buf, s.out.data(), n);
    s.out.erase(0, n);
    return static_cast<ssize_t>(n);
  }

  // Queues a frame on every open stream and wakes the sleeping ones. A sleeping connection
  // cannot end, so waking it after the stream's lock is released is safe.
  void to_streams(const std::string& frame, bool close = false) {
    std::vector<MHD_Connection*> wake_up;
    {
      std::lock_guard lk(mu);
      std::erase_if(streams, [&](const std::shared_ptr<Stream>& s) {
        std::lock_guard slk(s->mu);
        if (s->gone) return true;
        s->out += frame;
        if (close) s->closed = true;
        if (s->suspended) {
          s->suspended = false;
          wake_up.push_back(s->connection);
        }
        return false;
      });
    }
    for (MHD_Connection* c : wake_up) MHD_resume_connection(c);
  }

  void broadcast(const std::string& event, const json& payload) {
    to_streams("event: " + event + "\ndata: " + platform::json_text(payload) + "\n\n");
  }

  // Ends late peers and keeps idle streams alive (a comment line, which also finds closed ones).
  void housekeeping() {
    auto next_keep_alive = Clock::now() + kKeepAlive;
    std::unique_lock lk(mu);
    while (!stopping) {
      wake.wait_for(lk, std::chrono::milliseconds(250));
      auto now = Clock::now().time_since_epoch().count();
      for (Connection* conn : connections) {
        auto due = conn->deadline.load(std::memory_order_relaxed);
        if (due > now ||
            !conn->deadline.compare_exchange_strong(due, kNoDeadline.time_since_epoch().count()))
          continue;
        ::shutdown(conn->fd, SHUT_RDWR);
      }
      if (Clock::now() >= next_keep_alive && !stopping) {
        next_keep_alive = Clock::now() + kKeepAlive;
        lk.unlock();
        to_streams(": keep-alive\n\n");
        lk.lock();
      }
    }
  }

  void on_connection(MHD_Connection* c, void** socket_context,
                     MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* conn = new Connection;
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
      conn->fd = info ? info->connect_fd : -1;
      conn->due(Clock::now() + patience.headers);
      *socket_context = conn;
      std::lock_guard lk(mu);
      connections.insert(conn);
    } else if (auto* conn = static_cast<Connection*>(*socket_context)) {
      {
        std::lock_guard lk(mu);
        connections.erase(conn);
      }
      delete conn;
      *socket_context = nullptr;
    }
  }

  void on_completed(MHD_Connection* c, void** cls, MHD_RequestTerminationCode code) {
    auto* ex = static_cast<Exchange*>(*cls);
    *cls = nullptr;
    bool restart = ex && ex->restart && code == MHD_REQUEST_TERMINATED_COMPLETED_OK;
    delete ex;
    // A kept-alive connection owes the next request's headers.
    set_deadline(c, Clock::now() + patience.headers);
    if (restart) {
      // A restart happens once its answer has been written.
      std::string error = shell::process::restart_now();
      std::cerr << error << std::endl;
    }
  }

  // Notifies under the lock: the listening thread may leave listen() the moment the lock is
  // free.
  void stop() {
    std::lock_guard lk(mu);
    if (stopping) return;
    stopping = true;
    wake.notify_all();
  }

  // Wakes every sleeping connection so the server can end: streams end, commands in flight
  // lose their connection (their work goes on).
  void release_connections() {
    to_streams("", true);
    std::set<std::shared_ptr<Pending>> left;
    {
      std::lock_guard lk(inflight->mu);
      left.swap(inflight->pendings);
    }
    for (const auto& p : left) {
      std::lock_guard plk(p->mu);
      if (p->state != Pending::State::running) continue;
      p->state = Pending::State::abandoned;
      MHD_resume_connection(p->connection);
    }
  }
};

ServeMode::ServeMode(command::App& app, db::DbPtr db, const command::CommandTable& table,
                     ServePatience patience)
    : impl_(std::make_shared<Impl>(app, std::move(db), table, patience)) {
  impl_->token = platform::crypto::hex(platform::crypto::random_bytes(32));
  listener_ = app.listen(
      [weak = std::weak_ptr<Impl>(impl_)](const std::string& event, const json& payload) {
        if (auto im = weak.lock()) im->broadcast(event, payload);
      });
}

ServeMode::~ServeMode() {
  impl_->app.unlisten(listener_);
  stop();
  if (impl_->listen_fd >= 0 && !impl_->daemon) ::close(impl_->listen_fd);
}

void ServeMode::bind(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 512) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw Error("Cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  impl_->listen_fd = fd;
  impl_->port = ntohs(a.sin_port);
  impl_->hosts = {"127.0.0.1:" + std::to_string(impl_->port),
                  "localhost:" + std::to_string(impl_->port)};
}

int ServeMode::port() const {
  return impl_->port;
}
const std::string& ServeMode::token() const {
  return impl_->token;
}

std::string ServeMode::address() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

void ServeMode::listen() {
  auto* im = impl_.get();
  // The network threads only read, route and write: commands run on the task runtime and
  // streams sleep between events, so neither holds a thread that another request needs.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  MHD_AccessHandlerCallback handler = [](void* cls, MHD_Connection* c, const char* url,
                                         const char* method, const char*, const char* upload,
                                         std::size_t* upload_size, void** con_cls) {
    // An exception must not unwind through the C library: the connection ends instead.
    try {
      return static_cast<Impl*>(cls)->on_request(c, url, method, upload, upload_size, con_cls);
    } catch (...) {
      return MHD_NO;
    }
  };
  MHD_NotifyConnectionCallback notify_connection = [](void* cls, MHD_Connection* c, void** socket,
                                                      MHD_ConnectionNotificationCode code) {
    try {
      static_cast<Impl*>(cls)->on_connection(c, socket, code);
    } catch (...) {
    }
  };
  MHD_RequestCompletedCallback completed = [](void* cls, MHD_Connection* c, void** con_cls,
                                              MHD_RequestTerminationCode code) {
    try {
      static_cast<Impl*>(cls)->on_completed(c, con_cls, code);
    } catch (...) {
    }
  };
  im->daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
      nullptr, handler, im, MHD_OPTION_LISTEN_SOCKET, im->listen_fd, MHD_OPTION_THREAD_POOL_SIZE,
      threads, MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(im->patience.idle.count()),
      MHD_OPTION_NOTIFY_CONNECTION, notify_connection, im, MHD_OPTION_NOTIFY_COMPLETED, completed,
      im, MHD_OPTION_END);
  if (!im->daemon) throw Error("Cannot serve on 127.0.0.1:" + std::to_string(im->port));
  im->housekeeping();  // until stop()
  im->release_connections();
  MHD_stop_daemon(im->daemon);
}

void ServeMode::stop() {
  impl_->stop();
}

int run_serve(command::App& app, db::DbPtr db, int port) {
  // SIGINT and SIGTERM only wake the waiter below, so no handler runs inside library code.
  // A handler rather than sigwait alone: a thread a library started before ours (with the
  // signals unblocked) would otherwise take the signal and end the process on the spot.
  static sem_t stop_requested;
  sem_init(&stop_requested, 0, 0);
  struct sigaction on_stop {};
  on_stop.sa_handler = [](int) { sem_post(&stop_requested); };
  sigemptyset(&on_stop.sa_mask);
  sigaction(SIGINT, &on_stop, nullptr);
  sigaction(SIGTERM, &on_stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  ServeMode serve(app, std::move(db), command_table());
  serve.bind(port);
  std::cout << serve.address() << std::endl;
  std::thread waiter([&serve] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    while (sem_wait(&stop_requested) != 0) {
    }
    serve.stop();
  });
  // The waiter ends before `serve` does, whichever way listen() ends: it touches the server
  // until stop() has returned.
  struct Joined {
    std::thread& thread;
    ~Joined() {
      sem_post(&stop_requested);
      thread.join();
    }
  } joined{waiter};
  serve.listen();
  return 0;
}

}  // namespace app

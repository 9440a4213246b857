#include "app/serve.h"

#include <httplib.h>
#include <semaphore.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/registry.h"
#include "platform/crypto.h"
#include "platform/error.h"
#include "platform/json.h"
#include "shell/assets.h"
#include "shell/context.h"
#include "shell/invoke.h"
#include "shell/process.h"

using json = nlohmann::json;

namespace app {

namespace {

constexpr std::size_t kWorkers = 256;

// Connection workers started as connections need them, up to kWorkers, and kept for reuse: a
// few open windows cost a few threads, and many slow clients still leave commands a worker.
class GrowingPool : public httplib::TaskQueue {
 public:
  explicit GrowingPool(std::size_t max) : max_(max) {}
  ~GrowingPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lk(mu_);
    jobs_.push_back(std::move(fn));
    if (idle_ == 0 && threads_.size() < max_) threads_.emplace_back([this] { work(); });
    cv_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lk(mu_);
      if (stopping_) return;
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  void work() {
    std::unique_lock lk(mu_);
    for (;;) {
      ++idle_;
      cv_.wait(lk, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;  // stopping, nothing left to serve
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      lk.unlock();
      fn();
      lk.lock();
    }
  }

  const std::size_t max_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};
constexpr std::size_t kMaxBody = 64u << 20;  // larger bodies answer 413

// One open event stream: events queue up until the connection's thread writes them.
struct EventQueue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> events;
  bool closed = false;
};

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

}  // namespace

struct ServeMode::Impl {
  command::App& app;
  db::DbPtr db;
  const command::CommandTable& table;
  httplib::Server server;
  int port = 0;
  std::string token;
  // Synchronous commands run one at a time, as they would on a window's main thread.
  std::mutex sync_mu;
  std::mutex streams_mu;
  std::vector<std::shared_ptr<EventQueue>> streams;
  std::atomic<bool> stopping{false};

  Impl(command::App& a, db::DbPtr d, const command::CommandTable& t)
      : app(a), db(std::move(d)), table(t) {}

  // 403 for a foreign Host or Origin: pages of other sites must not drive the app.
  bool same_origin(const httplib::Request& req) const {
    std::string host = req.get_header_value("Host");
    std::string p = std::to_string(port);
    if (!equals_ci(host, "127.0.0.1:" + p) && !equals_ci(host, "localhost:" + p)) return false;
    if (req.has_header("Origin")) {
      std::string origin = req.get_header_value("Origin");
      if (!equals_ci(origin, "http://127.0.0.1:" + p) &&
          !equals_ci(origin, "http://localhost:" + p))
        return false;
    }
    return true;
  }

  // Refuses before any handler runs. (cpp-httplib 0.11 has read the body by then, and drops an
  // empty Origin header.)
  httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res) {
    using R = httplib::Server::HandlerResponse;
    bool invoke = req.path.rfind("/invoke/", 0) == 0;
    if (!invoke && req.path != "/events") return R::Unhandled;
    if (req.get_header_value_count("Host") != 1) {
      res.status = 400;
      return R::Handled;
    }
    if (!same_origin(req)) {
      res.status = 403;
      return R::Handled;
    }
    if (invoke) {
      std::string auth = req.get_header_value("Authorization");
      constexpr std::string_view prefix = "Bearer ";
      if (auth.size() <= prefix.size() || auth.compare(0, prefix.size(), prefix) != 0 ||
          !same_token(std::string_view(auth).substr(prefix.size()), token)) {
        res.status = 401;
        return R::Handled;
      }
    } else if (!same_token(req.get_param_value("token"), token)) {
      res.status = 401;
      return R::Handled;
    }
    return R::Unhandled;
  }

  void invoke(const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1];
    json args = json::object();
    if (!req.body.empty()) {
      platform::JsonRead read = platform::read_json_checked(req.body);
      const char* refusal = read.too_deep               ? command::kTooDeepArgs
                            : read.value.is_discarded() ? "The request body is not valid JSON"
                            : !read.value.is_object()   ? "The request body is not a JSON object"
                                                        : nullptr;
      if (refusal) {
        res.status = 400;
        res.set_content(json(refusal).dump(), "application/json");
        return;
      }
      args = std::move(read.value);
    }
    command::Ctx ctx{app, db, std::make_shared<command::RequestText>(req.body, "")};
    // The token and the Host/Origin checks make the caller the main window's own page.
    const shell::acl::Caller caller{"main", true};
    command::Answer answer;
    if (shell::invoke_mode(name, table) == command::Mode::sync) {
      std::lock_guard lk(sync_mu);
      answer = shell::invoke_wait(ctx, caller, name, std::move(args), table);
    } else {
      answer = shell::invoke_wait(ctx, caller, name, std::move(args), table);
    }
    res.status = answer.ok ? 200 : 400;
    if (!shell::process::take_restart_request()) {
      res.set_content(answer.value.dump(), "application/json");
      return;
    }
    // A restart happens once its answer has been written.
    auto body = std::make_shared<std::string>(answer.value.dump());
    res.set_content_provider(
        body->size(), "application/json",
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          sink.write(body->data() + offset, length);
          return true;
        },
        [](bool) {
          std::string error = shell::process::restart_now();
          std::cerr << error << std::endl;
        });
  }

  // The embedded front-end; HTML pages carry the content-security policy.
  void asset(const httplib::Request& req, httplib::Response& res) {
    std::string_view target = req.target;
    target = target.substr(0, target.find_first_of("?#"));
    auto found = shell::assets::serve(*shell::app_context().assets, target);
    res.set_header("X-Content-Type-Options", "nosniff");
    if (!found) {
      res.status = 404;
      res.set_content("Not found", "text/plain; charset=utf-8");
      return;
    }
    if (found->is_html())
      res.set_header("Content-Security-Policy", shell::assets::kContentSecurityPolicy);
    res.set_content(std::move(found->bytes), found->content_type);
  }

  void events(const httplib::Request&, httplib::Response& res) {
    auto q = std::make_shared<EventQueue>();
    {
      std::lock_guard lk(streams_mu);
      streams.push_back(q);
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, q](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lk(q->mu);
          q->cv.wait_for(lk, std::chrono::seconds(15),
                         [&] { return !q->events.empty() || q->closed; });
          if (q->closed || stopping) {
            sink.done();
            return false;
          }
          std::string out;
          while (!q->events.empty()) {
            out += q->events.front();
            q->events.pop_front();
          }
          lk.unlock();
          // A comment line keeps idle streams alive and finds closed ones.
          if (out.empty()) out = ": keep-alive\n\n";
          return sink.write(out.data(), out.size());
        },
        [this, q](bool) {
          std::lock_guard lk(streams_mu);
          std::erase(streams, q);
        });
  }

  void broadcast(const std::string& event, const json& payload) {
    std::string frame = "event: " + event + "\ndata: " + payload.dump() + "\n\n";
    std::lock_guard lk(streams_mu);
    for (auto& q : streams) {
      std::lock_guard qlk(q->mu);
      q->events.push_back(frame);
      q->cv.notify_all();
    }
  }

  void close_streams() {
    std::lock_guard lk(streams_mu);
    for (auto& q : streams) {
      std::lock_guard qlk(q->mu);
      q->closed = true;
      q->cv.notify_all();
    }
  }
};

ServeMode::ServeMode(command::App& app, db::DbPtr db, const command::CommandTable& table)
    : impl_(std::make_unique<Impl>(app, std::move(db), table)) {
  impl_->token = platform::crypto::hex(platform::crypto::random_bytes(32));
  auto* im = impl_.get();
  // Small request/answer pairs: without this, delayed ACKs add ~40 ms to every call.
  im->server.set_tcp_nodelay(true);
  // Each open event stream and each slow client holds a worker: enough of them that open
  // windows and stragglers leave workers for commands.
  im->server.new_task_queue = [] { return new GrowingPool(kWorkers); };
  im->server.set_read_timeout(std::chrono::seconds(5));
  im->server.set_payload_max_length(kMaxBody);
  im->server.set_pre_routing_handler(
      [im](const httplib::Request& req, httplib::Response& res) { return im->guard(req, res); });
  im->server.Post(R"(/invoke/(.+))", [im](const httplib::Request& req, httplib::Response& res) {
    im->invoke(req, res);
  });
  im->server.Get("/events", [im](const httplib::Request& req, httplib::Response& res) {
    im->events(req, res);
  });
  im->server.Get(
      ".*", [im](const httplib::Request& req, httplib::Response& res) { im->asset(req, res); });
  app.listen(
      [im](const std::string& event, const json& payload) { im->broadcast(event, payload); });
}

ServeMode::~ServeMode() {
  stop();
}

void ServeMode::bind(int port) {
  if (port == 0) {
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  } else if (impl_->server.bind_to_port("127.0.0.1", port)) {
    impl_->port = port;
  } else {
    impl_->port = -1;
  }
  if (impl_->port <= 0) throw Error("Cannot listen on 127.0.0.1:" + std::to_string(port));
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
  impl_->server.listen_after_bind();
}

void ServeMode::stop() {
  impl_->stopping = true;
  impl_->close_streams();
  impl_->server.stop();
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
  serve.listen();
  waiter.detach();
  return 0;
}

}  // namespace app

// Drives the real program in serve mode over HTTP, as a browser or another machine would.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <thread>

#include "support/fixture.h"

using nlohmann::json;

namespace {

// Runs the program as a child with its data under the given home, and learns the port and token
// from the first line it prints. Waiting for that line also tells the test that the server has got
// as far as announcing its address. The destructor ends and reaps the child unless stop() has
// already done so.
class ServeProcess {
 public:
  explicit ServeProcess(const std::filesystem::path& home) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      // Set in the child after the fork, so the test's own environment stays unchanged and the
      // program keeps its files in the temporary home.
      setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      setenv("HOME", home.c_str(), 1);
      // The cast matters because execl takes variable arguments and needs a real null pointer as
      // the end mark.
      execl(QUILLORY_BINARY, QUILLORY_BINARY, "--serve", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and buffers copied from the
      // test process; the parent then sees the pipe end without a line and throws.
      _exit(127);
    }
    // If the parent kept its copy of the write end open, a child that died early would never
    // produce end of file and fgets would block.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512] = {0};
    if (!fgets(line, sizeof line, f)) throw std::runtime_error("no address printed");
    fclose(f);
    address_ = line;
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
      address_.pop_back();
    // The last colon is the one before the port, since an earlier one belongs to "http:". stoi
    // stops at the first character that is not a digit.
    auto colon = address_.rfind(':');
    port_ = std::stoi(address_.substr(colon + 1));
    // The token is the rest of the line after the six characters of "token=", which is why the
    // line end was stripped first.
    token_ = address_.substr(address_.find("token=") + 6);
  }
  ~ServeProcess() {
    // stop() sets pid_ to -1, and kill with -1 would signal every process the user may signal, so
    // this check must stay.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  // Returns the raw wait status: 0 means a normal exit with code 0, while death by the signal
  // itself would give a nonzero value.
  int stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  const std::string& address() const { return address_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  pid_t pid_ = -1;
  std::string address_, token_;
  int port_ = 0;
};

class ServeTest : public ::testing::Test {
 protected:
  // Declared before proc_, so the folder exists when the program starts and is removed only after
  // the program has ended.
  testsupport::TempDir home_;
  ServeProcess proc_{home_.path()};

  // Without a token argument the correct one is sent; an empty string is a value of its own and
  // sends a bearer header with nothing in it.
  httplib::Result invoke(const std::string& command, const json& args, httplib::Headers extra = {},
                         std::optional<std::string> token = {}) {
    httplib::Client c("127.0.0.1", proc_.port());
    httplib::Headers h = {{"Authorization", "Bearer " + token.value_or(proc_.token())}};
    for (auto& kv : extra) h.insert(kv);
    return c.Post("/invoke/" + command, h, args.dump(), "application/json");
  }
  json ok(const std::string& command, const json& args = json::object()) {
    auto r = invoke(command, args);
    EXPECT_TRUE(r);
    if (!r) return nullptr;
    EXPECT_EQ(r->status, 200) << r->body;
    return json::parse(r->body);
  }
};

}  // namespace

TEST_F(ServeTest, PrintsItsAddressAndServesCommands) {
  EXPECT_EQ(proc_.address().rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(proc_.token().size(), 64u);
  auto site = ok("save_site", {{"site", {{"name", "Blog"}, {"language", "en"}}}});
  EXPECT_EQ(site, 1);
  // Two lines give two briefs, hence the answer 2. In "b | B" the part after the bar becomes the
  // title, and that second brief is listed first.
  EXPECT_EQ(ok("add_briefs", {{"siteId", 1},
                              {"lines", "a\nb | B"},
                              {"articleType", "general"},
                              {"contentIntent", "informational"},
                              {"schedule", false}}),
            2);
  auto briefs = ok("list_briefs");
  ASSERT_EQ(briefs.size(), 2u);
  EXPECT_EQ(briefs[0]["title"], "B");
  EXPECT_EQ(ok("list_sites")[0]["pending_count"], 2);

  auto r = invoke("nope", json::object());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(json::parse(r->body), "Command nope not found");
  r = invoke("get_brief", json::object());
  EXPECT_EQ(r->status, 400);

  // An empty body means no arguments.
  httplib::Client c("127.0.0.1", proc_.port());
  auto empty = c.Post("/invoke/list_sites", {{"Authorization", "Bearer " + proc_.token()}}, "",
                      "application/json");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  EXPECT_FALSE(empty->has_header("Access-Control-Allow-Origin"));

  EXPECT_EQ(proc_.stop(), 0);
  // The data survives a restart.
  ServeProcess again(home_.path());
  httplib::Client c2("127.0.0.1", again.port());
  auto list = c2.Post("/invoke/list_briefs", {{"Authorization", "Bearer " + again.token()}}, "{}",
                      "application/json");
  ASSERT_TRUE(list);
  EXPECT_EQ(json::parse(list->body).size(), 2u);
}

TEST_F(ServeTest, RefusesWrongTokenHostAndOrigin) {
  std::string p = std::to_string(proc_.port());
  struct Case {
    httplib::Headers headers;
    std::optional<std::string> token;
    int status;
  };
  // A bad token gives 401. With the right token, a foreign host, a wrong port or a foreign origin
  // gives 403, while the server's own origin and the name localhost pass.
  const Case cases[] = {
      {{}, std::string("wrong"), 401},
      {{}, std::string(""), 401},
      {{{"Host", "evil.example:" + p}}, {}, 403},
      {{{"Host", "127.0.0.1:1"}}, {}, 403},
      {{{"Origin", "http://evil.example"}}, {}, 403},
      {{{"Origin", "http://127.0.0.1:" + p}}, {}, 200},
      {{{"Host", "localhost:" + p}}, {}, 200},
  };
  for (const auto& c : cases) {
    auto r = invoke("list_sites", json::object(), c.headers, c.token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
  }
  httplib::Client c("127.0.0.1", proc_.port());
  auto no_auth = c.Post("/invoke/list_sites", "{}", "application/json");
  EXPECT_EQ(no_auth->status, 401);
  // The event stream takes its token from the query string, since a browser's EventSource cannot
  // set an Authorization header.
  EXPECT_EQ(c.Get("/events?token=wrong")->status, 401);
}

TEST_F(ServeTest, StreamsDataChanged) {
  std::mutex mu;
  std::condition_variable cv;
  std::string received;
  httplib::Client events("127.0.0.1", proc_.port());
  events.set_read_timeout(30, 0);
  std::atomic<bool> connected{false};
  std::thread reader([&] {
    events.Get(
        "/events?token=" + proc_.token(),
        [&](const char* data, size_t n) {
          std::lock_guard lk(mu);
          received.append(data, n);
          cv.notify_all();
          // Returning false makes the client end the request, so the reader thread finishes by
          // itself once the event has arrived.
          return received.find("data: null") == std::string::npos;
        },
        [&](uint64_t, uint64_t) {
          connected = true;
          return true;
        });
  });
  ok("save_site", {{"site", {{"name", "Blog"}}}});
  // Events sent before the stream is registered are lost; keep changing until one arrives.
  std::unique_lock lk(mu);
  // Up to 300 rounds with waits of 100 ms give about 30 seconds. The lock is released around the
  // command so that the reader can append meanwhile, and the search runs only while it is held.
  for (int i = 0; i < 300 && received.find("data: null") == std::string::npos; ++i) {
    lk.unlock();
    ok("add_briefs", {{"siteId", 1},
                      {"lines", "kw" + std::to_string(i)},
                      {"articleType", "general"},
                      {"contentIntent", "informational"},
                      {"schedule", false}});
    lk.lock();
    cv.wait_for(lk, std::chrono::milliseconds(100),
                [&] { return received.find("data: null") != std::string::npos; });
  }
  EXPECT_NE(received.find("event: data-changed\ndata: null\n\n"), std::string::npos) << received;
  // The reader's callback locks mu, so joining while still holding it could deadlock. stop() then
  // breaks off a request that is still waiting, so join() returns even if no event came.
  lk.unlock();
  events.stop();
  reader.join();
}

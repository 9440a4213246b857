// Drives the real program in serve mode over HTTP, as a browser or another machine would.
#include "app/serve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "app/registry.h"
#include "app/serve_process.h"
#include "platform/json.h"
#include "platform/runtime.h"
#include "platform/secrets.h"
#include "store/open.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/stub_server.h"

using nlohmann::json;

namespace {

// A raw connection, for requests no client library would send.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connect");
    timeval tv{60, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { ::close(fd_); }
  bool send(std::string_view data) {
    return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }
  // True while the connection is open and nothing has come back on it.
  bool waiting() {
    char c;
    return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
           (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  // The status of the answer; 0 when none came.
  int status() {
    char buf[64] = {0};
    ssize_t n = ::recv(fd_, buf, sizeof buf - 1, 0);
    if (n < 12) return 0;
    return std::atoi(buf + 9);
  }
  // Reads until `text` has arrived; false when the peer ends or stays silent first.
  bool read_until(std::string_view text) {
    while (received_.find(text) == std::string::npos)
      if (!more()) return false;
    return true;
  }
  // The status of one whole answer with a Content-Length, which leaves the connection ready
  // for the next request; 0 when none came.
  int answer() {
    if (!read_until("\r\n\r\n")) return 0;
    const auto end = received_.find("\r\n\r\n") + 4;
    const auto length = received_.find("Content-Length: ");
    const std::size_t body = length < end ? std::stoul(received_.substr(length + 16)) : 0;
    while (received_.size() < end + body)
      if (!more()) return 0;
    const int status = std::atoi(received_.c_str() + 9);
    received_.erase(0, end + body);
    return status;
  }

 private:
  bool more() {
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    received_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string received_;
};

class ServeTest : public ::testing::Test {
 protected:
  testsupport::TempDir home_;
  ServeProcess proc_{home_.path()};

  httplib::Result invoke(const std::string& command, const json& args, httplib::Headers extra = {},
                         std::optional<std::string> token = {}) {
    auto c = local_client(proc_.port());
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
  auto c = local_client(proc_.port());
  auto empty = c.Post("/invoke/list_sites", {{"Authorization", "Bearer " + proc_.token()}}, "",
                      "application/json");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  EXPECT_FALSE(empty->has_header("Access-Control-Allow-Origin"));

  EXPECT_EQ(proc_.stop(), 0);
  // The data survives a restart.
  ServeProcess again(home_.path());
  auto c2 = local_client(again.port());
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
  auto c = local_client(proc_.port());
  auto no_auth = c.Post("/invoke/list_sites", "{}", "application/json");
  EXPECT_EQ(no_auth->status, 401);
  EXPECT_EQ(c.Get("/events?token=wrong")->status, 401);
}

TEST_F(ServeTest, DeepArgumentsAreRefusedAndServingGoesOn) {
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  const std::string deep_object =
      std::string(1'000'000 - 1, '[') + "{}" + std::string(1'000'000 - 1, ']');
  struct Case {
    const char* command;
    std::string body;
  };
  const Case cases[] = {
      {"save_pipeline", R"({"name":"p","steps":)" + deep + "}"},
      {"save_site", R"({"site":)" + deep + "}"},
      {"save_template", R"({"template":)" + deep + "}"},
      {"update_article", R"({"id":1,"article":)" + deep + "}"},
      {"set_template_data", R"({"id":1,"data":)" + deep_object + "}"},
      {"plugin:event|emit", R"({"event":"x","payload":)" + deep + "}"},
      {"assign_template", R"({"ids":)" + deep + R"(,"templateId":1})"},
      {"save_settings", R"({"values":)" + deep + "}"},
      {"list_sites", deep},
  };
  auto c = local_client(proc_.port());
  for (const auto& k : cases) {
    auto r = c.Post(std::string("/invoke/") + k.command,
                    {{"Authorization", "Bearer " + proc_.token()}}, k.body, "application/json");
    ASSERT_TRUE(r) << k.command;
    EXPECT_EQ(r->status, 400) << k.command;
    EXPECT_EQ(r->body, json("invalid args: nested deeper than 256 levels").dump()) << k.command;
    EXPECT_TRUE(ok("list_sites").is_array());
  }
}

TEST_F(ServeTest, ARepeatedStepMemberIsRefusedAndNothingStored) {
  json before = ok("get_pipeline", {{"kind", "article"}});
  auto c = local_client(proc_.port());
  auto r = c.Post("/invoke/save_pipeline", {{"Authorization", "Bearer " + proc_.token()}},
                  R"({"kind":"article","steps":[{"id":"a","type":"write"},)"
                  R"({"id":"b","type":"write","label":"x","label":"y"}]})",
                  "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(json::parse(r->body),
            "invalid args `steps` for command `save_pipeline`: duplicate field `label`");
  EXPECT_EQ(ok("get_pipeline", {{"kind", "article"}}), before);
}

TEST_F(ServeTest, ABodyThatIsNoObjectIsRefused) {
  auto c = local_client(proc_.port());
  for (std::string body : {"[1,2]", "\"x\"", "null", "3"}) {
    auto r = c.Post("/invoke/list_sites", {{"Authorization", "Bearer " + proc_.token()}}, body,
                    "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << body;
    EXPECT_EQ(r->body, json("The request body is not a JSON object").dump()) << body;
  }
}

TEST_F(ServeTest, RepeatedHostAndOversizedBodyAreRefused) {
  std::string p = std::to_string(proc_.port());
  std::string host = "Host: 127.0.0.1:" + p + "\r\n";
  std::string auth = "Authorization: Bearer " + proc_.token() + "\r\n";
  struct Case {
    std::string head;
    int status;
  };
  const Case cases[] = {
      {host + host + auth + "Content-Length: 2\r\n\r\n{}", 400},
      {host + "Host: evil.example\r\n" + auth + "Content-Length: 2\r\n\r\n{}", 400},
      {host + "Origin: \r\n" + auth + "Content-Length: 2\r\n\r\n{}", 403},
      {host + "Origin:\r\n" + auth + "Content-Length: 2\r\n\r\n{}", 403},
      {host + auth + "Content-Length: " + std::to_string(65u << 20) + "\r\n\r\n", 413},
      {host + auth + "Content-Length: 2\r\n\r\n{}", 200},
  };
  for (const auto& c : cases) {
    RawClient raw(proc_.port());
    ASSERT_TRUE(raw.send("POST /invoke/list_sites HTTP/1.1\r\n" + c.head));
    EXPECT_EQ(raw.status(), c.status) << c.head;
  }
}

// The token is checked on the headers: a large body without one is refused, not read into memory.
TEST_F(ServeTest, AnUnauthenticatedBodyIsRefusedBeforeItIsRead) {
  auto resident_kb = [pid = proc_.pid()] {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1L;
  };
  ok("list_sites");
  const long before = resident_kb();
  constexpr std::size_t kBody = 100u << 20;
  RawClient raw(proc_.port());
  ASSERT_TRUE(raw.send(
      "POST /invoke/list_sites HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(proc_.port()) +
      "\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n"));
  std::thread body([&raw] {
    const std::string chunk(1u << 20, 'x');
    for (std::size_t sent = 0; sent < kBody && raw.send(chunk);) sent += chunk.size();
  });
  EXPECT_EQ(raw.status(), 401);
  body.join();
  EXPECT_LT(resident_kb() - before, 16 * 1024);
  EXPECT_TRUE(ok("list_sites").is_array());
}

// Without a Content-Length the limit holds on what arrives: the body is dropped, not kept.
TEST_F(ServeTest, AChunkedBodyPastTheLimitIsRefused) {
  RawClient raw(proc_.port());
  ASSERT_TRUE(raw.send(
      "POST /invoke/list_sites HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(proc_.port()) +
      "\r\nAuthorization: Bearer " + proc_.token() + "\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string chunk = "100000\r\n" + std::string(1u << 20, ' ') + "\r\n";
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(raw.send(chunk));
  ASSERT_TRUE(raw.send("0\r\n\r\n"));
  EXPECT_EQ(raw.status(), 413);
  EXPECT_TRUE(ok("list_sites").is_array());
}

TEST_F(ServeTest, StreamsDataChanged) {
  std::mutex mu;
  std::condition_variable cv;
  std::string received;
  // The brief is there before the stream opens: every event it gets comes from update_brief, a
  // record command answered on the network thread.
  ok("save_site", {{"site", {{"name", "Blog"}}}});
  ok("add_briefs", {{"siteId", 1},
                    {"lines", "kw"},
                    {"articleType", "general"},
                    {"contentIntent", "informational"},
                    {"schedule", false}});
  auto events = local_client(proc_.port());
  std::atomic<bool> connected{false};
  std::thread reader([&] {
    events.Get(
        "/events?token=" + proc_.token(),
        [&](const char* data, size_t n) {
          std::lock_guard lk(mu);
          received.append(data, n);
          cv.notify_all();
          return received.find("data: null") == std::string::npos;
        },
        [&](uint64_t, uint64_t) {
          connected = true;
          return true;
        });
  });
  // Events sent before the stream is registered are lost; keep changing until one arrives.
  std::unique_lock lk(mu);
  for (int i = 0; i < 300 && received.find("data: null") == std::string::npos; ++i) {
    lk.unlock();
    ok("update_brief", {{"id", 1},
                        {"title", "Title " + std::to_string(i)},
                        {"focusKeyword", "kw"},
                        {"secondaryKeywords", json::array()},
                        {"instructions", ""}});
    lk.lock();
    cv.wait_for(lk, std::chrono::milliseconds(100),
                [&] { return received.find("data: null") != std::string::npos; });
  }
  EXPECT_NE(received.find("event: data-changed\ndata: null\n\n"), std::string::npos) << received;
  lk.unlock();
  events.stop();
  reader.join();
}

TEST_F(ServeTest, PluginCommandsPassThePermissionTables) {
  struct Case {
    const char* command;
    json args;
    int status;
    json body;
  };
  const Case cases[] = {
      {"plugin%3Aprocess%7Cexit", json::object(), 400,
       "Command plugin:process|exit not allowed by ACL"},
      {"plugin:window|set_title",
       {{"title", "x"}},
       400,
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin%3Aevent%7Cunlisten", {{"event", "data-changed"}, {"eventId", 1}}, 200, nullptr},
      {"plugin%3Aresources%7Cclose", {{"rid", 999}}, 400, "resource id 999 is invalid"},
  };
  for (const auto& c : cases) {
    auto r = invoke(c.command, c.args);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.command;
    EXPECT_EQ(json::parse(r->body), c.body) << c.command;
  }
  auto listen = invoke("plugin%3Aevent%7Clisten",
                       {{"event", "data-changed"}, {"target", {{"kind", "Any"}}}, {"handler", 1}});
  ASSERT_TRUE(listen);
  EXPECT_EQ(listen->status, 200);
  EXPECT_TRUE(json::parse(listen->body).is_number());
}

TEST_F(ServeTest, ServesTheFrontEndWithItsPolicy) {
  auto c = local_client(proc_.port());
  for (const char* path : {"/", "/?token=abc", "/settings"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
    if (r->status == 404) continue;  // built without a front-end
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"),
              "default-src 'self'; script-src 'self'; object-src 'none'; frame-src 'none'; "
              "base-uri 'none'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; "
              "font-src 'self' data:; connect-src 'self'");
    EXPECT_NE(r->body.find("<div id=\"root\">"), std::string::npos);
    EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin"));
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
    // The page's script has a hashed name: the browser keeps it.
    auto src = r->body.find("src=\"/assets/");
    ASSERT_NE(src, std::string::npos);
    auto script = c.Get(r->body.substr(src + 5, r->body.find('"', src + 5) - src - 5));
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_EQ(script->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  }
  auto logo = c.Get("/logo.png");
  ASSERT_TRUE(logo);
  if (logo->status == 200) {
    EXPECT_EQ(logo->get_header_value("Content-Type"), "image/png");
    EXPECT_FALSE(logo->has_header("Content-Security-Policy"));
    EXPECT_EQ(logo->get_header_value("Cache-Control"), "no-cache");
  }
}

TEST_F(ServeTest, RestartStartsTheProgramAgainInTheSameProcess) {
  auto before = proc_.token();
  auto r = invoke("plugin%3Aprocess%7Crestart", json::object());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "null");
  // The same process prints a new address with a new token.
  proc_.read_address();
  EXPECT_NE(proc_.token(), before);
  EXPECT_EQ(proc_.address().rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(kill(proc_.pid(), 0), 0);
  EXPECT_EQ(ok("list_sites"), json::array());
  EXPECT_EQ(invoke("list_sites", json::object(), {}, before)->status, 401);
  // The restarted program still ends on SIGTERM.
  EXPECT_EQ(proc_.stop(), 0);
}

// The whole update as the Updates panel drives it: check, download and install a signed package
// over the running executable (a copy), restart, and come back as the new version. The package
// is a small launcher of quillory-next (the same program one version up), which keeps a
// sanitizer build's download short.
TEST(ServeHostileAnswers, InvalidUtf8FromANetworkIsAnsweredAndServingGoesOn) {
  testsupport::StubServer cj;
  cj.reply("POST", "/query", 500, "bad \xFF byte", "text/plain");
  testsupport::TempDir home;
  ServeProcess proc(home.path(), testsupport::quillory_program(),
                    json{{"base", {{"cj", cj.url()}}}}.dump());
  auto c = local_client(proc.port());
  const httplib::Headers auth = {{"Authorization", "Bearer " + proc.token()}};
  auto post = [&](const std::string& command, const json& args) {
    auto r = c.Post("/invoke/" + command, auth, args.dump(), "application/json");
    if (!r) throw std::runtime_error("no answer to " + command);
    return std::make_pair(r->status, json::parse(r->body));  // throws on invalid UTF-8
  };
  ASSERT_EQ(post("save_site", {{"site", {{"name", "Shop"}}}}).first, 200);
  ASSERT_EQ(post("affiliate_save_credentials",
                 {{"siteId", 1},
                  {"provider", "cj"},
                  {"creds", {{"company_id", "1"}, {"personal_access_token", "pat"}}}})
                .first,
            200);
  for (int round = 0; round < 2; ++round) {
    auto [status, answer] =
        post("affiliate_search", {{"siteId", 1}, {"query", "tent"}, {"provider", "cj"}});
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer, "CJ Affiliate API error 500: bad \xEF\xBF\xBD byte");
  }
  EXPECT_EQ(post("list_sites", json::object()).first, 200);
  EXPECT_EQ(proc.stop(), 0);  // still running until told to stop
}

// Commands of a table of its own, served in this process: what no real command should do, and
// one that runs out of memory, answered with a sentence rather than the allocator's word.
TEST(ServeModeInProcess, ACommandThatThrowsOrAnswersBadBytesLeavesTheServerServing) {
  command::App app;
  command::CommandTable t;
  command::Handler throws = [](command::Ctx&, const command::Args&) -> json {
    throw std::logic_error("broken \xFF state");
  };
  command::Handler bad_bytes = [&app](command::Ctx&, const command::Args&) {
    app.emit("data-changed", json("event \xFF"));
    return json{{"title", "A \xFF"}};
  };
  t.add({"throws_sync", command::Mode::sync, throws});
  t.add({"throws_async", command::Mode::async, [](command::Ctx&, const command::Args&) -> json {
           return json(1).get<std::string>();  // the library's own exception
         }});
  t.add({"bad_bytes", command::Mode::sync, bad_bytes});
  command::Handler out_of_memory = [](command::Ctx&, const command::Args&) -> json {
    throw std::bad_alloc();
  };
  t.add({"out_of_memory", command::Mode::sync, out_of_memory});
  t.add({"out_of_memory_async", command::Mode::async, out_of_memory});
  t.add({"out_of_memory_briefly", command::Mode::sync, out_of_memory, command::Emits::nothing,
         command::Runs::briefly});
  // The same, answered on the network thread.
  t.add({"throws_briefly", command::Mode::sync, throws, command::Emits::nothing,
         command::Runs::briefly});
  t.add({"bad_bytes_briefly", command::Mode::sync, bad_bytes, command::Emits::nothing,
         command::Runs::briefly});
  app::ServeMode serve(app, nullptr, t);
  serve.bind(0);
  std::thread server([&] { serve.listen(); });
  auto c = local_client(serve.port());
  const httplib::Headers auth = {{"Authorization", "Bearer " + serve.token()}};
  struct Case {
    const char* command;
    int status;
    json answer;
  };
  const Case cases[] = {
      {"throws_sync", 400, "broken \xEF\xBF\xBD state"},
      {"throws_async", 400, "[json.exception.type_error.302] type must be string, but is number"},
      {"bad_bytes", 200, {{"title", "A \xEF\xBF\xBD"}}},
      {"throws_briefly", 400, "broken \xEF\xBF\xBD state"},
      {"bad_bytes_briefly", 200, {{"title", "A \xEF\xBF\xBD"}}},
      {"out_of_memory", 400, command::kOutOfMemory},
      {"out_of_memory_async", 400, command::kOutOfMemory},
      {"out_of_memory_briefly", 400, command::kOutOfMemory},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& k : cases) {
      auto r = c.Post(std::string("/invoke/") + k.command, auth, "{}", "application/json");
      ASSERT_TRUE(r) << k.command;
      EXPECT_EQ(r->status, k.status) << k.command;
      EXPECT_EQ(json::parse(r->body), k.answer) << k.command;
    }
  serve.stop();
  server.join();
}

// Slow clients (their headers never finished) and open streams hold no thread that a command
// needs: with a patience that outlasts the test, so that none of them is dropped to make room, a
// command is answered while all of them are still there.
TEST(ServeModeInProcess, OpenStreamsAndSlowClientsLeaveCommandsServed) {
  testsupport::TempDir home;
  db::DbPtr db = db::open_database(home.path());
  secrets::init_with_key_file(home.path());
  command::App app;
  const command::CommandTable t = app::command_table();
  constexpr std::chrono::seconds kLong = std::chrono::hours(1);
  app::ServeMode serve(app, db, t, {.headers = kLong, .body = kLong, .idle = kLong});
  serve.bind(0);
  std::thread server([&] { serve.listen(); });
  const std::string host = "Host: 127.0.0.1:" + std::to_string(serve.port()) + "\r\n";
  std::vector<std::unique_ptr<RawClient>> streams, slow;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<RawClient>(serve.port()));
    ASSERT_TRUE(slow.back()->send("POST /invoke/list_sites HTTP/1.1\r\n" + host));
    streams.push_back(std::make_unique<RawClient>(serve.port()));
    ASSERT_TRUE(streams.back()->send("GET /events?token=" + serve.token() + " HTTP/1.1\r\n" + host +
                                     "\r\n"));
  }
  for (auto& s : streams) ASSERT_EQ(s->status(), 200);  // every stream is open
  auto c = local_client(serve.port());
  auto r = c.Post("/invoke/list_sites", {{"Authorization", "Bearer " + serve.token()}}, "{}",
                  "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body), json::array());
  for (auto& s : slow) EXPECT_TRUE(s->waiting());
  serve.stop();
  server.join();
}

// A long command holds the writer's lock: record commands that write and arrive meanwhile wait
// for it on workers, never on a network thread, so pages, streams, kept-alive peers and every
// other command are served, the commands that only read answer at once from a view of their
// own, and stopping the server does not wait for the lock either.
TEST(ServeModeInProcess, NetworkThreadsNeverWaitForTheWritersLock) {
  testsupport::TempDir home;
  db::DbPtr db = db::open_database(home.path());
  secrets::init_with_key_file(home.path());
  command::App app;
  command::CommandTable t = app::command_table();
  // A record command, answered on a network thread when the lock is free; it counts the calls
  // that reached it, which then wait for the lock.
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  t.add({"record_probe", command::Mode::sync,
         [&](command::Ctx& ctx, const command::Args&) -> json {
           {
             std::lock_guard lk(mu);
             ++arrived;
           }
           cv.notify_all();
           auto lk = ctx.db->lock();
           return lk->run("SELECT 1");
         },
         command::Emits::nothing, command::Runs::briefly});
  auto wait_arrived = [&](int n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(60), [&] { return arrived >= n; });
  };

  app::ServeMode serve(app, db, t);
  serve.bind(0);
  std::thread server([&] { serve.listen(); });
  const std::string host = "Host: 127.0.0.1:" + std::to_string(serve.port()) + "\r\n";
  const std::string auth = "Authorization: Bearer " + serve.token() + "\r\n";
  auto post = [&](const std::string& command, const std::string& body = "{}") {
    return "POST /invoke/" + command + " HTTP/1.1\r\n" + host + auth +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  ASSERT_TRUE(t.call({app, db}, "save_site", {{"site", {{"name", "Held"}}}}).ok);
  // More record commands than there are network threads, all inside the command by now: had
  // any of them waited on a network thread, the rest could not have been read.
  std::optional<db::Db::Lock> long_command(db->lock());
  std::vector<std::unique_ptr<RawClient>> records;
  for (int i = 0; i < 8; ++i) {
    records.push_back(std::make_unique<RawClient>(serve.port()));
    ASSERT_TRUE(records.back()->send(post("record_probe")));
  }
  ASSERT_TRUE(wait_arrived(8)) << arrived;
  auto real_record = std::make_unique<RawClient>(serve.port());
  ASSERT_TRUE(real_record->send(post("save_settings", R"({"values":{"k":"v"}})")));

  // The commands that only read, the unbounded lists too, answer while the lock is held.
  for (const char* read : {"list_sites", "list_articles", "list_briefs", "get_settings"}) {
    RawClient reader(serve.port());
    ASSERT_TRUE(reader.send(post(read)));
    EXPECT_EQ(reader.answer(), 200) << read;
  }

  // Everything else is answered meanwhile, a kept-alive connection's next request too.
  RawClient page(serve.port());
  ASSERT_TRUE(page.send("GET /index.html HTTP/1.1\r\n" + host + "\r\n"));
  const int page_status = page.answer();
  EXPECT_TRUE(page_status == 200 || page_status == 404) << page_status;  // 404: no front-end
  RawClient kept(serve.port());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(kept.send(post("content_languages")));  // needs no lock
    EXPECT_EQ(kept.answer(), 200) << i;
  }
  RawClient unknown(serve.port());
  ASSERT_TRUE(unknown.send(post("no_such_command")));
  EXPECT_EQ(unknown.answer(), 400);
  RawClient stream(serve.port());
  ASSERT_TRUE(stream.send("GET /events?token=" + serve.token() + " HTTP/1.1\r\n" + host + "\r\n"));
  ASSERT_TRUE(stream.read_until("\r\n\r\n"));
  // Frames sent before the stream is registered are lost: keep sending until one arrives.
  std::atomic<bool> streamed{false};
  std::thread emitter([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!streamed && std::chrono::steady_clock::now() < until) {
      app.emit("probe", nullptr);
      std::this_thread::yield();
    }
  });
  EXPECT_TRUE(stream.read_until("event: probe\n"));
  streamed = true;
  emitter.join();

  // The record commands answer once the lock is free.
  long_command.reset();
  for (auto& r : records) EXPECT_EQ(r->answer(), 200);
  EXPECT_EQ(real_record->answer(), 200);

  // Stopping does not wait for commands stuck behind the lock: their connections are dropped
  // and their work ends on its own once the lock is free.
  long_command.emplace(db->lock());
  for (auto& r : records) {
    r = std::make_unique<RawClient>(serve.port());
    ASSERT_TRUE(r->send(post("record_probe")));
  }
  ASSERT_TRUE(wait_arrived(16)) << arrived;
  auto stopped = std::async(std::launch::async, [&] {
    serve.stop();
    server.join();
  });
  const bool in_time = stopped.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  long_command.reset();
  EXPECT_TRUE(in_time);
  stopped.wait();
  for (auto& r : records) EXPECT_EQ(r->answer(), 0);
  EXPECT_TRUE(platform::runtime::wait_idle());  // the commands use this test's table and app
}

// A read that reads for long (a list of a large store) stops on the network thread and reads
// again on a worker, beside the writer. While more of them than there are network threads hold
// their view open, a write, a page and the short reads answer; the long reads answer after,
// a real list over a large store as it answers anywhere else.
TEST(ServeModeInProcess, LongReadsHoldNeitherTheNetworkThreadsNorTheWriter) {
  testsupport::TempDir home;
  db::DbPtr db = db::open_database(home.path());
  secrets::init_with_key_file(home.path());
  command::App app;
  command::CommandTable t = app::command_table();
  std::mutex mu;
  std::condition_variable cv;
  int reading = 0;
  bool release = false;
  // Runs as the record lists do; reads long, then keeps its view open until released.
  t.add({"long_read_probe", command::Mode::sync,
         [&](command::Ctx& ctx, const command::Args&) -> json {
           auto view = ctx.db->read();
           json n = db::row(view,
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                            "i<100000) SELECT count(*) AS n FROM n")
                        ->at("n");
           std::unique_lock lk(mu);
           ++reading;
           cv.notify_all();
           cv.wait(lk, [&] { return release; });
           return n;
         },
         command::Emits::nothing, t.runs("list_articles")});
  ASSERT_TRUE(t.call({app, db}, "save_site", {{"site", {{"name", "Large"}}}}).ok);
  db->lock()->run(
      "INSERT INTO articles (site_id, title, status) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
      "SELECT i+1 FROM n WHERE i<3000) SELECT 1, 'Article ' || i, 'draft' FROM n");
  db->lock()->run(
      "INSERT INTO quality_checks (article_id, check_type, score, passed) SELECT id, 'seo', 50, "
      "id % 2 FROM articles");

  app::ServeMode serve(app, db, t);
  serve.bind(0);
  std::thread server([&] { serve.listen(); });
  const std::string host = "Host: 127.0.0.1:" + std::to_string(serve.port()) + "\r\n";
  const std::string auth = "Authorization: Bearer " + serve.token() + "\r\n";
  auto post = [&](const std::string& command, const std::string& body = "{}") {
    return "POST /invoke/" + command + " HTTP/1.1\r\n" + host + auth +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  std::vector<std::unique_ptr<RawClient>> long_reads;
  for (int i = 0; i < 8; ++i) {
    long_reads.push_back(std::make_unique<RawClient>(serve.port()));
    ASSERT_TRUE(long_reads.back()->send(post("long_read_probe")));
  }
  {
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(60), [&] { return reading == 8; })) << reading;
  }

  RawClient write(serve.port());
  ASSERT_TRUE(write.send(post("save_settings", R"({"values":{"k":"written"}})")));
  EXPECT_EQ(write.answer(), 200);
  EXPECT_EQ(t.call({app, db}, "get_settings").value["k"], "written");
  RawClient page(serve.port());
  ASSERT_TRUE(page.send("GET / HTTP/1.1\r\n" + host + "\r\n"));
  const int page_status = page.answer();
  EXPECT_TRUE(page_status == 200 || page_status == 404) << page_status;  // 404: no front-end
  for (const char* read : {"get_settings", "list_sites", "list_logs"}) {
    RawClient reader(serve.port());
    ASSERT_TRUE(reader.send(post(read)));
    EXPECT_EQ(reader.answer(), 200) << read;
  }
  auto client = local_client(serve.port());
  auto listed = client.Post("/invoke/list_articles", {{"Authorization", "Bearer " + serve.token()}},
                            "{}", "application/json");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, 200);
  EXPECT_EQ(listed->body, platform::json_text(t.call({app, db}, "list_articles").value));

  {
    std::lock_guard lk(mu);
    release = true;
  }
  cv.notify_all();
  for (auto& r : long_reads) EXPECT_EQ(r->answer(), 200);
  serve.stop();
  server.join();
  EXPECT_TRUE(platform::runtime::wait_idle());
}

// The server may go away right after listen() returns, while the thread that stopped it is
// still on its way out of stop(), and while a command still announces a change.
TEST(ServeModeInProcess, TheServerMayEndRightAfterListenReturns) {
  command::App app;
  command::CommandTable t;
  for (int round = 0; round < 50; ++round) {
    auto serve = std::make_unique<app::ServeMode>(app, nullptr, t);
    serve->bind(0);
    std::atomic<bool> listening{false};
    std::thread stopper([&] {
      while (!listening) std::this_thread::yield();
      serve->stop();
    });
    std::thread announcer([&] {
      while (!listening) std::this_thread::yield();
      for (int i = 0; i < 100; ++i) command::changed(app);
    });
    listening = true;
    serve->listen();
    serve.reset();
    stopper.join();
    announcer.join();
  }
}

TEST(UpdateRoundTripTest, InstallsAndRestartsIntoTheNewVersion) {
  if (testsupport::quillory_next_program() == nullptr) {
    GTEST_SKIP() << "configure with -DQUILLORY_UPDATE_TEST_KEY=ON";
  }
  namespace fs = std::filesystem;
  testsupport::TempDir home;
  fs::path exe = home.path() / "quillory";
  fs::copy_file(testsupport::quillory_program(), exe);
  fs::path package = home.path() / "package";
  {
    std::ofstream out(package);
    out << "#!/bin/sh\nexec '" << testsupport::quillory_next_program() << "' \"$@\"\n";
  }
  const std::string arch =
#if defined(__x86_64__)
      "x86_64";
#elif defined(__aarch64__)
      "aarch64";
#else
      "unknown";
#endif
  // The signed comment names the release it is for.
  std::string key = std::string(testsupport::update_test_key_dir()) + "/minisign.key";
  std::string sign = "minisign -S -s '" + key + "' -m '" + package.string() +
                     "' -t 'version:0.1.2 platform:linux-" + arch + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(sign.c_str()), 0);
  std::string bytes = testsupport::read_file(package);
  std::string signature = testsupport::read_file(package.string() + ".minisig");

  testsupport::StubServer updates;
  std::string base = "/api/updates/linux/" + arch + "/";
  json offer = {{"version", "0.1.2"},
                {"notes", "New"},
                {"url", updates.url() + "/package"},
                {"signature", signature}};
  updates.reply("GET", base + "*", 200, offer.dump());
  updates.on("GET", "/package", [&](const testsupport::RecordedRequest& r) {
    return testsupport::StubReply{r.has_header("Range") ? 206 : 200, bytes,
                                  "application/octet-stream"};
  });

  json endpoints = {{"base", {{"updates", updates.url()}}}};
  ServeProcess proc(home.path(), exe.string(), endpoints.dump());
  auto call = [&](const std::string& cmd, const json& args) {
    auto c = local_client(proc.port());
    auto r = c.Post("/invoke/" + cmd, {{"Authorization", "Bearer " + proc.token()}}, args.dump(),
                    "application/json");
    EXPECT_TRUE(r);
    return r ? std::pair{r->status, json::parse(r->body)} : std::pair{0, json()};
  };
  auto [status, update] = call("plugin%3Aupdater%7Ccheck", json::object());
  ASSERT_EQ(status, 200) << update;
  EXPECT_EQ(update["currentVersion"], "0.1.1");
  EXPECT_EQ(update["version"], "0.1.2");

  // A package that does not match its signature is refused and nothing changes.
  auto good = bytes;
  bytes[bytes.size() / 2] ^= 1;
  auto [bad_status, bad] = call("plugin%3Aupdater%7Cdownload_and_install",
                                {{"rid", update["rid"]}, {"onEvent", {{"__channel", "x"}}}});
  EXPECT_EQ(bad_status, 400);
  EXPECT_EQ(bad, "The update's signature is not valid");
  EXPECT_EQ(fs::file_size(exe), fs::file_size(testsupport::quillory_program()));
  bytes = good;

  auto [done_status, done] = call("plugin%3Aupdater%7Cdownload_and_install",
                                  {{"rid", update["rid"]}, {"onEvent", {{"__channel", "y"}}}});
  ASSERT_EQ(done_status, 200) << done;
  EXPECT_TRUE(testsupport::read_file(exe) == testsupport::read_file(package));
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

  auto [restart_status, restarted] = call("plugin%3Aprocess%7Crestart", json::object());
  EXPECT_EQ(restart_status, 200);
  proc.read_address();
  auto [again_status, again] = call("plugin%3Aupdater%7Ccheck", json::object());
  EXPECT_EQ(again_status, 200);
  EXPECT_EQ(again, nullptr);  // 0.1.2 is no longer newer than itself
  EXPECT_EQ(updates.requests().back().path, base + "0.1.2");
  EXPECT_EQ(proc.stop(), 0);
}

// A site answering a small gzip body that inflates to 1 GiB: the command answers its error and
// the program goes on serving.
TEST(ServeHostileAnswers, AHugeSiteAnswerIsAnErrorAndServingGoesOn) {
  testsupport::TempDir home;
  testsupport::TestCertificates certs("shop.test");
  testsupport::StubServer site(
      testsupport::StubServer::Tls{.cert_file = certs.cert_file, .key_file = certs.key_file});
  site.reply("GET", "*",
             testsupport::StubReply{.body = testsupport::gzip_zeros(std::size_t{1} << 30),
                                    .content_type = "application/octet-stream",
                                    .headers = {{"Content-Encoding", "gzip"}}});
  const json endpoints = {
      {"connect_to", {"shop.test:443:127.0.0.1:" + std::to_string(site.port())}},
      {"ca_file", certs.ca_file}};
  ServeProcess proc(home.path(), testsupport::quillory_program(), endpoints.dump());
  auto c = local_client(proc.port());
  const httplib::Headers auth = {{"Authorization", "Bearer " + proc.token()}};
  auto r = c.Post("/invoke/detect_platform", auth, R"({"domain":"shop.test"})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_NE(r->status, 200);
  EXPECT_EQ(json::parse(r->body),
            "Could not reach https://shop.test (shop.test answered more than 4 MB)");
  auto list = c.Post("/invoke/list_sites", auth, "{}", "application/json");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_EQ(proc.stop(), 0);
}

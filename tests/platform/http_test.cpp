#include "platform/http.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <thread>
#include <tuple>

#include "platform/endpoints.h"
#include "platform/error.h"
#include "support/endpoints_env.h"
#include "support/proxy_stub.h"
#include "support/stub_server.h"

namespace http = platform::http;
namespace endpoints = platform::endpoints;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

using testsupport::EndpointsEnv;

// A configured service's request; the tests of outside addresses say so.
http::Request request(std::string method, std::string url) {
  return http::Request{.method = std::move(method),
                       .url = std::move(url),
                       .timeout = 5s,
                       .reach = http::Reach::service};
}

std::string error_of(const http::Request& r) {
  try {
    http::send(r);
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// Time-outs as each request states them, for the cases that show one firing: the test programs
// keep every request waiting at least testsupport::kLeastTimeout.
class StatedTimeouts {
 public:
  StatedTimeouts() : least_(http::set_least_timeout(0ms)) {}
  ~StatedTimeouts() { http::set_least_timeout(least_); }
  StatedTimeouts(const StatedTimeouts&) = delete;
  StatedTimeouts& operator=(const StatedTimeouts&) = delete;

 private:
  std::chrono::milliseconds least_;
};

// Answers only once the server stops.
const testsupport::StubReply kNever{.body = "late", .delay = 24h};

class HttpTest : public ::testing::Test {
 protected:
  testsupport::StubServer stub;
};

TEST_F(HttpTest, MethodsAndBodiesArriveExactly) {
  struct Case {
    std::string method;
    std::function<void(http::Request&)> set_body;
    std::string body;
    std::string content_type;  // "" = no Content-Type header
  };
  const std::vector<Case> cases = {
      {"POST",
       [](auto& r) {
         r.json(json{{"b", 1}, {"a", {true, nullptr}}});
       },
       R"({"a":[true,null],"b":1})", "application/json"},
      {"PUT",
       [](auto& r) {
         r.form({{"q", "a b&c"}, {"name", "é"}});
       },
       "q=a%20b%26c&name=%C3%A9", "application/x-www-form-urlencoded"},
      {"PATCH", [](auto& r) { r.text("line one\nline two"); }, "line one\nline two",
       "text/plain; charset=utf-8"},
      {"POST", [](auto& r) { r.bytes(std::string("\0\x01\xff", 3), "image/png"); },
       std::string("\0\x01\xff", 3), "image/png"},
      {"POST", [](auto&) {}, "", ""},
      {"DELETE", [](auto&) {}, "", ""},
      {"GET", [](auto&) {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.content_type);
    stub.reply(c.method, "/echo", 200, "{}");
    auto r = request(c.method, stub.url() + "/echo");
    c.set_body(r);
    EXPECT_EQ(http::send(r).status, 200);
    auto got = stub.requests().back();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.header("Content-Type"), c.content_type);
    EXPECT_FALSE(got.has_header("Expect"));
  }
}

TEST_F(HttpTest, ContentTypeSetByHandWins) {
  auto r = request("POST", stub.url() + "/x");
  r.json(json::object()).header("Content-Type", "application/merge-patch+json");
  http::send(r);
  auto got = stub.requests().back();
  EXPECT_EQ(got.header("Content-Type"), "application/merge-patch+json");
  EXPECT_EQ(got.body, "{}");
}

TEST_F(HttpTest, QueryParametersAreEncodedAndAppended) {
  auto r = request("GET", stub.url() + "/search?a=1#frag");
  r.param("q", "a b&c=d/é").param("empty", "");
  http::send(r);
  auto got = stub.requests().back();
  EXPECT_EQ(got.target, "/search?a=1&q=a%20b%26c%3Dd%2F%C3%A9&empty=");
  EXPECT_EQ(got.param("q"), "a b&c=d/é");
  EXPECT_EQ(got.param("a"), "1");
}

TEST_F(HttpTest, AuthenticationAndHeadersArrive) {
  auto bearer = request("GET", stub.url() + "/a");
  bearer.bearer = "tok-123";
  bearer.user_agent = "QuilloryTest/1";
  bearer.sensitive_header("X-Api-Key", "k-456");
  http::send(bearer);
  auto got = stub.requests().back();
  EXPECT_EQ(got.header("authorization"), "Bearer tok-123");
  EXPECT_EQ(got.header("X-Api-Key"), "k-456");
  EXPECT_EQ(got.header("User-Agent"), "QuilloryTest/1");

  auto basic = request("GET", stub.url() + "/b");
  basic.basic = std::pair<std::string, std::string>{"user", "p:ss"};
  http::send(basic);
  got = stub.requests().back();
  EXPECT_EQ(got.header("Authorization"), "Basic dXNlcjpwOnNz");
  EXPECT_EQ(got.header("User-Agent").rfind("Quillory/", 0), 0u);
}

TEST_F(HttpTest, ResponseStatusHeadersCookiesAndBody) {
  stub.on("GET", "/r", [](const testsupport::RecordedRequest&) {
    return testsupport::StubReply{
        .status = 201,
        .body = R"({"ok":true,"n":[1,2]})",
        .headers = {
            {"X-Thing", "one"}, {"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2; HttpOnly"}}};
  });
  stub.reply("GET", "/fail", 503, "not json at all", "text/plain");

  auto res = http::send(request("GET", stub.url() + "/r"));
  EXPECT_EQ(res.status, 201);
  EXPECT_TRUE(res.ok());
  EXPECT_EQ(res.header("x-thing"), "one");
  EXPECT_EQ(res.header("Content-Type"), "application/json");
  EXPECT_EQ(res.header("X-Missing"), "");
  EXPECT_EQ(res.cookies(), (std::vector<std::string>{"a=1; Path=/", "b=2; HttpOnly"}));
  EXPECT_EQ(res.json(), (json{{"n", {1, 2}}, {"ok", true}}));

  // A failing status is an answer for the caller to judge, not a transport error.
  auto failed = http::send(request("GET", stub.url() + "/fail"));
  EXPECT_EQ(failed.status, 503);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.text(), "not json at all");
  EXPECT_THROW(failed.json(), Error);

  auto unmatched = http::send(request("GET", stub.url() + "/nothing-here"));
  EXPECT_EQ(unmatched.status, 404);
  EXPECT_EQ(stub.count("GET", "/nothing-here"), 1u);
}

// A stated time-out fires, with one text whichever phase libcurl was in so the screens can word
// it; the least time-out, set in the process or by QUILLORY_ENDPOINTS, keeps a shorter one
// waiting for the answer.
TEST_F(HttpTest, TimeOuts) {
  stub.reply("GET", "/never", kNever);
  stub.reply("GET", "/late", testsupport::StubReply{.body = "late", .delay = 300ms});
  StatedTimeouts stated;
  auto never = request("GET", stub.url() + "/never");
  never.timeout = 200ms;
  EXPECT_EQ(error_of(never), "Request to 127.0.0.1 failed: timed out");

  auto late = request("GET", stub.url() + "/late");
  late.timeout = 1ms;
  http::set_least_timeout(testsupport::kLeastTimeout);
  EXPECT_EQ(http::send(late).body, "late");
  http::set_least_timeout(0ms);
  {
    EndpointsEnv env(json{{"least_timeout_ms", testsupport::kLeastTimeout.count()}}.dump());
    EXPECT_EQ(http::send(late).body, "late");
  }
  // Least time-outs up to the 64-bit maximum wait for the answer: the deadline never wraps.
  for (const std::string least : {"9223372036854775807", "18446744073709551615"}) {
    SCOPED_TRACE(least);
    EndpointsEnv env(R"({"least_timeout_ms": )" + least + "}");
    EXPECT_EQ(http::send(late).body, "late");
  }
  http::set_least_timeout(std::chrono::milliseconds::max());
  EXPECT_EQ(http::send(late).body, "late");
  http::set_least_timeout(0ms);
  EXPECT_EQ(error_of(never), "Request to 127.0.0.1 failed: timed out");
}

// A failure after the request went out may hide a peer that acted on it (a create that made its
// post): it is told apart from one where nothing was sent.
TEST_F(HttpTest, AFailureSaysWhetherTheRequestWentOut) {
  stub.reply("POST", "/never", kNever);
  stub.reply("POST", "/hang-up", testsupport::StubReply{.hang_up = true});
  stub.reply("POST", "/large", 200, std::string(2048, 'x'));
  StatedTimeouts stated;
  struct Case {
    const char* name;
    std::string url;
    std::function<void(http::Request&)> set;
    bool maybe_delivered;
  };
  // Long enough for the request to have gone out on any machine; the stub never answers.
  const auto quick = [](http::Request& r) { r.timeout = 5s; };
  const std::vector<Case> cases = {
      {"no answer in time", stub.url() + "/never", quick, true},
      {"hung up on", stub.url() + "/hang-up", {}, true},
      {"an answer too large to read", stub.url() + "/large",
       [](http::Request& r) { r.max_body = 1024; }, true},
      {"refused connection",
       "http://127.0.0.1:" + std::to_string(testsupport::free_loopback_port()) + "/x",
       {},
       false},
      {"an address it may not reach", stub.url() + "/large",
       [](http::Request& r) { r.reach = http::Reach::public_only; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = request("POST", c.url);
    r.json(json{{"title", "T"}});
    if (c.set) c.set(r);
    try {
      http::send(r);
      ADD_FAILURE() << "sent";
    } catch (const http::MaybeDelivered&) {
      EXPECT_TRUE(c.maybe_delivered);
    } catch (const Error& e) {
      EXPECT_FALSE(c.maybe_delivered) << e.what();
    }
  }
}

TEST_F(HttpTest, TimeOutIsRequired) {
  http::Request r{.url = stub.url() + "/x"};
  EXPECT_THROW(http::send(r), Error);
  EXPECT_EQ(stub.requests().size(), 0u);
}

TEST_F(HttpTest, MaxBody) {
  struct Case {
    std::size_t limit, size;
    bool too_large;
  };
  for (const auto& c : std::vector<Case>{{100, 100, false},
                                         {100, 101, true},
                                         {std::size_t{1} << 20, 200000, false},
                                         {1000, 200000, true}}) {
    SCOPED_TRACE(std::to_string(c.limit) + "/" + std::to_string(c.size));
    stub.reply("GET", "/big", 200, std::string(c.size, 'x'), "application/octet-stream");
    auto r = request("GET", stub.url() + "/big");
    r.max_body = c.limit;
    if (c.too_large) {
      EXPECT_EQ(error_of(r), fmt::format("127.0.0.1 answered more than {:.2f} MB",
                                         static_cast<double>(c.limit) / (1 << 20)));
    } else {
      auto res = http::send(r);
      EXPECT_EQ(res.body.size(), c.size);
      EXPECT_LE(res.body.capacity(), c.limit);  // growth never reserves past the limit
    }
  }
}

// The limit counts decoded bytes: a small compressed answer or an endless one ends at it,
// into the body or into a sink alike.
TEST_F(HttpTest, HostileBodiesEndAtTheLimit) {
  static const std::string bomb = testsupport::gzip_zeros(std::size_t{1} << 30);
  ASSERT_LT(bomb.size(), std::size_t{2} << 20);
  stub.reply("GET", "/bomb",
             testsupport::StubReply{.body = bomb,
                                    .content_type = "application/octet-stream",
                                    .headers = {{"Content-Encoding", "gzip"}}});
  stub.reply(
      "GET", "/endless",
      testsupport::StubReply{.content_type = "application/octet-stream",
                             .piece = [](std::size_t) { return std::string(1 << 16, 'x'); }});
  struct Case {
    std::string path;
    bool sink;
  };
  for (const auto& c : std::vector<Case>{
           {"/bomb", false}, {"/bomb", true}, {"/endless", false}, {"/endless", true}}) {
    SCOPED_TRACE(c.path + (c.sink ? " into a sink" : ""));
    auto r = request("GET", stub.url() + c.path);
    r.timeout = 60s;  // inflating 16 MiB under the sanitizers on a busy machine takes a while
    r.service = "Feedy";
    std::size_t received = 0;
    if (c.sink)
      r.on_data = [&](std::string_view piece) {
        received += piece.size();
        return true;
      };
    EXPECT_EQ(error_of(r), "Feedy answered more than 16 MB");
    EXPECT_LE(received, http::kDefaultMaxBody);
  }

  // A sink that has read enough ends the transfer without an error.
  auto r = request("GET", stub.url() + "/endless");
  r.timeout = 60s;
  std::size_t received = 0;
  r.on_data = [&](std::string_view piece) {
    received += piece.size();
    return received < 300000;
  };
  auto res = http::send(r);
  EXPECT_EQ(res.status, 200);
  EXPECT_TRUE(res.body.empty());
  EXPECT_GE(received, 300000u);
  EXPECT_LT(received, http::kDefaultMaxBody);
}

// What a sink throws, an allocation when memory has run out included, ends the transfer and is
// thrown once libcurl has returned, never through it; the thread's kept handle serves on.
TEST_F(HttpTest, WhatACallbackThrowsEndsTheTransferAndIsThrownAfterIt) {
  stub.reply(
      "GET", "/feed",
      testsupport::StubReply{.content_type = "application/octet-stream",
                             .piece = [](std::size_t) { return std::string(1 << 16, 'x'); }});
  stub.reply("GET", "/after", 200, R"({"after":1})");
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string error;  // of an Error; "": std::bad_alloc
  };
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, ""},
      {"the sink's own error", [] { throw Error("The feed is not CSV"); }, "The feed is not CSV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = request("GET", stub.url() + "/feed");
    r.timeout = 60s;
    int calls = 0;
    r.on_data = [&](std::string_view) {
      ++calls;
      c.fail();
      return true;
    };
    if (c.error.empty()) {
      EXPECT_THROW(http::send(r), std::bad_alloc);
    } else {
      EXPECT_EQ(error_of(r), c.error);
    }
    EXPECT_EQ(calls, 1) << "the transfer went on";
    EXPECT_EQ(http::send(request("GET", stub.url() + "/after")).json()["after"], 1);
  }
}

TEST_F(HttpTest, RedirectsStayOnHttp) {
  stub.reply("GET", "/final", 200, R"({"here":1})");
  stub.reply(
      "GET", "/moved",
      testsupport::StubReply{.status = 302, .headers = {{"Location", stub.url() + "/final"}}});
  stub.reply(
      "GET", "/to-file",
      testsupport::StubReply{.status = 302, .headers = {{"Location", "file:///etc/passwd"}}});

  EXPECT_EQ(http::send(request("GET", stub.url() + "/moved")).json()["here"], 1);

  auto manual = request("GET", stub.url() + "/moved");
  manual.follow_redirects = false;
  auto res = http::send(manual);
  EXPECT_EQ(res.status, 302);
  EXPECT_EQ(res.header("Location"), stub.url() + "/final");

  auto error = error_of(request("GET", stub.url() + "/to-file"));
  EXPECT_NE(error.find("Request to 127.0.0.1 failed:"), std::string::npos) << error;
  EXPECT_EQ(error.find("root:"), std::string::npos);
}

// Redirects follow libcurl's method rules, and the answer is the last hop's.
TEST_F(HttpTest, RedirectHopsKeepOrChangeTheMethod) {
  stub.on("POST", "/final", [](const testsupport::RecordedRequest& q) {
    return testsupport::StubReply{.body = json{{"method", "POST"}, {"body", q.body}}.dump(),
                                  .headers = {{"X-Hop", "last"}}};
  });
  stub.on("GET", "/final", [](const testsupport::RecordedRequest& q) {
    return testsupport::StubReply{.body = json{{"method", "GET"}, {"body", q.body}}.dump(),
                                  .headers = {{"X-Hop", "last"}}};
  });
  struct Case {
    int status;
    std::string method;
  };
  for (const auto& c :
       std::vector<Case>{{301, "GET"}, {302, "GET"}, {303, "GET"}, {307, "POST"}, {308, "POST"}}) {
    SCOPED_TRACE(c.status);
    stub.reply("POST", "/moved",
               testsupport::StubReply{.status = c.status,
                                      .headers = {{"Location", "/final"}, {"X-Hop", "first"}}});
    auto r = request("POST", stub.url() + "/moved");
    r.json(json{{"a", 1}});
    auto res = http::send(r);
    EXPECT_EQ(res.json()["method"], c.method);
    EXPECT_EQ(res.json()["body"], c.method == "POST" ? R"({"a":1})" : "");
    EXPECT_EQ(res.header("X-Hop"), "last");
    EXPECT_EQ(res.final_url, stub.url() + "/final");
  }

  stub.reply("GET", "/loop",
             testsupport::StubReply{.status = 302, .headers = {{"Location", "/loop"}}});
  EXPECT_EQ(error_of(request("GET", stub.url() + "/loop")),
            "Request to 127.0.0.1 failed: more than 10 redirects");
  EXPECT_EQ(stub.count("GET", "/loop"), 11u);
}

// A request with credentials stays on its origin: another port, host or scheme is refused and
// receives nothing.
TEST(Http, CredentialsFollowRedirectsOnlyWithinTheOrigin) {
  testsupport::StubServer api, other;
  const std::string base = api.url();
  EndpointsEnv env(
      json{{"connect_to", {"leak.test:80:127.0.0.1:" + std::to_string(other.port())}}}.dump());
  api.reply("POST", "/v1/here", 200, R"({"ok":true})");
  other.reply("POST", "*", 200, R"({"leaked":true})");
  struct Case {
    std::string location;
    std::string refused;  // the redacted target named in the error, "" when followed
  };
  const std::vector<Case> cases = {
      {"/v1/here", ""},
      {base + "/v1/here?x=1", ""},
      {other.url() + "/v1/x?key=SECRET", other.url() + "/v1/x?key=***"},
      {"http://leak.test/v1/messages", "http://leak.test/v1/messages"},
  };
  std::vector<std::function<void(http::Request&)>> credentials = {
      [](auto& r) { r.sensitive_header("x-api-key", "SECRET"); },
      [](auto& r) { r.bearer = "SECRET"; },
      [](auto& r) { r.header("Authorization", "Token SECRET"); },
  };
  const std::string refusal =
      "; it carries credentials and only follows redirects to the same scheme, host and port";
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < credentials.size(); ++i) {
      SCOPED_TRACE(c.location + " #" + std::to_string(i));
      api.reply("POST", "/v1/messages",
                testsupport::StubReply{.status = 307, .headers = {{"Location", c.location}}});
      auto r = request("POST", base + "/v1/messages");
      r.service = "Anthropic";
      credentials[i](r);
      std::string error = error_of(r);
      if (c.refused.empty()) {
        EXPECT_EQ(error, "(no error)");
      } else {
        EXPECT_EQ(error, "Anthropic redirected the request to " + c.refused + refusal);
      }
    }
  }
  EXPECT_TRUE(other.requests().empty());
  // Without credentials the same redirect is followed.
  api.reply("POST", "/v1/messages",
            testsupport::StubReply{.status = 307, .headers = {{"Location", other.url() + "/v1"}}});
  EXPECT_EQ(http::send(request("POST", base + "/v1/messages")).json()["leaked"], true);

  // From https to http on the same host and port is another origin as well.
  testsupport::TestCertificates certs("api.test");
  testsupport::StubServer tls({.cert_file = certs.cert_file, .key_file = certs.key_file});
  const std::string port = std::to_string(tls.port());
  EndpointsEnv tls_env(json{
      {"connect_to", {"api.test:" + port + ":127.0.0.1:" + port}},
      {"ca_file",
       certs.ca_file}}.dump());
  const std::string plain = "http://api.test:" + port + "/v1/messages";
  tls.reply("POST", "/v1/messages",
            testsupport::StubReply{.status = 307, .headers = {{"Location", plain}}});
  auto r = request("POST", "https://api.test:" + port + "/v1/messages");
  r.timeout = 30s;  // TLS in a sanitised build on a busy machine
  r.service = "Anthropic";
  r.sensitive_header("x-api-key", "SECRET");
  EXPECT_EQ(error_of(r), "Anthropic redirected the request to " + plain + refusal);
  EXPECT_EQ(tls.requests().size(), 1u);
}

// Reach::outside: the host as typed may be local, a hop elsewhere may not, link-local never;
// a host routed by connect_to stands in for a public one.
TEST(Http, OutsideAddressesAreCheckedOnEveryHop) {
  testsupport::StubServer site, inside;
  inside.reply("GET", "*", 200, "internal");
  site.reply("GET", "/page", 200, "page");
  const std::string port = std::to_string(site.port());
  const std::string in_port = std::to_string(inside.port());
  EndpointsEnv env(json{{"connect_to", {"shop.test:" + port + ":127.0.0.1:" + port}}}.dump());
  const std::string typed = "http://shop.test:" + port;
  struct Case {
    std::string start, location;
    std::string refused;  // the local address named, "" when the hop is fetched
  };
  const std::vector<Case> cases = {
      {typed, typed + "/page", ""},
      {typed, "/page", ""},
      {typed, "http://127.0.0.1:" + in_port + "/admin", "127.0.0.1"},
      {typed, "http://2130706433:" + in_port + "/", "127.0.0.1"},
      {typed, "http://[::1]:" + in_port + "/", "::1"},
      {typed, "http://169.254.169.254/latest/meta-data/", "169.254.169.254"},
      {typed, "http://10.1.2.3:" + in_port + "/", "10.1.2.3"},
      {typed, "http://0.0.0.0:" + in_port + "/", "0.0.0.0"},
      // The user's own network, typed as such, keeps its standing on its own host.
      {site.url(), site.url() + "/page", ""},
      {"http://127.0.0.1:" + in_port, site.url() + "/page", ""},
      {site.url(), typed + "/page", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + " -> " + c.location);
    site.reply("GET", "/start",
               testsupport::StubReply{.status = 302, .headers = {{"Location", c.location}}});
    inside.reply("GET", "/start",
                 testsupport::StubReply{.status = 302, .headers = {{"Location", c.location}}});
    auto r = request("GET", c.start + "/start");
    r.reach = http::Reach::outside;
    r.timeout = 3s;
    std::string error = error_of(r);
    if (c.refused.empty()) {
      EXPECT_EQ(error, "(no error)");
    } else {
      EXPECT_NE(error.find("it leads to the local address " + c.refused), std::string::npos)
          << error;
    }
  }
  EXPECT_EQ(inside.count("GET", "/admin"), 0u);
  EXPECT_EQ(inside.count("GET", "/"), 0u);

  auto metadata = request("GET", "http://169.254.169.254/latest/meta-data/");
  metadata.reach = http::Reach::outside;
  EXPECT_EQ(error_of(metadata),
            "Refusing to fetch http://169.254.169.254/latest/meta-data/: it leads to the local "
            "address 169.254.169.254");
  // A configured service is not checked.
  auto service = request("GET", "http://127.0.0.1:" + in_port + "/x");
  EXPECT_EQ(http::send(service).body, "internal");
}

// Reach::public_only: an address read from outside is refused on its first hop when it names
// this machine or its network in any form libcurl would resolve, before any request; a routed
// host is fetched, and its redirect into this machine is refused as for a typed site.
TEST(Http, AddressesReadFromOutsideMustBePublicFromTheFirstHop) {
  testsupport::StubServer web, inside;
  const std::string port = std::to_string(web.port());
  const std::string in = std::to_string(inside.port());
  EndpointsEnv env(json{{"connect_to", {"web.test:" + port + ":127.0.0.1:" + port}}}.dump());
  const std::string routed = "http://web.test:" + port;
  for (const char* method : {"GET", "HEAD"}) {
    inside.reply(method, "*", 200, "internal");
    web.reply(method, "/page", 200, "page");
    web.reply(method, "/to-inside",
              testsupport::StubReply{
                  .status = 302, .headers = {{"Location", "http://127.0.0.1:" + in + "/admin"}}});
  }
  struct Case {
    std::string url;
    std::string refused;  // the local address named, "" when fetched
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + in + "/", "127.0.0.1"},
      {"http://127.9.9.9:" + in + "/", "127.9.9.9"},
      {"http://localhost:" + in + "/", "localhost"},
      {"http://LocalHost.:" + in + "/", "localhost"},
      {"http://api.localhost:" + in + "/", "api.localhost"},
      {"http://[::1]:" + in + "/", "::1"},
      {"http://[::ffff:127.0.0.1]:" + in + "/", "::ffff:127.0.0.1"},
      {"http://0.0.0.0:" + in + "/", "0.0.0.0"},
      {"http://[::]:" + in + "/", "::"},
      {"http://2130706433:" + in + "/", "127.0.0.1"},
      {"http://0177.0.0.1:" + in + "/", "127.0.0.1"},
      {"http://0x7f.1:" + in + "/", "127.0.0.1"},
      {"http://10.1.2.3:" + in + "/", "10.1.2.3"},
      {"http://172.16.0.1:" + in + "/", "172.16.0.1"},
      {"http://192.168.1.1:" + in + "/", "192.168.1.1"},
      {"http://169.254.169.254/latest/meta-data/", "169.254.169.254"},
      {"http://[fd00::1]:" + in + "/", "fd00::1"},
      {"http://[fe80::1]:" + in + "/", "fe80::1"},
      // The special-purpose blocks, and addresses that embed a local IPv4 address.
      {"http://100.64.0.1:" + in + "/", "100.64.0.1"},
      {"http://100.127.255.254:" + in + "/", "100.127.255.254"},
      {"http://198.18.0.1:" + in + "/", "198.18.0.1"},
      {"http://198.19.255.254:" + in + "/", "198.19.255.254"},
      {"http://240.0.0.1:" + in + "/", "240.0.0.1"},
      {"http://255.255.255.255:" + in + "/", "255.255.255.255"},
      {"http://224.0.0.1:" + in + "/", "224.0.0.1"},
      {"http://239.255.255.250:" + in + "/", "239.255.255.250"},
      {"http://192.0.0.1:" + in + "/", "192.0.0.1"},
      {"http://192.0.2.1:" + in + "/", "192.0.2.1"},
      {"http://[fec0::1]:" + in + "/", "fec0::1"},
      {"http://[ff02::1]:" + in + "/", "ff02::1"},
      {"http://[64:ff9b::7f00:1]:" + in + "/", "64:ff9b::7f00:1"},
      {"http://[64:ff9b::a00:1]:" + in + "/", "64:ff9b::a00:1"},
      {"http://[2002:7f00:1::]:" + in + "/", "2002:7f00:1::"},
      {"http://[::ffff:0:7f00:1]:" + in + "/", "::ffff:0:7f00:1"},
      {"http://[::127.0.0.1]:" + in + "/", "::127.0.0.1"},
      {"http://[::ffff:169.254.169.254]/", "::ffff:169.254.169.254"},
      {"http://[2001:db8::1]:" + in + "/", "2001:db8::1"},
      {routed + "/to-inside", "127.0.0.1"},
      {routed + "/page", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    for (const char* method : {"GET", "HEAD"}) {
      auto r = request(method, c.url);
      r.reach = http::Reach::public_only;
      r.timeout = 3s;
      std::string error = error_of(r);
      if (c.refused.empty())
        EXPECT_EQ(error, "(no error)");
      else
        EXPECT_NE(error.find("it leads to the local address " + c.refused), std::string::npos)
            << error;
    }
  }
  EXPECT_TRUE(inside.requests().empty());
  EXPECT_EQ(web.count("HEAD", "/to-inside"), 1u);
}

// GETs to configured services ride on this thread's open connection, each with its own time-out;
// a POST opens one of its own; an outside address opens (and checks) a connection of its own on
// every hop, even where the thread holds one to the same address.
TEST(Http, ServicesReuseConnectionsOutsideAddressesOpenTheirOwn) {
  using Connections = testsupport::StubServer::Connections;
  testsupport::StubServer stub(Connections::kept);
  stub.reply("GET", "/x", 200, "x");
  stub.reply("POST", "/x", 200, "{}");
  stub.reply("GET", "/slow", kNever);
  const std::string loopback = stub.url();
  const std::string named = "http://localhost:" + std::to_string(stub.port());
  stub.reply("GET", "/hop",
             testsupport::StubReply{.status = 302, .headers = {{"Location", loopback + "/x"}}});
  auto ports = [&](std::size_t from) {
    std::set<int> out;
    auto all = stub.requests();
    for (std::size_t i = from; i < all.size(); ++i) out.insert(all[i].remote_port);
    return out;
  };
  // The thread's connections close when it ends, so the stub stops without waiting for them.
  std::thread([&] {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(http::send(request("GET", loopback + "/x")).body, "x");
    EXPECT_EQ(ports(0).size(), 1u);
    for (int i = 0; i < 2; ++i) {
      auto post = request("POST", loopback + "/x");
      post.json(json{{"a", 1}});
      EXPECT_EQ(http::send(post).status, 200);
    }
    EXPECT_EQ(ports(0).size(), 3u);
    EXPECT_EQ(http::send(request("GET", loopback + "/x")).body, "x");
    EXPECT_EQ(ports(0).size(), 3u);  // the GETs' connection is still open

    {
      StatedTimeouts stated;
      auto slow = request("GET", loopback + "/slow");
      slow.timeout = 200ms;
      EXPECT_NE(error_of(slow).find("timed out"), std::string::npos);
    }
    EXPECT_EQ(http::send(request("GET", loopback + "/x")).body, "x");

    const std::size_t outside_from = stub.requests().size();
    auto service = ports(0);
    EXPECT_EQ(service.size(), 4u);  // the time-out ended the GETs' first one
    for (int i = 0; i < 3; ++i) {
      auto r = request("GET", loopback + "/x");
      r.reach = http::Reach::outside;
      EXPECT_EQ(http::send(r).body, "x");
    }
    auto outside = ports(outside_from);
    EXPECT_EQ(outside.size(), 3u);
    for (int port : outside) EXPECT_EQ(service.count(port), 0u) << port;

    // A hop to another host must be public: the open service connection to it does not count.
    auto hop = request("GET", named + "/hop");
    hop.reach = http::Reach::outside;
    const std::size_t fetched = stub.count("GET", "/x");
    EXPECT_NE(error_of(hop).find("it leads to the local address 127.0.0.1"), std::string::npos);
    EXPECT_EQ(stub.count("GET", "/x"), fetched);
  }).join();
}

// libcurl sends a request again when the kept connection it rode closes unanswered; a request
// that is not safe to repeat rides none, so the server sees it once and the caller the failure.
TEST(Http, OnlyRequestsSafeToRepeatRideAKeptConnection) {
  using Connections = testsupport::StubServer::Connections;
  testsupport::StubServer stub(Connections::kept);
  stub.reply("GET", "/x", 200, "x");
  const testsupport::StubReply hang_up{.hang_up = true};
  std::thread([&] {
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
      SCOPED_TRACE(method);
      stub.replies(method, "/x", {hang_up, testsupport::StubReply{.body = "{}"}});
      EXPECT_EQ(http::send(request("GET", stub.url() + "/x")).body, "x");
      auto r = request(method, stub.url() + "/x");
      r.json(json{{"a", 1}});
      const std::string error = error_of(r);
      EXPECT_NE(error.find("Empty reply from server"), std::string::npos) << error;
      EXPECT_EQ(stub.count(method, "/x"), 1u);
    }
    // A GET whose kept connection closes unanswered is sent again on a new one.
    stub.replies("GET", "/x", {hang_up, testsupport::StubReply{.body = "x"}});
    EXPECT_EQ(http::send(request("GET", stub.url() + "/x")).body, "x");
  }).join();
}

// A line break or NUL would end the header line early and put another header on the wire.
TEST_F(HttpTest, HeadersWithLineBreaksAreRefusedUnsent) {
  struct Case {
    std::function<void(http::Request&)> set;
    std::string error;
  };
  const std::string tail = " for 127.0.0.1 holds a line break or a NUL byte";
  const std::vector<Case> cases = {
      {[](auto& r) { r.sensitive_header("x-api-key", "SECRET\r\nX-Injected: 1"); },
       "The x-api-key header" + tail},
      {[](auto& r) { r.header("X-Note", "a\nb"); }, "The X-Note header" + tail},
      {[](auto& r) { r.header("X-Note", std::string("a\0b", 3)); }, "The X-Note header" + tail},
      {[](auto& r) { r.header("X-Bad\r\nName", "v"); }, "A header name" + tail},
      {[](auto& r) { r.bearer = "SECRET\r\nX-Injected: 1"; }, "The Authorization header" + tail},
      {[](auto& r) {
         r.basic = std::pair<std::string, std::string>{"u", "SECRET\n"};
       },
       "The Authorization header" + tail},
      {[](auto& r) { r.user_agent = "ua\r\n"; }, "The User-Agent header" + tail},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    auto r = request("GET", stub.url() + "/x");
    cases[i].set(r);
    EXPECT_EQ(error_of(r), cases[i].error);
  }
  EXPECT_TRUE(stub.requests().empty());
}

TEST(Http, OnlyHttpAndHttpsAreSpoken) {
  auto error = error_of(request("GET", "file:///etc/passwd"));
  EXPECT_NE(error.find("failed"), std::string::npos) << error;
}

// .invalid never resolves, so nothing leaves the machine even if the check were missing; the
// check must fire before any name look-up, which the exact message shows.
TEST(Http, CredentialsNeverGoOverPlainHttpToOtherHosts) {
  const std::string refused = "Refusing to send credentials over plain http to nowhere.invalid";
  std::vector<std::function<void(http::Request&)>> credentials = {
      [](auto& r) { r.bearer = "t"; },
      [](auto& r) {
        r.basic = std::pair<std::string, std::string>{"u", "p"};
      },
      [](auto& r) { r.sensitive_header("X-Api-Key", "k"); },
      [](auto& r) { r.header("authorization", "Token k"); },
      [](auto& r) { r.url = "http://user:pw@nowhere.invalid/x"; },
  };
  for (size_t i = 0; i < credentials.size(); ++i) {
    SCOPED_TRACE(i);
    auto r = request("POST", "http://nowhere.invalid/x");
    credentials[i](r);
    EXPECT_EQ(error_of(r), refused);
  }
}

TEST(Http, TransportErrorsNameTheHostButNoSecrets) {
  int port;
  {
    testsupport::StubServer gone;
    port = gone.port();
  }
  auto r = request("GET", "http://127.0.0.1:" + std::to_string(port) + "/x?api_key=QSECRET");
  r.sensitive_header("X-Api-Key", "HSECRET");
  r.bearer = "BSECRET";
  std::string error = error_of(r);
  EXPECT_EQ(error.rfind("Request to 127.0.0.1 failed: ", 0), 0u) << error;
  EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
}

TEST(Http, LoopbackHosts) {
  for (const char* host :
       {"localhost", "LocalHost", "127.0.0.1", "127.8.9.10", "[::1]", "::1", "0:0:0:0:0:0:0:1"})
    EXPECT_TRUE(http::is_loopback_host(host)) << host;
  for (const char* host : {"128.0.0.1", "10.0.0.1", "example.com", "localhost.example.com",
                           "127.example.com", "[::2]", ""})
    EXPECT_FALSE(http::is_loopback_host(host)) << host;
}

TEST(Http, RedactUrl) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://api.example.com/v1?q=shoes&key=abc", "https://api.example.com/v1?q=shoes&key=***"},
      {"https://x.test/?API_KEY=1&apikey=2&Token=3&access_token=4&client_secret=5",
       "https://x.test/?API_KEY=***&apikey=***&Token=***&access_token=***&client_secret=***"},
      {"https://x.test/p?signature=s&sig=t&password=u&X-Amz-Signature=v&page=2#top",
       "https://x.test/p?signature=***&sig=***&password=***&X-Amz-Signature=***&page=2#top"},
      {"https://user:pw@shop.test:8443/wp-json?keyword=boots",
       "https://***@shop.test:8443/wp-json?keyword=boots"},
      {"http://token@127.0.0.1/a@b", "http://***@127.0.0.1/a@b"},
      {"https://example.com/plain", "https://example.com/plain"},
      {"https://example.com/?key", "https://example.com/?key"},
      {"not a url?token=x", "not a url?token=***"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(http::redact_url(in), out) << in;
}

TEST(Http, Encoding) {
  EXPECT_EQ(http::url_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(http::url_encode("a b+c/&=?é"), "a%20b%2Bc%2F%26%3D%3F%C3%A9");
  EXPECT_EQ(http::form_encode({{"grant type", "x&y"}, {"n", ""}}), "grant%20type=x%26y&n=");
  EXPECT_EQ(http::form_encode({}), "");
}

TEST(Http, ParseUrl) {
  auto u = http::parse_url("https://us%40er:p%3Ass@Shop.test:8443/a/b%20c?x=1&y=2#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->user, "us%40er");
  EXPECT_EQ(u->password, "p%3Ass");
  EXPECT_EQ(u->host, "Shop.test");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->path, "/a/b%20c");
  EXPECT_EQ(u->query, "x=1&y=2");
  EXPECT_EQ(u->fragment, "frag");

  auto plain = http::parse_url("http://example.com");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->port, 80);
  EXPECT_EQ(plain->path, "/");
  EXPECT_EQ(http::parse_url("https://[::1]/")->host, "[::1]");

  for (const char* bad : {"", "example.com/path", "https://", "http://exa mple.com/"})
    EXPECT_FALSE(http::parse_url(bad)) << bad;
}

TEST(Http, Rebase) {
  EndpointsEnv env(R"({"base": {"openai": "http://127.0.0.1:5001",
                                "anthropic": "http://127.0.0.1:5002/anthropic/",
                                "updates": "https://user:pw@updates.test:8443/u",
                                "broken": "not a url"}})");
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"https://api.openai.com/v1/chat/completions?x=1", "openai",
       "http://127.0.0.1:5001/v1/chat/completions?x=1"},
      {"https://api.anthropic.com:443/v1/messages", "anthropic",
       "http://127.0.0.1:5002/anthropic/v1/messages"},
      {"https://example.com/api/updates/linux/x86_64/0.1.0", "updates",
       "https://user:pw@updates.test:8443/u/api/updates/linux/x86_64/0.1.0"},
      {"https://google.serper.dev/search", "serper", "https://google.serper.dev/search"},
  };
  for (const auto& [url, key, expected] : cases) EXPECT_EQ(http::rebase(url, key), expected) << url;
  EXPECT_THROW(http::rebase("https://a.test/", "broken"), Error);
}

TEST(Endpoints, ReadFromJsonTextOrFile) {
  const std::string text =
      R"({"base": {"serper": "http://127.0.0.1:9/s", "n": 5},
          "connect_to": ["shop.test:443:127.0.0.1:8443", 7], "ca_file": "/tmp/ca.pem"})";
  auto file = std::filesystem::temp_directory_path() / "quillory-endpoints-test.json";
  std::ofstream(file) << text;
  for (const std::string& value : {text, file.string()}) {
    SCOPED_TRACE(value);
    EndpointsEnv env(value);
    EXPECT_EQ(endpoints::base("serper"), "http://127.0.0.1:9/s");
    EXPECT_EQ(endpoints::base("n"), std::nullopt);
    EXPECT_EQ(endpoints::base("openai"), std::nullopt);
    EXPECT_EQ(endpoints::connect_to(), std::vector<std::string>{"shop.test:443:127.0.0.1:8443"});
    EXPECT_EQ(endpoints::ca_file(), "/tmp/ca.pem");
  }
  std::filesystem::remove(file);

  EXPECT_EQ(endpoints::base("serper"), std::nullopt);
  EXPECT_TRUE(endpoints::connect_to().empty());
}

TEST(Endpoints, InvalidValuesAreIgnoredWithOneLine) {
  for (const std::string& value : {std::string(R"({"base": )"), std::string("[1, 2]"),
                                   std::string("/nonexistent/endpoints.json")}) {
    SCOPED_TRACE(value);
    testing::internal::CaptureStderr();
    EndpointsEnv env(value);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(endpoints::base("openai"));
    EXPECT_FALSE(endpoints::ca_file());
  }
}

// Which requests go through the proxy of the environment, read as libcurl reads it.
TEST(Http, TheEnvironmentsProxyAsLibcurlReadsIt) {
  EndpointsEnv env(json{{"connect_to", {"web.test:80:127.0.0.1:9"}}}.dump());
  struct Case {
    std::map<std::string, std::string> env;
    std::string url, proxy;
  };
  const std::string p = "http://proxy.example:3128", q = "http://other.example:8080";
  const std::vector<Case> cases = {
      {{}, "http://images.example/x.jpg", ""},
      {{{"http_proxy", p}}, "http://images.example/x.jpg", p},
      {{{"http_proxy", p}}, "https://images.example/x.jpg", ""},
      {{{"HTTP_PROXY", p}}, "http://images.example/x.jpg", ""},  // never the upper-case one
      {{{"https_proxy", p}, {"HTTPS_PROXY", q}}, "https://images.example/", p},
      {{{"HTTPS_PROXY", q}}, "https://images.example/", q},
      {{{"all_proxy", p}, {"ALL_PROXY", q}}, "https://images.example/", p},
      {{{"ALL_PROXY", q}}, "http://images.example/", q},
      {{{"http_proxy", p}, {"all_proxy", q}}, "http://images.example/", p},
      {{{"http_proxy", ""}, {"all_proxy", q}}, "http://images.example/", q},
      // Loopback and routed hosts never go through it.
      {{{"all_proxy", p}}, "http://127.0.0.1:8080/", ""},
      {{{"all_proxy", p}}, "http://localhost:8080/", ""},
      {{{"all_proxy", p}}, "http://[::1]:8080/", ""},
      {{{"all_proxy", p}}, "http://web.test/", ""},
      // no_proxy: a name and its subdomains, an address or network, "*" for all.
      {{{"all_proxy", p}, {"no_proxy", "example.com"}}, "http://example.com/", ""},
      {{{"all_proxy", p}, {"no_proxy", "example.com"}}, "http://www.Example.com./", ""},
      {{{"all_proxy", p}, {"no_proxy", ".example.com"}}, "http://www.example.com/", ""},
      {{{"all_proxy", p}, {"no_proxy", "example.com"}}, "http://notexample.com/", p},
      {{{"all_proxy", p}, {"no_proxy", "www.example.com"}}, "http://example.com/", p},
      {{{"all_proxy", p}, {"no_proxy", "a.test, example.com"}}, "http://example.com/", ""},
      {{{"all_proxy", p}, {"no_proxy", "a.test example.com"}}, "http://example.com/", ""},
      {{{"all_proxy", p}, {"NO_PROXY", "example.com"}}, "http://example.com/", ""},
      {{{"all_proxy", p}, {"no_proxy", "a.test"}, {"NO_PROXY", "example.com"}},
       "http://example.com/",
       p},
      {{{"all_proxy", p}, {"no_proxy", "*"}}, "http://images.example/", ""},
      {{{"all_proxy", p}, {"no_proxy", "*.example"}}, "http://images.example/", p},
      {{{"all_proxy", p}, {"no_proxy", "10.0.0.0/8"}}, "http://10.1.2.3/", ""},
      {{{"all_proxy", p}, {"no_proxy", "10.0.0.0/8"}}, "http://11.1.2.3/", p},
      {{{"all_proxy", p}, {"no_proxy", "8.8.8.8"}}, "http://8.8.8.8/", ""},
      {{{"all_proxy", p}, {"no_proxy", "2001:db8::/32"}}, "http://[2001:db8::5]/", ""},
      {{{"all_proxy", p}, {"no_proxy", "2001:db8::/32"}}, "http://[2001:db9::5]/", p},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + json(c.env).dump());
    testsupport::ProxyEnv proxy(c.env);
    EXPECT_EQ(http::proxy_for(c.url), c.proxy);
  }
}

// Behind a proxy, the proxy's own loopback address is no refusal: a public name goes to the
// proxy (absolute form for http, a CONNECT tunnel for https) and the proxy resolves it. The
// target's local names and address literals are refused before the proxy hears of them.
TEST(Http, AddressesReadFromOutsideGoThroughAConfiguredProxy) {
  testsupport::TestCertificates certs("images.example");
  testsupport::StubServer web, tls({.cert_file = certs.cert_file, .key_file = certs.key_file});
  web.reply("GET", "/x.jpg", 200, "plain");
  web.reply(
      "GET", "/moved",
      testsupport::StubReply{.status = 302, .headers = {{"Location", "http://127.0.0.1:9/admin"}}});
  tls.reply("GET", "/x.jpg", 200, "secure");
  testsupport::ProxyStub proxy(
      {{"images.example:80", web.port()}, {"images.example:443", tls.port()}});
  EndpointsEnv env(json{{"ca_file", certs.ca_file}}.dump());
  auto outside = [](std::string url, http::Reach reach) {
    auto r = request("GET", std::move(url));
    r.reach = reach;
    r.timeout = 10s;
    return r;
  };
  {
    testsupport::ProxyEnv vars({{"http_proxy", proxy.url()}, {"https_proxy", proxy.url()}});
    for (auto reach : {http::Reach::public_only, http::Reach::outside}) {
      EXPECT_EQ(http::send(outside("http://images.example/x.jpg", reach)).body, "plain");
      EXPECT_EQ(http::send(outside("https://images.example/x.jpg", reach)).body, "secure");
    }
    EXPECT_EQ(
        proxy.request_lines(),
        (std::vector<std::string>{
            "GET http://images.example/x.jpg HTTP/1.1", "CONNECT images.example:443 HTTP/1.1",
            "GET http://images.example/x.jpg HTTP/1.1", "CONNECT images.example:443 HTTP/1.1"}));
    EXPECT_EQ(web.requests().at(0).target, "/x.jpg");
    EXPECT_EQ(web.requests().at(0).header("Host"), "images.example");

    const std::size_t heard = proxy.request_lines().size();
    for (const std::string url :
         {"http://10.0.0.1/x.jpg", "https://100.64.0.1/x.jpg", "http://[::ffff:0:7f00:1]/x.jpg",
          "http://[64:ff9b::a00:1]/x.jpg", "https://192.168.1.1/x.jpg", "http://localhost/x.jpg",
          "http://cdn.localhost/x.jpg", "http://169.254.169.254/latest/meta-data/",
          "http://images.example/moved"}) {
      SCOPED_TRACE(url);
      EXPECT_NE(error_of(outside(url, http::Reach::public_only)).find("it leads to the local"),
                std::string::npos);
    }
    // Link-local never, not even as the typed host.
    EXPECT_NE(error_of(outside("http://169.254.169.254/latest/meta-data/", http::Reach::outside))
                  .find("it leads to the local address 169.254.169.254"),
              std::string::npos);
    // Only the public name's redirect was sent, and its hop into this machine was not.
    EXPECT_EQ(proxy.request_lines().size(), heard + 1);
    EXPECT_EQ(proxy.request_lines().back(), "GET http://images.example/moved HTTP/1.1");
  }
  {
    // A host no_proxy excepts goes straight to its address (here none: .invalid never resolves).
    testsupport::ProxyEnv vars({{"http_proxy", proxy.url()}, {"no_proxy", "a.test,.invalid"}});
    const std::size_t heard = proxy.request_lines().size();
    EXPECT_EQ(error_of(outside("http://images.invalid/x.jpg", http::Reach::public_only))
                  .rfind("Request to images.invalid failed: ", 0),
              0u);
    EXPECT_EQ(proxy.request_lines().size(), heard);
  }
}

// Before anything goes through a proxy of any kind, a name is resolved here and judged by every
// address it resolves to, as without a proxy: a name of this machine reaches none of its
// services, on the first hop or a redirect, and the proxy hears nothing of it. A name that does
// not resolve here is left to a proxy that resolves names; a socks4 or socks5 proxy, which takes
// an address, is handed one judged here.
TEST(Http, NamesAreJudgedByWhatTheyResolveToHereThroughEveryProxy) {
  const auto here = testsupport::name_of_this_machine();
  testsupport::TestCertificates certs("images.invalid");
  testsupport::StubServer inside, web,
      tls({.cert_file = certs.cert_file, .key_file = certs.key_file});
  const std::string port = std::to_string(inside.port());
  const std::string local = "http://" + here.name + ":" + port + "/x.png";
  inside.reply("GET", "/x.png", 200, "inside");
  web.reply("GET", "/x.png", 200, "outside");
  web.reply("GET", "/moved",
            testsupport::StubReply{.status = 302, .headers = {{"Location", local}}});
  tls.reply("GET", "/x.png", 200, "secure");
  // The proxy reaches the local service by its name or by any of its addresses, as a proxy on
  // this machine would.
  std::map<std::string, int> routes = {{"images.invalid:80", web.port()},
                                       {"images.invalid:443", tls.port()},
                                       {"93.184.215.14:80", web.port()},
                                       {here.name + ":" + port, inside.port()},
                                       {here.name + ".:" + port, inside.port()}};
  for (const auto& address : here.addresses) routes[address + ":" + port] = inside.port();
  testsupport::ProxyStub proxy(routes);
  EndpointsEnv env(json{{"ca_file", certs.ca_file}}.dump());

  const std::string refused = "Refusing to fetch " + local + ": it leads to the local address ";
  const std::string http_proxy = proxy.url(), socks5 = proxy.socks_url("socks5"),
                    socks5h = proxy.socks_url("socks5h"), socks4 = proxy.socks_url("socks");
  const std::string port_only = "127.0.0.1:" + std::to_string(proxy.port());
  // SOCKS4 carries an IPv4 address only.
  const std::string here_v4 = *std::find_if(here.addresses.begin(), here.addresses.end(),
                                            [](const std::string& a) { return a[0] != '['; });
  const std::string unresolved = "Request to images.invalid failed: Could not resolve host: ";
  struct Case {
    std::string variable, proxy, url;
    http::Reach reach;
    std::string answer;  // the body, or how the error starts
    std::vector<std::string> heard;
  };
  const auto public_only = http::Reach::public_only;
  const std::vector<Case> cases = {
      // A name of this machine: refused before the proxy, whatever its kind, hears of it.
      {"", "", local, public_only, refused, {}},
      {"http_proxy", http_proxy, local, public_only, refused, {}},
      {"https_proxy",
       http_proxy,
       "https://" + here.name + ":" + port + "/x.png",
       public_only,
       "Refusing to fetch https://" + here.name + ":" + port + "/x.png: it leads to the local",
       {}},
      {"all_proxy", socks5, local, public_only, refused, {}},
      // The same name spelt as absolute, which a proxy may read without its dot.
      {"http_proxy",
       http_proxy,
       "http://" + here.name + ".:" + port + "/x.png",
       public_only,
       "Refusing to fetch http://" + here.name + ".:" + port + "/x.png: it leads to the local",
       {}},
      {"all_proxy", socks5h, local, public_only, refused, {}},
      {"all_proxy",
       socks5h,
       local,
       http::Reach::outside,
       "inside",
       {"SOCKS5 CONNECT " + here.name + ":" + port}},
      // The typed site keeps its host as given; socks5 is handed the address judged here.
      {"all_proxy",
       socks5,
       local,
       http::Reach::outside,
       "inside",
       {"SOCKS5 CONNECT " + here.addresses.front() + ":" + port}},
      // Or on a redirect.
      {"http_proxy",
       http_proxy,
       "http://images.invalid/moved",
       public_only,
       refused,
       {"GET http://images.invalid/moved HTTP/1.1"}},
      {"all_proxy",
       socks5h,
       "http://images.invalid/moved",
       public_only,
       refused,
       {"SOCKS5 CONNECT images.invalid:80"}},
      // A name only the proxy resolves.
      {"http_proxy",
       http_proxy,
       "http://images.invalid/x.png",
       public_only,
       "outside",
       {"GET http://images.invalid/x.png HTTP/1.1"}},
      {"https_proxy",
       http_proxy,
       "https://images.invalid/x.png",
       public_only,
       "secure",
       {"CONNECT images.invalid:443 HTTP/1.1"}},
      {"all_proxy",
       socks5h,
       "http://images.invalid/x.png",
       public_only,
       "outside",
       {"SOCKS5 CONNECT images.invalid:80"}},
      // socks5 takes an address: a public one goes, a name that resolves nowhere here cannot.
      {"all_proxy",
       socks5,
       "http://93.184.215.14/x.png",
       public_only,
       "outside",
       {"SOCKS5 CONNECT 93.184.215.14:80"}},
      {"all_proxy", socks5, "http://images.invalid/x.png", public_only, unresolved, {}},
      // Kinds as libcurl reads them: "socks" is SOCKS4, which takes an address, in any case and
      // with one slash too; without a scheme the proxy is http, which takes the name.
      {"all_proxy",
       socks4,
       local,
       http::Reach::outside,
       "inside",
       {"SOCKS4 CONNECT " + here_v4 + ":" + port}},
      {"all_proxy", socks4, "http://images.invalid/x.png", public_only, unresolved, {}},
      {"all_proxy",
       "SOCKS://" + port_only,
       "http://images.invalid/x.png",
       public_only,
       unresolved,
       {}},
      {"all_proxy",
       "socks5:/" + port_only,
       "http://images.invalid/x.png",
       public_only,
       unresolved,
       {}},
      {"http_proxy",
       port_only,
       "http://images.invalid/x.png",
       public_only,
       "outside",
       {"GET http://images.invalid/x.png HTTP/1.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable + "=" + c.proxy + " " + c.url);
    std::map<std::string, std::string> vars;
    if (!c.variable.empty()) vars[c.variable] = c.proxy;
    testsupport::ProxyEnv set(vars);
    const std::size_t heard = proxy.request_lines().size(), reached = inside.requests().size(),
                      connected = proxy.connections();
    auto r = request("GET", c.url);
    r.reach = c.reach;
    r.timeout = 10s;
    std::string answer;
    try {
      answer = http::send(r).body;
    } catch (const Error& e) {
      answer = e.what();
    }
    EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
    auto lines = proxy.request_lines();
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(heard), lines.end()),
        c.heard);
    EXPECT_EQ(inside.requests().size(), reached + (c.answer == "inside" ? 1 : 0));
    // Refused or unresolved here: not even a connection, after which libcurl would resolve the
    // name itself for a socks proxy.
    EXPECT_EQ(proxy.connections() > connected, !c.heard.empty());
  }
}

// https://shop.test:PORT reaches the loopback TLS stub with the URL, Host and SNI unchanged.
TEST(Http, TlsStubThroughConnectToAndExtraCa) {
  testsupport::TestCertificates certs("shop.test");
  testsupport::StubServer tls({.cert_file = certs.cert_file, .key_file = certs.key_file});
  tls.reply("GET", "/ok", 200, R"({"tls":true})");
  const std::string port = std::to_string(tls.port());
  const std::string url = "https://shop.test:" + port + "/ok";
  const json connect = {"shop.test:" + port + ":127.0.0.1:" + port};

  {
    EndpointsEnv env(json{{"connect_to", connect}, {"ca_file", certs.ca_file}}.dump());
    auto res = http::send(request("GET", url));
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.json()["tls"], true);
    EXPECT_EQ(tls.requests().back().header("Host"), "shop.test:" + port);
  }
  {
    // Without the extra CA the certificate is not trusted: verification is always on.
    EndpointsEnv env(json{{"connect_to", connect}}.dump());
    auto error = error_of(request("GET", url));
    EXPECT_EQ(error.rfind("Request to shop.test failed: ", 0), 0u) << error;
  }
}

}  // namespace

TEST(HttpStatusText, StandardPhraseOrTheNumberAlone) {
  const std::vector<std::pair<long, std::string>> cases = {{200, "200 OK"},
                                                           {401, "401 Unauthorized"},
                                                           {429, "429 Too Many Requests"},
                                                           {306, "306"},
                                                           {599, "599"},
                                                           {0, "0"}};
  for (const auto& [status, text] : cases) EXPECT_EQ(http::status_text(status), text) << status;
  EXPECT_EQ(http::status_text(599, http::UnknownPhrase::placeholder), "599 <unknown status code>");
  EXPECT_EQ(http::status_text(502, http::UnknownPhrase::placeholder), "502 Bad Gateway");
}

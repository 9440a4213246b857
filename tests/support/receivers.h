#pragma once
// What our receivers answer, as the WordPress plug-in and the Laravel package do, and servers at
// a receiver's address that are not one: they answer every request alike.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/stub_server.h"

namespace testsupport {

// The plug-in's health route, and its article route for the connection test's empty body.
inline constexpr const char* kPluginHealth =
    R"({"plugin":"quillory","status":"ok","version":"2.4.0"})";
// The plug-in's answer to an article it stored.
inline constexpr const char* kPluginPost =
    R"({"url":"https://tents.test/best-tents/","wordpress_post_id":881})";
// The plug-in's answer to the prices it stored for its post 7.
inline constexpr const char* kPluginPriceUpdate = R"({"updated":true,"wordpress_post_id":7})";
// The Laravel package's answer to the connection test's empty body.
inline constexpr const char* kIngestIncomplete =
    R"({"errors":{"body":["This field is required."],"handle":["This field is required."],)"
    R"("title":["This field is required."]},"message":"The article is incomplete."})";

// What an echoing server makes of the request's body, read as JSON ({} when it is none).
using Echo = std::function<nlohmann::json(nlohmann::json sent)>;

struct Impostor {
  const char* name;
  StubReply reply;
  bool redirect;  // the reply sends the request on to kImpostorTarget
  Echo echo{};    // set: the reply is the request's body made over so, with the reply's status
};

// The request's body with `extra`'s members set over its own.
inline Echo echo_with(nlohmann::json extra) {
  return [extra = std::move(extra)](nlohmann::json sent) {
    sent.update(extra);
    return sent;
  };
}

// The request's body with the post id it names (a re-publish's) as a number under `key`.
inline Echo echo_with_post_id(const char* key) {
  return [key](nlohmann::json sent) {
    auto it = sent.find("wordpress_post_id");
    if (it == sent.end() || !it->is_string()) return sent;
    const long long id = std::stoll(it->get<std::string>());
    sent.erase(it);
    sent[key] = id;
    return sent;
  };
}

inline constexpr const char* kImpostorTarget = "/login?next=%2F";

// A static host or a front-end's catch-all route, a JSON API of something else, JSON that holds
// the receiver's words in another shape or type, an address that sends every request on, and
// ones that answer with the request's own body (which names the post of a re-publish), as it
// came or with more (as mock services answer).
inline std::vector<Impostor> impostors() {
  using nlohmann::json;
  return {
      {"catch-all page",
       {200, "<!doctype html><html><body><div id=\"root\"></div></body></html>", "text/html"},
       false},
      {"JSON without a post id", {200, R"({"success":true,"message":"Saved"})"}, false},
      {"JSON of another shape", {200, R"([{"plugin":"quillory","post_id":5}])"}, false},
      {"redirect", {302, "", "text/html", {{"Location", kImpostorTarget}}}, true},
      {"the plug-in's answer with its id as text",
       {201, R"({"url":"https://tents.test/best-tents/","wordpress_post_id":"881"})"},
       false},
      {"echo", {200}, false, [](json sent) { return sent; }},
      {"echo and a member more", {200}, false, echo_with({{"x", 1}})},
      {"echo and an id", {201}, false, echo_with({{"id", 101}})},
      {"echo with the post id as a number", {200}, false, echo_with_post_id("wordpress_post_id")},
      {"echo with the post id renamed", {200}, false, echo_with_post_id("post_id")},
      {"echo inside data, with a post id",
       {200},
       false,
       [](json sent) {
         return json{{"data", std::move(sent)}, {"wordpress_post_id", "77"}};
       }},
  };
}

// Makes the stub answer every GET and POST with the impostor's reply.
inline void serve_everywhere(StubServer& stub, const Impostor& impostor) {
  for (const char* method : {"GET", "POST"}) {
    if (!impostor.echo) {
      stub.reply(method, "/*", impostor.reply);
      continue;
    }
    stub.on(method, "/*", [impostor](const RecordedRequest& r) {
      StubReply echoed = impostor.reply;
      nlohmann::json sent = nlohmann::json::parse(r.body, nullptr, false);
      if (sent.is_discarded()) sent = nlohmann::json::object();
      echoed.body = impostor.echo(std::move(sent)).dump();
      return echoed;
    });
  }
}

// The text of an address that answers, but not as our receiver of `platform` does.
inline std::string not_our_receiver(const std::string& address,
                                    const std::string& platform = "wordpress") {
  const std::string receiver = platform == "laravel"   ? "the Quillory Laravel package"
                               : platform == "shopify" ? "the Quillory Shopify app"
                                                       : "the Quillory plugin";
  return address + " does not answer as " + receiver +
         " does. Check the address articles are sent to (Sites → Edit).";
}

// The text of an address that sends the request on to `target`.
inline std::string sent_on(const std::string& target) {
  return "The site sent this request on to " + target +
         ". Check the address articles are sent to (Sites → Edit).";
}

// The text a test or send to `address` of a `platform` site fails with at that server (`base`:
// the stub's URL).
inline std::string impostor_error(const Impostor& impostor, const std::string& base,
                                  const std::string& address, const std::string& platform) {
  return impostor.redirect ? sent_on(base + kImpostorTarget) : not_our_receiver(address, platform);
}

}  // namespace testsupport

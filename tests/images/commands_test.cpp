// The alt-text, featured-image and stock-search commands through the dispatcher.
#include "images_fixture.h"
#include "platform/crypto.h"
#include "support/proxy_stub.h"

namespace imagestest {
namespace {

using testsupport::anthropic_reply;
using testsupport::openai_body;

// The part of the prompt that stays the same for the article AltText::article() makes. On this
// path the language request follows it as a last sentence with the bare code, "nl"; the model path
// puts it before "Return only" and writes "Dutch".
const std::string kDirectPrompt =
    "Write a concise SEO-friendly alt text (max 125 characters) for the featured image of this "
    "article. Title: Best tents. Topic: best tents. Summary: Tents for rain. Return only the alt "
    "text, nothing else.";

// The article starts with the alt text "old", so a test can tell a stored result from one left
// alone after a failure.
class AltText : public ImagesTest {
 protected:
  std::int64_t article() {
    return make_article({{"excerpt", "Tents for rain"}, {"featured_image_alt", "old"}});
  }
  // The base class must be named here: article() above hides ImagesTest::article(id) whatever its
  // parameters, and an unqualified call would not compile.
  std::string stored_alt(std::int64_t id) {
    return ImagesTest::article(id)["featured_image_alt"].get<std::string>();
  }
};

// With both keys set, the request has to go to model_ and leave openai_ without one, so the image
// key is a fallback and not a preference.
TEST_F(AltText, ModelPathIsUsedEvenWithAnImageKey) {
  set("anthropic_api_key", "ak");
  set("anthropic_base_url", model_.url());
  set("image_api_key", "ik");
  // Blanks outside and quotes inside wrap the reply; the expected text has lost both, in the
  // returned value as well as in the stored one.
  model_.reply("POST", "/v1/messages", anthropic_reply("  \"A green tent by a lake\"  "));
  auto id = article();

  EXPECT_EQ(ok("generate_featured_alt", {{"articleId", id}}), "A green tent by a lake");
  EXPECT_EQ(stored_alt(id), "A green tent by a lake");
  auto reqs = model_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  json body = reqs[0].json();
  EXPECT_EQ(body["system"], "You write short, descriptive image alt texts.");
  EXPECT_EQ(body["messages"][0]["content"],
            "Write a concise SEO-friendly alt text (max 125 characters) for the featured image of "
            "this article. Title: Best tents. Topic: best tents. Summary: Tents for rain. Write "
            "the alt text in Dutch. Return only the alt text, nothing else.");
  EXPECT_EQ(body["temperature"], 0.4);
  EXPECT_TRUE(openai_.requests().empty());
}

// openai_base_url names model_ on purpose: if this path read that setting, the request would land
// there and the check for an empty model_ would fail.
TEST_F(AltText, DirectPathSendsOneUserMessageWithTheImageKey) {
  set("image_api_key", "ik");
  set("openai_base_url", model_.url());  // not for this request
  // 124 letters, a blank, then more: the cut at 125 keeps the blank on this path.
  std::string reply = std::string(124, 'a') + " " + std::string(75, 'b');
  openai_.reply("POST", "/v1/chat/completions", {200, openai_body(reply)});
  auto id = article();

  // The reply is 124 + 1 + 75 = 200 characters. Its first 125 end in the blank, so trimming after
  // the cut would leave 124 and fail here.
  std::string alt = std::string(124, 'a') + " ";
  EXPECT_EQ(ok("generate_featured_alt", {{"articleId", id}}), alt);
  EXPECT_EQ(stored_alt(id), alt);
  EXPECT_TRUE(model_.requests().empty());
  auto reqs = openai_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/chat/completions");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer ik");
  // The whole body is compared as text, so an added field, such as the temperature or system
  // prompt of the model path, fails the test.
  EXPECT_EQ(
      reqs[0].body,
      json({{"max_tokens", 60},
            {"messages", json::array({{{"content", kDirectPrompt + " Write the alt text in nl."},
                                       {"role", "user"}}})},
            {"model", "gpt-4o-mini"}})
          .dump());
}

TEST_F(AltText, FailuresGiveNoAltText) {
  set("image_api_key", "ik");
  auto id = article();
  // An error status, a text of blanks and quotes that is empty once trimmed, a null content and a
  // body that is not JSON end in the same message.
  for (const StubReply& r :
       {StubReply{401, R"({"error":{"message":"bad key"}})"},
        StubReply{200, openai_body(" \" \" ")}, StubReply{200, openai_body(nullptr)},
        StubReply{200, "not json", "text/plain"}}) {
    openai_.reply("POST", "/v1/chat/completions", r);
    EXPECT_EQ(fails("generate_featured_alt", {{"articleId", id}}),
              "The model returned no alt text");
  }
  EXPECT_EQ(stored_alt(id), "old");
}

// No article 999 is made, so both calls are bound to fail; the message shows which check came
// first. The key is set between them, and the order of the two calls matters.
TEST_F(AltText, KeysAreCheckedBeforeTheArticle) {
  EXPECT_EQ(fails("generate_featured_alt", {{"articleId", 999}}),
            "Add a Claude or OpenAI key for picture texts in Settings");
  set("image_api_key", "ik");
  EXPECT_EQ(fails("generate_featured_alt", {{"articleId", 999}}), "Article not found");
}

class FeaturedImage : public ImagesTest {
 protected:
  // The length is given because the bytes hold NULs: built from the literal alone, the string
  // would stop at the first one, after 8 of its 16 bytes.
  std::string png_ = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
};

TEST_F(FeaturedImage, StoresTheDownloadAsADataUriOfASafeImageType) {
  // The body is the same PNG in each case, so the media type expected comes from the header alone.
  // A parameter after ";" is dropped; a type that is no image, is in capitals, lacks a subtype or
  // has a quote or blank in it becomes image/jpeg.
  struct Case {
    std::string content_type;
    std::string media_type;
  } cases[] = {
      {"image/png; charset=binary", "image/png"},
      {"image/svg+xml", "image/svg+xml"},
      {"text/html", "image/jpeg"},
      {"IMAGE/PNG", "image/jpeg"},
      {"image/", "image/jpeg"},
      {"image/png\"><script>alert(1)</script>", "image/jpeg"},
      {"image/png x", "image/jpeg"},
  };
  auto id = make_article({{"featured_image_alt", "old alt"}});
  for (const auto& c : cases) {
    // The same path is answered anew on each pass; the expected types match only if the newest
    // reply is the one served.
    host_.reply("GET", "/picture", StubReply{200, png_, c.content_type});
    int before = events();
    EXPECT_TRUE(
        ok("set_featured_image", {{"articleId", id}, {"url", cdn() + "/picture"}}).is_null());
    json a = article(id);
    EXPECT_EQ(a["featured_image"],
              "data:" + c.media_type + ";base64," + platform::crypto::base64_encode(png_))
        << c.content_type;
    EXPECT_EQ(a["featured_image_alt"], "old alt");  // no alt-text model: the old one stays
    // One stored picture raises exactly one event, also when it replaces an earlier picture.
    EXPECT_EQ(events(), before + 1);
  }
  EXPECT_EQ(host_.requests().at(0).header("User-Agent"), "Quillory/1.0");
}

TEST_F(FeaturedImage, WritesANewAltTextWhenAModelIsConfigured) {
  set("image_api_key", "ik");
  openai_.reply("POST", "/v1/chat/completions", {200, openai_body("Tent at dusk")});
  // The body opens as a JPEG does because the bytes are checked too; other content would be
  // refused before an alt text mattered.
  host_.reply("GET", "/a.jpg", StubReply{200, "\xFF\xD8\xFF\xE0jfif", "image/jpeg"});
  auto id = make_article({{"featured_image_alt", "old alt"}});
  ok("set_featured_image", {{"articleId", id}, {"url", cdn() + "/a.jpg"}});
  EXPECT_EQ(article(id)["featured_image_alt"], "Tent at dusk");
}

TEST_F(FeaturedImage, FailedDownloadsChangeNothing) {
  host_.reply("GET", "/missing", 404, "no");
  host_.reply("GET", "/empty", StubReply{200, "", "image/png"});
  // One byte past 20 MiB: 20,971,521 bytes. The content is no picture either, but the message
  // expected below is the download's, not the one for a wrong format.
  host_.reply("GET", "/huge", StubReply{200, std::string(20 * 1024 * 1024 + 1, 'x'), "image/jpeg"});
  auto id = make_article({{"featured_image", "https://old.test/a.jpg"}});
  int before = events();
  for (std::string url : {cdn() + "/missing", cdn() + "/empty", cdn() + "/huge",
                          std::string("not a url"), std::string("file:///etc/passwd")}) {
    EXPECT_EQ(fails("set_featured_image", {{"articleId", id}, {"url", url}}),
              "Could not download that image")
        << url;
  }
  EXPECT_EQ(article(id)["featured_image"], "https://old.test/a.jpg");
  EXPECT_EQ(events(), before);

  // The picture itself can be had here, so the missing article is the one reason left to fail.
  host_.reply("GET", "/ok", StubReply{200, png_, "image/png"});
  EXPECT_EQ(fails("set_featured_image", {{"articleId", 999}, {"url", cdn() + "/ok"}}),
            "Article not found");
}

// The address comes from a stock search: one that names this machine, or a public host's
// redirect into it, is not fetched. cdn.test stands in for a public host.
TEST_F(FeaturedImage, AnAddressIntoThisMachineIsNotFetched) {
  // This server answers any GET with a valid picture, so a fetch that got through would succeed
  // and also show in its requests.
  StubServer inside;
  inside.reply("GET", "*", StubReply{200, png_, "image/png"});
  const std::string port = std::to_string(inside.port());
  auto id = make_article({{"featured_image", "https://old.test/a.jpg"}});
  for (const std::string location :
       {inside.url() + "/secret.png", std::string("http://169.254.169.254/latest/meta-data/")}) {
    host_.reply("GET", "/moved", StubReply{.status = 302, .headers = {{"Location", location}}});
    EXPECT_EQ(fails("set_featured_image", {{"articleId", id}, {"url", cdn() + "/moved"}}),
              "Could not download that image")
        << location;
  }
  // The first hop is fetched, once for each location: the refusal falls on the redirect's target,
  // not on the address given.
  EXPECT_EQ(host_.count("GET", "/moved"), 2u);
  for (const std::string direct :
       {inside.url() + "/secret.png", "http://localhost:" + port + "/secret.png",
        "http://[::ffff:127.0.0.1]:" + port + "/secret.png"})
    EXPECT_EQ(fails("set_featured_image", {{"articleId", id}, {"url", direct}}),
              "Could not download that image")
        << direct;
  EXPECT_TRUE(inside.requests().empty());
  EXPECT_EQ(article(id)["featured_image"], "https://old.test/a.jpg");
}

// Behind a proxy (a company's or a local one) a public image address is fetched through it,
// though the proxy listens on this machine; an address into this machine or its network, or a
// name that resolves here to one, is still refused before the proxy hears of it, whatever kind
// of proxy it is.
TEST_F(FeaturedImage, IsFetchedThroughAConfiguredProxy) {
  host_.reply("GET", "/x.jpg", StubReply{200, png_, "image/png"});
  StubServer inside;
  inside.reply("GET", "*", StubReply{200, png_, "image/png"});
  const std::string port = std::to_string(inside.port());
  const auto here = testsupport::name_of_this_machine();
  // The proxy is given working routes to the inside server under this machine's name and
  // addresses. A request wrongly handed to it would arrive and be recorded, instead of failing for
  // want of a route and passing the test by accident.
  std::map<std::string, int> routes = {{"images.example:80", host_.port()},
                                       {here.name + ":" + port, inside.port()}};
  for (const auto& address : here.addresses) routes[address + ":" + port] = inside.port();
  testsupport::ProxyStub proxy(routes);
  auto id = make_article({{"featured_image", "https://old.test/a.jpg"}});
  // The kinds differ in who resolves the name: an HTTP proxy and socks5h are handed the name
  // itself, while socks5 gets an address looked up here. The refusal must not depend on that.
  for (const std::string kind :
       {proxy.url(), proxy.socks_url("socks5"), proxy.socks_url("socks5h")}) {
    // no_proxy lists just the old picture's host, so none of the addresses tried here is exempt
    // from the proxy.
    testsupport::ProxyEnv vars({{"all_proxy", kind}, {"no_proxy", "old.test"}});
    EXPECT_EQ(fails("set_featured_image",
                    {{"articleId", id}, {"url", "http://" + here.name + ":" + port + "/x.png"}}),
              "Could not download that image")
        << kind;
  }
  EXPECT_TRUE(inside.requests().empty());
  testsupport::ProxyEnv vars({{"http_proxy", proxy.url()}, {"no_proxy", "old.test"}});
  // Loopback names, private and shared IPv4 ranges, a site-local IPv6 address and a link-local
  // one. In ::ffff:0:7f00:1 the last 32 bits, 7f00:0001, are 127.0.0.1.
  for (const std::string url :
       {"http://localhost/x.jpg", "http://images.localhost/x.jpg", "http://10.0.0.1/x.jpg",
        "http://100.64.0.1/x.jpg", "http://[::ffff:0:7f00:1]/x.jpg", "http://[fec0::1]/x.jpg",
        "http://169.254.169.254/latest/meta-data/"})
    EXPECT_EQ(fails("set_featured_image", {{"articleId", id}, {"url", url}}),
              "Could not download that image")
        << url;
  // This has to come before the fetch below, which adds the first request line.
  EXPECT_TRUE(proxy.request_lines().empty());
  EXPECT_EQ(article(id)["featured_image"], "https://old.test/a.jpg");

  int before = events();
  // The name has a route in the proxy alone, to host_, so getting the picture shows that the proxy
  // was used.
  ok("set_featured_image", {{"articleId", id}, {"url", "http://images.example/x.jpg"}});
  EXPECT_EQ(article(id)["featured_image"],
            "data:image/png;base64," + platform::crypto::base64_encode(png_));
  EXPECT_EQ(events(), before + 1);
  EXPECT_EQ(proxy.request_lines(),
            std::vector<std::string>{"GET http://images.example/x.jpg HTTP/1.1"});
}

TEST_F(FeaturedImage, OnlyJpegPngGifAndWebpBytesAreTaken) {
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the bodies. The header says image/png throughout, so the
  // bytes alone decide whether a body is taken; the label still follows the header, even for a
  // GIF. RIFF needs WEBP at offset 8: "WAVE" there is refused, and so is "WEB", which ends after
  // 11 bytes.
  struct Case {
    std::string body;
    bool image;
  } cases[] = {
      {"\xFF\xD8\xFF\xDB\0C"s, true},
      {png_, true},
      {"GIF87a\x01\0"s, true},
      {"GIF89a\x01\0"s, true},
      {"RIFF\x24\0\0\0WEBPVP8 "s, true},
      {"<!doctype html><title>Not found</title>", false},
      {"RIFF\x24\0\0\0WAVEfmt "s, false},
      {"RIFF\x24\0\0\0WEB"s, false},
      {"GIF8", false},
      {"\xFF\xD8"s, false},
      {"PNG image", false},
  };
  auto id = make_article({{"featured_image", "https://old.test/a.jpg"}});
  for (const auto& c : cases) {
    host_.reply("GET", "/picture", StubReply{200, c.body, "image/png"});
    const json args = {{"articleId", id}, {"url", cdn() + "/picture"}};
    int before = events();
    if (c.image) {
      ok("set_featured_image", args);
      EXPECT_EQ(article(id)["featured_image"],
                "data:image/png;base64," + platform::crypto::base64_encode(c.body));
      continue;
    }
    // The accepted cases before have overwritten the picture; without this reset the check that a
    // refusal leaves it alone would fail. The event count was read earlier, so this update must
    // not add to it.
    exec("UPDATE articles SET featured_image='https://old.test/a.jpg' WHERE id=?1", {id});
    EXPECT_EQ(fails("set_featured_image", args),
              "That address did not give a JPEG, PNG, GIF or WebP image")
        << c.body;
    EXPECT_EQ(article(id)["featured_image"], "https://old.test/a.jpg");
    EXPECT_EQ(events(), before);
  }
}

class StockSearch : public ImagesTest {};

TEST_F(StockSearch, AsksForTwelvePhotosAndListsTheirAddresses) {
  EXPECT_EQ(fails("search_stock_images", {{"query", "red tent"}}),
            "Add a Pixabay API key in Settings");
  set("pixabay_api_key", "pk");
  // Five hits give four addresses. An empty large address, or one with quotes in it, falls back to
  // webformatURL; a hit with just a preview is left out; the repeated address is kept.
  pixabay_.reply(
      "GET", "/api/", 200,
      json{
          {"hits", json::array({{{"largeImageURL", "https://cdn.test/1.jpg"}},
                                {{"largeImageURL", ""}, {"webformatURL", "https://cdn.test/2.jpg"}},
                                {{"previewURL", "https://cdn.test/3.jpg"}},
                                {{"largeImageURL", "https://cdn.test/'x'.jpg"},
                                 {"webformatURL", "https://cdn.test/4.jpg"}},
                                {{"largeImageURL", "https://cdn.test/1.jpg"}}})}}
          .dump());
  int before = events();
  EXPECT_EQ(ok("search_stock_images", {{"query", "red tent"}}),
            json::array({"https://cdn.test/1.jpg", "https://cdn.test/2.jpg",
                         "https://cdn.test/4.jpg", "https://cdn.test/1.jpg"}));
  EXPECT_EQ(pixabay_.requests().at(0).target,
            "/api/?key=pk&q=red%20tent&image_type=photo&per_page=12&safesearch=true");
  // A search changes no article and raises no event.
  EXPECT_EQ(events(), before);
}

TEST_F(StockSearch, ServiceFailuresGiveAnEmptyList) {
  set("pixabay_api_key", "pk");
  // Unlike a missing key, these failures are no error to the caller: a refused key, a body that is
  // not JSON and hits that are not a list each give an empty result.
  for (const StubReply& r :
       {StubReply{400, "[ERROR 400] Invalid API key", "text/plain"},
        StubReply{200, "not json", "text/plain"}, StubReply{200, R"({"hits":"none"})"}}) {
    pixabay_.reply("GET", "/api/", r);
    EXPECT_EQ(ok("search_stock_images", {{"query", ""}}), json::array());
  }
  // An empty query is still sent to the service, with q present and empty.
  EXPECT_EQ(pixabay_.requests().at(0).param("q"), "");
}

}  // namespace
}  // namespace imagestest

#include "analytics/google.h"

#include "analytics_fixture.h"
#include "platform/crypto.h"
#include "platform/error.h"

namespace analyticstest {
namespace {

using analytics::Google;
namespace crypto = platform::crypto;

std::string message_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::vector<std::string> split_dots(const std::string& jwt) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = jwt.find('.', start)) != std::string::npos; start = dot + 1)
    parts.push_back(jwt.substr(start, dot - start));
  parts.push_back(jwt.substr(start));
  return parts;
}

class GoogleClient : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::time::FixedClock>(test_now());
    platform::time::set_clock(clock_);
  }
  void TearDown() override { platform::time::set_clock(nullptr); }
  std::shared_ptr<platform::time::FixedClock> clock_;
};

// The token request's exact body, and a JWT whose header, claim order and signature are as
// Google checks them, for both PEM forms of the key.
TEST_F(GoogleClient, SignsInWithEitherPemForm) {
  for (PemForm form : {PemForm::pkcs8, PemForm::pkcs1}) {
    GoogleStub g;
    const std::string token = Google::standard().token(key_file(" bot@x.test ", form));
    EXPECT_EQ(token, "tok-1");
    auto sent = g.to("POST", "/token");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
    const std::string prefix =
        "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=";
    ASSERT_EQ(sent[0].body.rfind(prefix, 0), 0u) << sent[0].body;
    const std::string jwt = sent[0].body.substr(prefix.size());
    EXPECT_EQ(jwt.find('='), std::string::npos);
    auto parts = split_dots(jwt);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(*crypto::base64url_decode(parts[0]), R"({"alg":"RS256","typ":"JWT"})");
    const std::int64_t iat = 1710032400;
    EXPECT_EQ(
        *crypto::base64url_decode(parts[1]),
        R"({"aud":")" + g.token_uri() + R"(","exp":)" + std::to_string(iat + 3600) + R"(,"iat":)" +
            std::to_string(iat) +
            R"(,"iss":"bot@x.test","scope":"https://www.googleapis.com/auth/analytics.readonly https://www.googleapis.com/auth/webmasters.readonly"})");
    EXPECT_TRUE(verifies(parts[0] + "." + parts[1], *crypto::base64url_decode(parts[2])));
  }
}

TEST_F(GoogleClient, TokenUriOfTheKeyFileIsAudienceAndAddress) {
  GoogleStub g;
  g.server.reply("POST", "/own/token", 200, R"({"access_token":""})");
  json key = json::parse(key_file());
  key["token_uri"] = g.server.url() + "/own/token";
  EXPECT_EQ(Google::standard().token(key.dump()), "");  // an empty token is still a token
  auto sent = g.to("POST", "/own/token");
  ASSERT_EQ(sent.size(), 1u);
  auto claims = json::parse(*crypto::base64url_decode(
      split_dots(sent[0].body.substr(sent[0].body.find("assertion=") + 10))[1]));
  EXPECT_EQ(claims["aud"], g.server.url() + "/own/token");
}

// Every failure of the client comes out as one exact message.
TEST_F(GoogleClient, FailureMessages) {
  GoogleStub g;
  std::string html = "<html>" + std::string(994, 'x');
  json no_email = {{"client_email", "   "}};
  json no_key = {{"client_email", "a@b"}, {"private_key", ""}};
  json bad_key = {
      {"client_email", "a@b"},
      {"private_key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"}};
  json plain_http = json::parse(key_file());
  plain_http["token_uri"] = "http://oauth.example.com/token";
  struct Case {
    std::string name;
    std::string key;
    int status;
    std::string body;
    std::string message;  // a trailing "*" matches by prefix
  };
  const std::vector<Case> cases = {
      {"not json", "{oops", 200, "", "The credentials file is not valid JSON."},
      {"blank email before key", no_email.dump(), 200, "",
       "Invalid service account JSON: client_email is missing."},
      {"array", "[1,2]", 200, "", "Invalid service account JSON: client_email is missing."},
      {"empty key", no_key.dump(), 200, "",
       "Invalid service account JSON: private_key is missing."},
      {"unreadable key", bad_key.dump(), 200, "",
       "Could not read the service account private key: *"},
      {"plain http token_uri", plain_http.dump(), 200, "",
       "The service account token_uri must be an https address."},
      {"no access token", key_file(), 200, R"({"token_type":"Bearer"})",
       "Google returned no access token."},
      {"google form", key_file(), 403, R"({"error":{"code":403,"message":"No access"}})",
       "Google API error (403): No access"},
      {"oauth form", key_file(), 400, R"({"error":"invalid_grant","error_description":"Bad JWT"})",
       "Google API error (400): Bad JWT"},
      {"oauth without description", key_file(), 400, R"({"error":"invalid_grant"})",
       "Google API error (400): invalid_grant"},
      {"empty message", key_file(), 400, R"({"error":{"message":""}})", "Google API error (400): "},
      {"html page", key_file(), 502, html, "Google API error (502): " + html.substr(0, 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g.server.reply("POST", "/token", c.status, c.body, "text/html");
    std::string got = message_of([&] { Google::standard().token(c.key); });
    if (!c.message.empty() && c.message.back() == '*') {
      EXPECT_EQ(got.rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << got;
      EXPECT_GT(got.size(), c.message.size()) << "the key reader's message is missing";
    } else {
      EXPECT_EQ(got, c.message);
    }
  }
  // Nothing was sent for the key file failures and the plain-http address.
  EXPECT_EQ(g.to("POST", "/token").size(), 6u);

  // A transport failure is the HTTP client's own message.
  json closed = json::parse(key_file());
  closed["token_uri"] = "http://127.0.0.1:1/token";
  const std::string transport = message_of([&] { Google::standard().token(closed.dump()); });
  EXPECT_FALSE(transport.empty());
  EXPECT_EQ(transport.find("Google"), std::string::npos) << transport;

  g.server.reply("POST", "/token", 200, "not json");
  EXPECT_NE(message_of([&] { Google::standard().token(key_file()); }).find("parse error"),
            std::string::npos);
  g.server.reply("POST", "/token", 200, R"({"access_token":"t"})");
  g.server.reply("POST", "/v1beta/properties/123:runReport", 500,
                 R"({"error":{"message":"boom"}})");
  EXPECT_EQ(message_of([&] { Google::standard().test_ga4(key_file(), "123"); }),
            "Google API error (500): boom");
  // Long non-JSON bodies are cut at 300 characters, not bytes.
  EXPECT_EQ(analytics::api_error(500, std::string(301, 'x') + "é"),
            "Google API error (500): " + std::string(300, 'x'));
  EXPECT_EQ(analytics::api_error(500, std::string(299, 'x') + "éé"),
            "Google API error (500): " + std::string(299, 'x') + "é");
}

TEST_F(GoogleClient, RequestsCarryTheBearerAndExactBodies) {
  GoogleStub g;
  g.server.reply("GET", "/webmasters/v3/sites", 200,
                 R"({"siteEntry":[{"siteUrl":"U","permissionLevel":"P"},{"siteUrl":"V"}]})");
  auto google = Google::standard();
  google.test_ga4(key_file(), "123");
  auto report = g.to("POST", "/v1beta/properties/123:runReport");
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(
      report[0].body,
      R"({"dateRanges":[{"endDate":"yesterday","startDate":"yesterday"}],"limit":"1","metrics":[{"name":"screenPageViews"}]})");
  EXPECT_EQ(google.list_sc_properties(key_file()),
            json::parse(R"([{"permission":"P","url":"U"},{"permission":null,"url":"V"}])"));
  EXPECT_EQ(g.to("GET", "/webmasters/v3/sites").at(0).header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(Google::sc_sites(json::object()), json::array());
  EXPECT_EQ(Google::sc_sites(json{{"siteEntry", 3}}), json::array());

  google.sc_query("sc-domain:a b/é", "tok-2", json{{"rowLimit", 1}});
  EXPECT_EQ(g.sc_targets().back(),
            "/webmasters/v3/sites/sc-domain%3Aa%20b%2F%C3%A9/searchAnalytics/query");
}

TEST(GoogleHelpers, PercentEncodingAndBases) {
  EXPECT_EQ(analytics::pct_encode("a-b.c_d~e"), "a-b.c_d~e");
  EXPECT_EQ(analytics::pct_encode("a:b/c d"), "a%3Ab%2Fc%20d");
  auto g = Google::with_bases("https://ga.test//", "https://sc.test");
  EXPECT_EQ(g.ga_base(), "https://ga.test");
  EXPECT_EQ(g.sc_base(), "https://sc.test");
  EXPECT_EQ(Google::with_bases("///", "").ga_base(), "");
}

TEST(GoogleHelpers, SameSecondGivesSameClaims) {
  analytics::Creds c{"a@b", private_pem(PemForm::pkcs1), "https://oauth2.googleapis.com/token"};
  auto a = analytics::build_jwt(c, "s", 100);
  EXPECT_EQ(a, analytics::build_jwt(c, "s", 100));
  EXPECT_EQ(
      split_dots(a)[1],
      crypto::base64url_encode(
          R"({"aud":"https://oauth2.googleapis.com/token","exp":3700,"iat":100,"iss":"a@b","scope":"s"})"));
}

}  // namespace
}  // namespace analyticstest

#pragma once
// Service-account keys made at test time, and one stub on 127.0.0.1 that speaks Google's
// token endpoint, the Analytics Data API and the Search Console API.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/time.h"
#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace analyticstest {

using json = nlohmann::json;

enum class PemForm { pkcs8, pkcs1 };

// One RSA key pair per process (generating one costs a while).
inline EVP_PKEY* test_key() {
  static EVP_PKEY* key = EVP_RSA_gen(2048);
  return key;
}

inline std::string private_pem(PemForm form) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (form == PemForm::pkcs8)
    PEM_write_bio_PrivateKey(bio.get(), test_key(), nullptr, nullptr, 0, nullptr, nullptr);
  else
    PEM_write_bio_PrivateKey_traditional(bio.get(), test_key(), nullptr, nullptr, 0, nullptr,
                                         nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

// True when `signature` is a valid RS256 signature of `input` by the test key.
inline bool verifies(const std::string& input, const std::string& signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, test_key()) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(input.data()),
                          input.size()) == 1;
}

inline std::string key_file(const std::string& email = "bot@proj.iam.gserviceaccount.com",
                            PemForm form = PemForm::pkcs8) {
  return json{
      {"type", "service_account"}, {"client_email", email}, {"private_key", private_pem(form)}}
      .dump();
}

// 2024-03-10 01:00:00 UTC.
inline platform::time::TimePoint test_now() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1710032400));
}

// The three Google services on one stub, with answers that succeed until a test changes them.
struct GoogleStub {
  testsupport::StubServer server;
  testsupport::EndpointsEnv env;

  GoogleStub()
      : env(json{{"base",
                  {{"google_oauth", server.url()},
                   {"ga4", server.url()},
                   {"search_console", server.url()}}}}
                .dump()) {
    server.reply("POST", "/token", 200, R"({"access_token":"tok-1","expires_in":3599})");
    server.reply("POST", "/v1beta/properties/123:runReport", 200, R"({"rows":[]})");
    server.reply("GET", "/webmasters/v3/sites", 200, R"({"siteEntry":[]})");
    server.reply("POST", "/webmasters/v3/sites/*", 200, R"({"rows":[]})");
  }
  std::string token_uri() const { return server.url() + "/token"; }
  // Requests to a route, in order.
  std::vector<testsupport::RecordedRequest> to(const std::string& method,
                                               const std::string& path) const {
    std::vector<testsupport::RecordedRequest> out;
    for (auto& r : server.requests())
      if (r.method == method && r.path == path) out.push_back(r);
    return out;
  }
  // Search Console query requests: the encoded property of each, in order.
  std::vector<std::string> sc_targets() const {
    std::vector<std::string> out;
    for (auto& r : server.requests())
      if (r.method == "POST" && r.path.rfind("/webmasters/v3/sites/", 0) == 0)
        out.push_back(r.target);
    return out;
  }
};

class AnalyticsTest : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_ = std::make_shared<platform::time::FixedClock>(test_now());
    platform::time::set_clock(clock_);
  }
  void TearDown() override {
    StoreTest::TearDown();
    platform::time::set_clock(nullptr);
  }
  json settings(std::int64_t site) {
    return json::parse(query("SELECT settings FROM sites WHERE id=?1", {site})
                           .at(0)["settings"]
                           .get<std::string>());
  }
  void put_settings(std::int64_t site, const json& s) {
    exec("UPDATE sites SET settings=?1 WHERE id=?2", {s.dump(), site});
  }
  std::vector<std::string> logs() {
    std::vector<std::string> out;
    for (auto& r : query("SELECT message FROM logs ORDER BY id")) out.push_back(r["message"]);
    return out;
  }
  std::shared_ptr<platform::time::FixedClock> clock_;
};

}  // namespace analyticstest

#include "platform/crypto.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "platform/error.h"

namespace pc = platform::crypto;

namespace {

std::string unhex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(Crypto, Sha256KnownVectors) {
  EXPECT_EQ(pc::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(pc::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(pc::sha256_raw("abc"),
            unhex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(Crypto, HmacSha256Rfc4231) {
  struct Case {
    std::string key, data;
    const char* mac;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::hmac_sha256_hex(c.key, c.data), c.mac);
    EXPECT_EQ(pc::hmac_sha256_raw(c.key, c.data), unhex(c.mac));
  }
}

TEST(Crypto, Base64Rfc4648) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, b64] : vectors) {
    EXPECT_EQ(pc::base64_encode(plain), b64);
    EXPECT_EQ(pc::base64_decode(b64), plain);
    std::string unpadded = b64.substr(0, b64.find('='));
    EXPECT_EQ(pc::base64_decode(unpadded), plain) << unpadded;
  }
}

TEST(Crypto, Base64DecodeTolerance) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"Zm9v\nYmFy\r\n", "foobar"}, {"  Zm9v YmE= \n", "fooba"}, {"Zg", "f"},
      {"Zm9vYg=", std::nullopt},  // padding that does not complete the group
      {"Zg===", std::nullopt},      {"Zg=a", std::nullopt},  // data after padding
      {"Zm9vY", std::nullopt},                               // a lone 6-bit character
      {"Zm9v!", std::nullopt},      {"-_8", std::nullopt},   // URL alphabet is not standard Base64
  };
  for (const auto& c : cases) EXPECT_EQ(pc::base64_decode(c.in), c.out) << c.in;
}

TEST(Crypto, Base64Url) {
  std::string bytes = "\xfb\xff\xbf";
  EXPECT_EQ(pc::base64_encode(bytes), "+/+/");
  EXPECT_EQ(pc::base64url_encode(bytes), "-_-_");
  EXPECT_EQ(pc::base64url_encode("\xfb\xff"), "-_8");
  EXPECT_EQ(pc::base64url_decode("-_8"), "\xfb\xff");
  EXPECT_EQ(pc::base64url_decode("-_8="), "\xfb\xff");
  EXPECT_EQ(pc::base64url_decode("+/8"), std::nullopt);
  EXPECT_EQ(pc::base64url_encode("foobar"), "Zm9vYmFy");
}

TEST(Crypto, RandomAndHex) {
  EXPECT_EQ(pc::hex(std::string("\x00\xff\x10\xab", 4)), "00ff10ab");
  EXPECT_EQ(pc::random_bytes(0), "");
  auto a = pc::random_bytes(32), b = pc::random_bytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

template <class Write>
std::string pem_of(Write write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  EXPECT_EQ(write(bio.get()), 1);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

bool verifies(EVP_PKEY* key, std::string_view data, std::string_view sig) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

TEST(Crypto, RsaSha256SignsWithPkcs8AndPkcs1Keys) {
  Pkey key(EVP_RSA_gen(1024), EVP_PKEY_free);
  ASSERT_TRUE(key);
  std::string pkcs8 = pem_of([&](BIO* b) {
    return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  std::string pkcs1 = pem_of([&](BIO* b) {
    return PEM_write_bio_PrivateKey_traditional(b, key.get(), nullptr, nullptr, 0, nullptr,
                                                nullptr);
  });
  ASSERT_NE(pkcs8.find("BEGIN PRIVATE KEY"), std::string::npos);
  ASSERT_NE(pkcs1.find("BEGIN RSA PRIVATE KEY"), std::string::npos);

  std::string data = "header.payload";
  std::string sig8 = pc::rsa_sha256_sign(pkcs8, data);
  std::string sig1 = pc::rsa_sha256_sign(pkcs1, data);
  EXPECT_EQ(sig8.size(), 128u);
  EXPECT_EQ(sig8, sig1);  // PKCS#1 v1.5 is deterministic
  EXPECT_TRUE(verifies(key.get(), data, sig8));
  EXPECT_FALSE(verifies(key.get(), "header.payloaX", sig8));
}

TEST(Crypto, RsaBadKeysThrowWithoutTheKey) {
  Pkey ec(EVP_EC_gen("P-256"), EVP_PKEY_free);
  ASSERT_TRUE(ec);
  std::string ec_pem = pem_of([&](BIO* b) {
    return PEM_write_bio_PrivateKey(b, ec.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  Pkey rsa(EVP_RSA_gen(1024), EVP_PKEY_free);
  ASSERT_TRUE(rsa);
  // An encrypted key must fail rather than prompt for a passphrase on the terminal.
  std::string encrypted = pem_of([&](BIO* b) {
    return PEM_write_bio_PKCS8PrivateKey(b, rsa.get(), EVP_aes_128_cbc(), nullptr, 0, nullptr,
                                         const_cast<char*>("pass"));
  });
  std::string body_cut =
      "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7\n"
      "-----END PRIVATE KEY-----\n";
  struct Case {
    std::string pem;
    const char* message;
  };
  const Case cases[] = {
      {"", "The private key could not be read"},
      {"not a key at all", "The private key could not be read"},
      {body_cut, "The private key could not be read"},
      {encrypted, "The private key could not be read"},
      {ec_pem, "The private key is not an RSA key"},
  };
  for (const auto& c : cases) {
    try {
      pc::rsa_sha256_sign(c.pem, "data");
      ADD_FAILURE() << "signed with " << c.message;
    } catch (const Error& e) {
      std::string msg = e.what();
      EXPECT_EQ(msg.rfind(c.message, 0), 0u) << msg;
      EXPECT_EQ(msg.find("MII"), std::string::npos) << msg;
      EXPECT_EQ(msg.find("-----"), std::string::npos) << msg;
    }
  }
}

}  // namespace

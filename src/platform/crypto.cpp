/*
 * Wraps OpenSSL's SHA-256, HMAC, RSA signing and random source, and adds Base64 and hex, with byte
 * strings going in and out. The hex digests pass their raw counterparts through hex(), both Base64
 * decoders share b64_decode, and the URL-safe encoder rewrites the standard encoder's output. A
 * failed OpenSSL operation empties the error queue and throws Error, whereas malformed Base64 is
 * an ordinary outcome and gives nullopt. No state is kept between calls.
 */
#include "platform/crypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <array>
#include <climits>
#include <memory>

#include "platform/error.h"

namespace platform::crypto {
namespace {

// OpenSSL wants a non-null pointer even for zero bytes.
const unsigned char* bytes_of(std::string_view s) {
  static const unsigned char empty = 0;
  return s.empty() ? &empty : reinterpret_cast<const unsigned char*>(s.data());
}

// Maps a character to its 6-bit value in the given alphabet, -1 when it is not in it.
int b64_value(char c, bool url) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  // The alphabets differ only in these two characters, so '+' or '/' in URL-safe text gives -1, as
  // '-' or '_' does in standard text.
  if (c == (url ? '-' : '+')) return 62;
  if (c == (url ? '_' : '/')) return 63;
  return -1;
}

// Collects 6 bits per character and emits a byte whenever 8 are pending. "TWE=" gives 19, 22 and
// 4: after 12 bits 'M' goes out and 4 stay, after 10 bits 'a' goes out and 2 padding bits are
// dropped.
std::optional<std::string> b64_decode(std::string_view text, bool url) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0, chars = 0, pads = 0;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') continue;
    if (c == '=') {
      ++pads;
      continue;
    }
    // Nothing but padding and white space may follow the padding.
    if (pads > 0) return std::nullopt;
    int v = b64_value(c, url);
    if (v < 0) return std::nullopt;
    // At most 12 low bits are ever pending. Bits of bytes already emitted move up and fall off the
    // top, which is well defined because acc is unsigned.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    ++chars;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // One leftover character carries only 6 bits: not a whole byte. Padding, when present,
  // must complete the last group of four.
  if (chars % 4 == 1) return std::nullopt;
  // "QQ" and "QQ==" both pass, but "QQ=" makes a group of three and fails. The limit of two also
  // refuses "QUJD====", whose total of eight would fit.
  if (pads > 0 && ((chars + pads) % 4 != 0 || pads > 2)) return std::nullopt;
  return out;
}

// Failures leave entries on OpenSSL's per-thread error queue; drop them so they cannot be
// mistaken for a later call's errors.
void clear_errors() {
  ERR_clear_error();
}

// Refuses to prompt for a passphrase: an encrypted key simply fails to load.
int no_passphrase(char*, int, int, void*) {
  return -1;
}

}  // namespace

std::string sha256_raw(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  // The buffer has room for OpenSSL's largest digest, so len, not the array's size, says how many
  // bytes are the result.
  if (EVP_Digest(bytes_of(data), data.size(), md.data(), &len, EVP_sha256(), nullptr) != 1) {
    clear_errors();
    throw Error("SHA-256 failed");
  }
  return std::string(reinterpret_cast<const char*>(md.data()), len);
}

std::string sha256_hex(std::string_view data) {
  return hex(sha256_raw(data));
}

std::string hmac_sha256_raw(std::string_view key, std::string_view data) {
  // HMAC takes the key length as an int, so a longer key must be refused before the cast below
  // changes its length.
  if (key.size() > static_cast<std::size_t>(INT_MAX)) throw Error("HMAC key is too long");
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), bytes_of(key), static_cast<int>(key.size()), bytes_of(data), data.size(),
            md.data(), &len)) {
    clear_errors();
    throw Error("HMAC-SHA256 failed");
  }
  return std::string(reinterpret_cast<const char*>(md.data()), len);
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
  return hex(hmac_sha256_raw(key, data));
}

std::string base64_encode(std::string_view bytes) {
  if (bytes.empty()) return {};
  // EVP_EncodeBlock takes and returns int lengths. The longest input accepted, 1610612733 bytes,
  // encodes to 2147483644 characters, which still fits.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX) / 4 * 3) throw Error("Data is too long");
  // The extra byte holds the NUL that EVP_EncodeBlock writes after the text; the resize drops it.
  // Four bytes need 9 here and leave 8.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes_of(bytes),
                          static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  return b64_decode(text, false);
}

// The bytes FB FF encode as "+/8=" and come out as "-_8".
std::string base64url_encode(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  return b64_decode(text, true);
}

// Returns either n random bytes or throws, so a partly filled buffer never reaches the caller.
// Zero bytes give an empty string without asking OpenSSL.
std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  // RAND_bytes takes an int: fill large requests in chunks.
  for (std::size_t done = 0; done < n;) {
    int chunk = static_cast<int>(std::min<std::size_t>(n - done, 1 << 20));
    if (RAND_bytes(p + done, chunk) != 1) {
      clear_errors();
      throw Error("No secure random data available");
    }
    done += chunk;
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a signed char of 0x80 or more would shift to a negative index.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

std::string rsa_sha256_sign(std::string_view pem_private_key, std::string_view data) {
  if (pem_private_key.size() > static_cast<std::size_t>(INT_MAX))
    throw Error("The private key could not be read");
  // The BIO reads the caller's memory in place without copying it, so the view must stay valid
  // until the key is parsed.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem_private_key.data(), static_cast<int>(pem_private_key.size())), BIO_free);
  if (!bio) throw std::bad_alloc();
  // PEM_read_bio_PrivateKey reads PKCS#8 and the traditional PKCS#1 form alike.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, no_passphrase, nullptr), EVP_PKEY_free);
  if (!key) {
    clear_errors();
    throw Error("The private key could not be read (expected an RSA private key in PEM form)");
  }
  // Other key types load from PEM just as well; they are turned away here, before RSA padding is
  // set on them.
  if (!EVP_PKEY_is_a(key.get(), "RSA")) {
    clear_errors();
    throw Error("The private key is not an RSA key");
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx) throw std::bad_alloc();
  EVP_PKEY_CTX* pctx = nullptr;  // owned by ctx
  std::size_t len = 0;
  // The order counts: the init call fills pctx, which the padding call needs. The last call, given
  // no buffer, signs nothing and only reports the largest signature size.
  if (EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) <= 0 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, bytes_of(data), data.size()) != 1) {
    clear_errors();
    throw Error("RSA signing failed");
  }
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, bytes_of(data),
                     data.size()) != 1) {
    clear_errors();
    throw Error("RSA signing failed");
  }
  // The second call sets len to the bytes actually written, which may be fewer than the size first
  // reported.
  sig.resize(len);
  return sig;
}

}  // namespace platform::crypto

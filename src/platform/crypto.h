#pragma once
// Hashes, MACs, Base64 and RSA signing (OpenSSL 3). Byte strings travel as std::string.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::crypto {

std::string sha256_raw(std::string_view data);  // 32 bytes
std::string sha256_hex(std::string_view data);  // 64 lower-case hex characters
std::string hmac_sha256_raw(std::string_view key, std::string_view data);  // 32 bytes
std::string hmac_sha256_hex(std::string_view key, std::string_view data);  // 64 lower-case hex

// Standard alphabet with '=' padding.
std::string base64_encode(std::string_view bytes);
// Standard alphabet; padding may be missing and white space (line breaks too) is skipped.
// nullopt on any other character or an impossible length.
std::optional<std::string> base64_decode(std::string_view text);
// URL-safe alphabet ('-', '_') without padding.
std::string base64url_encode(std::string_view bytes);
// URL-safe alphabet; padding and white space tolerated as in base64_decode.
std::optional<std::string> base64url_decode(std::string_view text);

// n bytes from the system's cryptographic random source.
std::string random_bytes(std::size_t n);
std::string hex(std::string_view bytes);  // lower case

// RSA PKCS#1 v1.5 signature with SHA-256, as raw bytes. The key is PEM text in PKCS#8
// ("BEGIN PRIVATE KEY") or PKCS#1 ("BEGIN RSA PRIVATE KEY") form. A key that cannot be
// read throws Error; the message never contains the key.
std::string rsa_sha256_sign(std::string_view pem_private_key, std::string_view data);

}  // namespace platform::crypto

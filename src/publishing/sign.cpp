/*
 * Computes the HMAC for outgoing requests and ties it to the second of signing, so one message
 * signed at two different seconds gets two different signatures.
 */
#include "publishing/sign.h"

#include <chrono>

#include "platform/crypto.h"
#include "platform/time.h"

namespace publish {

std::string sign(std::string_view key, std::string_view message) {
  return platform::crypto::hmac_sha256_hex(key, message);
}

void sign_request(platform::http::Request& req, std::string_view key, std::string_view message) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(platform::time::now().time_since_epoch());
  const std::string timestamp = std::to_string(seconds.count());
  std::string signed_text;
  signed_text.reserve(timestamp.size() + 1 + message.size());
  // At second 1700000000 the message abc is signed as 1700000000.abc; the header below reuses this
  // same string, because a second clock reading could differ and break verification.
  signed_text.append(timestamp).append(".").append(message);
  req.header(std::string(kTimestampHeader), timestamp);
  req.header(std::string(kSignatureHeader), sign(key, signed_text));
}

}  // namespace publish

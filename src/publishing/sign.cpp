#include "publishing/sign.h"

#include "platform/crypto.h"

namespace publish {

std::string sign(std::string_view key, std::string_view message) {
  return platform::crypto::hmac_sha256_hex(key, message);
}

}  // namespace publish

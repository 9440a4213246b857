#pragma once
// The signature of every body the program sends to a site: the value of "X-Webhook-Signature".
#include <string>
#include <string_view>

namespace publish {

// HMAC-SHA256 of the message under the key, as 64 lower-case hexadecimal characters.
std::string sign(std::string_view key, std::string_view message);

}  // namespace publish

#pragma once
// The signature of every body the program sends to a site: the value of "X-Webhook-Signature".
#include <string>
#include <string_view>

#include "platform/http.h"

namespace publish {

inline constexpr std::string_view kSignatureHeader = "X-Webhook-Signature";
inline constexpr std::string_view kTimestampHeader = "X-Quillory-Timestamp";

// HMAC-SHA256 of the message under the key, as 64 lower-case hexadecimal characters.
std::string sign(std::string_view key, std::string_view message);

// Adds "X-Quillory-Timestamp" (Unix seconds from the installed clock) and "X-Webhook-Signature"
// over timestamp + "." + message: our receivers refuse a copy of it replayed minutes later.
void sign_request(platform::http::Request& req, std::string_view key, std::string_view message);

}  // namespace publish

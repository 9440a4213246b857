#pragma once
// Where outgoing requests go when tests or local development point the program at stubs.
// Read once, on first use, from QUILLORY_ENDPOINTS: a JSON object, or a path to a file holding
// one, with "base" (service key -> base URL), "connect_to" (libcurl CONNECT_TO entries),
// "ca_file" (an extra CA bundle trusted besides the system's) and "least_timeout_ms" (see
// least_timeout()). Absent or invalid: no overrides.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::endpoints {

// The base URL configured for a service key ("openai", "anthropic", "serper", "updates", ...).
std::optional<std::string> base(std::string_view service_key);

// CONNECT_TO entries such as "shop.test:443:127.0.0.1:8443".
const std::vector<std::string>& connect_to();

std::optional<std::string> ca_file();

// The time-out no request goes below (zero: every request's as stated), so that a program a
// test starts on a busy machine gives the test's stubs time to answer.
std::chrono::milliseconds least_timeout();

// Reads the environment again. Test seam: invalidates references returned by connect_to().
void reload_for_tests();

}  // namespace platform::endpoints

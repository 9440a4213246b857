#pragma once
// Debug lines on stderr, off unless switched on (a test or a debugging session does that).
#include <string_view>

namespace platform::log {

void set_debug(bool on);
bool debug_enabled();
void debug(std::string_view line);

// Called in a catch block whose failure is ignored on purpose: notes why, with the failure's
// text, at debug level.
void ignored(std::string_view why) noexcept;

}  // namespace platform::log

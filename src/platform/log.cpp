#include "platform/log.h"

#include <atomic>
#include <exception>
#include <iostream>
#include <string>

namespace platform::log {
namespace {

std::atomic<bool> g_debug{false};

}  // namespace

void set_debug(bool on) {
  g_debug = on;
}
bool debug_enabled() {
  return g_debug;
}

void debug(std::string_view line) {
  if (g_debug) std::cerr << "[debug] " << line << '\n';
}

void ignored(std::string_view why) noexcept {
  if (!g_debug) return;
  try {
    std::string what = "unknown failure";
    if (auto e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        what = x.what();
      } catch (...) {
        what = "not an exception type";  // the text is all that is lost here
      }
    }
    debug(std::string(why) + ": " + what);
  } catch (...) {
    return;  // writing the note failed; the failure stays ignored either way
  }
}

}  // namespace platform::log

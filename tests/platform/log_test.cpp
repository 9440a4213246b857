/*
 * Checks that a swallowed exception is noted on stderr while debug is on and leaves no output
 * while it is off.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

std::string note_of(bool debug, auto raise) {
  platform::log::set_debug(debug);
  testing::internal::CaptureStderr();
  try {
    raise();
  } catch (...) {
    // Must run inside the handler, where the exception in flight can still be inspected.
    platform::log::ignored("left alone");
  }
  platform::log::set_debug(false);
  return testing::internal::GetCapturedStderr();
}

TEST(IgnoredFailure, NotedOnlyWhileDebugIsOn) {
  auto fail = [] { throw std::runtime_error("disk full"); };
  EXPECT_EQ(note_of(true, fail), "[debug] left alone: disk full\n");
  EXPECT_EQ(note_of(false, fail), "");
  EXPECT_EQ(note_of(true, [] { throw 7; }), "[debug] left alone: not an exception type\n");
}

}  // namespace

/*
 * Checks that an installed sleeper takes over pauses and that removing it brings back real
 * waiting.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <vector>

namespace rt = platform::runtime;
using namespace std::chrono;

TEST(Runtime, InstalledSleeperReceivesPausesAndRemovingItSleepsAgain) {
  std::vector<milliseconds> seen;
  rt::set_sleeper([&](milliseconds d) { seen.push_back(d); });
  rt::sleep(hours(1));  // would hang the test if it really slept
  rt::sleep(milliseconds(200));
  // The sleeper holds a reference to seen, so it must be gone before this function returns.
  rt::set_sleeper(nullptr);
  EXPECT_EQ(seen, (std::vector<milliseconds>{hours(1), milliseconds(200)}));

  auto start = steady_clock::now();
  rt::sleep(milliseconds(20));
  EXPECT_GE(steady_clock::now() - start, milliseconds(20));
  EXPECT_EQ(seen.size(), 2u);
}

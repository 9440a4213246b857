// The test programs' main: GoogleTest's own, for a machine that may be busy. A request to a stub
// that answers at once can still take seconds there (sanitisers, load), so no request waits less
// than testsupport::kLeastTimeout; a test that shows a stated time-out firing lowers it itself.
#include <gtest/gtest.h>

#include "platform/http.h"
#include "support/stub_server.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  platform::http::set_least_timeout(testsupport::kLeastTimeout);
  return RUN_ALL_TESTS();
}

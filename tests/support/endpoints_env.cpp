#include "support/endpoints_env.h"

#include <stdlib.h>

#include "platform/endpoints.h"

namespace testsupport {

// The variable changes before each reload, so the table is rebuilt from the new state; an earlier
// value is not restored.
EndpointsEnv::EndpointsEnv(const std::string& value) {
  ::setenv("QUILLORY_ENDPOINTS", value.c_str(), 1);
  platform::endpoints::reload_for_tests();
}

EndpointsEnv::~EndpointsEnv() {
  ::unsetenv("QUILLORY_ENDPOINTS");
  platform::endpoints::reload_for_tests();
}

}  // namespace testsupport

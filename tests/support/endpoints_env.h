#pragma once
// Points the process at test endpoints for a while.
#include <string>

namespace testsupport {

// Sets QUILLORY_ENDPOINTS to `value` (a JSON document) and reloads the endpoint table; the
// destructor clears both again.
class EndpointsEnv {
 public:
  explicit EndpointsEnv(const std::string& value);
  ~EndpointsEnv();
  EndpointsEnv(const EndpointsEnv&) = delete;
  EndpointsEnv& operator=(const EndpointsEnv&) = delete;
};

}  // namespace testsupport

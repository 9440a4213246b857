#pragma once
// A store fixture with a stub server that speaks the providers' protocols.
#include <functional>
#include <string>
#include <vector>

#include "model_services/commands.h"
#include "model_services/vectors.h"
#include "platform/error.h"
#include "support/builders.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace modeltest {

using json = nlohmann::json;

// Error text of a call that must fail.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  ADD_FAILURE() << "no error";
  return "(no error)";
}

using testsupport::serve_embeddings;
using testsupport::word_vector;

class ModelTest : public testsupport::StoreTest {
 protected:
  // The OpenAI key and the stub as the OpenAI base URL.
  void use_openai_stub() {
    set("openai_api_key", "sk-test-1234");
    set("openai_base_url", stub_.url());
  }

  testsupport::StubServer stub_;
};

}  // namespace modeltest

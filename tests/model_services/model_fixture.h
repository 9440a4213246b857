#pragma once
// A store fixture with a stub server that speaks the providers' protocols.
#include <functional>
#include <string>
#include <vector>

#include "model_services/commands.h"
#include "model_services/vectors.h"
#include "platform/error.h"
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

// Answers POST /v1/embeddings with one vector per input, listed in reverse order with their
// index, as the provider may.
inline void serve_embeddings(testsupport::StubServer& stub,
                             std::function<vectors::Vector(const std::string&)> embed) {
  stub.on("POST", "/v1/embeddings", [embed](const testsupport::RecordedRequest& r) {
    json data = json::array();
    auto input = r.json()["input"];
    for (std::size_t i = input.size(); i-- > 0;)
      data.push_back({{"index", i},
                      {"embedding", embed(input[i].get<std::string>())},
                      {"object", "embedding"}});
    return testsupport::StubReply{200, json{{"data", data}, {"object", "list"}}.dump()};
  });
}

// A vector counting four marker words, so tests can steer similarity with plain text.
inline vectors::Vector word_vector(const std::string& text) {
  static const char* kWords[] = {"apple", "banana", "cherry", "durian"};
  vectors::Vector v;
  for (const char* w : kWords) {
    float n = 0;
    for (auto pos = text.find(w); pos != std::string::npos; pos = text.find(w, pos + 1)) ++n;
    v.push_back(n);
  }
  return v;
}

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

#pragma once
// A store fixture with a stub language-model server speaking the OpenAI and Anthropic dialects.
#include <functional>
#include <string>

#include "lifecycle/commands.h"
#include "store/records.h"
#include "support/builders.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace lifecycletest {

using json = nlohmann::json;

// `n` words of plain article prose.
inline std::string prose(std::size_t n) {
  static const char* kWords[] = {"tents", "keep",      "campers", "dry", "when", "rain",
                                 "falls", "overnight", "in",      "the", "hills"};
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += kWords[i % 11];
  }
  return out;
}

// The JSON article a writer model answers with.
inline json article_reply(const std::string& title = "Best tents") {
  return {{"title", title},
          {"content", "<h2>Intro</h2><p>" + prose(160) + "</p><script>alert(1)</script>"},
          {"meta_title", title + " guide"},
          {"meta_description", "All about tents."},
          {"excerpt", ""},
          {"faq_items", json::array({{{"question", "Q?"}, {"answer", "A."}}})}};
}

// The benchmarks reach the reply builders through this header.
using testsupport::anthropic_reply;
using testsupport::openai_reply;

class LifecycleTest : public testsupport::StoreTest {
 protected:
  json brief(std::int64_t id) { return query("SELECT * FROM briefs WHERE id=?1", {id}).at(0); }
  std::vector<std::string> log_lines(std::int64_t brief_id) {
    std::vector<std::string> out;
    for (auto& r : query("SELECT message FROM logs WHERE brief_id=?1 ORDER BY id", {brief_id}))
      out.push_back(r["message"].get<std::string>());
    return out;
  }
};

}  // namespace lifecycletest

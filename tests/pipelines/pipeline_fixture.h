#pragma once
// A store fixture with a stub model server and helpers to build a run's environment for a
// brief.
#include <string>
#include <vector>

#include "pipelines/commands.h"
#include "pipelines/engine.h"
#include "pipelines/pipelines.h"
#include "platform/regex.h"
#include "support/builders.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace pipetest {

using json = nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;

using testsupport::prompts_of;

// Progress lines with the elapsed seconds replaced by '#', so they compare exactly.
inline std::string masked(const std::string& line) {
  static const platform::regex::Regex seconds("\\((\\d+\\.\\d)s\\)");
  return seconds.replace_all(line, "(#s)");
}

class PipelineTest : public testsupport::StoreTest {
 protected:
  // The environment the generation driver would build, with the stub as the model server.
  flow::Env env_for(std::int64_t brief_id) {
    flow::Env env;
    env.db = db_;
    env.brief_id = brief_id;
    env.brief = query("SELECT * FROM briefs WHERE id=?1", {brief_id}).at(0);
    env.site =
        query("SELECT * FROM sites WHERE id=?1", {env.brief["site_id"].get<std::int64_t>()}).at(0);
    env.site_settings = json::object();
    env.lang = "en";
    env.country = "us";
    env.title = env.brief["title"].get<std::string>();
    env.focus_keyword = env.brief["focus_keyword"].get<std::string>();
    env.year = 2026;
    env.is_product = env.brief["article_type"] == "product";
    env.llm.provider = "openai";
    env.llm.api_key = "sk-test-1234";
    env.llm.model = "gpt-4o";
    env.llm.base_url = llm_.url();
    return env;
  }

  std::vector<std::string> log_lines(std::int64_t brief_id) {
    std::vector<std::string> out;
    for (auto& row : query("SELECT message FROM logs WHERE brief_id=?1 ORDER BY id", {brief_id}))
      out.push_back(masked(row["message"].get<std::string>()));
    return out;
  }

  std::vector<RecordedRequest> chats() {
    std::vector<RecordedRequest> out;
    for (auto& r : llm_.requests())
      if (r.path == "/v1/chat/completions") out.push_back(r);
    return out;
  }

  testsupport::StubServer llm_;
};

inline flow::Step make_step(const std::string& type, const std::string& label = "",
                            json config = json::object(), bool enabled = true) {
  return flow::Step{type, type, label, enabled, std::move(config)};
}

}  // namespace pipetest

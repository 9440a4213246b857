/*
 * Runs research commands against a real store while one local stub server plays all three outside
 * services. The constructor points the suggestion and search endpoints at the stub, and
 * with_model() does the same for the language model through settings. A test fills the reply
 * fields, calls research(), which returns when the background run is idle, and then reads the rows
 * and the recorded requests. Replies must be in place before the run starts, because the handlers
 * read them while it is going on.
 */
#pragma once
// A store with the research commands, recorded pauses and one stub server that answers as the
// language model, the query-suggestion service and the web search.
#include <functional>
#include <map>
#include <mutex>

#include "platform/runtime.h"
#include "research/keyword_research.h"
#include "support/builders.h"
#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace researchtest {

using json = nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;
using Strings = std::vector<std::string>;

class ResearchTest : public testsupport::StoreTest {
 protected:
  ResearchTest()
      : env_(json{{"base", {{"suggest", stub_.url()}, {"serper", stub_.url()}}}}.dump()) {}

  void SetUp() override {
    StoreTest::SetUp();
    // Pauses are recorded instead of slept, which keeps the tests fast and lets them check the
    // lengths. The mutex is needed because a run calls this away from the test's own thread.
    platform::runtime::set_sleeper([this](std::chrono::milliseconds d) {
      std::lock_guard<std::mutex> g(mu_);
      pauses_.push_back(d.count());
    });
    stub_.on("POST", "/v1/chat/completions", [this](const RecordedRequest&) {
      std::lock_guard<std::mutex> g(mu_);
      // The call number picks the reply. Past the end the last reply repeats, and with no replies
      // set the model answers with an empty object.
      const std::size_t i = model_calls_++;
      if (i < answers_.size()) return answers_[i];
      return answers_.empty() ? testsupport::openai_reply(json::object()) : answers_.back();
    });
    stub_.on("GET", "/complete/search", [this](const RecordedRequest& r) {
      // A query without an entry gets an empty list, so discovery finds nothing further there. The
      // reply is an array of the query and its suggestions.
      auto it = suggestions_.find(r.param("q"));
      Strings list = it == suggestions_.end() ? Strings{} : it->second;
      return StubReply{200, json::array({r.param("q"), list}).dump()};
    });
    stub_.on("POST", "/search", [this](const RecordedRequest& r) {
      const std::string q = r.json().value("q", "");
      // The lookup is case-sensitive, which lets a test answer "Tent" and "tent" differently.
      // Unknown queries succeed with an empty object.
      auto it = serper_.find(q);
      return it == serper_.end() ? StubReply{200, "{}"} : it->second;
    });
    site_ = make_site("Kamperen");
  }
  void TearDown() override {
    // The run must have ended before the store goes away, and the sleeper is reset because it
    // holds a pointer to this fixture.
    platform::runtime::wait_idle();
    StoreTest::TearDown();
    platform::runtime::set_sleeper(nullptr);
  }

  void with_model() {
    set("text_provider", "openai");
    set("openai_api_key", "sk-test");
    set("openai_base_url", stub_.url());
  }
  // Model replies in order; the last one repeats.
  void answers(std::vector<StubReply> list) { answers_ = std::move(list); }
  std::vector<RecordedRequest> requests_to(const std::string& path) {
    std::vector<RecordedRequest> out;
    const auto all = stub_.requests();
    for (std::size_t i = mark_; i < all.size(); ++i)
      if (all[i].path == path) out.push_back(all[i]);
    return out;
  }
  // Later requests_to() calls see only the requests from here on.
  void mark() { mark_ = stub_.requests().size(); }
  // Returns the first message with the given role, or an empty string. The request must have a
  // "messages" list.
  static std::string message(const RecordedRequest& r, const char* role) {
    const json body = r.json();
    for (const auto& m : body["messages"])
      if (m["role"] == role) return m["content"].get<std::string>();
    return "";
  }

  // Creates a session and waits for its run.
  std::int64_t research(json args) {
    if (!args.contains("siteId")) args["siteId"] = site_;
    if (!args.contains("language")) args["language"] = "nl";
    if (!args.contains("country")) args["country"] = "nl";
    const auto id = ok("kr_create_session", std::move(args)).get<std::int64_t>();
    platform::runtime::wait_idle();
    return id;
  }
  json session(std::int64_t id) {
    return query("SELECT * FROM kr_sessions WHERE id=?1", {id}).at(0);
  }
  // Ordered by id, which is insertion order, so tests can address rows by index.
  std::vector<json> keywords(std::int64_t id) {
    return query("SELECT * FROM kr_keywords WHERE session_id=?1 ORDER BY id", {id});
  }
  // A session row written directly, for the commands that read one.
  std::int64_t make_session(const std::string& status, const std::string& seeds = R"(["tent"])") {
    exec("INSERT INTO kr_sessions (site_id, seeds, status) VALUES (?1,?2,?3)",
         {site_, seeds, status});
    return query("SELECT MAX(id) AS id FROM kr_sessions")[0]["id"].get<std::int64_t>();
  }
  std::int64_t make_keyword(std::int64_t session, const std::string& keyword,
                            const json& columns = json::object()) {
    exec("INSERT INTO kr_keywords (session_id, site_id, keyword) VALUES (?1,?2,?3)",
         {session, site_, keyword});
    const auto id = query("SELECT MAX(id) AS id FROM kr_keywords")[0]["id"].get<std::int64_t>();
    // Column names cannot be bound as parameters, so they are joined into the statement and must
    // be real columns of kr_keywords. The values are bound.
    for (const auto& [k, v] : columns.items())
      exec("UPDATE kr_keywords SET " + k + "=?1 WHERE id=?2", {db::Param::from_json(v), id});
    return id;
  }

  // Must stay declared before env_: members are built in this order, and env_ needs the stub's
  // address.
  testsupport::StubServer stub_;
  testsupport::EndpointsEnv env_;
  std::mutex mu_;
  std::vector<StubReply> answers_;
  // Not reset by answers(). A test that wants to replay its list sets this back itself.
  std::size_t model_calls_ = 0;
  std::map<std::string, Strings> suggestions_;
  std::map<std::string, StubReply> serper_;
  std::vector<long> pauses_;
  std::int64_t site_ = 0;
  // Index into the stub's full request list, which keeps growing.
  std::size_t mark_ = 0;
};

}  // namespace researchtest

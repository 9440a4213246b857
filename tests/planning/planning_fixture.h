#pragma once
// A store with the planning commands, a fixed clock, recorded pauses and one stub server that
// answers as the language model, the query-suggestion service and the web search.
#include <chrono>
#include <functional>
#include <mutex>

#include "platform/runtime.h"
#include "platform/time.h"
#include "support/builders.h"
#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace planningtest {

using json = nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;
using Strings = std::vector<std::string>;

// 2026-06-10, a Wednesday, at noon UTC.
inline platform::time::TimePoint test_now() {
  using namespace std::chrono;
  return sys_days{year{2026} / June / 10} + hours{12};
}

class PlanningTest : public testsupport::StoreTest {
 protected:
  PlanningTest()
      : env_(json{{"base", {{"suggest", stub_.url()}, {"serper", stub_.url()}}}}.dump()) {}

  void SetUp() override {
    StoreTest::SetUp();
    platform::time::set_clock(clock_);
    platform::runtime::set_sleeper([this](std::chrono::milliseconds d) {
      std::lock_guard<std::mutex> g(mu_);
      pauses_.push_back(d.count());
    });
    set("text_provider", "openai");
    set("openai_api_key", "sk-test");
    set("openai_base_url", stub_.url());
    // No top-up unless a test asks for it: most tests look at the model's requests only.
    set("keyword_topup", "0");
    stub_.on("POST", "/v1/chat/completions", [this](const RecordedRequest&) {
      std::lock_guard<std::mutex> g(mu_);
      const std::size_t i = model_calls_++;
      json answer =
          i < answers_.size() ? answers_[i] : (answers_.empty() ? json::object() : answers_.back());
      return testsupport::openai_reply(answer);
    });
    stub_.on("GET", "/complete/search", [this](const RecordedRequest& r) {
      Strings list = suggest_ ? suggest_(r.param("q")) : Strings{};
      return StubReply{200, json::array({r.param("q"), list}).dump()};
    });
    stub_.on("POST", "/search", [this](const RecordedRequest&) { return serper_; });
    site_ = make_site("Kamperen");
  }
  void TearDown() override {
    StoreTest::TearDown();
    platform::runtime::set_sleeper(nullptr);
    platform::time::set_clock(nullptr);
  }

  // The model answers these in order; the last one repeats.
  void answers(std::vector<json> list) { answers_ = std::move(list); }
  std::vector<RecordedRequest> model_requests() { return requests_to("/v1/chat/completions"); }
  std::vector<RecordedRequest> requests_to(const std::string& path) {
    std::vector<RecordedRequest> out;
    for (auto& r : stub_.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // The user prompt of a recorded chat completion.
  static std::string user_prompt(const RecordedRequest& r) {
    const json body = r.json();
    for (const auto& m : body["messages"])
      if (m["role"] == "user") return m["content"].get<std::string>();
    return "";
  }

  // Runs a command and waits for the background work it started.
  json run(const std::string& name, json args) {
    json out = ok(name, std::move(args));
    platform::runtime::wait_idle();
    return out;
  }
  std::int64_t make_topic(const json& columns = json::object()) {
    json row = {{"site_id", site_}, {"name", "Tenten kopen"}};
    for (const auto& [k, v] : columns.items()) row[k] = v;
    std::string names, marks;
    db::Params params;
    for (const auto& [k, v] : row.items()) {
      names += (names.empty() ? "" : ", ") + k;
      marks += (marks.empty() ? "?" : ", ?") + std::to_string(params.size() + 1);
      params.push_back(v.is_string() || v.is_number() || v.is_null() ? db::Param::from_json(v)
                                                                     : db::Param(v.dump()));
    }
    auto lk = db_->lock();
    lk->run("INSERT INTO topics (" + names + ") VALUES (" + marks + ")", params);
    return lk->last_insert_id();
  }
  json topic(std::int64_t id) { return query("SELECT * FROM topics WHERE id=?1", {id}).at(0); }
  json site_settings() {
    return json::parse(
        query("SELECT settings FROM sites WHERE id=?1", {site_})[0]["settings"].get<std::string>());
  }
  std::vector<json> briefs_of_topic(std::int64_t topic_id) {
    return query("SELECT * FROM briefs WHERE topic_id=?1 ORDER BY id", {topic_id});
  }

  testsupport::StubServer stub_;
  testsupport::EndpointsEnv env_;
  std::shared_ptr<platform::time::FixedClock> clock_ =
      std::make_shared<platform::time::FixedClock>(test_now());
  std::mutex mu_;
  std::vector<json> answers_;
  std::size_t model_calls_ = 0;
  std::function<Strings(const std::string&)> suggest_;
  StubReply serper_{200, "{}"};
  std::vector<long> pauses_;
  std::int64_t site_ = 0;
};

// A proposal as the planning model writes one.
inline json proposal(const std::string& title, const std::string& focus,
                     json extra = json::object()) {
  json p = {{"title", title}, {"focus_keyword", focus}};
  for (const auto& [k, v] : extra.items()) p[k] = v;
  return p;
}

// `n` cluster proposals whose focus keywords start with `stem`.
inline json articles(int n, const std::string& stem = "artikel") {
  json out = json::array();
  for (int i = 0; i < n; ++i)
    out.push_back(proposal(stem + " " + std::to_string(i), stem + " " + std::to_string(i)));
  return out;
}

}  // namespace planningtest

/*
 * Runs the learning code against the test store while one stub server plays both model providers.
 * SetUp points the OpenAI and Anthropic base addresses at the stub, whose handlers build
 * embeddings from `vectors_` and `own_` and choose a chat reply by how the system prompt starts. A
 * test sets the canned replies or vectors first, then issues a command, then reads the rows back
 * or looks through the recorded requests. The row helpers insert straight into the tables, so they
 * neither embed a rule, merge duplicates nor apply the cap.
 */
#pragma once
// A store with a stub OpenAI server on 127.0.0.1 answering chat completions and embeddings, for
// the learning loop's tests and benchmarks.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lifecycle/lifecycle_fixture.h"
#include "model_services/vectors.h"
#include "refine/optimizer.h"
#include "support/endpoints_env.h"

namespace learningtest {

using json = nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;

// Compared only as a prefix: if the real prompt stops starting so, learning requests get the
// article reply instead of `learn_reply_`.
inline constexpr const char* kLearningSystemStart = "You are a senior editor who coaches";

// The system and user message of a recorded chat request (OpenAI or Anthropic).
inline std::string message(const RecordedRequest& r, const std::string& role) {
  const json body = r.json();
  // Anthropic requests carry the system prompt as a top-level field, OpenAI ones as a message with
  // that role.
  if (role == "system" && body.contains("system")) return body["system"].get<std::string>();
  for (const auto& m : body["messages"])
    if (m["role"] == role) return m["content"].get<std::string>();
  return "";
}

// Guards `message`, which indexes `messages` on a const json: the key must exist there, and an
// embeddings request has none.
inline bool is_chat(const RecordedRequest& r) {
  return r.path == "/v1/chat/completions" || r.path == "/v1/messages";
}

class LearningTest : public lifecycletest::LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    // Embeddings always go to the provider's own address: keep it on the stub.
    endpoints_.emplace(
        json{{"base", {{"openai", stub_.url()}, {"anthropic", stub_.url()}}}}.dump());
    set("text_provider", "openai");
    set("openai_api_key", "sk-test");
    stub_.on("POST", "/v1/embeddings", [this](const RecordedRequest& r) {
      json data = json::array();
      std::size_t i = 0;
      // Named so that the loop below does not walk an array inside a destroyed temporary.
      const json body = r.json();
      for (const auto& text : body["input"])
        data.push_back({{"index", i++}, {"embedding", vector_for(text.get<std::string>())}});
      return StubReply{200, json{{"data", data}}.dump()};
    });
    stub_.on("POST", "/v1/chat/completions",
             [this](const RecordedRequest& r) { return testsupport::openai_reply(answer_to(r)); });
    stub_.on("POST", "/v1/messages", [this](const RecordedRequest& r) {
      return testsupport::anthropic_reply(answer_to(r));
    });
  }
  json answer_to(const RecordedRequest& r) {
    if (message(r, "system").rfind(kLearningSystemStart, 0) == 0) return learn_reply_;
    if (message(r, "system").rfind("You are a prompt engineer", 0) == 0) return suggest_reply_;
    // Any other system prompt, or none, counts as article writing.
    return lifecycletest::article_reply();
  }
  // No OpenAI key: nothing is embedded; the text model is Anthropic's, on the same stub.
  void without_openai_key() {
    exec("DELETE FROM settings WHERE key='openai_api_key'");
    set("text_provider", "anthropic");
    set("anthropic_api_key", "ak-test");
  }
  void TearDown() override {
    LifecycleTest::TearDown();
    // Dropped last, so requests made during the base tear-down would still go to the stub.
    endpoints_.reset();
  }

  // The vector a text embeds to: the one given in `vectors_`, else a direction of its own.
  std::vector<float> vector_for(const std::string& text) {
    std::lock_guard<std::mutex> g(mu_);
    if (auto it = vectors_.find(text); it != vectors_.end()) return it->second;
    std::vector<float> v(64, 0.0f);
    // A known text keeps its number; a new one takes the map's size before insertion, so texts get
    // 0, 1, 2 and so on. Different directions have cosine 0, hence no accidental duplicates, but
    // the 65th text (64 % 64 = 0) shares the first one's direction.
    v[own_.emplace(text, own_.size()).first->second % 64] = 1.0f;
    return v;
  }
  void embed_as(const std::string& text, std::vector<float> v) {
    std::lock_guard<std::mutex> g(mu_);
    vectors_[text] = std::move(v);
  }

  // Chat requests whose system prompt starts so.
  std::vector<RecordedRequest> chats(const std::string& system_start) {
    std::vector<RecordedRequest> out;
    for (const auto& r : stub_.requests())
      if (is_chat(r) && message(r, "system").rfind(system_start, 0) == 0) out.push_back(r);
    return out;
  }

  std::int64_t site(const std::string& language = "en") {
    auto id = make_site();
    exec("UPDATE sites SET language=?1 WHERE id=?2", {language, id});
    return id;
  }
  // A lesson row; `columns` overrides the defaults (an active, enabled global lesson).
  std::int64_t lesson(const std::string& rule, const json& columns = json::object()) {
    // Keys given in `columns` replace these; columns in neither place take the table's defaults.
    json row = {{"rule", rule}, {"status", "active"}};
    for (const auto& [k, v] : columns.items()) row[k] = v;
    std::string names, marks;
    db::Params params;
    for (const auto& [k, v] : row.items()) {
      // An array of floats here, written as a blob once the row has an id.
      if (k == "embedding") continue;
      // Names, marks and parameters grow in one loop, so they stay in step: the defaults alone
      // give (rule, status) VALUES (?1,?2). Keys are pasted in as column names.
      names += (names.empty() ? "" : ", ") + k;
      params.push_back(db::Param::from_json(v));
      marks += (marks.empty() ? "?" : ",?") + std::to_string(params.size());
    }
    exec("INSERT INTO lessons (" + names + ") VALUES (" + marks + ")", params);
    auto id = query("SELECT MAX(id) AS id FROM lessons")[0]["id"].get<std::int64_t>();
    if (row.contains("embedding"))
      exec("UPDATE lessons SET embedding=?1 WHERE id=?2",
           {db::Blob{vectors::to_blob(row["embedding"].get<std::vector<float>>())}, id});
    return id;
  }
  json lesson_row(std::int64_t id) {
    return query("SELECT * FROM lessons WHERE id=?1", {id}).at(0);
  }
  std::int64_t count(const std::string& sql, const db::Params& params = {}) {
    return query("SELECT COUNT(*) AS n FROM " + sql, params)[0]["n"].get<std::int64_t>();
  }
  // An article of the site with a stored score and optional check rows (type, score, passed).
  std::int64_t article(std::int64_t site_id, std::optional<double> score,
                       const json& columns = json::object()) {
    json row = {{"site_id", site_id}, {"title", "T"}, {"slug", "t"}, {"content", "<p>Text.</p>"}};
    // Without a score the column is left out, which makes an article that is not scored.
    if (score) row["quality_score"] = *score;
    for (const auto& [k, v] : columns.items()) row[k] = v;
    std::string names, marks;
    db::Params params;
    for (const auto& [k, v] : row.items()) {
      names += (names.empty() ? "" : ", ") + k;
      params.push_back(db::Param::from_json(v));
      marks += (marks.empty() ? "?" : ",?") + std::to_string(params.size());
    }
    exec("INSERT INTO articles (" + names + ") VALUES (" + marks + ")", params);
    return query("SELECT MAX(id) AS id FROM articles")[0]["id"].get<std::int64_t>();
  }
  void check(std::int64_t article_id, const std::string& type, double score, int passed,
             const std::string& details = "{}") {
    exec(
        "INSERT INTO quality_checks (article_id, check_type, score, passed, details) VALUES "
        "(?1,?2,?3,?4,?5)",
        {article_id, type, score, passed, details});
  }

  testsupport::StubServer stub_;
  std::optional<testsupport::EndpointsEnv> endpoints_;
  // No rules by default, so a learning run stores nothing until a test sets this.
  json learn_reply_ = {{"lessons", json::array()}};
  json suggest_reply_ = json::object();
  std::mutex mu_;
  std::map<std::string, std::vector<float>> vectors_;
  std::map<std::string, std::size_t> own_;
};

}  // namespace learningtest

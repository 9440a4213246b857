/*
 * Distils the active lessons into new extra instructions for the article writer and carries each
 * proposal through to use. The instructions live in the config of the "write" step of a site's
 * article pipeline. suggest_prompt reads them with the lessons, asks the model for a better text
 * and only stores the answer. Applying a suggestion puts that text into the pipeline and records
 * the old one in prompt_history, from which learning_rollback can restore it. Functions given a
 * db::Conn work under the caller's lock.
 */
#include "model_services/llm.h"
#include "pipelines/pipelines.h"
#include "platform/json.h"
#include "platform/unicode.h"
#include "refine/optimizer.h"

using json = nlohmann::json;

namespace optimizer {
namespace {

constexpr const char* kSuggestSystem =
    "You are a prompt engineer improving instructions for an AI article writer. Respond with "
    "JSON only.";

// The first write step decides: if its config has no such text the result is empty, and later
// write steps are not searched.
std::string extra_of(const std::vector<flow::Step>& steps) {
  for (const auto& s : steps) {
    if (s.type != "write") continue;
    if (s.config.is_object())
      if (auto it = s.config.find("extra_instructions"); it != s.config.end() && it->is_string())
        return it->get<std::string>();
    return "";
  }
  return "";
}

}  // namespace

// For callers that already hold the connection, such as learning_apply_suggestion inside its
// transaction.
std::string write_step_extra(db::Conn& c, std::optional<std::int64_t> site_id) {
  return extra_of(flow::load_steps(c, "article", site_id).steps);
}

std::string write_step_extra(db::Db& db, std::optional<std::int64_t> site_id) {
  return extra_of(flow::load_steps(db, "article", site_id).steps);
}

// Loads the whole step list, changes it and saves it back. Every write step gets the text, so
// extra_of reads the new value whichever one comes first.
void set_write_extra(db::Conn& c, std::optional<std::int64_t> site_id, const std::string& text) {
  auto steps = flow::load_steps(c, "article", site_id).steps;
  bool found = false;
  for (auto& s : steps) {
    if (s.type != "write") continue;
    // A config that is not an object cannot hold a key, so it is replaced by an empty one.
    if (!s.config.is_object()) s.config = json::object();
    s.config["extra_instructions"] = text;
    found = true;
  }
  // Thrown before the save, so the stored pipeline stays as it was.
  if (!found) throw Error("The article pipeline has no write step");
  flow::save_pipeline(c, "article", site_id, std::move(steps));
}

void set_write_extra(db::Db& db, std::optional<std::int64_t> site_id, const std::string& text) {
  // One hold: a pipeline saved by another command cannot slip in between the read and the save.
  auto lk = db.lock();
  set_write_extra(lk.conn(), site_id, text);
}

std::int64_t suggest_prompt(db::Db& db, std::optional<std::int64_t> site_id) {
  std::vector<json> lessons;
  // Optional because it is built under the lock in the block below but used after that block has
  // ended.
  std::optional<Llm> llm;
  {
    // Covers the two reads only. The model call comes later, so other commands can use the
    // database while the reply is awaited.
    auto lk = db.lock();
    lessons = db::rows(lk.conn(),
                       "SELECT rule, used_n, score_sum FROM lessons WHERE enabled=1 AND "
                       "status='active' AND (?1 IS NULL OR site_id=?1 OR site_id IS NULL) ORDER "
                       "BY confirmations DESC, used_n DESC LIMIT 30",
                       {site_id});
    llm = Llm::from_settings(lk.conn());
  }
  if (lessons.empty()) throw Error("There are no active lessons to distil yet");
  const std::string current = write_step_extra(db, site_id);

  std::string rules;
  for (const auto& l : lessons) {
    if (!rules.empty()) rules += '\n';
    rules += "- " + platform::text_member(l, "rule");
  }
  const std::string user =
      "CURRENT extra instructions for the article writer (may be empty):\n" +
      (current.empty() ? std::string("(empty)") : current) +
      "\n\nACTIVE LESSONS learned so far:\n" + rules +
      "\n\nWrite an improved version of the extra instructions: keep what is still valid, merge "
      "the lessons into a compact, non-contradictory instruction block of at most 900 "
      "characters, as short imperative bullet lines. Do not add rules that game metrics. JSON: "
      R"({"instructions":"...","reason":"one or two sentences on what changed"})";
  const json reply = llm->json(kSuggestSystem, user, 0.3);
  const std::string proposed =
      platform::unicode::trim(platform::text_member(reply, "instructions"));
  // Counts bytes after trimming. A missing or very short text ends here, before a row is written.
  if (proposed.size() < 20) throw Error("The model returned no usable instructions");
  const std::string reason = platform::text_member(reply, "reason");

  auto lk = db.lock();
  lk->run(
      "INSERT INTO prompt_suggestions (site_id, current_text, proposed_text, reason) VALUES "
      "(?1,?2,?3,?4)",
      {site_id, current, proposed, reason});
  // Read under the same lock as the insert, so another command's insert cannot take its place.
  // This is the id that learning_apply_suggestion expects.
  return lk->last_insert_id();
}

void learning_apply_suggestion(db::Db& db, std::int64_t id) {
  auto lk = db.lock();
  auto row = db::row(lk.conn(), "SELECT * FROM prompt_suggestions WHERE id=?1", {id});
  if (!row) throw Error("Suggestion not found");
  const auto site_id = db::int_member(*row, "site_id");
  const std::string proposed = platform::text_member(*row, "proposed_text");
  // All or nothing: new instructions never stand without the history row that rolls them back.
  db::Transaction tx(lk.conn());
  // Read now rather than taken from the suggestion's current_text, since the instructions may have
  // changed after the suggestion was made. It has to come before the next line overwrites them.
  const std::string old_text = write_step_extra(lk.conn(), site_id);
  set_write_extra(lk.conn(), site_id, proposed);
  lk->run("INSERT INTO prompt_history (site_id, old_text, new_text) VALUES (?1,?2,?3)",
          {site_id, old_text, proposed});
  lk->run("UPDATE prompt_suggestions SET status='applied' WHERE id=?1", {id});
  tx.commit();
}

// Changes the status only; the pipeline and the history stay as they are. Unlike applying, an
// unknown id raises no error.
void learning_dismiss_suggestion(db::Db& db, std::int64_t id) {
  auto lk = db.lock();
  lk->run("UPDATE prompt_suggestions SET status='dismissed' WHERE id=?1", {id});
}

// Restores the text that stood before the chosen change, whatever is in force now. After changes
// from A to B and from B to C, rolling back the first gives A and so drops C as well. It marks the
// chosen row and adds no history row of its own.
void learning_rollback(db::Db& db, std::int64_t id) {
  auto lk = db.lock();
  auto row = db::row(lk.conn(), "SELECT * FROM prompt_history WHERE id=?1", {id});
  if (!row) throw Error("Version not found");
  db::Transaction tx(lk.conn());
  set_write_extra(lk.conn(), db::int_member(*row, "site_id"),
                  platform::text_member(*row, "old_text"));
  lk->run("UPDATE prompt_history SET rolled_back=1 WHERE id=?1", {id});
  tx.commit();
}

}  // namespace optimizer

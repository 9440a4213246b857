#pragma once
// The learning loop: short writing rules (lessons) learned from failed checks and editor
// feedback, the ones later writer prompts carry, what they score, and the write step's standing
// instructions distilled from them. Routines that take a db::Db& lock it themselves and wait for
// the network with the lock released; routines that take a db::Conn& run under the caller's lock.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prompts/hooks.h"
#include "store/db.h"

namespace optimizer {

using Lesson = writer_hooks::Lesson;

// --- Lessons ---------------------------------------------------------------------------------

// The comparison form of a rule: lower-cased, words split at Unicode white space and joined
// with one space.
std::string norm(std::string_view rule);

// `lesson_min_confirmations` as a signed decimal integer, else 2. Under the caller's lock.
std::int64_t min_confirmations(db::Conn& c);
// `auto_learn` is on unless it is exactly "0".
bool auto_learn_on(db::Db& db);
// Switches off the lowest-scoring enabled active lessons beyond 40 in the list of one site (or
// the global list). Under the caller's lock; failures are ignored.
void prune(db::Conn& c, std::optional<std::int64_t> site_id);

struct NewLesson {
  std::optional<std::int64_t> site_id;
  std::string language;
  std::string article_type;  // "" stores NULL
  std::string rule;          // trimmed, within its length window
  std::string rationale;
  std::string check_type;
  std::string source;  // "quality", "feedback" or "manual"
};
// Confirms a stored lesson with the same normalised text, or one whose embedding is more than
// 0.88 similar, else inserts the lesson and applies the cap. True when a row was inserted.
// The embedding is asked before the lock is taken; its failure stores no vector.
bool store_lesson(db::Db& db, const NewLesson& lesson,
                  const std::optional<std::string>& openai_key);

// Asks the model for up to three rules from the article's failed checks and stores them;
// returns how many were inserted. Throws "article not found", the client's or the model's error.
std::int64_t learn_from_article(db::Db& db, std::int64_t article_id);
// Up to two rules from an editor's feedback, stored active for the brief's site. Throws when
// the brief or the model fails; feedback under 12 bytes learns nothing.
std::int64_t learn_from_feedback(db::Db& db, const std::string& feedback, std::int64_t brief_id);
// A rule typed by the user; throws "Write the rule as a short instruction" under 10 bytes.
void learning_add(db::Db& db, std::optional<std::int64_t> site_id, const std::string& rule);

// The learning system prompt, shared by both learning passes.
std::string_view learning_system_prompt();

// --- Retrieval and measurement ---------------------------------------------------------------

// Up to k active enabled lessons of the site (0: global only) that fit the language and type,
// ranked by similarity to `query` when there is a key, else most used first. Never fails.
std::vector<Lesson> retrieve(db::Db& db, const std::optional<std::string>& openai_key,
                             std::int64_t site_id, const std::string& language,
                             const std::string& article_type, const std::string& query,
                             std::size_t k);
// A similarity score and its lesson, for ranking.
struct Scored {
  float score = 0;
  Lesson lesson;
};
// Highest score first; equal scores, and a NaN against anything, keep their order.
void rank(std::vector<Scored>& scored);
// The LEARNED RULES block; "" for no lessons.
std::string lessons_block(const std::vector<Lesson>& lessons);
// Records that the article's writer prompt used these lessons; errors are ignored.
void record_usage(db::Db& db, std::int64_t article_id, const std::vector<std::int64_t>& lesson_ids);
// The average score of the site's newest 60 scored articles written without lessons, else of
// its newest 60 scored articles; none when there is no such article.
std::optional<double> baseline(db::Conn& c, std::optional<std::int64_t> site_id);
// Adds the score to every lesson recorded for the article and switches off those scoring
// clearly below the baseline. Errors are ignored.
void update_usage_stats(db::Db& db, std::int64_t article_id, double score);

// --- Write-step instructions and suggestions -------------------------------------------------

// The first write step's `extra_instructions` in the effective article pipeline; never fails.
std::string write_step_extra(db::Db& db, std::optional<std::int64_t> site_id);
std::string write_step_extra(db::Conn& c, std::optional<std::int64_t> site_id);
// Puts the text into every write step and saves the list as the scope's own article pipeline.
// Throws "The article pipeline has no write step" or the database's error.
void set_write_extra(db::Db& db, std::optional<std::int64_t> site_id, const std::string& text);
void set_write_extra(db::Conn& c, std::optional<std::int64_t> site_id, const std::string& text);

// Distils the active lessons into proposed instructions; the new suggestion's id.
std::int64_t suggest_prompt(db::Db& db, std::optional<std::int64_t> site_id);
// Writes the suggestion's text, records the history row and marks it applied, all in one
// transaction.
void learning_apply_suggestion(db::Db& db, std::int64_t id);
void learning_dismiss_suggestion(db::Db& db, std::int64_t id);
// Writes the history entry's old text back (one transaction) and marks it rolled back.
void learning_rollback(db::Db& db, std::int64_t id);

// --- Dashboard -------------------------------------------------------------------------------

nlohmann::json learning_overview(db::Db& db, std::optional<std::int64_t> site_id);
// x rounded to one decimal, half away from zero.
double round1(double x);

}  // namespace optimizer

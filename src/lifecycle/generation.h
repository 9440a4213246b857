#pragma once
// The generation driver: one pass over a brief, the review decision with autopilot rewrites,
// and the detached task that generates (and maybe publishes) one brief. Everything here blocks
// on the model: run it from a task, never while holding the Db lock.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command/events.h"
#include "pipelines/flow_types.h"
#include "store/db.h"

namespace pipeline {

// Feedback for the writer and the article's current content.
using RewriteRequest = flow::Rewrite;

struct PassResult {
  std::int64_t article_id = 0;
  std::optional<RewriteRequest> next;  // present when autopilot asks for another pass
};

// One pass: pipeline run, stored article, quality run, review decision. Throws Error with the
// pass's message; what it records on the brief on the way is part of the contract. Without a
// rewrite request, an answer or a run kept on the brief is taken up: the answer is stored, the
// run goes on after its last finished step (as a fresh pass when the steps it did were edited).
PassResult generate_once(const db::DbPtr& db, std::int64_t brief_id,
                         const std::optional<RewriteRequest>& rewrite);

// The pass after a restart for a brief whose work was kept: the writer's answer waiting for the
// sanitiser is stored, a run cut short goes on, as generate_once would, without asking the
// model again for what was kept. Throws when nothing is kept.
PassResult resume_once(const db::DbPtr& db, std::int64_t brief_id);

// Passes until the review decision asks for no further rewrite; the last pass's article id.
std::int64_t generate_with(const db::DbPtr& db, std::int64_t brief_id,
                           std::optional<RewriteRequest> rewrite = std::nullopt);

// The review decision after the checks: settles the status, or returns a rewrite request.
// Throws the database's error when a status update fails.
std::optional<RewriteRequest> review_decision(db::Db& db, const nlohmann::json& site_settings,
                                              std::int64_t brief_id, std::int64_t article_id,
                                              double score, bool passed);

// "smart", "draft" or "autopilot": the site's value, else the global setting, else "smart".
// The caller holds the lock.
std::string review_mode(db::Conn& c, const nlohmann::json& site_settings);

// Whether an approved brief is to be published now. Takes the lock itself; never fails.
bool wants_auto_publish(db::Db& db, std::int64_t brief_id);

// The shortest decimal form of a score: 80, 72.5, 66.67.
std::string score_text(double score);

}  // namespace pipeline

namespace lifecycle {

// Starts the detached generation task of a brief (generate, publish when allowed, then
// "data-changed"). Returns false, starting nothing, when the brief is already being generated.
bool spawn_generate(command::App& app, db::DbPtr db, std::int64_t brief_id,
                    std::optional<pipeline::RewriteRequest> rewrite = std::nullopt);
// As spawn_generate, for a brief whose hold the caller already took (hold_brief).
void spawn_generate_held(command::App& app, db::DbPtr db, std::int64_t brief_id,
                         std::optional<pipeline::RewriteRequest> rewrite,
                         std::shared_ptr<void> hold);
// At start-up: a generation task for each brief whose answer was kept before a restart, and for
// each pending brief whose run was cut short (see resume_once). Call it before the scheduler,
// which would otherwise reset and rewrite them.
void resume_pending(command::App& app, const db::DbPtr& db);

}  // namespace lifecycle

/*
 * Exposes the learning functions as named commands and plugs the same functions into the writer
 * and the generation pass. register_commands binds each command name to a small handler, which
 * reads its arguments and either calls a learning function or runs one SQL statement under the
 * database lock. Handlers with nothing to report answer null. reject_brief does more: it moves a
 * brief to its next status and may start background learning and a new generation.
 * install_services fills the hooks through which lessons are retrieved, their use is recorded and
 * failed articles are learned from.
 */
#include "refine/learning_commands.h"

#include "lifecycle/generation.h"
#include "lifecycle/quality_run.h"
#include "lifecycle/services.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "refine/optimizer.h"

using json = nlohmann::json;

namespace optimizer {
namespace {

using command::Args;
using command::Ctx;
using command::Emits;
using command::Mode;

// Ends in one of two ways: the brief is rejected for good, or it goes to 'rewriting' and a new
// generation starts. In the second case the command answers without waiting for the learning task.
json reject_brief(Ctx& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  const std::string action = a.text("action");
  const std::string feedback = a.text("feedback");
  json row;
  {
    // The lock lasts for this block only, because the steps below take it again. The left join
    // keeps a brief that has no article, with the article fields null.
    auto lk = ctx.db->lock();
    auto r = db::row(lk.conn(),
                     "SELECT b.status, b.article_id, b.retry_count, b.max_retries, a.content FROM "
                     "briefs b LEFT JOIN articles a ON a.id=b.article_id WHERE b.id=?1",
                     {id});
    if (!r) throw Error("Brief not found");
    // A brief that is already 'rejected' or 'rewriting' stops here, so a repeated rejection does
    // not use up another retry.
    if (db::str_member(*r, "status") != std::optional<std::string>("pending_approval"))
      throw Error("Only briefs pending approval can be rejected");
    row = std::move(*r);
  }
  const std::int64_t retries = db::int_member(row, "retry_count").value_or(0);
  const std::int64_t max_retries = db::int_member(row, "max_retries").value_or(3);

  // With a limit of 3, a brief at 2 retries is still rewritten and then stands at 3, so its next
  // rejection is final whatever action was asked for.
  if (action != "rewrite" || retries >= max_retries) {
    auto lk = ctx.db->lock();
    lk->run("UPDATE briefs SET status='rejected' WHERE id=?1", {id});
    db::log(lk.conn(), id, "rejected");
    // Released before the change is announced, so the announcement does not run under the database
    // lock.
    lk.unlock();
    command::changed(ctx.app);
    return nullptr;
  }

  // The rewrite gets the feedback plus the failed quality checks. The learning task below gets the
  // plain feedback, so lessons come from the editor's words alone.
  std::string text = feedback;
  if (auto article_id = db::int_member(row, "article_id")) {
    const std::string failed = pipeline::quality_feedback(*ctx.db, *article_id);
    if (!failed.empty()) text += "\n\nFailed quality checks:\n" + failed;
  }
  {
    // A brief whose status did not change is not rewritten: the error is the answer.
    auto lk = ctx.db->lock();
    lk->run("UPDATE briefs SET status='rewriting', retry_count=retry_count+1 WHERE id=?1", {id});
    db::log(lk.conn(), id, "rejected for rewrite");
  }
  // The captures are copies, because this function may return before the task runs. An exception
  // ends in the log and does not affect the rewrite.
  platform::runtime::spawn([db = ctx.db, feedback, id] {
    try {
      learn_from_feedback(*db, feedback, id);
    } catch (const std::exception&) {
      platform::log::ignored("learning from feedback is best effort");
    }
  });
  lifecycle::spawn_generate(ctx.app, ctx.db, id,
                            pipeline::RewriteRequest{text, platform::text_member(row, "content")});
  command::changed(ctx.app);
  return nullptr;
}

json learn_now(Ctx& ctx, const Args& a) {
  const auto n = learn_from_article(*ctx.db, a.integer("articleId"));
  return n;
}

json add(Ctx& ctx, const Args& a) {
  learning_add(*ctx.db, a.opt_integer("siteId"), a.text("rule"));
  return nullptr;
}

json overview(Ctx& ctx, const Args& a) {
  return learning_overview(*ctx.db, a.opt_integer("siteId"));
}

json suggest(Ctx& ctx, const Args& a) {
  return suggest_prompt(*ctx.db, a.opt_integer("siteId"));
}

json apply(Ctx& ctx, const Args& a) {
  learning_apply_suggestion(*ctx.db, a.integer("id"));
  return nullptr;
}

json dismiss(Ctx& ctx, const Args& a) {
  learning_dismiss_suggestion(*ctx.db, a.integer("id"));
  return nullptr;
}

json rollback(Ctx& ctx, const Args& a) {
  learning_rollback(*ctx.db, a.integer("id"));
  return nullptr;
}

// The lesson commands: one statement each, the row's existence not examined.
json run_one(Ctx& ctx, const std::string& sql, const db::Params& params) {
  auto lk = ctx.db->lock();
  lk->run(sql, params);
  return nullptr;
}

json delete_lesson(Ctx& ctx, const Args& a) {
  return run_one(ctx, "DELETE FROM lessons WHERE id=?1", {a.integer("id")});
}

// Sets both columns because suggest_prompt uses only lessons that are active and enabled; one
// without the other would leave the lesson out.
json promote(Ctx& ctx, const Args& a) {
  return run_one(ctx, "UPDATE lessons SET status='active', enabled=1 WHERE id=?1",
                 {a.integer("id")});
}

// Clears the note along with the switch but leaves status alone, so enabling a lesson that is not
// active does not yet bring it into suggest_prompt.
json set_enabled(Ctx& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  const bool on = a.boolean("enabled");
  return run_one(ctx, "UPDATE lessons SET enabled=?1, note='' WHERE id=?2", {on ? 1 : 0, id});
}

// Inserts the setting or overwrites it. learning_overview reads everything except "0" as on, a
// missing row included, so switching off has to store an explicit "0".
json set_auto(Ctx& ctx, const Args& a) {
  return run_one(ctx,
                 "INSERT INTO settings (key,value) VALUES ('auto_learn',?1) ON CONFLICT(key) DO "
                 "UPDATE SET value=?1",
                 {a.boolean("enabled") ? "1" : "0"});
}

}  // namespace

void register_commands(command::CommandTable& t) {
  // Entries without Emits::changed do not ask the table to announce a change: learning_overview
  // only reads, and reject_brief calls command::changed itself on both of its paths.
  static const command::Entry entries[] = {
      {"reject_brief", Mode::sync, reject_brief},
      {"learning_learn_now", Mode::async, learn_now, Emits::changed},
      {"learning_add", Mode::async, add, Emits::changed},
      {"learning_overview", Mode::sync, overview},
      {"learning_suggest_prompt", Mode::async, suggest, Emits::changed},
      {"learning_apply_suggestion", Mode::sync, apply, Emits::changed},
      {"learning_dismiss_suggestion", Mode::sync, dismiss, Emits::changed},
      {"learning_rollback", Mode::sync, rollback, Emits::changed},
      {"learning_delete", Mode::sync, delete_lesson, Emits::changed},
      {"learning_promote", Mode::sync, promote, Emits::changed},
      {"learning_set_enabled", Mode::sync, set_enabled, Emits::changed},
      {"learning_set_auto", Mode::sync, set_auto},
  };
  t.add(entries);
}

void install_services() {
  auto& hooks = writer_hooks::hooks();
  // Unpacks the query into the separate arguments of retrieve, whose order must match.
  hooks.retrieve_lessons = [](db::Db& db, const writer_hooks::LessonQuery& q) {
    return retrieve(db, q.openai_key, q.site_id, q.language, q.article_type, q.text, q.k);
  };
  hooks.lessons_block = lessons_block;
  auto& s = lifecycle::services();
  s.record_lesson_usage = record_usage;
  s.update_lesson_stats = update_usage_stats;
  // The setting is read on each call, so switching automatic learning off works without installing
  // the services again. learning_learn_now does not look at it.
  s.learn_from_failed_article = [](db::Db& db, std::int64_t article_id) {
    if (auto_learn_on(db)) learn_from_article(db, article_id);
  };
}

}  // namespace optimizer

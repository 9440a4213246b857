/*
 * Carries out the user's actions on briefs and articles and answers two read-only views: the step
 * progress of one brief and the dashboard counts. register_commands puts the handlers in the
 * command table, through which they get the database, the app and the call's arguments. A hold
 * keeps two passes off one brief, and changed() tells the screens that rows have moved. Locks sit
 * in short blocks that end before publishing or a generation pass begins. brief_progress keeps no
 * state of its own: it rebuilds a run from the log lines the pass wrote.
 */
#include "lifecycle/commands.h"

#include "lifecycle/generation.h"
#include "lifecycle/quality_run.h"
#include "lifecycle/services.h"
#include "lifecycle/status.h"
#include "pipelines/pipelines.h"
#include "platform/log.h"
#include "platform/regex.h"
#include "platform/unicode.h"

using json = nlohmann::json;

namespace lifecycle {
namespace {

using command::Args;
using command::Ctx;

// Publishing changes rows whether it succeeds or not: the screens hear of it either way.
void publish_and_announce(Ctx& ctx, std::int64_t article_id,
                          const std::optional<std::string>& status) {
  // The error is thrown on after the announcement, so the command still fails for its caller.
  try {
    services().do_publish(*ctx.db, article_id, status);
  } catch (const std::exception&) {
    changed(ctx.app);
    throw;
  }
  changed(ctx.app);
}

json generate_brief(Ctx& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  // A brief whose pass is still running is left to it.
  auto hold = hold_brief(id);
  if (!hold) return nullptr;
  // Set before the announcement and the spawn, so that screens reloading at once already find the
  // brief in writing. The hold then moves into the task, which lets it go when the pass ends.
  pipeline::set_status(*ctx.db, id, "writing");
  changed(ctx.app);
  spawn_generate_held(ctx.app, ctx.db, id, std::nullopt, std::move(hold));
  return nullptr;
}

json approve_brief(Ctx& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  const bool publish_now = a.boolean("publishNow");
  std::optional<std::int64_t> article_id;
  {
    // The check and the update share one lock, so no other holder can change the status between
    // them. The block ends before publishing, which is handed the Db itself.
    auto lk = ctx.db->lock();
    auto r = db::row(lk.conn(), "SELECT status, article_id FROM briefs WHERE id=?1", {id});
    if (!r) throw Error("Brief not found");
    // Comparing with an optional makes a missing status fail as well.
    if (db::str_member(*r, "status") != std::optional<std::string>("pending_approval"))
      throw Error("Only briefs pending approval can be approved");
    lk->run("UPDATE briefs SET status='approved', approved_at=datetime('now') WHERE id=?1", {id});
    db::log(lk.conn(), id, "approved manually");
    article_id = db::int_member(*r, "article_id");
  }
  // The approval stands whatever publishing does next; the screens should show it.
  changed(ctx.app);
  if (publish_now && article_id) publish_and_announce(ctx, *article_id, std::nullopt);
  return nullptr;
}

json publish_article(Ctx& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  std::optional<std::string> status;
  // Without asDraft the status stays empty, and the site's configured status applies.
  if (a.opt_boolean("asDraft").value_or(false)) status = "draft";
  publish_and_announce(ctx, id, status);
  return nullptr;
}

json resend_briefs(Ctx& ctx, const Args& a) {
  const auto ids = a.integers("ids");
  {
    auto lk = ctx.db->lock();
    // Only a stored "0" forbids resending; an unset setting allows it.
    if (db::setting(lk.conn(), "allow_brief_resend") == std::optional<std::string>("0"))
      throw Error("Resending is disabled in Settings");
  }
  // One commit for the whole list: a commit per brief costs a disk flush each.
  auto lk = ctx.db->lock();
  // Declared after the lock, so it is destroyed while the lock is still held.
  db::Transaction tx(lk.conn());
  for (std::int64_t id : ids) {
    if (is_held(id)) continue;  // its running pass decides the status
    try {
      // review_decision compares this count with the rewrite limit, so zero gives the brief its
      // automatic rewrites back. A failed reset does not stop the resend.
      lk->run("UPDATE briefs SET retry_count=0 WHERE id=?1", {id});
    } catch (const std::exception&) {
      platform::log::ignored("the retry count could not be reset");
    }
    pipeline::set_status(lk.conn(), id, "pending");
  }
  tx.commit();
  return static_cast<std::int64_t>(ids.size());
}

json check_quality(Ctx& ctx, const Args& a) {
  auto run = pipeline::run_quality(*ctx.db, a.integer("id"));
  return {{"checks", std::move(run.checks)}, {"passed", run.passed}, {"score", run.score}};
}

}  // namespace

// Finds the newest run in the brief's log and replays its lines against the steps of that
// pipeline. Throws Error for an unknown brief.
json brief_progress(db::Db& db, std::int64_t brief_id) {
  json brief;
  std::vector<json> logs;
  {
    auto lk = db.lock();
    auto r =
        db::row(lk.conn(), "SELECT status, site_id, error FROM briefs WHERE id=?1", {brief_id});
    if (!r) throw Error("Brief not found");
    brief = std::move(*r);
    logs = db::rows(lk.conn(),
                    "SELECT message, created_at FROM logs WHERE brief_id=?1 ORDER BY id ASC",
                    {brief_id});
  }
  const json error = brief.value("error", json());
  const std::string status = db::str_member(brief, "status").value_or("");

  // The log's size stands for "no run found". Searching from the end picks the latest run, so
  // lines of earlier passes do not count.
  std::size_t run_start = logs.size();
  for (std::size_t i = logs.size(); i-- > 0;) {
    auto m = db::str_member(logs[i], "message");
    if (m && m->size() > 8 && m->rfind("pipeline:", 0) == 0) {
      run_start = i;
      break;
    }
  }
  if (run_start == logs.size())
    return {{"error", error}, {"status", brief.value("status", json())}, {"steps", json::array()}};

  // "pipeline: article (site, 7 steps)" loses its 9-character prefix and is cut at the first
  // space, leaving "article".
  std::string rest =
      platform::unicode::trim(logs[run_start]["message"].get<std::string>().substr(9));
  const std::string kind = rest.substr(0, rest.find(' '));
  const bool live = status == "writing" || status == "rewriting";
  auto loaded = flow::load_steps(db, kind, db::int_member(brief, "site_id"));

  // After the display name: " (12.3s)" with an optional " — result", or " (4.0s): error".
  static const platform::regex::Regex done_tail("(?s)^ \\(\\d+\\.\\ds\\)(?: \u2014 .*)?$");
  static const platform::regex::Regex fail_tail("(?s)^ \\(\\d+\\.\\ds\\): ");
  const std::string start_mark = "\u25b6 ", done_mark = "\u2713 ", fail_mark = "\u2717 ";

  json steps = json::array();
  for (const auto& step : loaded.steps) {
    if (!step.enabled) continue;
    const std::string name = step.display_name();
    std::string st = "waiting", note, started_at;
    // Later lines override earlier ones: a step that failed, started again and finished ends as
    // done.
    for (std::size_t i = run_start + 1; i < logs.size(); ++i) {
      auto msg = db::str_member(logs[i], "message");
      // Each mark is a three-byte UTF-8 character and a space, so anything shorter than 4 bytes
      // cannot carry one.
      if (!msg || msg->size() < 4) continue;
      auto after = [&](const std::string& mark) -> std::optional<std::string_view> {
        if (msg->rfind(mark, 0) != 0) return std::nullopt;
        return std::string_view(*msg).substr(mark.size());
      };
      if (auto r = after(start_mark); r && *r == name) {
        st = "running";
        started_at = db::str_member(logs[i], "created_at").value_or("");
        continue;
      }
      for (auto [mark, tail, result] : {std::tuple{&done_mark, &done_tail, "done"},
                                        std::tuple{&fail_mark, &fail_tail, "failed"}}) {
        auto r = after(*mark);
        if (!r || r->substr(0, name.size()) != name) continue;
        std::string_view t = r->substr(name.size());
        if (!tail->search(t)) continue;
        st = result;
        note = platform::unicode::trim(t);
      }
    }
    // The pass is over but the step never logged an end, so it is shown as failed rather than
    // running for ever.
    if (st == "running" && !live) st = "failed";
    steps.push_back({{"label", name},
                     {"type", step.type},
                     {"status", st},
                     {"note", note},
                     {"started_at", started_at}});
  }
  return {{"error", error}, {"live", live}, {"status", status}, {"steps", steps}};
}

json pipeline_stats(db::Db& db, std::optional<std::int64_t> site_id) {
  auto lk = db.lock();
  auto& c = lk.conn();
  // An absent site binds as NULL, which makes "?1 IS NULL" true and lets all rows through.
  db::Params p{site_id};
  json out;
  out["briefs"] = db::rows(c,
                           "SELECT status, COUNT(*) AS n FROM briefs WHERE (?1 IS NULL OR "
                           "site_id=?1) GROUP BY status",
                           p);
  // Today and the six days before it, in UTC. A day without briefs has no row. SUM over a
  // comparison counts matches, as SQLite yields 1 or 0 for it.
  out["daily"] = db::rows(
      c,
      "SELECT date(created_at) AS day, COUNT(*) AS total, SUM(status='published') AS published, "
      "SUM(status='pending_approval') AS pending_approval FROM briefs WHERE created_at >= "
      "date('now','-6 day') AND (?1 IS NULL OR site_id=?1) GROUP BY day ORDER BY day",
      p);
  out["articles"] = db::rows(c,
                             "SELECT status, COUNT(*) AS n, AVG(quality_score) AS avg_quality "
                             "FROM articles WHERE (?1 IS NULL OR site_id=?1) GROUP BY status",
                             p);
  // Takes no parameter, so all sites are listed whatever site_id is. Counting in subqueries keeps
  // a site without briefs in the list, with zeros.
  out["sites"] = db::rows(
      c,
      "SELECT s.id, s.name, (SELECT COUNT(*) FROM briefs b WHERE b.site_id=s.id) AS total, "
      "(SELECT COUNT(*) FROM briefs b WHERE b.site_id=s.id AND b.status='published') AS "
      "published, (SELECT COUNT(*) FROM briefs b WHERE b.site_id=s.id AND "
      "b.status='pending_approval') AS pending_approval FROM sites s");
  return out;
}

void register_commands(command::CommandTable& t) {
  using command::Emits;
  using command::Mode;
  // The two commands that can publish are async. resend_briefs and check_quality do not call
  // changed() and carry Emits::changed instead; the first three call it themselves.
  static const command::Entry entries[] = {
      {"generate_brief", Mode::sync, generate_brief},
      {"approve_brief", Mode::async, approve_brief},
      {"publish_article", Mode::async, publish_article},
      {"resend_briefs", Mode::sync, resend_briefs, Emits::changed},
      {"check_quality", Mode::sync, check_quality, Emits::changed},
      {"brief_progress", Mode::sync,
       [](Ctx& ctx, const Args& a) { return brief_progress(*ctx.db, a.integer("id")); }},
      {"pipeline_stats", Mode::sync,
       [](Ctx& ctx, const Args& a) { return pipeline_stats(*ctx.db, a.opt_integer("siteId")); }},
  };
  t.add(entries);
}

}  // namespace lifecycle

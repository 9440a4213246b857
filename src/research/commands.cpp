/*
 * Backs the keyword research commands: starting, listing, viewing and deleting sessions, reporting
 * which services are configured, and promoting a cluster to a topic. Arguments are checked first,
 * and database work runs under the lock. Commands that write release the lock, announce the change
 * and, for a new session or promotion, start a background task before returning the id. The caller
 * therefore gets its answer while the work still runs, and later progress has to be read back from
 * the database.
 */
#include "command/table.h"
#include "model_services/llm.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/unicode.h"
#include "research/keyword_research.h"

namespace keyword_research {
namespace {

using command::Args;
using Call = command::Ctx;
using command::Mode;

namespace unicode = platform::unicode;

// A row with its JSON text columns read as JSON (null when they do not parse).
json with_parsed(json row, std::initializer_list<const char*> columns) {
  for (const char* col : columns) row[col] = db::json_col(row, col);
  return row;
}

// A missing value takes the fallback; one outside the inclusive range is refused, not clamped. For
// maxDepth (2, 1, 3), nothing gives 2, 3 passes and 4 throws.
std::int64_t limit_arg(const Args& a, const char* key, std::int64_t fallback, std::int64_t lo,
                       std::int64_t hi, const char* message) {
  const std::int64_t v = a.opt_integer(key).value_or(fallback);
  if (v < lo || v > hi) throw Error(message);
  return v;
}

json create_session(Call& ctx, const Args& a) {
  std::vector<std::string> seeds;
  for (const auto& s : a.texts("seeds")) {
    std::string t = unicode::trim(s);
    if (!t.empty()) seeds.push_back(std::move(t));
  }
  // Counted after blank entries are dropped, so six entries with one blank pass as five, while a
  // list of only blanks fails.
  if (seeds.empty() || seeds.size() > 5) throw Error("Enter 1 to 5 seed keywords");
  for (const auto& s : seeds)
    if (unicode::length(s) > 100) throw Error("A seed keyword can be at most 100 characters");
  const std::string language = unicode::to_lower(unicode::trim(a.text("language")));
  const std::string country = unicode::to_lower(unicode::trim(a.text("country")));
  for (const auto* code : {&language, &country})
    if (code->empty() || code->size() > 5)
      throw Error("Language and country are required (max 5 characters)");
  const json settings = {
      {"max_depth", limit_arg(a, "maxDepth", 2, 1, 3, "Max depth must be between 1 and 3")},
      {"max_keywords",
       limit_arg(a, "maxKeywords", 150, 10, 300, "Max keywords must be between 10 and 300")},
      {"max_serp_analysis", limit_arg(a, "maxSerpAnalysis", 75, 10, 150,
                                      "Max SERP analyses must be between 10 and 150")}};

  auto lk = ctx.db->lock();
  const std::int64_t site_id = a.integer("siteId");
  auto n = db::row(lk, "SELECT COUNT(*) AS n FROM sites WHERE id=?1", {site_id});
  if (!n || db::int_member(*n, "n").value_or(0) == 0) throw Error("Site not found");
  lk->run(
      "INSERT INTO kr_sessions (site_id, seeds, language, country, settings, status) VALUES "
      "(?1,?2,?3,?4,?5,'pending')",
      {site_id, json(seeds).dump(), language, country, settings.dump()});
  const std::int64_t id = lk->last_insert_id();
  // Released before the event and the task, so that neither has to wait for this call to finish
  // with the database.
  lk.unlock();
  command::changed(ctx.app);
  // The task outlives this call, so it captures what it needs from ctx rather than ctx itself. The
  // app is held by reference and must outlive the task.
  platform::runtime::spawn([db = ctx.db, &app = ctx.app, id] { run_session(db, app, id); });
  return id;
}

json list_sessions(Call& ctx, const Args& a) {
  auto lk = ctx.db->lock();
  const std::string search = unicode::trim(a.opt_text("search").value_or(""));
  // Null switches the filter off in the query. Otherwise "pomp" becomes "%pomp%" and is matched
  // against the stored JSON text of the seeds.
  const db::Param pattern = search.empty() ? db::Param(nullptr) : db::Param("%" + search + "%");
  json out = json::array();
  for (auto& row :
       db::rows(lk,
                "SELECT s.*, st.name AS site_name, "
                "(SELECT COUNT(*) FROM kr_keywords k WHERE k.session_id=s.id) AS keyword_count, "
                "(SELECT COUNT(*) FROM kr_clusters c WHERE c.session_id=s.id) AS cluster_count "
                "FROM kr_sessions s JOIN sites st ON st.id=s.site_id "
                "WHERE (?1 IS NULL OR s.site_id=?1) AND (?2 IS NULL OR s.seeds LIKE ?2) "
                "ORDER BY s.id DESC",
                {a.opt_integer("siteId"), pattern}))
    out.push_back(with_parsed(std::move(row), {"seeds", "settings"}));
  return out;
}

json delete_session(Call& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  auto lk = ctx.db->lock();
  std::optional<json> row;
  try {
    row = db::row(lk, "SELECT status FROM kr_sessions WHERE id=?1", {id});
  } catch (const std::exception&) {
    // A failed read ends up like a missing row, so the caller gets "Session not found" instead of
    // a database error.
    row.reset();
  }
  if (!row) throw Error("Session not found");
  // Status check and deletes share one lock, so no other holder of it can start the session in
  // between.
  if (is_running(platform::text_member(*row, "status")))
    throw Error("This session is still running");
  {
    // All three or none: a session must not outlive its keywords half-deleted.
    db::Transaction tx(lk);
    lk->run("DELETE FROM kr_keywords WHERE session_id=?1", {id});
    lk->run("DELETE FROM kr_clusters WHERE session_id=?1", {id});
    lk->run("DELETE FROM kr_sessions WHERE id=?1", {id});
    tx.commit();
  }
  lk.unlock();
  command::changed(ctx.app);
  return nullptr;
}

json capabilities(Call& ctx, const Args& a) {
  auto lk = ctx.db->lock();
  bool serper = false;
  if (auto site_id = a.opt_integer("siteId")) {
    try {
      if (auto row = db::row(lk, "SELECT serper_api_key FROM sites WHERE id=?1", {*site_id}))
        serper = !platform::text_member(*row, "serper_api_key").empty();
    } catch (const std::exception&) {
      platform::log::ignored("the site's web-search key could not be read");
    }
  }
  // The site's own key wins; the general setting is consulted when there is no site, no key or an
  // unreadable row.
  if (!serper) serper = db::setting(lk, "serper_api_key").has_value();
  bool llm = true;
  try {
    // Built only to see whether it throws; the object is discarded.
    Llm::from_settings(lk);
  } catch (const std::exception&) {
    llm = false;
  }
  return {{"llm", llm}, {"serper", serper}};
}

json get_session(Call& ctx, const Args& a) {
  Filters f;
  f.search = a.opt_text("search");
  f.intent_type = a.opt_text("intentType");
  f.cluster_id = a.opt_integer("clusterId");
  // Read only when present, so a missing minimum stays "no filter" and is not confused with 0.
  if (!a.raw("minScore").is_null()) f.min_score = a.number("minScore");
  f.sort_by = a.opt_text("sortBy");
  f.sort_dir = a.opt_text("sortDir");
  f.page = a.opt_integer("page");
  auto lk = ctx.db->lock();
  return session_view(lk, a.integer("id"), f);
}

json promote_cluster(Call& ctx, const Args& a) {
  Promotion p;
  p.session_id = a.integer("sessionId");
  p.cluster_id = a.integer("clusterId");
  p.category_id = a.opt_integer("categoryId");
  p.cluster_min = a.opt_integer("clusterMin");
  p.cluster_max = a.opt_integer("clusterMax");
  auto lk = ctx.db->lock();
  const std::int64_t topic_id = promote_core(lk, p);
  lk.unlock();
  command::changed(ctx.app);
  platform::runtime::spawn([db = ctx.db, &app = ctx.app, topic_id] {
    try {
      services().generate_cluster(*db, topic_id);
    } catch (const std::exception& e) {
      try {
        auto lk = db->lock();
        // A failed job puts the topic back to pending with the reason, because the caller already
        // has its id and cannot receive the exception.
        lk->run("UPDATE topics SET status='pending', error=?1 WHERE id=?2", {err(e), topic_id});
      } catch (const std::exception&) {
        platform::log::ignored("a failed cluster job could not be recorded on its topic");
      }
    }
    // Runs after success and failure alike, so the outcome is announced either way.
    command::changed(app);
  });
  return topic_id;
}

}  // namespace

// One shared instance, built on first use and returned by reference so that the planner can be
// replaced. Until then a promotion still creates its topic, and the default's message ends up in
// the topic's error column.
Services& services() {
  static Services s{
      [](db::Db&, std::int64_t) { throw Error("Cluster planning is not available yet"); }};
  return s;
}

void register_commands(command::CommandTable& table) {
  // Each command announces its own changes: the run and the cluster job start after the event.
  static const command::Entry entries[] = {
      {"kr_create_session", Mode::sync, create_session},
      {"kr_list_sessions", Mode::sync, list_sessions},
      {"kr_delete_session", Mode::sync, delete_session},
      {"kr_capabilities", Mode::sync, capabilities},
      {"kr_get_session", Mode::sync, get_session},
      {"kr_promote_cluster", Mode::sync, promote_cluster},
  };
  table.add(entries);
}

}  // namespace keyword_research

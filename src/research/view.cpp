/*
 * Builds the JSON for a research session's screen and turns a keyword cluster into a topic.
 * session_view gathers the filters into one WHERE text and one parameter list, which serve both
 * the filtered count and the page of keywords; clusters, score bands and statistics cover the
 * whole session regardless of filters. promote_core checks everything it can before opening its
 * transaction, then writes the topic and marks the cluster and its keywords. Both work on the
 * caller's connection and throw Error when the session or cluster is not found.
 */
#include <array>

#include "platform/json.h"
#include "platform/unicode.h"
#include "research/keyword_research.h"

namespace keyword_research {
namespace {

// These names are pasted into ORDER BY behind "k.", so each must be a column of kr_keywords. A
// column missing here cannot be sorted by.
constexpr std::array<std::string_view, 11> kSortColumns = {"depth",
                                                           "source",
                                                           "keyword",
                                                           "ad_count",
                                                           "paa_count",
                                                           "intent_type",
                                                           "intent_score",
                                                           "cpc_proxy_score",
                                                           "volume_proxy_score",
                                                           "serp_weakness_score",
                                                           "opportunity_score"};

// The statement must name its result n; without a row or a usable n the count is 0.
std::int64_t count(db::Conn& c, const std::string& sql, const db::Params& params) {
  auto row = db::row(c, sql, params);
  return row ? db::int_member(*row, "n").value_or(0) : 0;
}

}  // namespace

json session_view(db::Conn& c, std::int64_t session_id, const Filters& f) {
  // The inner join means a session whose site row is gone is reported as not found too.
  auto session = db::row(c,
                         "SELECT s.*, st.name AS site_name FROM kr_sessions s JOIN sites st ON "
                         "st.id=s.site_id WHERE s.id=?1",
                         {session_id});
  if (!session) throw Error("Session not found");
  for (const char* col : {"seeds", "settings"}) (*session)[col] = db::json_col(*session, col);
  const std::int64_t site_id = db::int_member(*session, "site_id").value_or(0);

  std::string where = "k.session_id=?1";
  // The session id is ?1, so filters number from ?2.
  db::Params params{session_id};
  // Pushes the value first and then uses the new size as its placeholder number. With only search
  // and min_score set they become ?2 and ?3, so skipped filters leave no gaps. Each clause has to
  // end in "?".
  const auto add = [&](const std::string& clause, db::Param p) {
    params.push_back(std::move(p));
    where += clause + std::to_string(params.size());
  };
  const std::string search = platform::unicode::trim(f.search.value_or(""));
  if (!search.empty()) {
    // ESCAPE belongs to this LIKE and must be appended before another clause is added.
    add(" AND k.keyword LIKE ?", "%" + db::like_literal(search) + "%");
    where += " ESCAPE '\\'";
  }
  if (f.intent_type && !f.intent_type->empty()) add(" AND k.intent_type=?", *f.intent_type);
  // Zero means no cluster filter, just as an empty intent type means none above.
  if (f.cluster_id && *f.cluster_id != 0) add(" AND k.cluster_id=?", *f.cluster_id);
  // Zero is left out rather than compared, because ">= 0" would drop keywords whose score is still
  // NULL.
  if (f.min_score && *f.min_score != 0) add(" AND k.opportunity_score>=?", *f.min_score);

  // The column and direction are written into the statement: only allow-listed names get there.
  std::string column = "opportunity_score";
  // An absent or unknown name leaves opportunity_score in place.
  for (auto allowed : kSortColumns)
    if (f.sort_by && *f.sort_by == allowed) column = std::string(allowed);
  // Only the exact text "asc" sorts upwards; "ASC" or anything else sorts downwards.
  const char* dir = f.sort_dir && *f.sort_dir == "asc" ? "ASC" : "DESC";
  // Missing, zero and negative pages all read as page 1. Page 3 then skips two full pages.
  const std::int64_t page = f.page && *f.page >= 2 ? *f.page : 1;
  const std::int64_t offset = (page - 1) * kPageSize;

  // Counts what the filters match across all pages, unlike the unfiltered count further down.
  const std::int64_t total =
      count(c, "SELECT COUNT(*) AS n FROM kr_keywords k WHERE " + where, params);
  // Uses the same condition and parameters as the count, so the two agree. The closing k.id
  // settles equal scores; without it a keyword could show up on two pages or on none. The LEFT
  // JOIN keeps keywords that have no cluster.
  const auto keywords = db::rows(
      c,
      "SELECT k.id, k.keyword, k.source, k.depth, k.serp_result_count, k.paa_count, k.ad_count, "
      "k.has_shopping, k.has_featured_snippet, k.has_knowledge_panel, k.serp_weakness_score, "
      "k.intent_score, k.intent_type, k.volume_proxy_score, k.cpc_proxy_score, "
      "k.opportunity_score, k.cluster_id, k.status, c.name AS cluster_name FROM kr_keywords k "
      "LEFT JOIN kr_clusters c ON c.id=k.cluster_id WHERE " +
          where + " ORDER BY k." + column + " " + dir + ", k.id LIMIT " +
          std::to_string(kPageSize) + " OFFSET " + std::to_string(offset),
      params);
  // keywords_count covers all of a cluster's keywords, not just those the filters let through.
  const auto clusters = db::rows(
      c,
      "SELECT c.id, c.name, c.description, c.cluster_type, c.avg_opportunity_score, "
      "c.suggested_pillar_keyword, c.topic_id, c.promoted_at, (SELECT COUNT(*) FROM kr_keywords "
      "k WHERE k.cluster_id=c.id) AS keywords_count, t.name AS topic_name FROM kr_clusters c "
      "LEFT JOIN topics t ON t.id=c.topic_id WHERE c.session_id=?1 ORDER BY "
      "c.avg_opportunity_score DESC, c.id",
      {session_id});

  // All four bands start at 0, so an empty one still appears in the reply.
  json bands = {{"average", 0}, {"excellent", 0}, {"good", 0}, {"low", 0}};
  double sum = 0;
  std::size_t scored = 0;
  {
    // Read by cursor: a session holds up to thousands of scores and only the number is needed.
    db::Cursor scores(c,
                      "SELECT opportunity_score FROM kr_keywords WHERE session_id=?1 AND "
                      "opportunity_score IS NOT NULL",
                      {session_id});
    while (scores.next()) {
      const auto type = scores.type(0);
      // SQLite columns can hold values of other types; text is skipped here so it counts in
      // neither the bands nor the average.
      if (type != db::Cursor::Type::integer && type != db::Cursor::Type::real) continue;
      const double s = scores.real(0);
      // Lower bounds are inclusive: 70 is excellent, 69.9 good, 50 good, 30 average and 29.9 low.
      const char* band = s >= 70 ? "excellent" : s >= 50 ? "good" : s >= 30 ? "average" : "low";
      bands[band] = bands[band].get<std::int64_t>() + 1;
      sum += s;
      ++scored;
    }
  }
  // Includes keywords without a score, so it can exceed the number behind the average.
  const std::int64_t all =
      count(c, "SELECT COUNT(*) AS n FROM kr_keywords WHERE session_id=?1", {session_id});
  const auto categories =
      db::rows(c, "SELECT id, name FROM categories WHERE site_id=?1 ORDER BY name", {site_id});

  // Status and credits are taken out before the session object is moved into the reply.
  const std::string status = platform::text_member(*session, "status");
  json credits = session->value("serper_credits_used", json());
  // The average is 0.0 when nothing was scored, which also avoids dividing by zero.
  return {
      {"categories", categories},
      {"clusters", clusters},
      {"in_progress", status == "pending" || is_running(status)},
      {"keywords", keywords},
      {"page", page},
      {"page_size", kPageSize},
      {"score_distribution", std::move(bands)},
      {"session", std::move(*session)},
      {"stats",
       {{"avg_score", scored ? round_to(sum / static_cast<double>(scored), 1) : 0.0},
        {"clusters_count", clusters.size()},
        {"serper_credits", std::move(credits)},
        {"total_keywords", all}}},
      {"total", total},
  };
}

// Returns the id of the new topic. A cluster can be promoted once; a second call throws.
std::int64_t promote_core(db::Conn& c, const Promotion& p) {
  // Matching the session as well keeps a cluster id from another session from being promoted
  // through this one.
  auto cl = db::row(c, "SELECT * FROM kr_clusters WHERE id=?1 AND session_id=?2",
                    {p.cluster_id, p.session_id});
  if (!cl) throw Error("Cluster not found");
  // Either mark alone is enough to refuse.
  if (!(*cl)["topic_id"].is_null() || !(*cl)["promoted_at"].is_null())
    throw Error("This cluster was already promoted");
  // Each bound is optional and 2 and 100 are themselves allowed. Equal minimum and maximum pass
  // the next check, which applies only when both are given.
  for (const auto& size : {p.cluster_min, p.cluster_max})
    if (size && (*size < 2 || *size > 100)) throw Error("Cluster size must be between 2 and 100");
  if (p.cluster_min && p.cluster_max && *p.cluster_min > *p.cluster_max)
    throw Error("Minimum cluster size is larger than the maximum");

  // Best score first, and SQLite sorts unscored keywords last under DESC. A cluster without
  // keywords still promotes, with the list stored as "[]".
  json keywords = json::array();
  for (const auto& row : db::rows(c,
                                  "SELECT keyword FROM kr_keywords WHERE cluster_id=?1 ORDER BY "
                                  "opportunity_score DESC, id",
                                  {p.cluster_id}))
    if (row["keyword"].is_string()) keywords.push_back(row["keyword"]);

  // The topic and the marks together: a topic without its marked cluster would let a retry
  // create a second one. The topic's description cannot be NULL: none is stored as "".
  db::Transaction tx(c);
  // The site comes from the cluster's own row, and the keywords are stored as JSON text in one
  // column.
  c.run(
      "INSERT INTO topics (site_id, name, description, keywords, strategic_intent, category_id, "
      "cluster_min, cluster_max, status) VALUES (?1,?2,?3,?4,'traffic',?5,?6,?7,'pending')",
      {db::int_member(*cl, "site_id").value_or(0), db::Param::from_json((*cl)["name"]),
       platform::text_member(*cl, "description"), keywords.dump(), p.category_id, p.cluster_min,
       p.cluster_max});
  // Read straight after the insert, before another one on this connection could replace it.
  const std::int64_t topic_id = c.last_insert_id();
  c.run("UPDATE kr_clusters SET topic_id=?1, promoted_at=datetime('now') WHERE id=?2",
        {topic_id, p.cluster_id});
  // Marks every keyword of the cluster, including any whose text was left out of the topic's list.
  c.run("UPDATE kr_keywords SET status='promoted' WHERE cluster_id=?1", {p.cluster_id});
  tx.commit();
  return topic_id;
}

}  // namespace keyword_research

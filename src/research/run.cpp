/*
 * Carries one research session from its stored seeds to clusters, writing each phase to the
 * session's status and notifying the application as it goes. The keyword rows are what the phases
 * share: discovery stores them as "discovered", analysis marks its selection "analyzing", scoring
 * sets them to "scored", and clustering moves the ones it places to "clustered". The database lock
 * is held for short stretches and released around web searches and model calls. Discovery and
 * scoring need no credentials; the search key and the model each unlock further phases. Lost
 * counters and single rows are logged and skipped, while a clustering error fails the session.
 */
#include <cmath>
#include <unordered_set>

#include "model_services/llm.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/serper.h"
#include "research/keyword_research.h"
#include "research/keywords.h"
#include "store/records.h"

namespace keyword_research {

namespace http = platform::http;

namespace {

std::string text_or(const json& row, const char* key, const char* fallback) {
  return platform::text_member(row, key, fallback);
}

std::int64_t int_or_zero(const json& row, const char* key) {
  return db::int_member(row, key).value_or(0);
}

// A row without the id binds NULL. In SQL `id=NULL` matches nothing, so an UPDATE keyed on it
// changes no row.
db::Param id_param(const json& row, const char* key) {
  auto id = db::int_member(row, key);
  return id ? db::Param(*id) : db::Param(nullptr);
}

// Inserts the finds in order; returns how many rows the statements changed. Failures skip.
std::int64_t store_finds(db::Conn& c, const std::string& sql, const std::vector<Disc>& finds,
                         std::int64_t session_id, std::int64_t site_id) {
  std::int64_t n = 0;
  for (const auto& d : finds) {
    // The try sits inside the loop so that one refused row does not cost the finds after it. The
    // statement must take its five parameters in the order given here.
    try {
      n += c.run(sql,
                 {session_id, site_id, d.keyword, d.source, static_cast<std::int64_t>(d.depth)});
    } catch (const std::exception&) {
      platform::log::ignored("a discovered keyword could not be stored");
    }
  }
  return n;
}

// For writes the run can do without. Anything whose failure has to stop the run calls run()
// directly instead.
void run_quietly(db::Conn& c, const std::string& sql, const db::Params& params) {
  try {
    c.run(sql, params);
  } catch (const std::exception&) {
    platform::log::ignored("a research counter or status could not be written");
  }
}

// A refused key or an outage reads like a topic without related searches: say it in the log,
// and give the warning the session keeps next to its status.
std::string record_failed_searches(db::Db& db, std::int64_t session_id, const WebSearches& s) {
  // Takes the lock itself, so call it outside any locked block. The warning is returned even when
  // the log entry fails.
  auto lk = db.lock();
  try {
    db::log(lk, std::nullopt,
            "Keyword research " + std::to_string(session_id) + ": all " + std::to_string(s.asked) +
                " web searches failed: " + s.last_failure);
  } catch (const std::exception&) {
    platform::log::ignored("a failed web search could not be logged");
  }
  return "Warning: every web search failed (" + s.last_failure +
         "), so the keywords come from query suggestions only";
}

}  // namespace

// Call once per search, with nullopt for a success; this keeps `failed` at or below `asked`, which
// all_failed() builds on.
void WebSearches::add(const std::optional<std::string>& failure) {
  ++asked;
  if (!failure) return;
  ++failed;
  last_failure = *failure;
}

WebSearches& WebSearches::operator+=(const WebSearches& other) {
  asked += other.asked;
  failed += other.failed;
  // A later phase without failures must not wipe the message of an earlier one.
  if (!other.last_failure.empty()) last_failure = other.last_failure;
  return *this;
}

RunConfig default_config() {
  // Empty braces take the member defaults: 150 ms between discovery fetches and 100 ms between
  // analysis searches.
  return {};
}

// `notify` captures the application by reference, so it must outlive the task.
void run_session(db::DbPtr db, command::App& app, std::int64_t session_id) {
  const Notify notify = [&app] { command::changed(app); };
  try {
    run_inner(*db, default_config(), notify, session_id);
  } catch (const std::exception& e) {
    // By now unwinding has released any lock run_inner held, so it can be taken again. This write
    // may throw as well, hence the inner try.
    try {
      auto lk = db->lock();
      lk->run(
          "UPDATE kr_sessions SET status='failed', error=?1, completed_at=datetime('now') "
          "WHERE id=?2",
          {err(e), session_id});
    } catch (const std::exception&) {
      platform::log::ignored("a failed research run could not be recorded");
    }
  }
  // Announces the final state, completed or failed; run_inner sends no notification after its last
  // write.
  notify();
}

// A key without a model still adds related searches, but analysis and clustering are left out. A
// model without a key clusters the suggestion keywords on their proxy scores. With neither, the
// run ends after scoring.
void run_inner(db::Db& db, const RunConfig& config, const Notify& notify, std::int64_t session_id) {
  json session;
  std::optional<std::string> key;
  std::optional<Llm> llm;
  {
    auto lk = db.lock();
    auto row = db::row(lk, "SELECT * FROM kr_sessions WHERE id=?1", {session_id});
    if (!row) throw Error("session not found");
    session = std::move(*row);
    auto site =
        db::row(lk, "SELECT serper_api_key FROM sites WHERE id=?1", {id_param(session, "site_id")});
    if (site) {
      lib::open_site_secrets(*site);  // the site's own key is sealed at rest
      key = db::str_member(*site, "serper_api_key");
    }
    // A blank site key counts as none, so the general setting takes over.
    if (!key || key->empty()) key = db::setting(lk, "serper_api_key");
    try {
      llm = Llm::from_settings(lk);
    } catch (const std::exception&) {
      // No model: the run goes without analysis and clustering.
    }
  }
  const std::int64_t site_id = int_or_zero(session, "site_id");
  const std::vector<std::string> seeds =
      platform::string_elements(platform::read_json(text_or(session, "seeds", "")));
  const RunLimits limits = run_limits(text_or(session, "settings", "{}"));
  const std::string language = text_or(session, "language", "nl");
  const std::string country = text_or(session, "country", "nl");

  // set_status takes the lock itself, which is why the block above ends first. The same holds for
  // each later phase change.
  set_status(db, session_id, "discovering");
  notify();
  // Runs without the lock, since it fetches and pauses for every keyword it expands; the finds are
  // stored together afterwards.
  const auto finds = bfs_discover(
      seeds, [&](const std::string& k) { return keywords::google_autocomplete(k, language); },
      limits.max_keywords, config.discover_pause_ms, limits.max_depth);
  {
    auto lk = db.lock();
    // A keyword the session already has is not duplicated: its row takes the new source and depth
    // and goes back to "discovered", so analysis can select it.
    const auto stored = store_finds(
        lk,
        "INSERT INTO kr_keywords (session_id, site_id, keyword, source, depth, status) VALUES "
        "(?1,?2,?3,?4,?5,'discovered') ON CONFLICT(session_id, keyword) DO UPDATE SET "
        "source=excluded.source, depth=excluded.depth, status='discovered'",
        finds, session_id, site_id);
    // This sets the counter, while discover_serper adds to it, so this write has to come first.
    run_quietly(lk, "UPDATE kr_sessions SET keywords_discovered=?1 WHERE id=?2",
                {stored, session_id});
  }
  notify();

  WebSearches searches;
  if (key) {
    searches += discover_serper(*key, seeds, country, language, db, session_id, site_id);
    notify();
  }
  if (key && llm) {
    set_status(db, session_id, "analyzing");
    notify();
    searches += analyze(db, *llm, config, *key, session_id, limits.max_serp_analysis);
    notify();
  }
  // The warning goes into the error column of a completed session. It stays NULL when no search
  // was made or at least one succeeded: 23 asked and 22 failed gives none.
  std::optional<std::string> warning;
  if (searches.all_failed()) warning = record_failed_searches(db, session_id, searches);
  set_status(db, session_id, "scoring");
  notify();
  {
    // score_session expects its caller to hold the lock. It rescores every row of the session,
    // including those left at "analyzing" by a failed fetch.
    auto lk = db.lock();
    score_session(lk, session_id);
  }
  if (llm) {
    set_status(db, session_id, "clustering");
    notify();
    cluster(db, *llm, session_id);
  }
  // Taken only after cluster() has returned, because that function locks for itself. The update is
  // not a quiet one: if it fails, the error reaches run_session and the session is marked failed.
  auto lk = db.lock();
  lk->run(
      "UPDATE kr_sessions SET status='completed', error=?2, completed_at=datetime('now') "
      "WHERE id=?1",
      {session_id, warning});
}

// All searches finish before the lock is taken, so a slow reply does not keep others from the
// database.
WebSearches discover_serper(const std::string& key, const std::vector<std::string>& seeds,
                            const std::string& country, const std::string& language, db::Db& db,
                            std::int64_t session_id, std::int64_t site_id) {
  std::vector<Disc> finds;
  std::unordered_set<std::string> seen;
  WebSearches searches;
  for (const auto& seed : seeds) {
    const auto related = keywords::serper_related(key, seed, country, language);
    searches.add(related.failure);
    // Related searches go before questions, so a text found in both lists keeps the source
    // "serper_related". `seen` spans all seeds and drops repeats between them.
    for (const auto& [list, source] : {std::pair{&related.searches, "serper_related"},
                                       std::pair{&related.questions, "serper_paa"}})
      for (const auto& text : *list)
        if (seen.insert(text).second) finds.push_back({text, source, 1});
  }
  auto lk = db.lock();
  // OR IGNORE leaves a keyword already found through suggestions with its own source and depth,
  // and such a row adds nothing to `added`.
  const auto added = store_finds(
      lk,
      "INSERT OR IGNORE INTO kr_keywords (session_id, site_id, keyword, source, depth, status) "
      "VALUES (?1,?2,?3,?4,?5,'discovered')",
      finds, session_id, site_id);
  // Credits follow the searches asked, failed ones included: three seeds with one failure still
  // add 3.
  run_quietly(lk,
              "UPDATE kr_sessions SET keywords_discovered=keywords_discovered+?1, "
              "serper_credits_used=serper_credits_used+?2 WHERE id=?3",
              {added, static_cast<std::int64_t>(searches.asked), session_id});
  return searches;
}

// --- Result-page analysis ----------------------------------------------------------------------

const char* const kAnalysisSystemPrompt =
    R"(You are an SEO analyst. For each keyword provided, analyze the top SERP results and return a JSON object with scores.

For each keyword, evaluate:

1. **serp_weakness_score** (0-100): How weak/beatable are the current top results?
   - High score (70-100): Thin content, forums, outdated pages, low DR sites in top 5
   - Medium score (40-69): Mix of strong and weak results
   - Low score (0-39): Dominated by high-authority sites (Wikipedia, Amazon, government sites)

2. **intent_type**: Classify as one of: informational, commercial, transactional, navigational

3. **intent_score** (0-100): How valuable is this intent for content marketing?
   - High score (70-100): Commercial or transactional intent, buyer keywords
   - Medium score (40-69): Commercial investigation, comparison queries
   - Low score (0-39): Pure informational or navigational

Return JSON in this exact format:
{
  "keywords": [
    {
      "id": <keyword_id>,
      "keyword": "<keyword>",
      "serp_weakness_score": <0-100>,
      "intent_type": "<type>",
      "intent_score": <0-100>,
      "reasoning": "<brief explanation>"
    }
  ]
})";

json fetch_serp(const std::string& key, const std::string& keyword, const std::string& country,
                const std::string& language) {
  auto rs = http::send(platform::serper::search_request(key, keyword, country, language, 10));
  // Checked before parsing, so a refusal is reported by its status and not as unreadable JSON.
  if (!rs.ok()) throw Error("web search answered " + std::to_string(rs.status));
  return platform::read_json_or_throw(rs.body);
}

namespace {

// One keyword whose result page arrived. The whole reply is kept because analysis_item draws the
// top results from it once fetching is over.
struct Analysed {
  std::int64_t id;
  std::string keyword;
  json reply;
  json metrics;
};

json analysis_item(const Analysed& a) {
  json top = json::array();
  // The contains() check is needed: operator[] on a const JSON object has undefined behaviour for
  // a missing key. Without a list of results, `top_results` is an empty array.
  const json* organic =
      a.reply.is_object() && a.reply.contains("organic") ? &a.reply["organic"] : nullptr;
  if (organic && organic->is_array())
    for (std::size_t i = 0; i < organic->size() && i < 5; ++i) {
      const auto& r = (*organic)[i];
      top.push_back({{"link", platform::text_member(r, "link")},
                     {"snippet", platform::text_member(r, "snippet")},
                     {"title", platform::text_member(r, "title")}});
    }
  return {{"ad_count", a.metrics["ad_count"]},
          {"has_featured_snippet", a.metrics["has_featured_snippet"]},
          {"has_shopping", a.metrics["has_shopping"]},
          {"id", a.id},
          {"keyword", a.keyword},
          {"paa_count", a.metrics["paa_count"]},
          {"top_results", std::move(top)}};
}

// A model score: a number clamped to 0..100, else 50.
double score_member(const json& item, const char* key) {
  // Only JSON numbers count: 130 becomes 100, while the text "70" or a missing key becomes 50.
  auto it = item.find(key);
  double v = (it != item.end() && it->is_number()) ? it->get<double>() : 50.0;
  return std::clamp(v, 0.0, 100.0);
}

// A reply of another shape is dropped whole, and an item without a usable id is skipped alone. The
// ids come from the model, so the session id in the WHERE clause keeps a wrong one from changing
// another session's keyword.
void store_batch(db::Db& db, const json& reply, std::int64_t session_id) {
  if (!reply.is_object() || !reply.contains("keywords") || !reply["keywords"].is_array()) return;
  auto lk = db.lock();
  for (const auto& item : reply["keywords"]) {
    // value() throws on anything but an object, so the type is tested first.
    auto id = item.is_object() ? id_of(item.value("id", json())) : std::nullopt;
    if (!id) continue;
    run_quietly(lk,
                "UPDATE kr_keywords SET serp_weakness_score=?1, intent_score=?2, intent_type=?3, "
                "ai_analysis=?4 WHERE id=?5 AND session_id=?6",
                {score_member(item, "serp_weakness_score"), score_member(item, "intent_score"),
                 platform::text_member(item, "intent_type", "informational"), item.dump(), *id,
                 session_id});
  }
}

}  // namespace

// Works in two passes: first one search per keyword, then the model over the fetched pages in
// batches of ten. Each failure is caught where it happens, so it costs one keyword or one batch.
WebSearches analyze(db::Db& db, const Llm& llm, const RunConfig& config, const std::string& key,
                    std::int64_t session_id, std::size_t limit) {
  std::vector<json> selected;
  std::string country = "nl", language = "nl";
  {
    auto lk = db.lock();
    try {
      // Ordering by depth puts the seeds, at depth 0, first. When there are more keywords than
      // `limit`, the ones furthest from the seeds fall away.
      selected = db::rows(lk,
                          "SELECT id, keyword FROM kr_keywords WHERE session_id=?1 AND "
                          "status='discovered' ORDER BY depth, id LIMIT ?2",
                          {session_id, static_cast<std::int64_t>(limit)});
    } catch (const std::exception&) {
      selected.clear();
    }
    try {
      if (auto s =
              db::row(lk, "SELECT country, language FROM kr_sessions WHERE id=?1", {session_id})) {
        country = text_or(*s, "country", "nl");
        language = text_or(*s, "language", "nl");
      }
    } catch (const std::exception&) {
      platform::log::ignored("the session's place could not be read; it reads as nl");
    }
    // Marked under the same lock as the selection. Rows whose fetch fails keep this status until
    // scoring changes it.
    for (const auto& row : selected)
      run_quietly(lk, "UPDATE kr_keywords SET status='analyzing' WHERE id=?1",
                  {id_param(row, "id")});
  }
  WebSearches searches;
  if (selected.empty()) return searches;

  std::vector<Analysed> analysed;
  for (const auto& row : selected) {
    const Analysed base{int_or_zero(row, "id"), text_or(row, "keyword", ""), {}, {}};
    try {
      json reply = fetch_serp(key, base.keyword, country, language);
      json m = keywords::extract_serp_metrics(reply);
      {
        auto lk = db.lock();
        // Stored before the model is asked, so the counts still feed the scores when the batch
        // fails later.
        run_quietly(lk,
                    "UPDATE kr_keywords SET serp_result_count=?1, paa_count=?2, ad_count=?3, "
                    "has_shopping=?4, has_featured_snippet=?5, has_knowledge_panel=?6, "
                    "serp_data=?7 WHERE id=?8",
                    {m["serp_result_count"].get<std::int64_t>(), m["paa_count"].get<std::int64_t>(),
                     m["ad_count"].get<std::int64_t>(), m["has_shopping"].get<bool>(),
                     m["has_featured_snippet"].get<bool>(), m["has_knowledge_panel"].get<bool>(),
                     reply.dump(), base.id});
      }
      // The reply is moved only here, after dump() has written it to the row; `m` has been read by
      // then too.
      analysed.push_back({base.id, base.keyword, std::move(reply), std::move(m)});
      searches.add(std::nullopt);
    } catch (const std::exception& e) {
      // Anything thrown in the block lands here, so a search counts once, either as a success or
      // as a failure.
      platform::log::ignored("a result page could not be fetched; the keyword is skipped");
      searches.add(err(e));
    }
    if (config.analysis_pause_ms != 0)
      platform::runtime::sleep(std::chrono::milliseconds(config.analysis_pause_ms));
  }
  {
    auto lk = db.lock();
    // With 75 keywords selected and 5 fetches failed, 75 credits are added and keywords_analyzed
    // becomes 70.
    run_quietly(lk,
                "UPDATE kr_sessions SET serper_credits_used=serper_credits_used+?1, "
                "keywords_analyzed=?2 WHERE id=?3",
                {static_cast<std::int64_t>(selected.size()),
                 static_cast<std::int64_t>(analysed.size()), session_id});
  }

  // 23 pages make batches of 10, 10 and 3.
  for (std::size_t at = 0; at < analysed.size(); at += 10) {
    json items = json::array();
    for (std::size_t i = at; i < analysed.size() && i < at + 10; ++i)
      items.push_back(analysis_item(analysed[i]));
    json reply;
    try {
      reply = llm.json(kAnalysisSystemPrompt, keywords::serp_analysis_user_prompt(items), 0.3);
    } catch (const std::exception& e) {
      auto lk = db.lock();
      db::log(lk, std::nullopt,
              "Keyword research " + std::to_string(session_id) +
                  ": SERP analysis batch failed: " + err(e));
      // The batch's keywords go without model scores, and the next batch is still tried.
      continue;
    }
    store_batch(db, reply, session_id);
  }
  return searches;
}

// --- Scoring and clustering ------------------------------------------------------------------

double round_to(double value, int decimals) {
  // At one decimal, 41.25 becomes 412.5, rounds to 413 and returns as 41.3; -41.25 gives -41.3.
  const double f = std::pow(10.0, decimals);
  return std::round(value * f) / f;  // std::round rounds halves away from zero
}

namespace {

// A non-negative whole number of the row, else nothing.
std::optional<std::int64_t> count_of(const json& row, const char* key) {
  // A negative count reads as missing, so it cannot lift or lower a score.
  auto v = db::int_member(row, key);
  return v && *v >= 0 ? v : std::nullopt;
}

double number_or(const json& row, const char* key, double fallback) {
  auto it = row.find(key);
  return it != row.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

// Example: depth 1, 3 questions, 2 ads, shopping, weakness 60 and intent 80. Volume is 50 - 15 +
// 30 = 65, cpc is 40 + 40 = 80, and opportunity is 13 + 20 + 21 + 16 = 70.
Scores score_of(const json& row) {
  const double d = static_cast<double>(count_of(row, "depth").value_or(0)) * 15;
  const double q = std::min(static_cast<double>(count_of(row, "paa_count").value_or(0)) * 10, 50.0);
  const double a = std::min(static_cast<double>(count_of(row, "ad_count").value_or(0)) * 20, 60.0);
  const auto shop = db::int_member(row, "has_shopping");
  const bool s = shop && *shop != 0;
  // Keywords without model scores get the middle value. A seed with no counts at all thus has
  // volume 50 and cpc 0, and scores 10 + 12.5 + 17.5 = 40.
  const double w = number_or(row, "serp_weakness_score", 50);
  const double i = number_or(row, "intent_score", 50);
  Scores out;
  // The depth part reaches zero at depth 4 (50 - 60) and is held there before the questions, worth
  // at most 50, are added.
  out.volume = std::min(std::max(50.0 - d, 0.0) + q, 100.0);
  out.cpc = std::min(a + (s ? 40.0 : 0.0), 100.0);
  // The weights add up to 1, so inputs within 0..100 stay in that range; the clamp covers stored
  // scores outside it.
  out.opportunity =
      round_to(std::clamp(0.2 * out.volume + 0.25 * i + 0.35 * w + 0.2 * out.cpc, 0.0, 100.0), 2);
  return out;
}

// The caller must not be inside a transaction: SQLite does not nest BEGIN, and the COMMIT below
// would end the outer one. If the rows cannot be read, nothing is scored and the result is 0.
std::size_t score_session(db::Conn& c, std::int64_t session_id) {
  std::vector<json> rows;
  try {
    rows = db::rows(c,
                    "SELECT id, depth, paa_count, ad_count, has_shopping, serp_weakness_score, "
                    "intent_score FROM kr_keywords WHERE session_id=?1",
                    {session_id});
  } catch (const std::exception&) {
    rows.clear();
  }
  // One transaction and one prepared update: thousands of keywords would otherwise commit and
  // prepare once each.
  run_quietly(c, "BEGIN", {});
  try {
    // The nulls only fill the four places; reset() binds each row's real values before its step.
    db::Cursor update(c,
                      "UPDATE kr_keywords SET volume_proxy_score=?1, cpc_proxy_score=?2, "
                      "opportunity_score=?3, status='scored' WHERE id=?4",
                      {nullptr, nullptr, nullptr, nullptr});
    for (const auto& row : rows) {
      const Scores s = score_of(row);
      update.reset({s.volume, s.cpc, s.opportunity, id_param(row, "id")});
      // A failed step is reported by its return value, so the loop carries on with the next
      // keyword.
      if (update.step() == db::Cursor::Step::failed)
        platform::log::ignored("a keyword's scores could not be written");
    }
  } catch (const std::exception&) {
    platform::log::ignored("the keyword scores could not be written");
  }
  // Reached after an exception as well, so the transaction is closed and the scores written so far
  // are kept. The cursor has already gone out of scope.
  run_quietly(c, "COMMIT", {});
  return rows.size();
}

// cluster() reads the reply by the key names asked for here, and normalize_cluster_type knows the
// same four types, so change them together.
const char* const kClusterSystemPrompt =
    R"(You are an SEO content strategist. Given a list of keywords with their intent types and opportunity scores, group them into 3-10 topical clusters.

Each cluster should have:
- **name**: A descriptive cluster name (e.g., "Best Robot Vacuums", "How to Clean Hardwood Floors")
- **type**: One of: pillar, supporting, comparison, money
  - pillar: Broad topic that can serve as a comprehensive guide
  - supporting: Informational subtopics that support the pillar
  - comparison: Comparison or "vs" queries
  - money: Transactional/commercial keywords with buying intent
- **description**: Brief description of the cluster's content angle
- **pillar_keyword**: The best keyword to use as the main topic/pillar for this cluster
- **keyword_ids**: Array of keyword IDs that belong to this cluster

Guidelines:
- Group semantically related keywords together
- Every keyword should be assigned to exactly one cluster
- Prefer 4-8 clusters for most keyword sets
- Each cluster should have at least 2 keywords
- The pillar_keyword should be the most representative/highest-opportunity keyword

Return JSON in this exact format:
{
  "clusters": [
    {
      "name": "<cluster name>",
      "type": "<pillar|supporting|comparison|money>",
      "description": "<brief description>",
      "pillar_keyword": "<best keyword for this cluster>",
      "keyword_ids": [1, 2, 3]
    }
  ]
})";

// Reads the keywords under one lock, asks the model without it, and stores the clusters under a
// second. The averages come from the scores read at the start.
void cluster(db::Db& db, const Llm& llm, std::int64_t session_id) {
  std::vector<json> rows;
  {
    auto lk = db.lock();
    rows = db::rows(lk,
                    "SELECT id, keyword, intent_type, opportunity_score FROM kr_keywords WHERE "
                    "session_id=?1 AND status='scored' ORDER BY opportunity_score DESC, id",
                    {session_id});
  }
  // Without scored keywords the model is not called, and the session completes without clusters.
  if (rows.empty()) return;
  json items = json::array();
  for (const auto& r : rows)
    items.push_back({{"id", r.value("id", json())},
                     {"intent_type", text_or(r, "intent_type", "informational")},
                     {"keyword", r.value("keyword", json())},
                     {"opportunity_score", r.value("opportunity_score", json())}});
  const json reply = llm.json(kClusterSystemPrompt, items.dump(), 0.4);
  // Thrown before anything is stored. Inside a valid list, an entry that is no object or has no
  // usable ids is merely skipped.
  if (!reply.is_object() || !reply.contains("clusters") || !reply["clusters"].is_array())
    throw Error("Invalid clustering response from the AI model");

  auto lk = db.lock();
  // Looked up after the model call, because the session may have disappeared while the lock was
  // free.
  auto session = db::row(lk, "SELECT site_id FROM kr_sessions WHERE id=?1", {session_id});
  auto site_id = session ? db::int_member(*session, "site_id") : std::nullopt;
  if (!site_id) throw Error("session not found");
  std::int64_t created = 0;
  for (const auto& c : reply["clusters"]) {
    if (!c.is_object() || !c.contains("keyword_ids") || !c["keyword_ids"].is_array()) continue;
    const auto ids = ids_of(c["keyword_ids"]);
    if (ids.empty()) continue;
    // As a set, an id the model repeats enters the average once, and ids that match no row add
    // nothing. Scores 70 and 55.5 give 62.75.
    const std::unordered_set<std::int64_t> wanted(ids.begin(), ids.end());
    double sum = 0;
    std::size_t n = 0;
    for (const auto& r : rows) {
      auto id = db::int_member(r, "id");
      auto score = r.find("opportunity_score");
      if (id && wanted.contains(*id) && score != r.end() && score->is_number()) {
        sum += score->get<double>();
        ++n;
      }
    }
    // Call only for a key that exists, as the insert below does through contains(); `c` is const,
    // so operator[] must not meet a missing key. A value that is not text is stored as NULL.
    const auto optional_text = [&](const char* key) {
      return c[key].is_string() ? db::Param(c[key].get<std::string>()) : db::Param(nullptr);
    };
    lk->run(
        "INSERT INTO kr_clusters (session_id, site_id, name, description, cluster_type, "
        "avg_opportunity_score, keyword_count, suggested_pillar_keyword) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8)",
        {session_id, *site_id, platform::text_member(c, "name", "Unnamed Cluster"),
         c.contains("description") ? optional_text("description") : db::Param(nullptr),
         keywords::normalize_cluster_type(platform::text_member(c, "type", "supporting")),
         n ? round_to(sum / static_cast<double>(n), 2) : 0.0, static_cast<std::int64_t>(ids.size()),
         c.contains("pillar_keyword") ? optional_text("pillar_keyword") : db::Param(nullptr)});
    // Read straight after the insert, with the lock still held, so that no other insert on the
    // connection can replace it.
    const std::int64_t cluster_id = lk->last_insert_id();
    // A keyword named in several clusters ends up in the last one, since each update overwrites
    // cluster_id. The session check keeps ids from other sessions untouched.
    for (auto id : ids)
      run_quietly(lk,
                  "UPDATE kr_keywords SET cluster_id=?1, status='clustered' WHERE id=?2 AND "
                  "session_id=?3",
                  {cluster_id, id, session_id});
    ++created;
  }
  lk->run("UPDATE kr_sessions SET clusters_created=?1 WHERE id=?2", {created, session_id});
}

}  // namespace keyword_research

namespace keywords {

std::string serp_analysis_user_prompt(const nlohmann::json& items) {
  // dump() throws on strings that are not valid UTF-8; the prompt is then empty.
  try {
    return items.dump();
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace keywords

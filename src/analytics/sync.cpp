/*
 * Fetches a site's GA4 and Search Console figures for the last seven full days and merges them
 * into analytics_metrics, one row per site, path and date. analytics_sync marks the site as
 * running and leaves the work to a background task that calls sync_site; install_services offers
 * the same function to the rest of the program. The database lock is held to read the connection
 * and again to write, but not while Google is asked, so the connection is compared once more
 * before the outcome is saved. A GA4 error ends the sync, whereas a Search Console error is noted
 * in the summary and leaves the stored search figures alone.
 */
#include "analytics/sync.h"

#include <fmt/format.h>

#include <unordered_map>

#include "analytics/connection.h"
#include "analytics/rows.h"
#include "lifecycle/services.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/time.h"

using json = nlohmann::json;

namespace analytics {
namespace {

// The parameters follow the column list, and write_rows fills them in that order. Successive
// windows overlap, so the conflict clause is what makes a repeated day overwrite its row instead
// of adding another. It needs a unique index on exactly these three columns.
constexpr const char* kGaUpsert =
    "INSERT INTO analytics_metrics (site_id, page_path, date, article_id, pageviews, sessions, "
    "users, avg_session_duration, bounce_rate, conversions, clicks, impressions, avg_position, "
    "ctr, search_queries)\n"
    "        VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)\n"
    "        ON CONFLICT(site_id, page_path, date) DO UPDATE SET article_id=excluded.article_id, "
    "pageviews=excluded.pageviews, sessions=excluded.sessions, users=excluded.users,\n"
    "        avg_session_duration=excluded.avg_session_duration, "
    "bounce_rate=excluded.bounce_rate, conversions=excluded.conversions, "
    "clicks=excluded.clicks, impressions=excluded.impressions,\n"
    "        avg_position=excluded.avg_position, ctr=excluded.ctr, "
    "search_queries=excluded.search_queries, updated_at=datetime('now')";

// The GA4 upsert for a sync whose Search Console phase failed: a stored row keeps the Search
// Console figures of earlier syncs.
constexpr const char* kGaKeepScUpsert =
    "INSERT INTO analytics_metrics (site_id, page_path, date, article_id, pageviews, sessions, "
    "users, avg_session_duration, bounce_rate, conversions)\n"
    "        VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)\n"
    "        ON CONFLICT(site_id, page_path, date) DO UPDATE SET article_id=excluded.article_id, "
    "pageviews=excluded.pageviews, sessions=excluded.sessions, users=excluded.users,\n"
    "        avg_session_duration=excluded.avg_session_duration, "
    "bounce_rate=excluded.bounce_rate, conversions=excluded.conversions, "
    "updated_at=datetime('now')";

// For pages and days that GA4 did not report. The GA4 columns are not named, so an existing row
// keeps them and a new row takes the table's defaults.
constexpr const char* kScUpsert =
    "INSERT INTO analytics_metrics (site_id, page_path, date, article_id, clicks, impressions, "
    "avg_position, ctr, search_queries) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)\n"
    "        ON CONFLICT(site_id, page_path, date) DO UPDATE SET article_id=excluded.article_id, "
    "clicks=excluded.clicks, impressions=excluded.impressions, "
    "avg_position=excluded.avg_position,\n"
    "        ctr=excluded.ctr, search_queries=excluded.search_queries, updated_at=datetime('now')";

json names(std::initializer_list<const char*> list) {
  json out = json::array();
  for (const char* n : list) out.push_back({{"name", n}});
  return out;
}

// The page is the first dimension in both requests, and the parsers rely on it: key 0 is the page,
// key 1 the date or the query. The request by query has no date dimension, so its figures cover
// the whole window, not one day.
json sc_body(const char* second_dimension, int row_limit, const std::string& start,
             const std::string& end) {
  return {{"dimensions", json::array({"page", second_dimension})},
          {"startDate", start},
          {"endDate", end},
          {"rowLimit", row_limit}};
}

// "/a" on 7 March 2024 gives "/a|2024-03-07". The two sources meet only if their dates are written
// alike, which is why ga_date puts in the dashes.
std::string merge_key(const std::string& path, const std::string& date) {
  return path + "|" + date;
}

// What one page path stands for within one sync (the lock is held throughout, so the answers
// cannot change).
struct Page {
  std::optional<std::int64_t> article;
  std::optional<std::string> queries;  // the list as stored, or NULL
};

// The statements of the write phase, prepared once; a row whose statement fails is passed over.
struct Writer {
  // The order of these members matters: the matcher and the statements below are initialised from
  // c, site_id and sc_columns, which must be declared before them. The query lists are only
  // referred to and must outlive the Writer.
  db::Conn& c;
  std::int64_t site_id;
  const QueryLists& queries;
  ScColumns sc_columns;
  ArticleMatcher articles{c, site_id};
  std::unique_ptr<db::Cursor> ga_stmt =
      sc_columns == ScColumns::keep ? prepare(kGaKeepScUpsert, 10) : prepare(kGaUpsert, 15);
  std::unique_ptr<db::Cursor> sc_stmt = prepare(kScUpsert, 9);
  std::unordered_map<std::string, Page> pages{};
  std::int64_t matched = 0;
  std::int64_t upserted = 0;

  // The NULLs only fill the placeholders until upsert binds a real row. A null result makes upsert
  // skip that statement's rows while the other statement goes on working.
  std::unique_ptr<db::Cursor> prepare(const char* sql, std::size_t params) {
    try {
      return std::make_unique<db::Cursor>(c, sql, db::Params(params, db::Param(nullptr)));
    } catch (const std::exception&) {
      platform::log::ignored("a metrics statement could not be prepared; its rows are passed over");
      return nullptr;
    }
  }
  // The first call for a path looks up the article and serialises the query list; later calls
  // reuse both. The match is counted on each call, so matched counts rows, not pages: one
  // article's path on seven days adds 7. The returned reference stays valid when the map grows, as
  // unordered_map does not move its elements.
  const Page& page(const std::string& path) {
    auto it = pages.find(path);
    if (it == pages.end()) {
      Page p{articles.match(path), std::nullopt};
      if (auto q = queries.find(path); q != queries.end()) p.queries = q->second.dump();
      it = pages.emplace(path, std::move(p)).first;
    }
    if (it->second.article) ++matched;
    return it->second;
  }
  void upsert(const std::unique_ptr<db::Cursor>& stmt, const db::Params& params) {
    if (!stmt) return;
    try {
      stmt->reset(params);
      // Inserts and updates count alike.
      if (stmt->step() == db::Cursor::Step::done) ++upserted;
    } catch (const std::exception&) {
      platform::log::ignored("a metrics row could not be stored; the sync goes on");
    }
  }
};

// The connection a sync started with is still the site's: same key file and property.
bool same_connection(const std::optional<Ga4Cfg>& current, const Ga4Cfg& started) {
  return current && current->credentials == started.credentials &&
         current->property_id == started.property_id;
}

}  // namespace

std::vector<GaRow> Google::fetch_ga4(std::string_view key_file, const std::string& property_id,
                                     const std::string& start, const std::string& end) const {
  const std::string t = token(key_file);
  json body = json::object();
  body["dateRanges"] = json::array({json::object({{"startDate", start}, {"endDate", end}})});
  body["dimensions"] = names({"date", "pagePath"});
  // parse_ga_rows reads the values by index, so this order is part of the contract between the
  // two.
  body["metrics"] = names({"screenPageViews", "sessions", "totalUsers", "averageSessionDuration",
                           "bounceRate", "conversions"});
  // The limit is an int64 in Google's API, which its JSON form writes as a string.
  body["limit"] = "10000";
  return parse_ga_rows(ga_report(property_id, t, body));
}

// Tries the spellings of the property in turn and returns the first for which both requests
// succeed. An answer without rows is a success too and ends the search. When none succeeds, the
// error of the last attempt is thrown; the initial text appears only if there was no candidate.
ScData Google::fetch_sc(std::string_view key_file, const std::string& property,
                        const std::string& start, const std::string& end) const {
  const std::string t = token(key_file);
  std::string last = "no Search Console URL variants";
  const json pages = sc_body("date", 10000, start, end);
  const json queries = sc_body("query", 5000, start, end);
  for (const auto& candidate : sc_url_variants(property)) {
    json first;
    try {
      first = sc_query(candidate, t, pages);
    } catch (const std::exception& e) {
      last = e.what();
      continue;
    }
    try {
      json second = sc_query(candidate, t, queries);
      return ScData{candidate, parse_sc_metrics(first), parse_sc_queries(second)};
    } catch (const std::exception& e) {
      last = e.what();
    }
  }
  throw Error(last);
}

// Writes in two passes. If GA4 has "/a" for a day and Search Console has "/a" and "/b", the first
// pass stores "/a" with both sets of figures and removes its key from the index, and the second
// stores "/b" alone. The caller holds the lock.
WriteCounts write_rows(db::Conn& c, std::int64_t site_id, const std::vector<GaRow>& ga,
                       const ScData* sc, ScColumns sc_columns) {
  // Static, because the Writer and sc_rows hold references that need something to point to when
  // there is no Search Console data.
  static const QueryLists kNoQueries;
  static const std::vector<ScRow> kNoRows;
  const std::vector<ScRow>& sc_rows = sc ? sc->rows : kNoRows;
  Writer w{c, site_id, sc ? sc->queries : kNoQueries, sc_columns};
  // Merge key -> the last Search Console record of that page and day.
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(sc_rows.size());
  for (std::size_t i = 0; i < sc_rows.size(); ++i)
    index[merge_key(sc_rows[i].page_path, sc_rows[i].date)] = i;

  // A failed COMMIT rolls back and ends the sync with its error, so the shared connection is
  // never left inside a transaction.
  std::optional<db::Transaction> tx;
  try {
    tx.emplace(c);
  } catch (const std::exception&) {
    platform::log::ignored("the sync's transaction could not begin; rows are written one by one");
  }
  for (const GaRow& g : ga) {
    const ScRow* s = nullptr;
    if (auto it = index.find(merge_key(g.page_path, g.date)); it != index.end()) {
      s = &sc_rows[it->second];
      index.erase(it);
    }
    const Page& page = w.page(g.page_path);
    db::Params params{site_id,       g.page_path,  g.date,  page.article,
                      g.pageviews,   g.sessions,   g.users, g.avg_session_duration,
                      g.bounce_rate, g.conversions};
    // The five extra values must go with the fifteen-parameter statement, and their absence with
    // the ten-parameter one; Writer chooses by the same sc_columns. Without a Search Console
    // record, clicks and impressions are 0, but position and ctr are NULL, since there is nothing
    // to average. The query list belongs to the page, so each of its days gets the same one.
    if (sc_columns == ScColumns::replace) {
      params.insert(params.end(),
                    {s ? s->clicks : std::int64_t{0}, s ? s->impressions : std::int64_t{0},
                     s ? db::Param(s->position) : db::Param(nullptr),
                     s ? db::Param(s->ctr) : db::Param(nullptr), page.queries});
    }
    w.upsert(w.ga_stmt, params);
  }
  for (const ScRow& s : sc_rows) {
    // A key still in the index was not written by the first pass. It is not removed here, so two
    // records of one page and day are both stored, the later over the earlier.
    if (!index.count(merge_key(s.page_path, s.date))) continue;
    const Page& page = w.page(s.page_path);
    w.upsert(w.sc_stmt, {site_id, s.page_path, s.date, page.article, s.clicks, s.impressions,
                         s.position, s.ctr, page.queries});
  }
  // No statement of ours may stay open across the commit.
  w.ga_stmt.reset();
  w.sc_stmt.reset();
  if (tx) tx->commit();
  return {w.matched, w.upserted};
}

json sync_site(db::Db& db, const Google& google, std::int64_t site_id) {
  std::optional<Ga4Cfg> cfg;
  {
    // The lock ends with this block, before the slow requests to Google.
    auto lk = db.lock();
    cfg = load_cfg(lk, site_id);
  }
  if (!cfg) throw Error(kNotConnected);

  namespace ptime = platform::time;
  const std::string today = ptime::utc_date(ptime::now());
  // On 2024-03-08 the window is 2024-03-01 to 2024-03-07. The current UTC day is left out, as its
  // figures are still growing.
  const std::string start = ptime::add_days_to_date(today, -7).value_or(today);
  const std::string end = ptime::add_days_to_date(today, -1).value_or(today);

  // Not caught here: an error leaves the function before anything has been written.
  const std::vector<GaRow> ga = google.fetch_ga4(cfg->credentials, cfg->property_id, start, end);

  // A configured address takes precedence over one derived from the domain. With neither, Search
  // Console is not asked and the status stays "not_configured".
  std::optional<std::string> property = cfg->search_console_url;
  if (!property) property = domain_to_sc(cfg->domain);
  std::optional<ScData> sc;
  std::string sc_status = "not_configured";
  json sc_error = nullptr;
  if (property) {
    try {
      sc = google.fetch_sc(cfg->credentials, *property, start, end);
      sc_status = sc->rows.empty() ? "empty" : "ok";
    } catch (const std::exception& e) {
      sc_status = "failed";
      sc_error = e.what();
    }
  }

  // The three zeros are filled in after the write. An address that was not configured shows as
  // "auto:" and the domain, or "auto:none" without one.
  json summary = {{"ga4_rows", static_cast<std::int64_t>(ga.size())},
                  {"sc_rows", 0},
                  {"matched", 0},
                  {"upserted", 0},
                  {"sc_status", sc_status},
                  {"sc_url_configured",
                   cfg->search_console_url
                       ? *cfg->search_console_url
                       : "auto:" + (cfg->domain.empty() ? std::string("none") : cfg->domain)},
                  {"sc_url_used", sc ? json(sc->property) : json(nullptr)},
                  {"sc_error", sc_error}};

  auto lk = db.lock();
  // Only a failure keeps the stored search figures, because then nothing is known about them. With
  // "empty" or "not_configured", the GA4 rows overwrite them with zeros and NULLs.
  const WriteCounts counts =
      write_rows(lk, site_id, ga, sc ? &*sc : nullptr,
                 sc_status == "failed" ? ScColumns::keep : ScColumns::replace);
  summary["sc_rows"] = static_cast<std::int64_t>(sc ? sc->rows.size() : 0);
  summary["matched"] = counts.matched;
  summary["upserted"] = counts.upserted;

  // A disconnect or a new connection while the sync ran gets nothing of this outcome. A save
  // that fails makes the sync fail, so the status does not stay "running".
  std::optional<std::string> save_error;
  // The error is held back so that the log entry below is still written, and thrown after it. The
  // metric rows have been stored by then and stay.
  try {
    if (same_connection(load_cfg(lk, site_id), *cfg)) {
      edit_settings(lk, site_id, [&](json& settings) {
        json& g = settings["ga4"];
        g["last_synced_at"] = ptime::rfc3339(ptime::now());
        g["sync_status"] = "ok";
        g["last_sync"] = summary;
        g["last_error"] = nullptr;
      });
    }
  } catch (const std::exception& e) {
    save_error = e.what();
  }
  db::log(lk, std::nullopt, fmt::format("Analytics sync (site {}): {}", site_id, summary.dump()));
  if (save_error) throw Error(*save_error);
  return summary;
}

void record_failure(db::Db& db, std::int64_t site_id, const std::string& error) {
  auto lk = db.lock();
  try {
    json settings = load_settings(lk, site_id);
    // find, not operator[], so that a site disconnected in the meantime does not gain a new "ga4"
    // entry from a late failure.
    auto g = settings.find("ga4");
    if (g != settings.end() && g->is_object()) {
      (*g)["sync_status"] = "failed";
      (*g)["last_error"] = error;
    }
    save_settings(lk, site_id, settings);
  } catch (const std::exception&) {
    platform::log::ignored("a failed sync could not be recorded on the site");
  }
  db::log(lk, std::nullopt, fmt::format("Analytics sync failed (site {}): {}", site_id, error));
}

// Returns null at once. A missing connection is reported to the caller directly; later errors
// reach the user through the stored status, with command::changed called after either outcome.
json analytics_sync(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  {
    auto lk = ctx.db->lock();
    if (!load_cfg(lk, site_id)) throw Error(kNotConnected);
    // "running" is saved before the task starts; set afterwards, it could overwrite the result of
    // a sync that had already finished.
    edit_settings(lk, site_id, [](json& settings) {
      json& g = settings["ga4"];
      // operator[] with a key throws on a JSON value that is neither an object nor null.
      if (!g.is_object()) g = json::object();
      g["sync_status"] = "running";
    });
  }
  command::changed(ctx.app);
  // The task may outlive this call, so it takes no reference to ctx or a, only copies of the two
  // pointers and the id. The app and the database themselves must outlive it.
  platform::runtime::spawn([app = &ctx.app, db = ctx.db, site_id] {
    try {
      sync_site(*db, Google::standard(), site_id);
    } catch (const std::exception& e) {
      record_failure(*db, site_id, e.what());
    }
    command::changed(*app);
  });
  return nullptr;
}

void install_services() {
  auto& s = lifecycle::services();
  s.analytics_connected = [](db::Conn& c, std::int64_t site_id) {
    return load_cfg(c, site_id).has_value();
  };
  // Unlike the task in analytics_sync, this neither sets "running" nor records a failure:
  // exceptions pass to the caller, who has analytics_record_failure for them. The summary is
  // dropped here, but sync_site has already logged it.
  s.analytics_sync_site = [](db::Db& db, std::int64_t site_id) {
    sync_site(db, Google::standard(), site_id);
  };
  s.analytics_record_failure = record_failure;
}

}  // namespace analytics

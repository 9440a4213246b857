#include <cmath>

#include "refine/optimizer.h"

using json = nlohmann::json;

namespace optimizer {
namespace {

constexpr const char* kScored = "quality_score IS NOT NULL AND (?1 IS NULL OR site_id=?1)";

// An average SQLite computes; null when the statement fails or finds nothing.
json sql_average(db::Conn& c, const std::string& sql, const db::Params& params) {
  try {
    auto r = db::row(c, sql, params);
    if (!r || r->empty()) return nullptr;
    const json& v = r->begin().value();
    return v.is_number() ? v : json(nullptr);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::string scored_where() {
  return std::string("FROM articles WHERE ") + kScored;
}

// The lessons in scope as rows() gives them, with their average and effect. Each object is built
// in key order straight from the statement: with 10,000 lessons this is most of the dashboard.
json lesson_rows(db::Conn& c, const db::Param& site, std::optional<double> base) {
  enum : int { kAvg = -1, kEffect = -2 };
  // The keys in sorted order, each with its column in the statement or what is computed.
  static constexpr std::pair<const char*, int> kKeys[] = {
      {"avg_score", kAvg}, {"check_type", 5},   {"confirmations", 9},
      {"created_at", 13},  {"effect", kEffect}, {"enabled", 8},
      {"id", 0},           {"language", 2},     {"note", 12},
      {"rationale", 4},    {"rule", 3},         {"score_sum", 11},
      {"site_id", 1},      {"source", 6},       {"status", 7},
      {"used_n", 10}};
  db::Cursor cur(c,
                 "SELECT id, site_id, language, rule, rationale, check_type, source, status, "
                 "enabled, confirmations, used_n, score_sum, note, created_at FROM lessons WHERE "
                 "(?1 IS NULL OR site_id=?1 OR site_id IS NULL) ORDER BY enabled DESC, "
                 "(status='active') DESC, used_n DESC, id DESC",
                 {site});
  json out = json::array();
  auto& list = out.get_ref<json::array_t&>();
  json col[14];
  while (cur.next()) {
    for (int i = 0; i < 14; ++i) col[i] = cur.value(i);
    json avg = nullptr, effect = nullptr;
    const json &used = col[10], &sum = col[11];
    if (used.is_number_integer() && used.get<std::int64_t>() > 0 && sum.is_number()) {
      const double a = sum.get<double>() / static_cast<double>(used.get<std::int64_t>());
      avg = round1(a);
      if (base) effect = round1(a - *base);
    }
    json row(json::value_t::object);
    auto& obj = row.get_ref<json::object_t&>();
    for (const auto& [key, at] : kKeys)
      obj.emplace_hint(obj.end(), key,
                       at == kAvg      ? std::move(avg)
                       : at == kEffect ? std::move(effect)
                                       : std::move(col[at]));
    list.push_back(std::move(row));
  }
  return out;
}

// The newest 12 weeks, newest first. Each week averages its articles by id from the oldest, the
// order a scan of the table adds them in (a sum of floating scores depends on it): the newest
// weeks are found from the newest end of the week index, then added up from their oldest row.
json trend(db::Conn& c, const db::Param& site) {
  const std::string by_week = "SELECT strftime('%Y-%W', created_at) AS week";
  std::optional<std::string> from;
  if (auto r = db::row(
          c, by_week + " " + scored_where() + " GROUP BY week ORDER BY week DESC LIMIT 1 OFFSET 11",
          {site}))
    from = db::str_member(*r, "week");
  const std::string grouped = " GROUP BY week ORDER BY week";
  auto weeks =
      from ? db::rows(c,
                      by_week + ", ROUND(AVG(quality_score),1) AS avg, COUNT(*) AS n " +
                          scored_where() + " AND strftime('%Y-%W', created_at) >= ?2" + grouped,
                      {site, *from})
           : db::rows(c,
                      by_week + ", ROUND(AVG(quality_score),1) AS avg, COUNT(*) AS n " +
                          scored_where() + grouped,
                      {site});
  json out = json::array();
  for (auto it = weeks.rbegin(); it != weeks.rend() && out.size() < 12; ++it)
    out.push_back(std::move(*it));
  return out;
}

}  // namespace

double round1(double x) {
  return std::round(x * 10.0) / 10.0;
}

json learning_overview(db::Db& db, std::optional<std::int64_t> site_id) {
  // One consistent view on a reader: the writer and other commands go on meanwhile.
  auto view = db.read();
  db::Conn& c = view.conn();
  const db::Param site(site_id);
  json out = json::object();

  const auto base = baseline(c, site_id);
  out["baseline"] = base ? json(*base) : json(nullptr);

  out["lessons"] = lesson_rows(c, site, base);

  out["trend"] = trend(c, site);

  std::optional<std::string> first_change;
  try {
    if (auto r = db::row(c,
                         "SELECT MIN(applied_at) AS first FROM prompt_history WHERE (?1 IS NULL "
                         "OR site_id IS ?1)",
                         {site}))
      first_change = db::str_member(*r, "first");
  } catch (const std::exception&) {
    first_change.reset();
  }

  out["last30"] = sql_average(c,
                              "SELECT AVG(quality_score) FROM (SELECT quality_score " +
                                  scored_where() + " ORDER BY id DESC LIMIT 30)",
                              {site});
  out["prev30"] = sql_average(c,
                              "SELECT AVG(quality_score) FROM (SELECT quality_score " +
                                  scored_where() + " ORDER BY id DESC LIMIT 30 OFFSET 30)",
                              {site});
  out["before_prompt_change"] = nullptr;
  out["after_prompt_change"] = nullptr;
  if (first_change) {
    // Both averages from one pass over the scored articles, each in the order of its own scan.
    try {
      if (auto r =
              db::row(c,
                      "SELECT AVG(CASE WHEN created_at < ?2 THEN quality_score END) AS "
                      "before, AVG(CASE WHEN created_at >= ?2 THEN quality_score END) AS after " +
                          scored_where(),
                      {site, *first_change})) {
        for (const char* key : {"before", "after"}) {
          auto it = r->find(key);
          if (it != r->end() && it->is_number()) out[std::string(key) + "_prompt_change"] = *it;
        }
      }
    } catch (const std::exception&) {
      out["before_prompt_change"] = nullptr;
      out["after_prompt_change"] = nullptr;
    }
  }

  out["suggestions"] = db::rows(c,
                                "SELECT * FROM prompt_suggestions WHERE (?1 IS NULL OR site_id IS "
                                "?1) ORDER BY id DESC LIMIT 10",
                                {site});
  out["history"] = db::rows(c,
                            "SELECT * FROM prompt_history WHERE (?1 IS NULL OR site_id IS ?1) "
                            "ORDER BY id DESC LIMIT 10",
                            {site});
  out["auto_learn"] = db::setting(c, "auto_learn") != std::optional<std::string>("0");
  return out;
}

}  // namespace optimizer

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

  auto rows = db::rows(c,
                       "SELECT id, site_id, language, rule, rationale, check_type, source, status, "
                       "enabled, confirmations, used_n, score_sum, note, created_at FROM lessons "
                       "WHERE (?1 IS NULL OR site_id=?1 OR site_id IS NULL) ORDER BY enabled DESC, "
                       "(status='active') DESC, used_n DESC, id DESC",
                       {site});
  json lessons = json::array();
  lessons.get_ref<json::array_t&>().reserve(rows.size());
  for (json& row : rows) {
    const auto used = db::int_member(row, "used_n");
    const json sum = row.value("score_sum", json());
    row["avg_score"] = nullptr;
    row["effect"] = nullptr;
    if (used && *used > 0 && sum.is_number()) {
      const double avg = sum.get<double>() / static_cast<double>(*used);
      row["avg_score"] = round1(avg);
      if (base) row["effect"] = round1(avg - *base);
    }
    lessons.push_back(std::move(row));
  }
  out["lessons"] = std::move(lessons);

  out["trend"] = db::rows(c,
                          "SELECT strftime('%Y-%W', created_at) AS week, "
                          "ROUND(AVG(quality_score),1) AS avg, COUNT(*) AS n " +
                              scored_where() + " GROUP BY week ORDER BY week DESC LIMIT 12",
                          {site});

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
    out["before_prompt_change"] =
        sql_average(c, "SELECT AVG(quality_score) " + scored_where() + " AND created_at < ?2",
                    {site, *first_change});
    out["after_prompt_change"] =
        sql_average(c, "SELECT AVG(quality_score) " + scored_where() + " AND created_at >= ?2",
                    {site, *first_change});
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

/*
 * Scores a stored article and keeps the outcome in the database, then turns the failed checks into
 * text. A run reads the article and its site settings under the lock, releases it for the checks,
 * and takes it again to write the overall score and the check rows in one transaction. The
 * feedback function works only from those stored rows, so it reflects a run only after that run
 * has committed.
 */
#include "lifecycle/quality_run.h"

#include <fmt/format.h>

#include "lifecycle/text_helpers.h"
#include "platform/json.h"
#include "platform/numbers.h"
#include "quality/quality.h"

using json = nlohmann::json;

namespace pipeline {
namespace {

// A TEXT column as it is, anything else as fallback.
std::string text_col(const db::Cursor& cur, int col, std::string_view fallback = "") {
  return cur.type(col) == db::Cursor::Type::text ? cur.text(col) : std::string(fallback);
}

// The upsert of n check rows in one statement: ?1 the article, then four parameters a row.
std::string upsert_checks_sql(std::size_t n) {
  // The statement is valid only for n of at least 1, since with no rows nothing would follow
  // VALUES.
  std::string sql =
      "INSERT INTO quality_checks (article_id, check_type, score, passed, details, checked_at) "
      "VALUES ";
  for (std::size_t i = 0; i < n; ++i) {
    // Parameter 1 is shared by the rows, so row 0 uses ?2 to ?5 and row 1 uses ?6 to ?9. The
    // caller must bind the values in the same order.
    std::size_t p = 2 + 4 * i;
    sql += fmt::format("{}(?1,?{},?{},?{},?{},datetime('now'))", i == 0 ? "" : ",", p, p + 1, p + 2,
                       p + 3);
  }
  return sql +
         " ON CONFLICT(article_id, check_type) DO UPDATE SET score=excluded.score, "
         "passed=excluded.passed, details=excluded.details, checked_at=excluded.checked_at";
}

}  // namespace

QualityRun run_quality(db::Db& db, std::int64_t article_id) {
  quality::PostInput post;
  json settings;
  double threshold = 70;
  {
    // Only the columns the checks read, straight into the input: the article text is the
    // largest value of the run and is copied once.
    auto lk = db.lock();
    auto& c = lk.conn();
    db::Cursor cur(
        c,
        "SELECT a.title, a.slug, a.content, a.excerpt, a.meta_title, a.meta_description, "
        "a.focus_keyword, a.secondary_keywords, a.faq_items, a.cluster_id, s.language, "
        "s.settings FROM articles a LEFT JOIN sites s ON s.id = a.site_id "
        "WHERE a.id=?1",
        {article_id});
    // The site is left-joined, so an article without one still yields a row, with language and
    // settings NULL. No row at all therefore means the article itself does not exist.
    if (!cur.next()) throw Error("article not found");
    post.title = text_col(cur, 0);
    post.slug = text_col(cur, 1);
    post.content = text_col(cur, 2);
    post.excerpt = text_col(cur, 3);
    post.meta_title = text_col(cur, 4);
    post.meta_description = text_col(cur, 5);
    post.focus_keyword = text_col(cur, 6);
    json secondary = platform::read_json(text_col(cur, 7, "[]"));
    // One element that is not a string leaves the whole list empty, because converting a mixed
    // array would throw.
    if (secondary.is_array() && std::all_of(secondary.begin(), secondary.end(),
                                            [](const json& v) { return v.is_string(); }))
      post.secondary_keywords = secondary.get<std::vector<std::string>>();
    json faq = platform::read_json(text_col(cur, 8, "[]"));
    post.faq_items = faq.is_array() ? faq.size() : 0;
    // Only the presence of a cluster is passed on, not its id.
    post.cluster_id = cur.type(9) == db::Cursor::Type::integer;
    post.language = text_col(cur, 10, "nl");
    if (cur.type(11) == db::Cursor::Type::text) {
      try {
        settings = platform::read_json_or_throw(cur.text(11));
      } catch (const std::exception&) {
        // Unreadable settings count as null, the same value as for an article without a site, so
        // they do not stop the run.
        settings = nullptr;
      }
    }
    // A missing or unparsable setting leaves the threshold at 70.
    if (auto t = db::setting(c, "quality_threshold"))
      threshold = platform::numbers::parse_f64(*t).value_or(70);
  }

  // The checks run outside the lock: on a long article they take a while.
  quality::QualityReport report = quality::run_all(post, tone_from_site(settings), threshold);

  // Values are bound by position: the article id, then type, score, passed and details for each
  // check, matching the numbering in upsert_checks_sql.
  db::Params params;
  params.reserve(1 + 4 * report.checks.size());
  params.emplace_back(article_id);
  for (const auto& check : report.checks) {
    params.emplace_back(check.check_type);
    params.emplace_back(check.score);
    params.emplace_back(check.passed ? 1 : 0);
    // Invalid UTF-8 in the details is replaced; the default handler of dump would throw and lose
    // the whole run.
    params.emplace_back(check.details.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  const std::string upsert = upsert_checks_sql(report.checks.size());
  {
    auto lk = db.lock();
    auto& c = lk.conn();
    db::Transaction tx(c);
    // The score first: no row changed means the article was deleted while the checks ran.
    if (c.run("UPDATE articles SET quality_score=?1 WHERE id=?2",
              {report.overall_score, article_id}) == 0)
      throw Error("article not found");
    if (!report.checks.empty()) c.run(upsert, params);
    tx.commit();
  }

  QualityRun run;
  run.score = report.overall_score;
  run.passed = report.passed;
  run.checks = json(report.checks);
  return run;
}

// Gives one line per failed check, joined by newlines without a trailing one. An empty string
// means either that no stored check failed or that the query threw, and the caller cannot tell
// which.
std::string quality_feedback(db::Db& db, std::int64_t article_id) {
  std::vector<json> rows;
  {
    auto lk = db.lock();
    try {
      rows = db::rows(lk.conn(),
                      "SELECT check_type, score, details FROM quality_checks WHERE article_id=?1 "
                      "AND passed=0",
                      {article_id});
    } catch (const std::exception&) {
      return "";
    }
  }
  std::string out;
  for (const auto& row : rows) {
    if (!out.empty()) out += '\n';
    // The score is printed as JSON, so a row without one reads "(score null)".
    out += "- " + platform::text_member(row, "check_type") + " (score " +
           row.value("score", json()).dump() + "): " + platform::text_member(row, "details");
  }
  return out;
}

}  // namespace pipeline

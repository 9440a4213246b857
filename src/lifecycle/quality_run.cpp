#include "lifecycle/quality_run.h"

#include "lifecycle/numbers.h"
#include "lifecycle/text_helpers.h"
#include "platform/json.h"
#include "quality/quality.h"

using json = nlohmann::json;

namespace pipeline {
namespace {

// Parses a TEXT column, reading the text "[]" when the column is not a text.
json array_col(const json& row, const char* key) {
  auto text = db::str_member(row, key);
  return platform::read_json(text ? *text : "[]");
}

}  // namespace

QualityRun run_quality(db::Db& db, std::int64_t article_id) {
  std::optional<json> article;
  json site;
  double threshold = 70;
  {
    auto lk = db.lock();
    auto& c = lk.conn();
    article = db::row(c, "SELECT * FROM articles WHERE id=?1", {article_id});
    if (!article) throw Error("article not found");
    std::int64_t site_id = db::int_member(*article, "site_id").value_or(0);
    site = db::row(c, "SELECT * FROM sites WHERE id=?1", {site_id}).value_or(json::object());
    if (auto t = db::setting(c, "quality_threshold"))
      threshold = lifecycle::parse_f64(*t).value_or(70);
  }
  json settings = db::json_col(site, "settings");

  quality::PostInput post;
  post.title = platform::text_member(*article, "title");
  post.slug = platform::text_member(*article, "slug");
  post.content = platform::text_member(*article, "content");
  post.excerpt = platform::text_member(*article, "excerpt");
  post.meta_title = platform::text_member(*article, "meta_title");
  post.meta_description = platform::text_member(*article, "meta_description");
  post.focus_keyword = platform::text_member(*article, "focus_keyword");
  json secondary = array_col(*article, "secondary_keywords");
  if (secondary.is_array() &&
      std::all_of(secondary.begin(), secondary.end(), [](const json& v) { return v.is_string(); }))
    post.secondary_keywords = secondary.get<std::vector<std::string>>();
  post.language = db::str_member(site, "language").value_or("nl");
  json faq = array_col(*article, "faq_items");
  post.faq_items = faq.is_array() ? faq.size() : 0;
  auto cluster = article->find("cluster_id");
  post.cluster_id = cluster != article->end() && cluster->is_number_integer();

  // The checks run outside the lock: on a long article they take a while.
  quality::QualityReport report = quality::run_all(post, tone_from_site(settings), threshold);

  auto lk = db.lock();
  auto& c = lk.conn();
  db::Transaction tx(c);
  if (!db::row(c, "SELECT 1 FROM articles WHERE id=?1", {article_id}))
    throw Error("article not found");  // deleted while the checks ran
  for (const auto& check : report.checks) {
    c.run(
        "INSERT INTO quality_checks (article_id, check_type, score, passed, details, checked_at) "
        "VALUES (?1,?2,?3,?4,?5,datetime('now'))\n"
        "                   ON CONFLICT(article_id, check_type) DO UPDATE SET score=?3, "
        "passed=?4, details=?5, checked_at=datetime('now')",
        {article_id, check.check_type, check.score, check.passed ? 1 : 0,
         check.details.dump(-1, ' ', false, json::error_handler_t::replace)});
  }
  c.run("UPDATE articles SET quality_score=?1 WHERE id=?2", {report.overall_score, article_id});
  tx.commit();

  QualityRun run;
  run.score = report.overall_score;
  run.passed = report.passed;
  run.checks = json(report.checks);
  return run;
}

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
    out += "- " + platform::text_member(row, "check_type") + " (score " +
           row.value("score", json()).dump() + "): " + platform::text_member(row, "details");
  }
  return out;
}

}  // namespace pipeline

/*
 * Adds, lists, reads, edits and deletes briefs for the command table. Writes take the database
 * lock in a short scope, while reads go through a view. Whatever returns a whole brief passes it
 * through without_kept_work first.
 */
#include <string_view>

#include "platform/unicode.h"
#include "store/handlers.h"
#include "store/records.h"
#include "store/services.h"

namespace lib {

using command::Args;
using command::Ctx;
namespace unicode = platform::unicode;

// Splits at the first bar only: "a | b | c" gives "a" and "b | c". A line without a bar fills both
// fields with the same text, and blank lines are skipped.
std::vector<BriefLine> parse_brief_lines(std::string_view text) {
  std::vector<BriefLine> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // The last line moves past the end to stop the loop: for "a\nb" the position goes 0, 2, 4
    // against a size of 3.
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    std::string trimmed = unicode::trim(line);  // also takes the CR of a CRLF
    if (trimmed.empty()) continue;
    auto bar = trimmed.find('|');
    if (bar == std::string::npos) {
      out.push_back({trimmed, trimmed});
    } else {
      out.push_back({unicode::trim(std::string_view(trimmed).substr(0, bar)),
                     unicode::trim(std::string_view(trimmed).substr(bar + 1))});
    }
  }
  return out;
}

json add_briefs(Ctx& ctx, const Args& a) {
  auto site_id = a.integer("siteId");
  auto lines = a.text("lines");
  auto article_type = a.text("articleType");
  auto content_intent = a.text("contentIntent");
  auto schedule = a.boolean("schedule");
  auto template_id = a.opt_integer("templateId");

  std::int64_t count = 0;
  {
    auto lk = ctx.db->lock();
    // One transaction for all lines: a failure on any of them rolls back the briefs already
    // inserted.
    db::Transaction tx(lk);
    for (const auto& line : parse_brief_lines(lines)) {
      lk->run(
          "INSERT INTO briefs (site_id,title,focus_keyword,article_type,content_intent,"
          "template_id) VALUES (?1,?2,?3,?4,?5,?6)",
          {site_id, line.title, line.focus_keyword, article_type, content_intent, template_id});
      // Read before the next insert, which may change the connection's last row id.
      auto brief_id = lk->last_insert_id();
      // A registry row that would break a uniqueness rule is skipped without an error; the brief
      // stays and is still counted.
      lk->run(
          "INSERT OR IGNORE INTO keyword_registry (site_id, keyword, type, brief_id) VALUES "
          "(?1,?2,'focus',?3)",
          {site_id, unicode::to_lower(unicode::trim(line.focus_keyword)), brief_id});
      ++count;
    }
    tx.commit();
  }
  // Runs after the commit and with the lock released, so a plan that throws leaves the new briefs
  // stored.
  if (schedule && services().plan_schedule) services().plan_schedule(*ctx.db, site_id);
  return count;
}

// A brief's kept answer and the work of a pass cut short are the pipeline's own: megabytes the
// screens never show, and step settings that may hold request headers.
static json without_kept_work(json brief) {
  brief.erase("pending_article");
  brief.erase("pending_run");
  return brief;
}

json list_briefs(Ctx& ctx, const Args& a) {
  auto status = a.opt_text("status");
  auto site_id = a.opt_integer("siteId");
  auto search = a.opt_text("search");
  std::optional<std::string> pattern;
  // An empty search leaves the pattern unset, which binds NULL and turns the filter off, as for a
  // missing status or site.
  if (search && !search->empty()) pattern = "%" + *search + "%";
  auto view = ctx.db->read();
  // The left joins keep briefs without a cluster or article; without an article the score is null
  // and the failed checks are 0. Unscheduled briefs sort as '9999', after ordinary dates, and
  // equal times put the highest id first.
  auto briefs = db::rows(
      view,
      "SELECT b.*, s.name AS site_name, cl.name AS cluster_name, qa.quality_score AS "
      "quality_score, (SELECT COUNT(*) FROM quality_checks q WHERE q.article_id=b.article_id AND "
      "q.passed=0) AS failed_checks FROM briefs b JOIN sites s ON s.id=b.site_id LEFT JOIN "
      "clusters cl ON cl.id=b.cluster_id LEFT JOIN articles qa ON qa.id=b.article_id WHERE (?1 IS "
      "NULL OR b.status=?1) AND (?2 IS NULL OR b.site_id=?2) AND (?3 IS NULL OR b.title LIKE ?3 OR "
      "b.focus_keyword LIKE ?3) ORDER BY COALESCE(b.scheduled_at,'9999') ASC, b.id DESC LIMIT 500",
      {status, site_id, pattern});
  for (json& brief : briefs) brief = without_kept_work(std::move(brief));
  return briefs;
}

json get_brief(Ctx& ctx, const Args& a) {
  auto id = a.integer("id");
  auto view = ctx.db->read();
  auto brief = db::row(
      view,
      "SELECT b.*, s.name AS site_name FROM briefs b JOIN sites s ON s.id=b.site_id WHERE b.id=?1",
      {id});
  if (!brief) throw Error("Brief not found");
  // Uses the same view as the brief, so both come from one state of the database. The newest 50
  // messages come first.
  auto logs = db::rows(
      view, "SELECT message, created_at FROM logs WHERE brief_id=?1 ORDER BY id DESC LIMIT 50",
      {id});
  return json{{"brief", without_kept_work(std::move(*brief))}, {"logs", std::move(logs)}};
}

json update_brief(Ctx& ctx, const Args& a) {
  auto id = a.integer("id");
  auto title = a.text("title");
  auto focus = a.text("focusKeyword");
  auto secondary = a.texts("secondaryKeywords");
  auto instructions = a.text("instructions");
  std::string secondary_json = json(secondary).dump();
  {
    auto lk = ctx.db->lock();
    // The title and keywords are written twice, to their columns and into brief_content, so the
    // two must change together. json(?3) makes the keywords an array there, not a quoted string;
    // other members of brief_content stay as they are.
    auto n = lk->run(
        "UPDATE briefs SET title=?1, focus_keyword=?2, secondary_keywords=?3, "
        "brief_content=json_set(brief_content,'$.title',?1,'$.focus_keyword',?2,'$.secondary_"
        "keywords',json(?3),'$.instructions',?4) WHERE id=?5",
        {title, focus, secondary_json, instructions, id});
    // SQLite counts matched rows even when the values are unchanged, so zero means that no brief
    // has this id.
    if (n == 0) throw Error("Brief not found");
  }
  return nullptr;
}

json delete_brief(Ctx& ctx, const Args& a) {
  auto id = a.integer("id");
  {
    auto lk = ctx.db->lock();
    // An id that matches nothing still succeeds, unlike in update_brief.
    lk->run("DELETE FROM briefs WHERE id=?1", {id});
  }
  return nullptr;
}

}  // namespace lib

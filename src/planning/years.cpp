// Outdated-year repair of a site's pending briefs and stored articles.
#include <array>

#include "planning/topics.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "platform/time.h"
#include "research/keywords.h"

namespace topics {
namespace {

using platform::strings::replace_all;

// A brief's secondary list; invalid JSON or a non-text element reads as none.
std::vector<std::string> secondary_list(const std::string& text) {
  return platform::string_array(platform::read_json(text)).value_or(std::vector<std::string>{});
}

std::string text_or_empty(const db::Cursor& q, int col) {
  return q.type(col) == db::Cursor::Type::text ? q.text(col) : "";
}

// A row counts as repaired only when its update wrote it: a refused one is still outdated.
std::int64_t changed_any(std::int64_t changes) {
  return changes > 0 ? 1 : 0;
}

}  // namespace

json fix_outdated_years(db::Db& db, std::int64_t site_id) {
  const int year = platform::time::current_year();
  const std::string digits = std::to_string(year);
  std::int64_t briefs = 0, articles = 0;
  auto lk = db.lock();
  // One commit a pass: thousands of single-row commits would each flush the journal. The brief
  // pass stands even when the article pass cannot start.
  {
    db::Transaction tx(lk.conn());
    struct Change {
      json id;
      std::string title, focus, secondary;
    };
    std::vector<Change> changes;
    db::Cursor q(lk,
                 "SELECT id, title, focus_keyword, secondary_keywords, content_intent FROM briefs "
                 "WHERE site_id=?1 AND status='pending'",
                 {site_id});
    while (q.next()) {
      const std::string intent =
          q.type(4) == db::Cursor::Type::text ? q.text(4) : std::string("informational");
      const std::string title = text_or_empty(q, 1), focus = text_or_empty(q, 2);
      const std::string stored = text_or_empty(q, 3);
      const std::string list_text =
          q.type(3) == db::Cursor::Type::text ? stored : std::string("[]");
      std::vector<std::string> list;
      for (const auto& k : secondary_list(list_text))
        list.push_back(keywords::enforce_current_year(k, intent, year));
      Change c{q.value(0), keywords::enforce_current_year(title, intent, year),
               keywords::enforce_current_year(focus, intent, year), json(list).dump()};
      if (c.title == title && c.focus == focus && c.secondary == stored) continue;
      changes.push_back(std::move(c));
    }
    for (const auto& c : changes) {
      try {
        briefs += changed_any(
            lk->run("UPDATE briefs SET title=?1, focus_keyword=?2, secondary_keywords=?3, "
                    "brief_content=json_set(brief_content,'$.title',?1,'$.focus_keyword',?2,"
                    "'$.secondary_keywords',json(?3)) WHERE id=?4",
                    {c.title, c.focus, c.secondary, db::Param::from_json(c.id)}));
      } catch (const std::exception&) {
        platform::log::ignored("a brief's years could not be updated");
      }
    }
    tx.commit();
  }
  {
    db::Transaction tx(lk.conn());
    struct Change {
      json id;
      std::array<std::string, 4> texts;
    };
    std::vector<Change> changes;
    db::Cursor q(lk,
                 "SELECT id, title, meta_title, meta_description, content FROM articles WHERE "
                 "site_id=?1",
                 {site_id});
    while (q.next()) {
      Change c{q.value(0), {}};
      bool same = true;
      for (int i = 0; i < 4; ++i) {
        const std::string old = text_or_empty(q, i + 1);
        c.texts[i] = replace_all(replace_all(old, "2024", digits), "2025", digits);
        same = same && c.texts[i] == old;
      }
      if (!same) changes.push_back(std::move(c));
    }
    for (const auto& c : changes) {
      try {
        articles += changed_any(lk->run(
            "UPDATE articles SET title=?1, meta_title=?2, meta_description=?3, content=?4 WHERE "
            "id=?5",
            {c.texts[0], c.texts[1], c.texts[2], c.texts[3], db::Param::from_json(c.id)}));
      } catch (const std::exception&) {
        platform::log::ignored("an article's years could not be updated");
      }
    }
    tx.commit();
  }
  return {{"articles", articles}, {"briefs", briefs}};
}

}  // namespace topics

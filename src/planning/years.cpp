// Outdated-year repair of a site's pending briefs and stored articles.
#include <array>
#include <chrono>
#include <limits>

#include "planning/topics.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "platform/time.h"
#include "research/keywords.h"

namespace topics {
namespace {

using platform::strings::replace_all;
using Clock = std::chrono::steady_clock;

// How long one hold of the lock works before other users get their turn; a slice also ends
// its transaction, so a site of any size costs the memory of one row.
constexpr auto kSlice = std::chrono::milliseconds(5);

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

// Walks the rows of `sql` in id order, one slice of rows per transaction and hold of the lock.
// `sql` takes the site as ?1 and the last id done as ?2, reads at most one row and has the id
// first. `change` reads the row into an optional update; `write` applies it once the read
// statement is done.
template <class Change, class Write>
void in_slices(db::Db& db, const std::string& sql, std::int64_t site_id, Change change,
               Write write) {
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  for (bool more = true; more;) {
    auto lk = db.lock();
    const auto start = Clock::now();
    db::Transaction tx(lk.conn());
    db::Cursor q(lk, sql, {site_id, last});
    while ((more = q.next())) {
      last = q.integer(0);
      auto update = change(q);
      q.reset({site_id, last});
      if (update) write(lk.conn(), *update);
      if (Clock::now() - start >= kSlice) break;
    }
    tx.commit();
  }
}

}  // namespace

json fix_outdated_years(db::Db& db, std::int64_t site_id) {
  const int year = platform::time::current_year();
  const std::string digits = std::to_string(year);
  std::int64_t briefs = 0, articles = 0;

  struct BriefChange {
    std::int64_t id;
    std::string title, focus, secondary;
  };
  in_slices(
      db,
      "SELECT id, title, focus_keyword, secondary_keywords, content_intent FROM briefs WHERE "
      "site_id=?1 AND status='pending' AND id>?2 ORDER BY id LIMIT 1",
      site_id,
      [&](const db::Cursor& q) -> std::optional<BriefChange> {
        const std::string intent =
            q.type(4) == db::Cursor::Type::text ? q.text(4) : std::string("informational");
        const std::string title = text_or_empty(q, 1), focus = text_or_empty(q, 2);
        const std::string stored = text_or_empty(q, 3);
        const std::string list_text =
            q.type(3) == db::Cursor::Type::text ? stored : std::string("[]");
        std::vector<std::string> list;
        for (const auto& k : secondary_list(list_text))
          list.push_back(keywords::enforce_current_year(k, intent, year));
        BriefChange c{q.integer(0), keywords::enforce_current_year(title, intent, year),
                      keywords::enforce_current_year(focus, intent, year), json(list).dump()};
        if (c.title == title && c.focus == focus && c.secondary == stored) return std::nullopt;
        return c;
      },
      [&](db::Conn& c, const BriefChange& b) {
        try {
          briefs += changed_any(
              c.run("UPDATE briefs SET title=?1, focus_keyword=?2, secondary_keywords=?3, "
                    "brief_content=json_set(brief_content,'$.title',?1,'$.focus_keyword',?2,"
                    "'$.secondary_keywords',json(?3)) WHERE id=?4",
                    {b.title, b.focus, b.secondary, b.id}));
        } catch (const std::exception&) {
          platform::log::ignored("a brief's years could not be updated");
        }
      });

  struct ArticleChange {
    std::int64_t id;
    std::array<std::string, 4> texts;
  };
  in_slices(
      db,
      "SELECT id, title, meta_title, meta_description, content FROM articles WHERE site_id=?1 "
      "AND id>?2 ORDER BY id LIMIT 1",
      site_id,
      [&](const db::Cursor& q) -> std::optional<ArticleChange> {
        ArticleChange c{q.integer(0), {}};
        bool same = true;
        for (int i = 0; i < 4; ++i) {
          const std::string old = text_or_empty(q, i + 1);
          c.texts[i] = replace_all(replace_all(old, "2024", digits), "2025", digits);
          same = same && c.texts[i] == old;
        }
        if (same) return std::nullopt;
        return c;
      },
      [&](db::Conn& c, const ArticleChange& a) {
        try {
          articles += changed_any(
              c.run("UPDATE articles SET title=?1, meta_title=?2, meta_description=?3, content=?4 "
                    "WHERE id=?5",
                    {a.texts[0], a.texts[1], a.texts[2], a.texts[3], a.id}));
        } catch (const std::exception&) {
          platform::log::ignored("an article's years could not be updated");
        }
      });
  return {{"articles", articles}, {"briefs", briefs}};
}

}  // namespace topics

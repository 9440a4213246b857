#include "html/sanitize.h"
#include "platform/log.h"
#include "platform/time.h"
#include "store/handlers.h"
#include "store/records.h"
#include "store/services.h"

namespace lib {

using command::Args;
using command::Ctx;

json list_articles(Ctx& ctx, const Args&) {
  auto view = ctx.db->read();
  return db::rows(view,
                  "SELECT a.id,a.site_id,a.title,a.status,a.publish_at,a.published_at,a.focus_"
                  "keyword,a.created_at,a.quality_score,(SELECT COUNT(*) FROM quality_checks q "
                  "WHERE q.article_id=a.id AND q.passed=0) AS failed_checks,s.name AS site_name "
                  "FROM articles a JOIN sites s ON s.id=a.site_id ORDER BY a.id DESC");
}

json get_article(Ctx& ctx, const Args& a) {
  auto id = a.integer("id");
  auto view = ctx.db->read();
  auto r = db::row(view, "SELECT * FROM articles WHERE id=?1", {id});
  if (!r) throw Error("Article not found");
  // The model's kept link choices are the link repair's own, never shown.
  r->erase("kept_links");
  return std::move(*r);
}

// How one editable member of the article object becomes a column value.
enum class Form {
  text,       // string, else empty text
  moment,     // a date from the year 2000 on, or empty; not a string: NULL
  integer,    // whole number, else NULL
  json_list,  // array: compact JSON; string: verbatim; else keep the stored value
  kind,       // non-empty string, else keep the stored value
};

struct Field {
  const char* column;
  Form form;
};

constexpr Field kEditable[] = {
    {"title", Form::text},
    {"slug", Form::text},
    {"content", Form::text},
    {"excerpt", Form::text},
    {"meta_title", Form::text},
    {"meta_description", Form::text},
    {"publish_at", Form::moment},
    {"focus_keyword", Form::text},
    {"secondary_keywords", Form::json_list},
    {"faq_items", Form::json_list},
    {"category_id", Form::integer},
    {"cluster_id", Form::integer},
    {"article_type", Form::kind},
    {"featured_image_alt", Form::text},
};

// Dates the store keeps: publish times as publishing reads them, from 2000-01-01 through year
// 9999, kept as given.
static void check_moment(const char* name, const std::string& text) {
  if (text.empty()) return;
  bool in_range = text.compare(0, 4, "2000") >= 0 && text.compare(0, 4, "9999") <= 0;
  if (in_range && platform::time::parse_publish_date(text)) return;
  throw Error(std::string(name) + " must be a date from 2000-01-01 to 9999-12-31");
}

json update_article(Ctx& ctx, const Args& a) {
  const json& article = a.value("article");
  auto id = db::int_member(article, "id");
  if (!id) throw Error("Missing id");

  // Only the members the editor sent are written: an absent member keeps its column.
  std::string sets;
  db::Params params;
  for (const auto& f : kEditable) {
    auto it = article.find(f.column);
    if (it == article.end()) continue;
    const json& v = *it;
    std::string col = f.column;
    std::string ph = "?" + std::to_string(params.size() + 1);
    switch (f.form) {
      case Form::text: {
        // The content is read in place: the sanitiser's answer is its only copy.
        static const std::string none;
        const std::string& given = v.is_string() ? v.get_ref<const std::string&>() : none;
        params.emplace_back(col == "content" ? sanitize::article_html(given) : given);
        sets += col + "=" + ph + ", ";
        break;
      }
      case Form::moment:
        // A half-emptied date field gives year 2; the publisher would send that date as is.
        if (v.is_string()) check_moment("Publish date", v.get<std::string>());
        params.emplace_back(v.is_string() ? db::Param(v.get<std::string>()) : db::Param(nullptr));
        sets += col + "=" + ph + ", ";
        break;
      case Form::integer:
        params.emplace_back(db::int_member(article, f.column));
        sets += col + "=" + ph + ", ";
        break;
      case Form::json_list:
        params.emplace_back(v.is_array() ? v.dump() : v.is_string() ? v.get<std::string>() : "");
        sets += col + "=COALESCE(NULLIF(" + ph + ",'')," + col + "), ";
        break;
      case Form::kind:
        params.emplace_back(v.is_string() ? v.get<std::string>() : "");
        sets += col + "=COALESCE(NULLIF(" + ph + ",'')," + col + "), ";
        break;
    }
  }
  params.emplace_back(*id);
  {
    auto lk = ctx.db->lock();
    auto n = lk->run("UPDATE articles SET " + sets + "updated_at=datetime('now') WHERE id=?" +
                         std::to_string(params.size()),
                     params);
    if (n == 0) throw Error("Article not found");
  }
  if (auto& rescore = services().rescore_article) {
    try {
      rescore(*ctx.db, *id);
    } catch (const std::exception&) {
      platform::log::ignored(
          "the edit is saved; a failed re-scoring keeps the previous quality rows");
    }
  }
  return nullptr;
}

json delete_article(Ctx& ctx, const Args& a) {
  auto id = a.integer("id");
  {
    auto lk = ctx.db->lock();
    db::Transaction tx(lk);
    // The brief would otherwise keep pointing at the removed article.
    lk->run("UPDATE briefs SET article_id=NULL WHERE article_id=?1", {id});
    lk->run("DELETE FROM articles WHERE id=?1", {id});
    tx.commit();
  }
  return nullptr;
}

json get_quality(Ctx& ctx, const Args& a) {
  auto id = a.integer("id");
  auto view = ctx.db->read();
  return db::rows(view,
                  "SELECT check_type, score, passed, details, checked_at FROM quality_checks "
                  "WHERE article_id=?1 ORDER BY check_type",
                  {id});
}

json list_logs(Ctx& ctx, const Args&) {
  auto view = ctx.db->read();
  return db::rows(view, "SELECT * FROM logs ORDER BY id DESC LIMIT 100");
}

}  // namespace lib

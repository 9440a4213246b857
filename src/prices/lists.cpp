/*
 * Stores a user's product page as a pending brief and answers the product screen's reads. Creation
 * checks the input first, then takes the database lock to check ownership, insert the brief and
 * register its keyword, and plans the site's schedule once the lock's scope has ended. The reads
 * each take the lock for a single query, and an unset site id widens the two lists to every site.
 */
#include "prices/lists.h"

#include "planning/schedule.h"
#include "planning/topics.h"
#include "platform/unicode.h"
#include "prices/prices.h"

using json = nlohmann::json;
namespace unicode = platform::unicode;

namespace prices {

json product_page_create(db::Db& db, const ProductPage& page) {
  const std::string title = unicode::trim(page.title);
  // The checks run on the trimmed text, which is also what gets stored, so a title of blanks
  // counts as empty.
  if (title.empty() || unicode::length(title) > 500)
    throw Error("Title is required (max 500 characters)");
  const std::string focus = unicode::trim(page.focus_keyword);
  if (focus.empty() || unicode::length(focus) > 255)
    throw Error("Focus keyword is required (max 255 characters)");
  // clean_list drops blanks and repeats before it counts: 21 keywords with one repeated leave 20
  // and pass.
  const auto secondary = clean_list(page.secondary_keywords, 20, "secondary keywords");
  const auto names = clean_list(page.product_names, 15, "product names");
  // Tested after cleaning, so a list of only blanks is refused too.
  if (names.empty()) throw Error("Add at least one product name");
  std::int64_t id = 0;
  {
    auto lk = db.lock();
    // COUNT(*) gives one row even when nothing matches, so the result can be dereferenced without
    // a check.
    auto site = db::row(lk, "SELECT COUNT(*) AS n FROM sites WHERE id=?1", {page.site_id});
    if ((*site)["n"] == 0) throw Error("Site not found");
    if (page.category_id) {
      // Matching the site as well refuses a category that belongs to another site.
      auto cat = db::row(lk, "SELECT COUNT(*) AS n FROM categories WHERE id=?1 AND site_id=?2",
                         {*page.category_id, page.site_id});
      if ((*cat)["n"] == 0) throw Error("Category not found for this site");
    }
    const json content = {
        {"blog_category_id", page.category_id ? json(*page.category_id) : json(nullptr)},
        {"product_names", names}};
    lk->run(
        "INSERT INTO briefs (site_id, topic_id, cluster_id, title, article_type, focus_keyword, "
        "secondary_keywords, brief_content, content_intent, status) VALUES "
        "(?1,NULL,NULL,?2,'product',?3,?4,?5,'commercial','pending')",
        {page.site_id, title, focus, json(secondary).dump(), content.dump()});
    // Read before the keyword is registered, since a further insert on this connection could
    // change it.
    id = lk->last_insert_id();
    // Only the focus keyword; a failure leaves the brief standing without its row.
    topics::register_keyword(lk, page.site_id, focus, "focus", id, std::nullopt);
  }
  topics::plan_schedule(db, page.site_id);
  return id;
}

json product_briefs_list(db::Db& db, std::optional<std::int64_t> site_id) {
  auto lk = db.lock();
  return db::rows(lk,
                  "SELECT b.id, b.title, b.focus_keyword, b.status, b.error, b.scheduled_at, "
                  "s.name AS site_name FROM briefs b JOIN sites s ON s.id=b.site_id\n"
                  "        WHERE b.article_type='product' AND b.article_id IS NULL AND (?1 IS "
                  "NULL OR b.site_id=?1) ORDER BY b.id DESC LIMIT 100",
                  {site_id});
}

json product_articles_list(db::Db& db, std::optional<std::int64_t> site_id) {
  // tracked_links is counted by SQLite's JSON functions: parsing every brief here would cost
  // more than the whole query.
  auto lk = db.lock();
  // For links {"A":{"p":{},"q":{}},"B":{"p":{}}} tracked_links is 2 + 1 = 3. The json_valid test
  // comes first because json_type raises an error on malformed text; a missing or invalid brief
  // counts 0. The LEFT JOIN keeps articles that were never checked, with a null last_checked.
  return db::rows(
      lk,
      "SELECT x.id, x.title, x.status, x.site_id, x.wordpress_post_id, x.wordpress_url, "
      "x.site_name, x.last_checked, x.history_count,\n"
      "  CASE WHEN json_valid(x.bc) AND json_type(x.bc,'$.affiliate_links')='object' THEN\n"
      "    (SELECT COALESCE(SUM(CASE WHEN e.type='object' THEN (SELECT COUNT(*) FROM "
      "json_each(e.value)) ELSE 0 END),0)\n"
      "     FROM json_each(x.bc,'$.affiliate_links') e) ELSE 0 END AS tracked_links\n"
      "FROM (SELECT a.id, a.title, a.status, a.site_id, a.wordpress_post_id, a.wordpress_url, "
      "s.name AS site_name, pc.checked_at AS last_checked,\n"
      "        (SELECT COUNT(*) FROM prices_history h WHERE h.article_id=a.id) AS "
      "history_count,\n"
      // The brief the article names wins, else one naming the article. SQLite takes no outer
      // column in a subquery's ORDER BY, so the choice is two look-ups.
      "        COALESCE((SELECT brief_content FROM briefs b WHERE b.id=a.brief_id),\n"
      "          (SELECT brief_content FROM briefs b WHERE b.article_id=a.id LIMIT 1)) AS bc\n"
      "        FROM articles a JOIN sites s ON s.id=a.site_id LEFT JOIN prices_checked pc ON "
      "pc.article_id=a.id\n"
      "        WHERE a.article_type='product' AND (?1 IS NULL OR a.site_id=?1)) x\n"
      "ORDER BY x.id DESC",
      {site_id});
}

json product_price_history(db::Db& db, std::int64_t article_id) {
  auto lk = db.lock();
  // The id settles the order of rows with the same fetched_at.
  return db::rows(lk,
                  "SELECT id, ean, provider, price, currency, fetched_at FROM prices_history "
                  "WHERE article_id=?1 ORDER BY fetched_at DESC, id DESC",
                  {article_id});
}

}  // namespace prices

/*
 * Adapts the product commands to the functions that do the work: each handler reads its named
 * arguments, calls one function on the context's store and returns the result as JSON. The manual
 * run and the scheduler's daily run both end in update_due_prices and differ in whether the run is
 * forced.
 */
#include "prices/commands.h"

#include "lifecycle/services.h"
#include "prices/lists.h"
#include "prices/prices.h"

using json = nlohmann::json;

namespace prices {
namespace {

using command::Args;
using command::Ctx;

json page_create(Ctx& ctx, const Args& a) {
  ProductPage page;
  page.site_id = a.integer("siteId");
  page.title = a.text("title");
  page.focus_keyword = a.text("focusKeyword");
  // A null list is skipped here, so the page keeps its empty default.
  if (!a.raw("secondaryKeywords").is_null()) page.secondary_keywords = a.texts("secondaryKeywords");
  page.product_names = a.texts("productNames");
  page.category_id = a.opt_integer("categoryId");
  return product_page_create(*ctx.db, page);
}

json briefs_list(Ctx& ctx, const Args& a) {
  return product_briefs_list(*ctx.db, a.opt_integer("siteId"));
}

json articles_list(Ctx& ctx, const Args& a) {
  return product_articles_list(*ctx.db, a.opt_integer("siteId"));
}

json history(Ctx& ctx, const Args& a) {
  return product_price_history(*ctx.db, a.integer("articleId"));
}

json run_now(Ctx& ctx, const Args& a) {
  // Without the argument the run is forced, so articles checked within the last 30 days are
  // included. If a run on this store is already going, update_due_prices waits for it and returns
  // its counts, whatever was asked here.
  const bool force = a.opt_boolean("force").value_or(true);
  return update_due_prices(*ctx.db, force).to_json();
}

}  // namespace

void register_commands(command::CommandTable& t) {
  using command::Emits;
  using command::Mode;
  static const command::Entry entries[] = {
      {"product_page_create", Mode::sync, page_create, Emits::changed},
      {"product_briefs_list", Mode::sync, briefs_list},
      {"product_articles_list", Mode::sync, articles_list},
      {"product_price_history", Mode::sync, history},
      {"product_prices_run_now", Mode::async, run_now, Emits::changed},
  };
  t.add(entries);
}

void install_services() {
  // The daily run is never forced; its counts and errors are its own.
  lifecycle::services().update_due_prices = [](db::Db& db) { update_due_prices(db, false); };
}

}  // namespace prices

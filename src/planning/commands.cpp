/*
 * Answers the commands of the planning screens: categories, topics, clusters, suggestions,
 * keywords and the agenda. Plain reads and edits run their SQL under the database lock and return
 * at once. Commands that start a topic or site idea job first store a status, then announce the
 * change and spawn the job, so the caller gets its answer before the work is done. The command
 * table at the end ties each handler to its name, its mode and whether it announces a change, and
 * install_services hands planning functions to other subsystems through their service slots.
 */
#include "planning/commands.h"

#include "lifecycle/services.h"
#include "lifecycle/text_helpers.h"
#include "planning/schedule.h"
#include "planning/topics.h"
#include "platform/json.h"
#include "platform/unicode.h"
#include "research/keyword_research.h"
#include "research/keywords.h"
#include "store/services.h"

namespace topics {
namespace {

using command::Args;
using Call = command::Ctx;
using command::Emits;
using command::Mode;

// An absent id becomes JSON null, which the queries bind as NULL. Their "?1 IS NULL OR ..." test
// then holds for every row, so leaving the id out means no filter.
json optional_id(const Args& a, const char* key) {
  auto v = a.opt_integer(key);
  return v ? json(*v) : json();
}

// Keeps "not given" apart from 0: a missing number is stored as NULL.
db::Param int_or_null(const json& obj, const char* key) {
  auto v = db::int_member(obj, key);
  return v ? db::Param(*v) : db::Param(nullptr);
}

// The rows of a list query whose only parameter is the optional siteId.
json site_rows(Call& ctx, const Args& a, const char* sql) {
  auto lk = ctx.db->lock();
  return db::rows(lk, sql, {db::Param::from_json(optional_id(a, "siteId"))});
}

std::string text_or(const json& obj, const char* key, const char* fallback) {
  return db::str_member(obj, key).value_or(fallback);
}

// A list column's JSON text: the value as sent, and an empty list when none was sent, so the
// column never holds the text null.
std::string json_list_text(const json& obj, const char* key) {
  auto it = obj.find(key);  // end() for anything but an object
  return it == obj.end() || it->is_null() ? std::string("[]") : it->dump();
}

// --- Categories ---------------------------------------------------------------------------------

json list_categories(Call& ctx, const Args& a) {
  // The topic count is a subquery, so a category without topics is still listed, with 0.
  return site_rows(ctx, a,
                   "SELECT c.*, s.name AS site_name, (SELECT COUNT(*) FROM topics t WHERE "
                   "t.category_id=c.id) AS topic_count FROM categories c JOIN sites s ON "
                   "s.id=c.site_id WHERE (?1 IS NULL OR c.site_id=?1) ORDER BY s.name, c.name");
}

// Saves both new and existing categories: with an id it updates, without one it inserts, and
// either way the id is returned. The slug is derived from the name on each save, so renaming a
// category also changes its slug. An update does not touch the site.
json save_category(Call& ctx, const Args& a) {
  const json cat = a.value("category");
  auto lk = ctx.db->lock();
  const std::string name = platform::unicode::trim(platform::text_member(cat, "name"));
  // Tested after trimming, so a name of spaces alone is refused as well.
  if (name.empty()) throw Error("Name is required");
  const std::string slug = pipeline::slugify(name);
  const std::string description = platform::text_member(cat, "description");
  const auto site = db::int_member(cat, "site_id");
  // A new category needs its site: a first start without one is told what is missing.
  if (!site && !db::int_member(cat, "id")) throw Error(db::missing_field("site_id"));
  // The error code in the handler belongs to the connection's latest failed call, so it has to be
  // read while lk is still held and before anything else runs on the connection.
  try {
    if (auto id = db::int_member(cat, "id")) {
      lk->run("UPDATE categories SET name=?1, slug=?2, description=?3 WHERE id=?4",
              {name, slug, description, *id});
      return *id;
    }
    // Reached only without an id, and the check above has then made sure that `site` holds a
    // value.
    lk->run("INSERT INTO categories (site_id, name, slug, description) VALUES (?1,?2,?3,?4)",
            {*site, name, slug, description});
    return lk->last_insert_id();
  } catch (const std::exception&) {
    // Only the slug's uniqueness means a duplicate; any other refusal keeps its own text.
    if (sqlite3_extended_errcode(lk->handle()) == SQLITE_CONSTRAINT_UNIQUE)
      throw Error("A category with that name exists");
    throw;
  }
}

json delete_category(Call& ctx, const Args& a) {
  auto lk = ctx.db->lock();
  lk->run("DELETE FROM categories WHERE id=?1", {a.integer("id")});
  return nullptr;
}

// Folds only A to Z; every other byte has to match exactly. "Café" equals "CAFé" but not "CAFÉ",
// whose last letter has different bytes in UTF-8.
bool ascii_iequal(std::string_view x, std::string_view y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Taking an unsigned char keeps bytes above 127 positive, so both sides are compared on the
    // same scale.
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    if (lower(x[i]) != lower(y[i])) return false;
  }
  return true;
}

// Works in two passes: the first finds a site for each row, the second inserts. Rows with a blank
// name take part in the first pass too, so such a row still needs a known site even though it is
// skipped later.
json import_categories(Call& ctx, const Args& a) {
  const auto rows = a.values("rows");
  auto lk = ctx.db->lock();
  const auto sites = db::rows(lk, "SELECT id, name, domain FROM sites");
  // Every row's site is settled before anything is written: one unknown site stores nothing.
  std::vector<std::int64_t> site_of;
  for (const auto& r : rows) {
    const std::string site_name = platform::text_member(r, "site_name");
    std::optional<std::int64_t> found;
    for (const auto& s : sites) {
      // Either the site's name or its domain will do, and the first site that matches wins.
      if (ascii_iequal(site_name, platform::text_member(s, "name")) ||
          ascii_iequal(site_name, platform::text_member(s, "domain"))) {
        found = db::int_member(s, "id");
        break;
      }
    }
    if (!found) throw Error("Unknown site: " + site_name);
    // One entry per row, in row order: the second pass relies on site_of[i] belonging to rows[i].
    site_of.push_back(*found);
  }
  std::int32_t imported = 0, skipped = 0;
  // One transaction: the import lands whole or not at all. A row's refused insert is skipped;
  // a failure that ends the transaction itself ends the import.
  db::Transaction tx(lk.conn());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = platform::unicode::trim(platform::text_member(rows[i], "name"));
    if (name.empty()) {
      ++skipped;
      continue;
    }
    try {
      // OR IGNORE turns a uniqueness conflict into zero changed rows instead of an error, so n
      // tells the two outcomes apart. Three rows of which one is new, one blank and one already
      // there give "1 imported, 2 skipped".
      const auto n = lk->run(
          "INSERT OR IGNORE INTO categories (site_id, name, slug, description) VALUES "
          "(?1,?2,?3,?4)",
          {site_of[i], name, pipeline::slugify(name),
           platform::text_member(rows[i], "description")});
      (n == 1 ? imported : skipped) += 1;
    } catch (const std::exception&) {
      // SQLite is back in autocommit mode when the failure has rolled the transaction back. The
      // earlier inserts are gone then, and going on would store the remaining rows one by one
      // outside any transaction.
      if (sqlite3_get_autocommit(lk->handle())) throw;
      ++skipped;
    }
  }
  tx.commit();
  return std::to_string(imported) + " imported, " + std::to_string(skipped) + " skipped";
}

// --- Topics and clusters ------------------------------------------------------------------------

json list_topics(Call& ctx, const Args& a) {
  // The category name comes from a subquery instead of a join, so a topic without a category stays
  // in the list with a null name. published_count is the part of brief_count whose status is
  // 'published'.
  return site_rows(
      ctx, a,
      "SELECT t.*, s.name AS site_name, (SELECT COUNT(*) FROM briefs b WHERE b.topic_id=t.id) AS "
      "brief_count, (SELECT COUNT(*) FROM briefs b WHERE b.topic_id=t.id AND "
      "b.status='published') AS published_count, (SELECT name FROM categories WHERE "
      "id=t.category_id) AS category_name FROM topics t JOIN sites s ON s.id=t.site_id WHERE (?1 "
      "IS NULL OR t.site_id=?1) ORDER BY t.id DESC");
}

json get_topic(Call& ctx, const Args& a) {
  auto lk = ctx.db->lock();
  auto r = db::row(lk, "SELECT * FROM topics WHERE id=?1", {a.integer("id")});
  if (!r) throw Error("Topic not found");
  return *r;
}

// Updates the topic when an id is sent and inserts it otherwise, returning the id in both cases.
// The site is read only for a new topic; an update leaves it as it was.
json save_topic(Call& ctx, const Args& a) {
  const json t = a.value("topic");
  // A missing or non-text name is bound as NULL, not as an empty text, so the table's own rules
  // decide on it.
  const db::Param name = t.is_object() && t.contains("name") && t["name"].is_string()
                             ? db::Param(t["name"].get<std::string>())
                             : db::Param(nullptr);
  // The order is fixed by the SQL below: these nine values are ?1 to ?9 of the update, with the id
  // appended as ?10. In the insert the site id goes in front, which shifts them to ?2 to ?10.
  const db::Params fields = {name,
                             platform::text_member(t, "description"),
                             platform::text_member(t, "writing_instructions"),
                             json_list_text(t, "keywords"),
                             json_list_text(t, "cluster_ideas"),
                             int_or_null(t, "cluster_min"),
                             int_or_null(t, "cluster_max"),
                             text_or(t, "strategic_intent", "traffic"),
                             int_or_null(t, "category_id")};
  auto lk = ctx.db->lock();
  if (auto id = db::int_member(t, "id")) {
    // The topic and the category copy in what was made from it are saved together or not at all.
    db::Transaction tx(lk.conn());
    db::Params p = fields;
    p.push_back(*id);
    lk->run(
        "UPDATE topics SET name=?1, description=?2, writing_instructions=?3, keywords=?4, "
        "cluster_ideas=?5, cluster_min=?6, cluster_max=?7, strategic_intent=?8, category_id=?9 "
        "WHERE id=?10",
        p);
    // What was made from the topic follows its category.
    const db::Params copy = {int_or_null(t, "category_id"), *id};
    // When the topic has no category, json_set stores a JSON null under the key instead of
    // removing it, so a brief does not keep the old category.
    lk->run(
        "UPDATE briefs SET brief_content=json_set(brief_content,'$.blog_category_id',?1) WHERE "
        "topic_id=?2",
        copy);
    // Articles carry no topic of their own in this query; they are reached through the topic's
    // briefs.
    lk->run(
        "UPDATE articles SET category_id=?1 WHERE brief_id IN (SELECT id FROM briefs WHERE "
        "topic_id=?2)",
        copy);
    tx.commit();
    return *id;
  }
  db::Params p = {int_or_null(t, "site_id")};
  p.insert(p.end(), fields.begin(), fields.end());
  lk->run(
      "INSERT INTO topics (site_id, name, description, writing_instructions, keywords, "
      "cluster_ideas, cluster_min, cluster_max, strategic_intent, category_id) VALUES "
      "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)",
      p);
  return lk->last_insert_id();
}

json delete_topic(Call& ctx, const Args& a) {
  auto lk = ctx.db->lock();
  lk->run("DELETE FROM topics WHERE id=?1", {a.integer("id")});
  return nullptr;
}

json list_clusters(Call& ctx, const Args& a) {
  // published_count here counts articles and includes the scheduled ones, whereas the figure of
  // that name in list_topics counts briefs that are published.
  return site_rows(
      ctx, a,
      "SELECT cl.*, s.name AS site_name, (SELECT COUNT(*) FROM briefs b WHERE "
      "b.cluster_id=cl.id) AS brief_count, (SELECT COUNT(*) FROM articles a WHERE "
      "a.cluster_id=cl.id AND a.status IN ('published','scheduled')) AS published_count FROM "
      "clusters cl JOIN sites s ON s.id=cl.site_id WHERE (?1 IS NULL OR cl.site_id=?1) ORDER BY "
      "cl.id DESC");
}

json get_cluster(Call& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  // Held over both reads, so the cluster and its briefs come from the same moment.
  auto lk = ctx.db->lock();
  auto cluster = db::row(lk, "SELECT * FROM clusters WHERE id=?1", {id});
  if (!cluster) throw Error("Cluster not found");
  // The pillar sorts as 0 and everything else as 1, with the id deciding within each group: ids 4,
  // 5 and 6 with 5 as the pillar come back as 5, 4, 6.
  auto briefs = db::rows(lk,
                         "SELECT id, title, focus_keyword, article_type, content_intent, status, "
                         "scheduled_at, article_id FROM briefs WHERE cluster_id=?1 ORDER BY CASE "
                         "article_type WHEN 'pillar' THEN 0 ELSE 1 END, id",
                         {id});
  return {{"cluster", *cluster}, {"briefs", briefs}};
}

// --- Planning jobs ------------------------------------------------------------------------------

// The planning road: the topic's job status first, the screens told, then the job itself.
void start_topic_job(Call& ctx, std::int64_t topic_id, const char* status,
                     std::function<void(db::Db&)> job) {
  // Stored before the announcement, so a screen that reloads on it already finds the new status.
  // Spawning last also keeps the job from finishing before its starting status is written.
  set_topic(*ctx.db, topic_id, status);
  command::changed(ctx.app);
  spawn_bg(ctx.app, [db = ctx.db, job = std::move(job)] { job(*db); });
}

json topic_generate_cluster(Call& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  const bool from_suggestions = a.boolean("fromSuggestions");
  start_topic_job(ctx, id, "generating",
                  [=](db::Db& db) { generate_cluster(db, id, from_suggestions); });
  return nullptr;
}

json topic_generate_suggestions(Call& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  start_topic_job(ctx, id, "suggesting", [=](db::Db& db) { make_suggestions(db, id); });
  return nullptr;
}

// Replaces the stored list as a whole with the one sent, an empty list included. The topic's
// status is left alone.
json topic_save_suggestions(Call& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  const json list = a.values("suggestions");
  auto lk = ctx.db->lock();
  lk->run("UPDATE topics SET content_suggestions=?1 WHERE id=?2", {list.dump(), id});
  return nullptr;
}

json topic_expand(Call& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  const std::uint64_t count = a.count("count");
  // Both ends are allowed: 3 and 50 pass, 2 and 51 do not. The test comes before start_topic_job,
  // so a refused count leaves the topic's status unchanged.
  if (count < 3 || count > 50) throw Error("Choose 3-50 articles");
  start_topic_job(ctx, id, "expanding", [=](db::Db& db) { expand_topic(db, id, count); });
  return nullptr;
}

json site_ideas_generate(Call& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  {
    // The block ends the lock before the announcement and the spawn, so neither waits on it or
    // runs under it. The value written holds a status and no suggestions.
    auto lk = ctx.db->lock();
    set_site_setting(lk, site_id, "topic_suggestions", json{{"status", "generating"}});
  }
  command::changed(ctx.app);
  spawn_bg(ctx.app, [db = ctx.db, site_id] { make_site_ideas(*db, site_id); });
  return nullptr;
}

json site_ideas_save(Call& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const json list = a.values("suggestions");
  auto lk = ctx.db->lock();
  // site_idea_commit reads this same shape back: an object whose "suggestions" member is an array.
  // Changing it here means changing it there.
  set_site_setting(lk, site_id, "topic_suggestions",
                   json{{"status", "ready"}, {"suggestions", list}});
  return nullptr;
}

json site_ideas_discard(Call& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  auto lk = ctx.db->lock();
  // Passes no value for the setting, just as site_idea_commit does once the last idea has been
  // used.
  set_site_setting(lk, site_id, "topic_suggestions", std::nullopt);
  return nullptr;
}

// Turns one stored site idea into a topic, takes the idea off the site's list and starts the
// cluster job for the new topic. It returns the topic's id while that job may still be running.
json site_idea_commit(Call& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::string idea_id = a.text("suggestionId");
  std::int64_t topic_id = 0;
  {
    // Held from reading the settings until the shortened list is written back, so no other holder
    // of the lock can change the list in between and have its change overwritten.
    auto lk = ctx.db->lock();
    auto r = db::row(lk, "SELECT settings FROM sites WHERE id=?1", {site_id});
    if (!r) throw Error("Site not found");
    json settings;
    // A site without stored settings is read as an empty object and ends in "Suggestion not
    // found". Text that does not parse is reported as an Error with the parser's message.
    try {
      settings = platform::read_json_or_throw(db::str_member(*r, "settings").value_or("{}"));
    } catch (const json::exception& e) {
      throw Error(e.what());
    }
    json ideas_obj = settings.is_object() && settings.contains("topic_suggestions")
                         ? settings["topic_suggestions"]
                         : json();
    json list = ideas_obj.is_object() && ideas_obj.contains("suggestions")
                    ? ideas_obj["suggestions"]
                    : json();
    if (!list.is_array()) throw Error("Suggestion not found");
    // Only a text id can match: an idea whose id is a number is never found, whatever its digits.
    auto is_idea = [&](const json& s) {
      return s.is_object() && s.contains("id") && s["id"].is_string() && s["id"] == idea_id;
    };
    // Points into `list`, so `list` must stay unchanged until the insert has read the idea. That
    // is why the remaining ideas are collected in a separate array.
    const json* idea = nullptr;
    for (const auto& s : list)
      if (is_idea(s)) {
        idea = &s;
        break;
      }
    if (!idea) throw Error("Suggestion not found");
    // The row is created with the status 'generating' already set, so this command does not need
    // start_topic_job to write it.
    lk->run(
        "INSERT INTO topics (site_id, name, description, keywords, strategic_intent, "
        "category_id, status) VALUES (?1,?2,?3,?4,?5,?6,'generating')",
        {site_id,
         idea->contains("name") && (*idea)["name"].is_string()
             ? db::Param((*idea)["name"].get<std::string>())
             : db::Param(nullptr),
         platform::text_member(*idea, "description"), json_list_text(*idea, "keywords"),
         text_or(*idea, "strategic_intent", "traffic"), int_or_null(*idea, "blog_category_id")});
    topic_id = lk->last_insert_id();
    json rest = json::array();
    // Drops every idea with this id, not just the one inserted, so a repeated id does not leave a
    // second copy behind.
    for (const auto& s : list)
      if (!is_idea(s)) rest.push_back(s);
    if (rest.empty()) {
      set_site_setting(lk, site_id, "topic_suggestions", std::nullopt);
    } else {
      // Changes only the list inside the stored object, so its other members, such as the status,
      // are written back as they were.
      ideas_obj["suggestions"] = rest;
      set_site_setting(lk, site_id, "topic_suggestions", ideas_obj);
    }
  }
  command::changed(ctx.app);
  spawn_bg(ctx.app, [db = ctx.db, topic_id] { generate_cluster(*db, topic_id, false); });
  return topic_id;
}

// Asks the model for a proposal and returns the answer without storing anything. The site and the
// model settings are read in a block of their own, so the database lock is free again during the
// wait for the reply.
json autofill_topic(Call& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::string name = a.text("name");
  Llm llm;
  json site;
  {
    auto lk = ctx.db->lock();
    auto r = db::row(lk, "SELECT * FROM sites WHERE id=?1", {site_id});
    if (!r) throw Error("Site not found");
    site = std::move(*r);
    llm = Llm::from_settings(lk);
  }
  return ask(llm, cluster_prompts::autofill_prompt(name, text_or(site, "language", "nl"),
                                                   platform::text_member(site, "name"),
                                                   platform::text_member(site, "domain")));
}

// --- Keywords, years and the schedule ------------------------------------------------------------

json optimize_keywords(Call& ctx, const Args& a) {
  const bool secondary_only = a.boolean("secondaryOnly");
  std::vector<json> rows;
  {
    auto lk = ctx.db->lock();
    // A NULL focus keyword drops out as well, since comparing NULL with '' is not true in SQL. The
    // two id filters work independently: with both left out, the pending briefs of all sites are
    // taken.
    rows = db::rows(lk,
                    "SELECT b.id, b.site_id, b.focus_keyword, b.secondary_keywords, s.language, "
                    "s.country, s.serper_api_key FROM briefs b JOIN sites s ON s.id=b.site_id "
                    "WHERE b.status='pending' AND b.focus_keyword != '' AND (?1 IS NULL OR "
                    "b.site_id=?1) AND (?2 IS NULL OR b.topic_id=?2)",
                    {db::Param::from_json(optional_id(a, "siteId")),
                     db::Param::from_json(optional_id(a, "topicId"))});
  }
  if (rows.empty()) throw Error("No pending briefs to optimise");
  // Counted before `rows` is moved into the job. The command returns this number of briefs to work
  // on, not a number already done.
  const auto n = static_cast<std::int64_t>(rows.size());
  spawn_bg(ctx.app, [db = ctx.db, rows = std::move(rows), secondary_only] {
    optimize_keywords_job(*db, rows, secondary_only);
  });
  return n;
}

json fix_outdated_years_cmd(Call& ctx, const Args& a) {
  return fix_outdated_years(*ctx.db, a.integer("siteId"));
}

json list_agenda(Call& ctx, const Args& a) {
  auto lk = ctx.db->lock();
  // A brief without a planned date fails the first date test, as a comparison with NULL is not
  // true, and is kept only if it was created in the last 30 days. It is then sorted by its
  // creation time. The limit applies after sorting, so beyond 200 rows the latest ones fall away.
  // The left join keeps briefs that belong to no cluster.
  return db::rows(
      lk,
      "SELECT b.id, b.title, b.status, b.scheduled_at, b.created_at, b.published_at, "
      "b.article_type, b.content_intent, s.name AS site_name, cl.name AS cluster_name, "
      "(b.status='pending') AS is_estimate FROM briefs b JOIN sites s ON s.id=b.site_id LEFT "
      "JOIN clusters cl ON cl.id=b.cluster_id WHERE (?1 IS NULL OR b.site_id=?1) AND (?2 IS NULL "
      "OR b.cluster_id=?2) AND (b.scheduled_at >= date('now','-1 day') OR b.created_at >= "
      "date('now','-30 day')) ORDER BY COALESCE(b.scheduled_at, b.created_at) LIMIT 200",
      {db::Param::from_json(optional_id(a, "siteId")),
       db::Param::from_json(optional_id(a, "clusterId"))});
}

json replan_schedule(Call& ctx, const Args& a) {
  plan_schedule(*ctx.db, a.integer("siteId"));
  return nullptr;
}

}  // namespace

void register_commands(command::CommandTable& table) {
  // Handlers that start topic or site idea jobs are listed without Emits::changed because they
  // announce the change themselves, between storing the status and spawning the job. Edits that
  // are finished on return leave the announcement to the table.
  static const command::Entry entries[] = {
      // Category edits reach no other screen's data: they announce nothing.
      {"list_categories", Mode::sync, list_categories},
      {"save_category", Mode::sync, save_category},
      {"delete_category", Mode::sync, delete_category},
      {"import_categories", Mode::sync, import_categories},
      {"list_topics", Mode::sync, list_topics},
      {"get_topic", Mode::sync, get_topic},
      {"save_topic", Mode::sync, save_topic, Emits::changed},
      {"delete_topic", Mode::sync, delete_topic, Emits::changed},
      {"list_clusters", Mode::sync, list_clusters},
      {"get_cluster", Mode::sync, get_cluster},
      {"topic_generate_cluster", Mode::sync, topic_generate_cluster},
      {"topic_generate_suggestions", Mode::sync, topic_generate_suggestions},
      {"topic_save_suggestions", Mode::sync, topic_save_suggestions, Emits::changed},
      {"topic_expand", Mode::sync, topic_expand},
      {"site_ideas_generate", Mode::sync, site_ideas_generate},
      {"site_ideas_save", Mode::sync, site_ideas_save, Emits::changed},
      {"site_ideas_discard", Mode::sync, site_ideas_discard, Emits::changed},
      {"site_idea_commit", Mode::sync, site_idea_commit},
      {"autofill_topic", Mode::async, autofill_topic},
      {"optimize_keywords", Mode::sync, optimize_keywords},
      {"fix_outdated_years", Mode::sync, fix_outdated_years_cmd, Emits::changed},
      {"list_agenda", Mode::sync, list_agenda},
      {"replan_schedule", Mode::sync, replan_schedule, Emits::changed},
  };
  table.add(entries);
}

// Fills slots that other subsystems call, so it has to run before they first use them. The
// generate_cluster slot takes only a topic, so the lambda fixes from_suggestions to false, the
// same choice site_idea_commit makes.
void install_services() {
  lib::services().plan_schedule = plan_schedule;
  keyword_research::services().generate_cluster = [](db::Db& db, std::int64_t topic_id) {
    generate_cluster(db, topic_id, false);
  };
  lifecycle::services().enforce_current_year = [](const std::string& text,
                                                  const std::string& intent, int year) {
    return keywords::enforce_current_year(text, intent, year);
  };
}

}  // namespace topics

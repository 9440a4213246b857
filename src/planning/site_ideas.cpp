// Topic ideas for a whole site, kept under the site setting topic_suggestions.
#include "planning/topics.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/time.h"
#include "research/keywords.h"

namespace topics {
namespace {

// Stands in when the site row gives no integer total_posts_target.
constexpr std::int64_t kDefaultPostsTarget = 100;

// A COUNT query yields one row even when nothing matches, so the result of next() needs no test.
// Database errors pass to the caller.
std::int64_t count_of(db::Conn& c, const std::string& sql, const db::Params& params) {
  db::Cursor q(c, sql, params);
  q.next();
  return q.integer(0);
}

// The site's settings object; a missing or unreadable row reads as an empty one.
json settings_of(db::Conn& c, std::int64_t site_id) {
  try {
    auto r = db::row(c, "SELECT settings FROM sites WHERE id=?1", {site_id});
    if (r) {
      json parsed = platform::read_json(db::str_member(*r, "settings").value_or("{}"));
      if (parsed.is_object()) return parsed;
    }
  } catch (const std::exception&) {
    platform::log::ignored("unreadable site settings read as an empty object");
  }
  return json::object();
}

// The job's outcome lands only on the generating shape it was started for: a save, discard or
// commit made while it ran is the user's newer word.
void store_outcome(db::Conn& c, std::int64_t site_id, const json& outcome) {
  const json ideas = settings_of(c, site_id).value("topic_suggestions", json());
  // The check and the write below belong under one hold of the lock, which the caller keeps
  // through c; otherwise a save could slip in between and be overwritten.
  if (platform::text_member(ideas, "status") != "generating") return;
  set_site_setting(c, site_id, "topic_suggestions", outcome);
}

}  // namespace

// Rewrites the whole settings object to change one key, so the other keys survive only because
// they are read back first. An empty optional erases the key, and does nothing if it is absent; a
// JSON null is stored as a value.
void set_site_setting(db::Conn& c, std::int64_t site_id, const std::string& key,
                      const std::optional<json>& value) {
  json settings = settings_of(c, site_id);
  if (value)
    settings[key] = *value;
  else
    settings.erase(key);
  try {
    c.run("UPDATE sites SET settings=?1 WHERE id=?2", {settings.dump(), site_id});
  } catch (const std::exception&) {
    // Lost without a message: the commands that write here never fail.
  }
}

// Works in three steps: collect the site's state under the lock, ask the model without it, then
// take the lock again to match and store the ideas. A failure in any step is stored as the failed
// outcome and thrown on to the caller.
void make_site_ideas(db::Db& db, std::int64_t site_id) {
  try {
    cluster_prompts::SiteState state;
    std::string language, country;
    Llm llm;
    {
      auto lk = db.lock();
      auto site = db::row(lk, "SELECT * FROM sites WHERE id=?1", {site_id});
      if (!site) throw Error("site not found");
      auto categories = db::rows(lk, "SELECT * FROM categories WHERE site_id=?1", {site_id});
      if (categories.empty()) throw Error("Add at least one category first");
      const std::int64_t total =
          count_of(lk, "SELECT COUNT(*) FROM briefs WHERE site_id=?1", {site_id});
      const std::int64_t target =
          db::int_member(*site, "total_posts_target").value_or(kDefaultPostsTarget);
      // Computed wide so that no target near the integer limits wraps around.
      const __int128 remaining = static_cast<__int128>(target) - total;
      // With a target of 100 and 97 briefs the budget is 3; with 100 briefs or more the job stops
      // here. Past this line target is positive too, since a count is never below zero, so the
      // casts to size_t further down keep their values.
      if (remaining <= 0) throw Error("The total article target is already reached");
      const auto lists = registry_lists(lk, site_id, keywords::kExclusionListMax);
      for (const auto& cat : categories) {
        const std::int64_t cat_id = db::int_member(cat, "id").value_or(0);
        cluster_prompts::CategoryState cs;
        cs.name = platform::text_member(cat, "name");
        cs.slug = platform::text_member(cat, "slug");
        cs.description = platform::text_member(cat, "description");
        db::Cursor names(lk, "SELECT name FROM topics WHERE site_id=?1 AND category_id=?2",
                         {site_id, cat_id});
        while (names.next()) {
          // Rows whose name is not text still count, so topic_count can exceed the number of names
          // listed.
          ++cs.topic_count;
          if (names.type(0) == db::Cursor::Type::text) cs.topic_names.push_back(names.text(0));
        }
        try {
          // Counts by the topic's category, so briefs without a topic are in the site total but in
          // no category. A failed count reads as 0 and keeps the category in the prompt.
          cs.article_count = static_cast<std::size_t>(
              count_of(lk,
                       "SELECT COUNT(*) FROM briefs b JOIN topics t ON t.id=b.topic_id WHERE "
                       "t.category_id=?1",
                       {cat_id}));
        } catch (const std::exception&) {
          cs.article_count = 0;
        }
        state.categories.push_back(std::move(cs));
      }
      state.domain = platform::text_member(*site, "domain");
      state.exclusion = keywords::exclusion_prompt_text(lists.focus, lists.secondary);
      state.articles_generated = static_cast<std::size_t>(total);
      state.posts_target = static_cast<std::size_t>(target);
      state.budget = static_cast<std::size_t>(remaining);
      llm = Llm::from_settings(lk);
      language = db::str_member(*site, "language").value_or("nl");
      country = db::str_member(*site, "country").value_or("");
    }
    // The block above has ended and released the lock, so other database users are not held up
    // while the model answers.
    json reply = ask(llm, cluster_prompts::site_topics_prompt(language, country, state));

    auto lk = db.lock();
    // Read afresh, because categories may have changed while the model was answering.
    auto slugs = db::rows(lk, "SELECT id, slug FROM categories WHERE site_id=?1", {site_id});
    json ideas = review_items(reply, [&](json& idea, std::uint64_t at) {
      const std::string slug = platform::text_member(idea, "category_slug");
      // Stays null when the model names a slug that none of the site's categories has; the idea is
      // kept all the same.
      json category_id;
      for (const auto& s : slugs)
        if (s["slug"].is_string() && s["slug"] == slug) {
          category_id = s["id"];
          break;
        }
      idea["blog_category_id"] = category_id;
      idea["id"] = uid(at);
      idea["status"] = "approved";
    });
    store_outcome(lk, site_id,
                  json{{"generated_at", platform::time::rfc3339(platform::time::now())},
                       {"status", "ready"},
                       {"suggestions", ideas}});
  } catch (const std::exception& e) {
    // Unwinding has already destroyed whichever lock the try block held, so it can be taken again
    // here.
    auto lk = db.lock();
    store_outcome(lk, site_id, json{{"error", e.what()}, {"status", "failed"}});
    throw;
  }
}

}  // namespace topics

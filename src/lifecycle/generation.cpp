#include "lifecycle/generation.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "lifecycle/quality_run.h"
#include "lifecycle/services.h"
#include "lifecycle/status.h"
#include "lifecycle/text_helpers.h"
#include "model_services/llm.h"
#include "pipelines/engine.h"
#include "pipelines/pipelines.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/runtime.h"
#include "platform/time.h"
#include "platform/unicode.h"
#include "store/brief_answers.h"

using json = nlohmann::json;

namespace pipeline {
namespace {

namespace uc = platform::unicode;

// What the pass read under the lock at its start.
struct Loaded {
  json brief;
  json site;
  std::optional<json> topic;
  std::optional<Llm> llm;
  std::string llm_error;
  std::optional<std::string> openai_key, anthropic_key, serper_key, pixabay_key;
  std::string anthropic_model;
  std::uint32_t max_external_references = 0;
};

// An error that ends the pass after the brief already shows quality_check: the status stays
// for the stale reset, and the log says why.
[[noreturn]] void fail_logged(db::Db& db, std::int64_t brief_id, const std::exception& e) {
  {
    auto lk = db.lock();
    db::log(lk.conn(), brief_id, std::string("generation error: ") + e.what());
  }
  throw Error(e.what());
}

Loaded load(db::Db& db, std::int64_t brief_id) {
  Loaded l;
  auto lk = db.lock();
  auto& c = lk.conn();
  auto brief = db::row(c, "SELECT * FROM briefs WHERE id=?1", {brief_id});
  if (!brief) throw Error("brief not found");
  l.brief = std::move(*brief);
  std::int64_t site_id = db::int_member(l.brief, "site_id").value_or(0);
  auto site = db::row(c, "SELECT * FROM sites WHERE id=?1", {site_id});
  if (!site) {
    lk.unlock();
    // Nothing would ever move the brief out of writing otherwise: it has no started_at yet.
    set_status(db, brief_id, "failed", std::string("site not found"));
    throw Error("site not found");
  }
  l.site = std::move(*site);
  if (auto topic_id = db::int_member(l.brief, "topic_id")) {
    try {
      l.topic = db::row(c, "SELECT * FROM topics WHERE id=?1", {*topic_id});
    } catch (const std::exception&) {
      platform::log::ignored("the brief's topic could not be read; writing goes on without it");
    }
  }
  try {
    l.llm = Llm::from_settings(c);
  } catch (const std::exception& e) {
    l.llm_error = e.what();
  }
  l.openai_key = db::setting(c, "openai_api_key");
  l.anthropic_key = db::setting(c, "anthropic_api_key");
  l.anthropic_model = db::setting(c, "anthropic_model").value_or("claude-sonnet-5-5");
  auto site_serper = db::str_member(l.site, "serper_api_key");
  l.serper_key =
      site_serper && !site_serper->empty() ? site_serper : db::setting(c, "serper_api_key");
  l.pixabay_key = db::setting(c, "pixabay_api_key");
  if (auto m = db::setting(c, "max_external_references"))
    l.max_external_references = platform::numbers::parse_u32(*m).value_or(0);
  return l;
}

struct ArticleValues {
  std::string title, content, meta_title, meta_description, excerpt, featured_image_alt, faq;
  std::optional<std::string> featured_image;
};

ArticleValues derive(const flow::State& state, const json& brief, const std::string& intent,
                     int year, const std::function<void()>& before_wait) {
  const json& a = state.article;
  auto enforce = [&](const std::string& t) {
    return lifecycle::services().enforce_current_year(t, intent, year);
  };
  ArticleValues v;
  // Model HTML passes the sanitiser right before it is stored.
  v.content = flow::stored_content(platform::text_member(a, "content"), before_wait);
  auto title = a.find("title");
  v.title = enforce(title != a.end() && title->is_string() ? title->get<std::string>()
                                                           : platform::text_member(brief, "title"));
  v.meta_title = enforce(platform::text_member(a, "meta_title"));
  v.meta_description = enforce(platform::text_member(a, "meta_description"));
  v.excerpt = platform::text_member(a, "excerpt");
  if (v.excerpt.empty()) {
    std::string plain = html::text_of(v.content);
    v.excerpt = uc::length(plain) <= 49 ? "" : uc::substr(plain, 0, 200);
  }
  v.featured_image_alt = platform::text_member(a, "featured_image_alt");
  auto faq = a.find("faq_items");
  v.faq = faq != a.end() && faq->is_array()
              ? faq->dump(-1, ' ', false, json::error_handler_t::replace)
              : "[]";
  v.featured_image = state.featured_image;
  return v;
}

// Stores the article and moves the brief to quality_check in one transaction; the article id.
std::int64_t store(db::Db& db, std::int64_t brief_id, std::int64_t site_id, const json& brief,
                   const ArticleValues& v, const std::string& focus,
                   const std::vector<std::string>& secondary, const std::string& intent) {
  auto lk = db.lock();
  auto& c = lk.conn();
  db::Transaction tx(c);
  std::optional<std::int64_t> existing;
  if (auto id = db::int_member(brief, "article_id")) {
    try {
      auto r = db::rows(c, "SELECT COUNT(*) AS n FROM articles WHERE id=?1", {*id});
      if (!r.empty() && r[0].value("n", 0) >= 1) existing = id;
    } catch (const std::exception&) {
      platform::log::ignored("the brief's article could not be looked up; a new one is written");
    }
  }
  std::int64_t article_id;
  if (existing) {
    c.run(
        "UPDATE articles SET title=?1, content=?2, excerpt=?3, meta_title=?4, meta_description=?5, "
        "faq_items=?6, featured_image=COALESCE(?7, featured_image), "
        "featured_image_alt=COALESCE(NULLIF(?8,''), featured_image_alt), status='draft', "
        "updated_at=datetime('now') WHERE id=?9",
        {v.title, v.content, v.excerpt, v.meta_title, v.meta_description, v.faq, v.featured_image,
         v.featured_image_alt, *existing});
    article_id = *existing;
    c.run(
        "UPDATE briefs SET error=NULL, pending_article=NULL, pending_run=NULL, "
        "status='quality_check' WHERE id=?1",
        {brief_id});
    db::drop_brief_answers(c, brief_id);
    db::log(c, brief_id, "received rewritten article, running quality checks");
  } else {
    std::string slug =
        unique_slug(c, site_id, slugify(focus.empty() ? v.title : focus), std::nullopt);
    json content = db::json_col(brief, "brief_content");
    std::optional<std::int64_t> category =
        content.is_object() ? db::int_member(content, "blog_category_id") : std::nullopt;
    c.run(
        "INSERT INTO articles (site_id, brief_id, title, slug, content, excerpt, meta_title, "
        "meta_description, focus_keyword, secondary_keywords, article_type, faq_items, "
        "featured_image, featured_image_alt, status, publish_at, cluster_id, category_id, "
        "content_intent) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,'draft',?15,?16,?17,?18)",
        {site_id, brief_id, v.title, slug, v.content, v.excerpt, v.meta_title, v.meta_description,
         focus, json(secondary).dump(-1, ' ', false, json::error_handler_t::replace),
         db::str_member(brief, "article_type"), v.faq, v.featured_image, v.featured_image_alt,
         db::str_member(brief, "scheduled_at"), db::int_member(brief, "cluster_id"), category,
         intent});
    article_id = c.last_insert_id();
    c.run(
        "UPDATE briefs SET article_id=?1, error=NULL, pending_article=NULL, pending_run=NULL, "
        "status='quality_check' WHERE id=?2",
        {article_id, brief_id});
    db::drop_brief_answers(c, brief_id);
    db::log(c, brief_id, "received article, running quality checks");
  }
  tx.commit();
  return article_id;
}

// The brief's focus and secondary keywords with the current year enforced.
std::pair<std::string, std::vector<std::string>> keywords_of(const json& brief,
                                                             const std::string& intent, int year) {
  auto enforce = [&](const std::string& t) {
    return lifecycle::services().enforce_current_year(t, intent, year);
  };
  std::vector<std::string> secondary;
  json list = platform::read_json(platform::text_member(brief, "secondary_keywords", "[]"));
  if (list.is_array() &&
      std::all_of(list.begin(), list.end(), [](const json& v) { return v.is_string(); }))
    for (const auto& k : list) secondary.push_back(enforce(k.get<std::string>()));
  return {enforce(platform::text_member(brief, "focus_keyword")), std::move(secondary)};
}

// What of the brief a pass writes from. Work kept from a pass is used only while these are as
// they were: after an edit the user asks for another article than the one paid for.
json inputs_of(const json& brief) {
  json out = json::object();
  for (const char* column : {"site_id", "title", "focus_keyword", "secondary_keywords",
                             "article_type", "content_intent", "notes", "template_id", "topic_id",
                             "cluster_id", "brief_content"})
    out[column] = brief.value(column, json());
  // A type the store does not know reads as "general" from its next start on: the same brief.
  static const std::set<std::string> known = {"pillar", "cluster", "product", "general"};
  if (!out["article_type"].is_string() || !known.contains(out["article_type"].get<std::string>()))
    out["article_type"] = "general";
  return out;
}

// Whether work kept as `kept` was made from the brief as it stands. Work kept before the
// inputs were recorded with it counts as made from it.
bool made_from(const json& kept, const json& brief) {
  auto it = kept.find("inputs");
  return it == kept.end() || *it == inputs_of(brief);
}

// What finish needs of a run, kept on the brief while the answer waits for the sanitiser.
json pending_of(const flow::State& state, int year, const json& brief) {
  return {{"article", state.article},
          {"featured_image", state.featured_image ? json(*state.featured_image) : json()},
          {"lesson_ids", state.lesson_ids},
          {"year", year},
          {"inputs", inputs_of(brief)}};
}

// Keeps `kept` on the brief with `sql` (?1 the JSON text, ?2 the brief), waiting out a busy
// database: what a restart would lose.
void keep_on_brief(db::Db& db, std::int64_t brief_id, const char* sql, const json& kept) {
  const std::string text = kept.dump(-1, ' ', false, json::error_handler_t::replace);
  try {
    db::write_paid(db, [&](db::Conn& c) { c.run(sql, {text, brief_id}); });
  } catch (const std::exception&) {
    platform::log::ignored("the answer still waits in memory, as it would without the copy");
  }
}

// Keeps the run's answer for the store; the run it came from is over.
void keep_pending(db::Db& db, std::int64_t brief_id, const json& pending) {
  keep_on_brief(db, brief_id, "UPDATE briefs SET pending_article=?1, pending_run=NULL WHERE id=?2",
                pending);
}

// What a pass needs to go on after its last finished step.
struct PendingRun {
  std::vector<flow::Step> done_steps;  // the pipeline's first steps, as they ran
  flow::State state;                   // what they left
  int year = 0;
  std::optional<RewriteRequest> rewrite;
};

json pending_run_json(const std::vector<flow::Step>& steps, std::size_t done,
                      const flow::State& state, int year,
                      const std::optional<RewriteRequest>& rewrite, const json& brief) {
  const std::vector<flow::Step> done_steps(steps.begin(),
                                           steps.begin() + static_cast<std::ptrdiff_t>(done));
  return {{"done_steps", flow::write_steps_json(done_steps)},
          {"state", flow::state_json(state)},
          {"year", year},
          {"rewrite", rewrite ? json{{"feedback", rewrite->feedback},
                                     {"previous_content", rewrite->previous_content}}
                              : json()},
          {"inputs", inputs_of(brief)}};
}

// The run kept on the brief; none when there is none, it cannot be read or the brief was edited
// since.
std::optional<PendingRun> pending_run_of(const json& brief) {
  const json kept = platform::read_json(platform::text_member(brief, "pending_run"));
  if (!kept.is_object() || !made_from(kept, brief)) return std::nullopt;
  PendingRun run;
  try {
    run.done_steps = flow::read_steps(kept.value("done_steps", json::array()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  run.state = flow::state_of(kept.value("state", json()));
  run.year = db::int_member(kept, "year").value_or(platform::time::current_year());
  if (auto r = kept.find("rewrite"); r != kept.end() && r->is_object())
    run.rewrite = RewriteRequest{platform::text_member(*r, "feedback"),
                                 platform::text_member(*r, "previous_content")};
  return run;
}

// Whether the pipeline still starts with the steps the kept run did: an edit there asks for
// work of another kind than was kept.
bool goes_on_from(const std::vector<flow::Step>& steps, const std::vector<flow::Step>& done) {
  return done.size() <= steps.size() && std::equal(done.begin(), done.end(), steps.begin());
}

void drop_pending(db::Db& db, std::int64_t brief_id) {
  auto lk = db.lock();
  try {
    db::Transaction tx(lk);
    lk->run("UPDATE briefs SET pending_article=NULL, pending_run=NULL WHERE id=?1", {brief_id});
    db::drop_brief_answers(lk, brief_id);
    tx.commit();
  } catch (const std::exception&) {
    platform::log::ignored("a refused answer left on the brief is refused again at start-up");
  }
}

// The pass after the pipeline: stored article, quality run, review decision. `keep` puts the
// answer on the brief; it runs before anything waits (empty when the answer is kept already).
PassResult finish(db::Db& db, std::int64_t brief_id, const Loaded& l, const flow::State& state,
                  int year, const std::function<void()>& keep) {
  const json& brief = l.brief;
  const std::int64_t site_id = db::int_member(brief, "site_id").value_or(0);
  const json site_settings = db::json_col(l.site, "settings");
  const std::string intent = platform::text_member(brief, "content_intent", "informational");
  auto [focus, secondary] = keywords_of(brief, intent, year);
  bool kept = !keep;
  auto keep_once = [&] {
    if (kept) return;
    keep();
    kept = true;
  };
  ArticleValues v;
  try {
    v = derive(state, brief, intent, year, keep_once);
  } catch (const std::exception& e) {
    // Refused for its content: the answer goes, and the brief says why.
    drop_pending(db, brief_id);
    set_status(db, brief_id, "failed", std::string(e.what()));
    throw Error(e.what());
  }
  std::int64_t article_id = 0;
  try {
    // A busy database says nothing of the answer: it is waited out, the answer kept meanwhile.
    db::wait_out_busy(
        [&] { article_id = store(db, brief_id, site_id, brief, v, focus, secondary, intent); },
        keep_once);
  } catch (const std::exception& e) {
    // Nor does any other failure to store it: the answer stays on the brief for the next start.
    keep_once();
    // Nothing was stored; a brief left in writing would wait half an hour for the stale reset.
    set_status(db, brief_id, "failed", std::string(e.what()));
    throw Error(e.what());
  }

  lifecycle::services().record_lesson_usage(db, article_id, state.lesson_ids);
  QualityRun q;
  try {
    q = run_quality(db, article_id);
  } catch (const std::exception& e) {
    fail_logged(db, brief_id, e);
  }
  lifecycle::services().update_lesson_stats(db, article_id, q.score);
  if (!q.passed) {
    try {
      lifecycle::services().learn_from_failed_article(db, article_id);
    } catch (const std::exception&) {
      platform::log::ignored("learning is a side road; the decision follows regardless");
    }
  }
  PassResult result;
  result.article_id = article_id;
  try {
    result.next = review_decision(db, site_settings, brief_id, article_id, q.score, q.passed);
  } catch (const std::exception& e) {
    fail_logged(db, brief_id, e);
  }
  return result;
}

bool kept_answer(const json& brief) {
  const json kept = platform::read_json(platform::text_member(brief, "pending_article"));
  return kept.is_object() && made_from(kept, brief);
}

// Stores the answer kept on the brief as the pass that paid for it would have, without asking
// the model again.
PassResult store_kept(db::Db& db, std::int64_t brief_id, const Loaded& l) {
  const json kept = platform::read_json(platform::text_member(l.brief, "pending_article"));
  flow::State state;
  state.article = kept.value("article", json::object());
  if (auto image = db::str_member(kept, "featured_image")) state.featured_image = *image;
  if (auto ids = kept.find("lesson_ids"); ids != kept.end() && ids->is_array())
    for (const auto& id : *ids)
      if (id.is_number_integer()) state.lesson_ids.push_back(id.get<std::int64_t>());
  const int year = db::int_member(kept, "year").value_or(platform::time::current_year());
  {
    auto lk = db.lock();
    db::log(lk.conn(), brief_id,
            "storing the answer kept on the brief; the model is not asked again");
  }
  return finish(db, brief_id, l, state, year, {});
}

}  // namespace

std::string score_text(double score) {
  return fmt::format("{}", score);
}

PassResult generate_once(const db::DbPtr& dbp, std::int64_t brief_id,
                         const std::optional<RewriteRequest>& requested) {
  db::Db& db = *dbp;
  Loaded l = load(db, brief_id);
  // A kept answer was paid for: it becomes the article rather than being asked for again.
  if (!requested && kept_answer(l.brief)) return store_kept(db, brief_id, l);
  // So was a run cut short: it goes on after its last finished step, as the pass it was.
  std::optional<PendingRun> pending = requested ? std::nullopt : pending_run_of(l.brief);
  const std::optional<RewriteRequest> rewrite = pending ? pending->rewrite : requested;
  if (!l.llm) {
    set_status(db, brief_id, "failed", l.llm_error);
    throw Error(l.llm_error);
  }
  set_status(db, brief_id, rewrite ? "rewriting" : "writing");
  {
    auto lk = db.lock();
    try {
      lk->run("UPDATE briefs SET started_at=datetime('now') WHERE id=?1", {brief_id});
    } catch (const std::exception&) {
      platform::log::ignored("the start time could not be recorded");
    }
  }

  const json& brief = l.brief;
  json site_settings = db::json_col(l.site, "settings");
  const std::string intent = platform::text_member(brief, "content_intent", "informational");
  const bool is_product =
      db::str_member(brief, "article_type") == std::optional<std::string>("product");
  const std::string kind = rewrite ? "rewrite" : is_product ? "product" : "article";
  auto loaded = flow::load_steps(db, kind, db::int_member(l.site, "id"));
  const bool goes_on = pending && goes_on_from(loaded.steps, pending->done_steps);
  // A run that goes on keeps its year: the steps done wrote with it.
  const int year = goes_on ? pending->year : platform::time::current_year();
  auto enforce = [&](const std::string& t) {
    return lifecycle::services().enforce_current_year(t, intent, year);
  };
  {
    auto lk = db.lock();
    std::size_t enabled = 0;
    for (const auto& s : loaded.steps) enabled += s.enabled ? 1 : 0;
    std::string line = fmt::format("pipeline: {} ({}, {} steps)", kind, loaded.source, enabled);
    if (goes_on && !pending->done_steps.empty())
      line += fmt::format(", going on after '{}' with what the steps before kept on the brief",
                          pending->done_steps.back().display_name());
    db::log(lk.conn(), brief_id, line);
  }

  flow::Env env;
  env.llm = *l.llm;
  env.anthropic_model = l.anthropic_model;
  env.openai_key = l.openai_key;
  env.anthropic_key = l.anthropic_key;
  env.serper_key = l.serper_key;
  env.pixabay_key = l.pixabay_key;
  env.lang = platform::text_member(l.site, "language", "nl");
  env.country = platform::text_member(l.site, "country", "nl");
  env.title = enforce(platform::text_member(brief, "title"));
  std::tie(env.focus_keyword, env.secondary_keywords) = keywords_of(brief, intent, year);
  env.content_intent = intent;
  env.year = year;
  env.max_external_references = l.max_external_references;
  env.brief = brief;
  env.site = l.site;
  env.site_settings = site_settings;
  env.topic = l.topic;
  env.db = dbp;
  env.brief_id = brief_id;
  env.rewrite = rewrite;
  env.is_product = is_product;

  flow::State state;
  try {
    // Each finished step's work is kept before the next one starts: a restart in any later
    // step, or in any of its waits, goes on from there.
    auto keep_run = [&](std::size_t done, const flow::State& s) {
      keep_on_brief(db, brief_id, "UPDATE briefs SET pending_run=?1 WHERE id=?2",
                    pending_run_json(loaded.steps, done, s, year, rewrite, brief));
    };
    state = goes_on ? flow::run(env, loaded.steps, std::move(pending->state),
                                pending->done_steps.size(), keep_run)
                    : flow::run(env, loaded.steps, {}, 0, keep_run);
  } catch (const std::exception& e) {
    set_status(db, brief_id, "failed", std::string(e.what()));
    throw Error(e.what());
  }

  return finish(db, brief_id, l, state, year,
                [&] { keep_pending(db, brief_id, pending_of(state, year, brief)); });
}

PassResult resume_once(const db::DbPtr& dbp, std::int64_t brief_id) {
  db::Db& db = *dbp;
  Loaded l = load(db, brief_id);
  if (kept_answer(l.brief)) return store_kept(db, brief_id, l);
  if (pending_run_of(l.brief)) return generate_once(dbp, brief_id, std::nullopt);
  throw Error("No answer kept before a restart waits for this brief.");
}

std::string review_mode(db::Conn& c, const json& site_settings) {
  auto valid = [](const std::string& m) {
    return m == "smart" || m == "draft" || m == "autopilot";
  };
  if (site_settings.is_object())
    if (auto m = db::str_member(site_settings, "review_mode"); m && valid(*m)) return *m;
  if (auto m = db::setting(c, "review_mode"); m && valid(*m)) return *m;
  return "smart";
}

std::optional<RewriteRequest> review_decision(db::Db& db, const json& site_settings,
                                              std::int64_t brief_id, std::int64_t article_id,
                                              double score, bool passed) {
  std::string mode;
  std::int64_t limit = 1;
  bool publish_on_fail = false;
  std::int64_t retries = 0;
  {
    auto lk = db.lock();
    auto& c = lk.conn();
    mode = review_mode(c, site_settings);
    if (auto v = db::setting(c, "autopilot_rewrites"))
      if (auto n = platform::numbers::parse_i64(*v)) limit = std::clamp<std::int64_t>(*n, 0, 3);
    publish_on_fail = db::setting(c, "autopilot_on_fail") == std::optional<std::string>("publish");
    try {
      if (auto r = db::row(c, "SELECT retry_count FROM briefs WHERE id=?1", {brief_id}))
        retries = db::int_member(*r, "retry_count").value_or(0);
    } catch (const std::exception&) {
      platform::log::ignored("the retry count could not be read; it counts as none");
    }
  }
  const std::string s = score_text(score);

  if (mode == "autopilot" && retries < limit && !passed) {
    std::string feedback = quality_feedback(db, article_id);
    auto lk = db.lock();
    auto& c = lk.conn();
    c.run("UPDATE briefs SET retry_count=retry_count+1 WHERE id=?1", {brief_id});
    db::log(c, brief_id,
            fmt::format("autopilot: quality {} is below the threshold, rewriting ({}/{})", s,
                        retries + 1, limit));
    std::string content;
    try {
      if (auto r = db::row(c, "SELECT content FROM articles WHERE id=?1", {article_id}))
        content = db::str_member(*r, "content").value_or("");
    } catch (const std::exception&) {
      platform::log::ignored("the article content could not be read; it counts as empty");
    }
    return RewriteRequest{std::move(feedback), std::move(content)};
  }

  const char* approve =
      "UPDATE briefs SET status='approved', approved_at=datetime('now') WHERE id=?1";
  const char* hold = "UPDATE briefs SET status='pending_approval' WHERE id=?1";
  const char* sql;
  std::string line;
  if (mode == "draft") {
    sql = hold;
    line = fmt::format("draft mode (quality {}) -> waiting for your review", s);
  } else if (passed) {
    sql = approve;
    line = fmt::format("quality passed ({}) -> approved", s);
  } else if (mode == "autopilot" && publish_on_fail) {
    sql = approve;
    line = fmt::format(
        "autopilot: quality {} still below the threshold after {} rewrite(s) -> approved anyway", s,
        retries);
  } else {
    sql = hold;
    line = fmt::format("quality below threshold ({}) -> pending approval", s);
  }
  auto lk = db.lock();
  lk->run(sql, {brief_id});
  db::log(lk.conn(), brief_id, line);
  return std::nullopt;
}

std::int64_t generate_with(const db::DbPtr& db, std::int64_t brief_id,
                           std::optional<RewriteRequest> rewrite) {
  for (;;) {
    PassResult pass = generate_once(db, brief_id, rewrite);
    if (!pass.next) return pass.article_id;
    rewrite = std::move(pass.next);
  }
}

bool wants_auto_publish(db::Db& db, std::int64_t brief_id) {
  try {
    auto lk = db.lock();
    auto& c = lk.conn();
    auto r = db::row(c,
                     "SELECT b.status, s.settings FROM briefs b JOIN sites s ON s.id=b.site_id "
                     "WHERE b.id=?1",
                     {brief_id});
    if (!r || db::str_member(*r, "status") != std::optional<std::string>("approved")) return false;
    std::string mode = review_mode(c, db::json_col(*r, "settings"));
    if (mode == "draft") return false;
    if (mode == "autopilot") return true;
    return db::setting(c, "auto_publish") == std::optional<std::string>("1");
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace pipeline

namespace lifecycle {

namespace {

// Runs `work` (which returns the article id) as the brief's detached generation task: publishes
// when allowed, then "data-changed".
void spawn_held(command::App& app, db::DbPtr db, std::int64_t brief_id,
                std::function<std::int64_t()> work, std::shared_ptr<void> hold) {
  platform::runtime::spawn(
      [&app, db, brief_id, work = std::move(work), hold = std::move(hold)]() mutable {
        try {
          std::int64_t article_id = work();
          if (pipeline::wants_auto_publish(*db, brief_id)) {
            try {
              lifecycle::services().do_publish(*db, article_id, std::nullopt);
            } catch (const std::exception&) {
              platform::log::ignored("publishing records its own outcome");
            }
          }
        } catch (const std::exception&) {
          platform::log::ignored("the pass recorded the failure on the brief");
        }
        hold.reset();
        changed(app);
      });
}

}  // namespace

void spawn_generate_held(command::App& app, db::DbPtr db, std::int64_t brief_id,
                         std::optional<pipeline::RewriteRequest> rewrite,
                         std::shared_ptr<void> hold) {
  spawn_held(
      app, db, brief_id,
      [db, brief_id, rewrite = std::move(rewrite)]() mutable {
        return pipeline::generate_with(db, brief_id, std::move(rewrite));
      },
      std::move(hold));
}

bool spawn_generate(command::App& app, db::DbPtr db, std::int64_t brief_id,
                    std::optional<pipeline::RewriteRequest> rewrite) {
  auto hold = hold_brief(brief_id);
  if (!hold) return false;
  spawn_generate_held(app, std::move(db), brief_id, std::move(rewrite), std::move(hold));
  return true;
}

void resume_pending(command::App& app, const db::DbPtr& db) {
  std::vector<std::int64_t> ids;
  {
    auto lk = db->lock();
    // Work kept from before an edit of the brief is not taken up: that brief starts afresh.
    for (const auto& r : db::rows(lk.conn(),
                                  "SELECT * FROM briefs WHERE pending_article IS NOT NULL OR "
                                  "(pending_run IS NOT NULL AND status='pending')"))
      if (auto id = db::int_member(r, "id");
          id && (pipeline::kept_answer(r) || pipeline::pending_run_of(r)))
        ids.push_back(*id);
  }
  for (std::int64_t id : ids) {
    auto hold = hold_brief(id);
    if (!hold) continue;
    spawn_held(
        app, db, id,
        [db, id] {
          pipeline::PassResult pass = pipeline::resume_once(db, id);
          return pass.next ? pipeline::generate_with(db, id, std::move(pass.next))
                           : pass.article_id;
        },
        std::move(hold));
  }
}

}  // namespace lifecycle

// The background planning jobs of one topic: the cluster plan, article suggestions and
// expansion, with the secondary-keyword top-up they share.
#include <algorithm>

#include "planning/schedule.h"
#include "planning/topics.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/time.h"
#include "research/keywords.h"

namespace topics {
namespace {

using cluster_prompts::PromptPair;
using cluster_prompts::Suggestion;

// With 45 approved suggestions the model is asked three times, for 20, 20 and 5.
constexpr std::size_t kSuggestionBatch = 20;
// Together with the pillar, which the same first request asks for, this makes 20 articles.
constexpr std::size_t kFirstBatchCount = 19;
// Bounds the model calls of one batched plan: the first request plus at most six more, even if the
// minimum is still not reached.
constexpr int kMaxFollowUps = 6;

// The approved suggestions that read as records, the first pillar moved to the front.
std::vector<Suggestion> approved_suggestions(const json& topic) {
  // A column that holds no list gives an empty result, which plan_from_suggestions turns into its
  // error.
  json list = db::json_col(topic, "content_suggestions");
  std::vector<Suggestion> out;
  if (!list.is_array()) return out;
  for (const auto& e : list) {
    if (!e.is_object() || platform::text_member(e, "status") != "approved") continue;
    try {
      out.push_back(cluster_prompts::read_suggestion(e));
    } catch (const std::exception&) {
      platform::log::ignored("a suggestion that does not read is left out of the plan");
    }
  }
  auto pillar = std::find_if(out.begin(), out.end(),
                             [](const Suggestion& s) { return s.article_type == "pillar"; });
  // Rotating keeps the order of the others: A, B, P, C becomes P, A, B, C. The pillar must come
  // first because only the first batch's reply is searched for one.
  if (pillar != out.end()) std::rotate(out.begin(), pillar, pillar + 1);
  return out;
}

constexpr const char* kNoPillar = "The model returned no pillar article";

// A reply without articles adds none; articles in any other shape than a list would be lost
// without a word, so that plan is refused.
void append_articles(json& into, const json& reply) {
  auto it = reply.find("cluster_articles");
  if (it == reply.end() || it->is_null()) return;
  if (!it->is_array()) throw Error("The model returned no list of cluster articles");
  for (const auto& a : *it) into.push_back(a);
}

// Anything but an object becomes a null value, so a missing pillar shows up in a single place, the
// is_object check of generate_cluster_inner.
json pillar_of(const json& reply) {
  auto it = reply.find("pillar");
  return it != reply.end() && it->is_object() ? *it : json();
}

struct Plan {
  json pillar;  // null when the model gave none
  json articles = json::array();
};

Plan plan_from_suggestions(const Ctx& ctx) {
  auto suggestions = approved_suggestions(ctx.topic);
  if (suggestions.empty()) throw Error("No approved suggestions");
  Plan plan;
  // Here `at` is the offset into the suggestions and `i` the batch number; the min keeps the last,
  // shorter batch inside the vector.
  for (std::size_t at = 0, i = 0; at < suggestions.size(); at += kSuggestionBatch, ++i) {
    const auto end = std::min(suggestions.size(), at + kSuggestionBatch);
    std::vector<Suggestion> batch(suggestions.begin() + at, suggestions.begin() + end);
    json reply = ask(ctx.llm, cluster_prompts::from_suggestions_prompt(ctx.input, batch, i == 0));
    // A pillar in a later reply is ignored, so a plan cannot end up with two.
    if (i == 0) plan.pillar = pillar_of(reply);
    append_articles(plan.articles, reply);
  }
  return plan;
}

Plan plan_in_batches(const Ctx& ctx) {
  Plan plan;
  json reply =
      ask(ctx.llm, cluster_prompts::cluster_batch_prompt(ctx.input, 1, kFirstBatchCount, {}));
  plan.pillar = pillar_of(reply);
  append_articles(plan.articles, reply);
  const std::uint64_t max = ctx.input.max_articles;
  for (int follow_up = 0; follow_up < kMaxFollowUps; ++follow_up) {
    // The extra one stands for the pillar, which is not in the article list but counts towards the
    // minimum and maximum.
    const std::uint64_t total = plan.articles.size() + 1;
    if (total >= ctx.input.min_articles) break;
    // Asks for what still fits, at most 20 at a time: with a maximum of 35 and 20 present it asks
    // for 15. If the maximum is reached while the minimum is not, it asks for one, which also
    // keeps the subtraction from wrapping below zero.
    const std::uint64_t count = max > total ? std::min<std::uint64_t>(max - total, 20) : 1;
    // Rebuilt each round from the whole plan, so the keywords of earlier follow-ups are avoided
    // too, not just those of the first batch.
    std::vector<std::string> avoid;
    for (const auto& a : plan.articles)
      if (a.is_object() && a.contains("focus_keyword") && a["focus_keyword"].is_string())
        avoid.push_back(a["focus_keyword"].get<std::string>());
    json next =
        ask(ctx.llm, cluster_prompts::cluster_batch_prompt(ctx.input, follow_up + 2, count, avoid));
    auto it = next.find("cluster_articles");
    // A follow-up that brings nothing usable ends the loop and keeps the articles gathered so far,
    // where a malformed first reply fails the whole plan.
    if (it == next.end() || !it->is_array() || it->empty()) break;
    append_articles(plan.articles, next);
  }
  return plan;
}

Plan plan_at_once(const Ctx& ctx) {
  json reply = ask(ctx.llm, {cluster_prompts::cluster_system_prompt(ctx.input),
                             cluster_prompts::cluster_user_prompt(ctx.input)});
  Plan plan;
  plan.pillar = pillar_of(reply);
  append_articles(plan.articles, reply);
  return plan;
}

// The name comes from the pillar's title, or from the topic's name when that title is blank. A
// missing intent counts as informational before the year is enforced.
std::string cluster_name(const Ctx& ctx, const json& pillar) {
  std::string intent = platform::text_member(pillar, "content_intent");
  if (intent.empty()) intent = "informational";
  std::string source = platform::text_member(pillar, "title");
  if (platform::unicode::trim(source).empty()) source = ctx.input.name;
  return keywords::sentence_case(
      keywords::enforce_current_year(source, intent, platform::time::current_year()));
}

std::string message_of(const std::exception& e) {
  return e.what();
}

}  // namespace

// Turns the model's suggestions into items that `stamp` completes. A null entry becomes an empty
// object and is stamped as well; other non-objects are dropped.
json review_items(const json& reply,
                  const std::function<void(json& item, std::uint64_t at)>& stamp) {
  json out = json::array();
  auto it = reply.find("suggestions");
  if (it == reply.end() || !it->is_array()) return out;
  std::uint64_t at = 0;
  for (const auto& e : *it) {
    if (e.is_object() || e.is_null()) {
      json item = e.is_null() ? json::object() : e;
      stamp(item, at);
      out.push_back(std::move(item));
    }
    // Skipped entries count too, so `at` is the position in the reply: for an object, a string and
    // a null, the stamps get 0 and 2.
    ++at;
  }
  return out;
}

// The job is moved into the task, but `app` is held by reference and must outlive it.
void spawn_bg(command::App& app, std::function<void()> job) {
  platform::runtime::spawn([&app, job = std::move(job)] {
    try {
      job();
    } catch (const std::exception&) {
      platform::log::ignored("a planning job ended with an error it stored itself");
    }
    // Runs after success and after a caught failure alike, since a failed job has also changed
    // what its topic shows.
    command::changed(app);
  });
}

json ask(const Llm& llm, const PromptPair& pair) {
  return llm.json(pair.system, pair.user, 0.7);
}

void top_up(db::Db& db, const Ctx& ctx, const std::vector<std::int64_t>& brief_ids) {
  {
    auto lk = db.lock();
    // Only a stored "0" switches the top-up off; a setting that was never stored leaves it on.
    if (db::setting(lk, "keyword_topup") == std::optional<std::string>("0")) return;
  }
  for (std::int64_t id : brief_ids) {
    std::string focus;
    std::vector<std::string> current;
    try {
      // The lock lasts only for this try block, so it is not held while top_up_secondary runs for
      // the brief.
      auto lk = db.lock();
      auto r =
          db::row(lk, "SELECT focus_keyword, secondary_keywords FROM briefs WHERE id=?1", {id});
      if (!r) continue;
      focus = platform::text_member(*r, "focus_keyword");
      current = platform::string_array(db::json_col(*r, "secondary_keywords"))
                    .value_or(std::vector<std::string>{});
    } catch (const std::exception&) {
      platform::log::ignored("a brief could not be read for the keyword top-up");
      continue;
    }
    auto topped =
        keywords::top_up_secondary(current, focus, ctx.language, ctx.country, ctx.serper_key);
    // An unchanged list is not written back.
    if (topped != current) write_secondary(db, ctx.site_id, id, topped, ctx.topic_id);
  }
}

// Works in three stages: the model calls run without the lock, the result is written in one
// transaction, and the top-up and scheduling follow once the briefs are committed. Returns the
// number of briefs written, pillar included.
std::int64_t generate_cluster_inner(db::Db& db, std::int64_t topic_id, bool from_suggestions) {
  const Ctx ctx = load_ctx(db, topic_id);
  // Approved suggestions take precedence over size; otherwise a topic of at most 20 articles fits
  // one request and a larger one is split.
  Plan plan = from_suggestions               ? plan_from_suggestions(ctx)
              : ctx.input.max_articles <= 20 ? plan_at_once(ctx)
                                             : plan_in_batches(ctx);
  if (!plan.pillar.is_object()) throw Error(kNoPillar);

  std::vector<std::int64_t> written;
  {
    // The cluster, its briefs, their register rows and the plan appear together or not at all:
    // a half-written plan would leave a retry to add a second cluster with the same briefs.
    auto lk = db.lock();
    db::Transaction tx(lk.conn());
    const std::int64_t cluster_id = new_cluster(lk, ctx, cluster_name(ctx, plan.pillar));
    // A cluster without its pillar is no plan: nothing of it stays.
    auto pillar_id = insert_brief(lk, ctx, cluster_id, plan.pillar, "pillar", Refusal::off);
    if (!pillar_id) throw Error(kNoPillar);
    written.push_back(*pillar_id);
    // An article for which insert_brief gives no id is passed over without failing the plan, yet
    // it stays in the stored cluster_plan below.
    for (const auto& a : plan.articles)
      if (auto id = insert_brief(lk, ctx, cluster_id, a, "cluster", Refusal::off))
        written.push_back(*id);
    json stored = {{"pillar", plan.pillar}, {"cluster_articles", plan.articles}};
    lk->run("UPDATE topics SET cluster_plan=?1, status='generated', error=NULL WHERE id=?2",
            {stored.dump(), topic_id});
    tx.commit();
  }
  // The block above has released the lock by now; top_up and plan_schedule each take it
  // themselves.
  top_up(db, ctx, written);
  plan_schedule(db, ctx.site_id);
  return static_cast<std::int64_t>(written.size());
}

// Marks the topic as generating, and on failure puts it back to the state that run started from,
// with the message stored beside it. The rethrow lets the caller see the failure too.
std::int64_t generate_cluster(db::Db& db, std::int64_t topic_id, bool from_suggestions) {
  set_topic(db, topic_id, "generating");
  try {
    return generate_cluster_inner(db, topic_id, from_suggestions);
  } catch (const std::exception& e) {
    set_topic(db, topic_id, from_suggestions ? "suggestions_ready" : "pending", message_of(e));
    throw;
  }
}

void make_suggestions(db::Db& db, std::int64_t topic_id) {
  try {
    const Ctx ctx = load_ctx(db, topic_id);
    json reply = ask(ctx.llm, cluster_prompts::suggestions_prompt(ctx.input));
    // The stamp overwrites whatever id, source or status the model sent. Since
    // approved_suggestions takes only "approved" entries, a "pending" one stays out of any plan
    // until its status changes.
    json list = review_items(reply, [](json& s, std::uint64_t at) {
      s["id"] = uid(at);
      s["source"] = "ai";
      s["status"] = "pending";
    });
    // Also reached when the reply has no suggestions list at all; the stored suggestions are then
    // left as they were.
    if (list.empty()) throw Error("The model returned no suggestions");
    auto lk = db.lock();
    lk->run(
        "UPDATE topics SET content_suggestions=?1, status='suggestions_ready', error=NULL WHERE "
        "id=?2",
        {list.dump(), topic_id});
  } catch (const std::exception& e) {
    set_topic(db, topic_id, "pending", message_of(e));
    throw;
  }
}

// Adds a further cluster to a topic, with the existing titles and focus keywords given to the
// model so that it can steer away from them.
void expand_topic(db::Db& db, std::int64_t topic_id, std::uint64_t count) {
  set_topic(db, topic_id, "expanding");
  try {
    const Ctx ctx = load_ctx(db, topic_id);
    std::vector<std::string> titles, focus;
    {
      auto lk = db.lock();
      db::Cursor q(lk, "SELECT title, focus_keyword FROM briefs WHERE topic_id=?1", {topic_id});
      while (q.next()) {
        // Null columns are skipped one by one, so the two lists can differ in length and must not
        // be paired by index.
        if (q.type(0) == db::Cursor::Type::text) titles.push_back(q.text(0));
        if (q.type(1) == db::Cursor::Type::text) focus.push_back(q.text(1));
      }
    }
    json reply = ask(ctx.llm, cluster_prompts::expansion_prompt(ctx.input, count, titles, focus));
    json proposals = json::array();
    // A reply without articles leaves this empty and ends in the error for an expansion that wrote
    // nothing.
    append_articles(proposals, reply);

    std::vector<std::int64_t> written;
    {
      // The cluster appears with its briefs and the count or not at all: an expansion that
      // writes nothing leaves no empty cluster behind.
      auto lk = db.lock();
      db::Transaction tx(lk.conn());
      // The first expansion finds no count, or zero, and becomes number 1; a stored 2 gives
      // "expansion 3". The same number is stored below, together with the cluster.
      const std::int64_t n = db::int_member(ctx.topic, "expansion_count").value_or(0) + 1;
      const std::int64_t cluster_id =
          new_cluster(lk, ctx, ctx.input.name + " \u2014 expansion " + std::to_string(n));
      for (const auto& p : proposals)
        if (auto id = insert_brief(lk, ctx, cluster_id, p, "cluster", Refusal::taken_focus))
          written.push_back(*id);
      // Throwing before the commit is what takes the new cluster row back.
      if (written.empty())
        throw Error("All generated articles were duplicates of existing keywords");
      lk->run("UPDATE topics SET expansion_count=?1, status='generated', error=NULL WHERE id=?2",
              {n, topic_id});
      tx.commit();
    }
    top_up(db, ctx, written);
    plan_schedule(db, ctx.site_id);
  } catch (const std::exception& e) {
    // Falls back to "generated", not to "pending" as a failed first plan does, because the topic's
    // earlier clusters still stand.
    set_topic(db, topic_id, "generated", message_of(e));
    throw;
  }
}

}  // namespace topics

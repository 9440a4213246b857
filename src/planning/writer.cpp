// The brief writer, the keyword register, the planning context and new clusters.
#include <chrono>
#include <cstdio>

#include "lifecycle/text_helpers.h"
#include "planning/topics.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/secrets.h"
#include "platform/time.h"
#include "platform/unicode.h"
#include "research/keywords.h"

namespace topics {
namespace {

namespace uc = platform::unicode;
using platform::string_elements;

// The one spelling used both to store register keywords and to look them up: " Best CRM " and
// "best crm" meet as the same entry. A lookup that skipped this would miss stored rows.
std::string normalized(const std::string& s) {
  return uc::to_lower(uc::trim(s));
}

// A stored secret opened; an unreadable one reads as empty, as everywhere else.
std::string opened(const std::string& stored) {
  try {
    return secrets::open(stored);
  } catch (const std::exception&) {
    platform::log::ignored("a stored web-search key could not be opened; it reads as empty");
    return "";
  }
}

// Accepts positive whole numbers only: 8 and 8.0 both read as 8, while 0, -3, 7.5, "8" and a
// missing key read as nothing. A non-object is allowed, which is how cluster_size passes a site
// without that setting.
std::optional<std::uint64_t> positive(const json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  // The unsigned read comes first because a value above the signed range would turn negative in
  // the signed read below.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > 0) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() > 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (d > 0 && d == static_cast<double>(static_cast<std::uint64_t>(d)) && d < 1.8e19)
      return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> cluster_size(const json& topic, const json& site_settings,
                                                     std::size_t keyword_count,
                                                     std::size_t idea_count) {
  std::uint64_t lo = 0, hi = 0;
  auto tmin = db::int_member(topic, "cluster_min");
  auto tmax = db::int_member(topic, "cluster_max");
  json size = site_settings.is_object() && site_settings.contains("cluster_size")
                  ? site_settings["cluster_size"]
                  : json();
  auto smin = positive(size, "min_articles");
  auto smax = positive(size, "max_articles");
  // The first source with either limit decides alone, and its missing end takes the default 5 or
  // 8. A topic with only cluster_max 12 gets 5 to 12, whatever minimum the site has set.
  if (tmin || tmax) {
    lo = tmin ? static_cast<std::uint64_t>(*tmin) : 5;
    hi = tmax ? static_cast<std::uint64_t>(*tmax) : 8;
  } else if (smin || smax) {
    lo = smin.value_or(5);
    hi = smax.value_or(8);
  } else {
    struct Band {
      std::size_t from;
      std::uint64_t lo, hi;
    };
    // Ordered from the highest threshold down, since the first match wins: 12 keywords give 8 to
    // 14, 11 give 6 to 10. The last band starts at 0 and catches the rest, so lo and hi are always
    // set.
    static constexpr Band bands[] = {{20, 12, 18}, {12, 8, 14}, {7, 6, 10}, {0, 4, 7}};
    for (const auto& b : bands)
      if (keyword_count >= b.from) {
        lo = b.lo;
        hi = b.hi;
        break;
      }
  }
  // Makes room for every idea plus three more articles. Eight keywords give 6 to 10; with 9 ideas
  // that becomes 9 to 12. Limits that are already higher stay.
  if (idea_count > 0) {
    lo = std::max<std::uint64_t>(lo, idea_count);
    hi = std::max<std::uint64_t>(hi, idea_count + 3);
  }
  return {lo, hi};
}

// Holds the lock for the whole read, so the topic, site, register and model settings belong to the
// same moment. The result carries its own copies and can be used after the lock is released.
Ctx load_ctx(db::Db& db, std::int64_t topic_id) {
  auto lk = db.lock();
  auto topic = db::row(lk, "SELECT * FROM topics WHERE id=?1", {topic_id});
  if (!topic) throw Error("topic not found");
  const std::int64_t site_id = db::int_member(*topic, "site_id").value_or(0);
  auto site = db::row(lk, "SELECT * FROM sites WHERE id=?1", {site_id});
  if (!site) throw Error("site not found");
  const json settings = db::json_col(*site, "settings");
  const auto kws = string_elements(db::json_col(*topic, "keywords"));
  const auto ideas = string_elements(db::json_col(*topic, "cluster_ideas"));
  const auto [lo, hi] = cluster_size(*topic, settings, kws.size(), ideas.size());
  // The prompt lists only the first keywords of each type: a long register is not read whole.
  const auto lists = registry_lists(lk, site_id, keywords::kExclusionListMax);

  Ctx ctx;
  ctx.language = db::str_member(*site, "language").value_or("nl");
  ctx.country = db::str_member(*site, "country").value_or("nl");
  std::string site_key = opened(platform::text_member(*site, "serper_api_key"));
  // A site key that is empty or cannot be opened gives way to the global setting. With neither
  // present, serper_key stays unset.
  if (!site_key.empty()) {
    ctx.serper_key = site_key;
  } else if (auto global = db::setting(lk, "serper_api_key")) {
    ctx.serper_key = opened(*global);
  }
  ctx.llm = Llm::from_settings(lk);

  auto& in = ctx.input;
  in.name = platform::text_member(*topic, "name");
  in.description = platform::text_member(*topic, "description");
  in.keywords = kws;
  in.cluster_ideas = ideas;
  in.writing_instructions = platform::text_member(*topic, "writing_instructions");
  // Settings that are not a JSON object must be caught first, because value() throws on other
  // types.
  in.search_intents =
      string_elements(settings.is_object() ? settings.value("search_intents", json()) : json());
  in.strategic_intent = db::str_member(*topic, "strategic_intent").value_or("traffic");
  in.language = ctx.language;
  in.country = ctx.country;
  in.exclusion = keywords::exclusion_prompt_text(lists.focus, lists.secondary);
  in.min_articles = lo;
  in.max_articles = hi;
  // The rows are moved only now, after the last read from them; a field read from *site or *topic
  // below this point would find a moved-from object.
  ctx.site = std::move(*site);
  ctx.topic = std::move(*topic);
  ctx.site_id = site_id;
  ctx.topic_id = topic_id;
  return ctx;
}

// Writes both columns each time, so a call without an error also replaces the one stored before.
void set_topic(db::Db& db, std::int64_t topic_id, const std::string& status,
               const std::optional<std::string>& error) {
  try {
    auto lk = db.lock();
    lk->run("UPDATE topics SET status=?1, error=?2 WHERE id=?3", {status, error, topic_id});
  } catch (const std::exception&) {
    platform::log::ignored("a topic status could not be stored");
  }
}

// The search for a free slug and the insert rely on the caller's lock: without it another cluster
// could take the slug in between.
std::int64_t new_cluster(db::Conn& c, const Ctx& ctx, const std::string& name) {
  const std::string base = pipeline::slugify(name);
  std::string candidate = base;
  const std::string sql = "SELECT COUNT(*) FROM clusters WHERE site_id=?1 AND slug=?2";
  db::Cursor count(c, sql, {ctx.site_id, candidate});
  // Each round tests the current candidate and, if it is taken, builds the next. With "crm" and
  // "crm-1" in use, the third round finds "crm-2" free and leaves the loop.
  for (int n = 1;; ++n) {
    count.next();
    if (count.integer(0) == 0) break;
    candidate = base + "-" + std::to_string(n);
    // Runs the same statement again with the new candidate instead of preparing another one.
    count.reset({ctx.site_id, candidate});
  }
  c.run("INSERT INTO clusters (site_id, topic_id, name, slug, description) VALUES (?1,?2,?3,?4,?5)",
        {ctx.site_id, ctx.topic_id, name, candidate, ctx.input.description});
  return c.last_insert_id();
}

// Cleans the proposal, checks it, inserts the brief and then registers its keywords. The title and
// focus checks come before any database access, and a refused proposal leaves neither a brief nor
// register rows.
std::optional<std::int64_t> insert_brief(db::Conn& c, const Ctx& ctx,
                                         std::optional<std::int64_t> cluster_id,
                                         const json& proposal, const std::string& article_type,
                                         Refusal refusal) {
  const int year = platform::time::current_year();
  // Settled before the texts are cleaned, because the year rule takes the intent as an argument.
  const std::string intent = [&] {
    std::string s = platform::text_member(proposal, "content_intent");
    return s.empty() ? std::string("informational") : s;
  }();
  const std::string title = keywords::sentence_case(
      keywords::enforce_current_year(platform::text_member(proposal, "title"), intent, year));
  const std::string focus = keywords::enforce_current_year(
      platform::text_member(proposal, "focus_keyword"), intent, year);
  std::vector<std::string> secondary;
  if (proposal.is_object() && proposal.contains("secondary_keywords"))
    for (const auto& s : string_elements(proposal["secondary_keywords"]))
      secondary.push_back(keywords::enforce_current_year(s, intent, year));
  if (title.empty() || focus.empty()) return std::nullopt;

  // Compares with focus entries only, so a keyword registered as secondary may still become a
  // focus. With Refusal::off the register is not asked at all.
  if (refusal == Refusal::taken_focus) {
    try {
      db::Cursor q(c,
                   "SELECT COUNT(*) FROM keyword_registry WHERE site_id=?1 AND keyword=?2 AND "
                   "type='focus'",
                   {ctx.site_id, normalized(focus)});
      if (q.next() && q.integer(0) > 0) return std::nullopt;
    } catch (const std::exception&) {
      platform::log::ignored("the register check failed; the focus keyword counts as free");
    }
  }

  // Points into proposal rather than copying; null when the key is absent or the proposal is not
  // an object.
  auto member = [&](const char* key) -> const json* {
    if (!proposal.is_object()) return nullptr;
    auto it = proposal.find(key);
    return it == proposal.end() ? nullptr : &*it;
  };
  std::string instructions = platform::text_member(proposal, "instructions");
  // Instructions of nothing but white space count as missing and get a default that names the
  // site's language.
  if (uc::trim(instructions).empty())
    instructions = "Write a comprehensive, SEO-optimized article in " +
                   cluster_prompts::language_name(ctx.language) + ".";
  const json* outline = member("outline");
  const json* image_terms = member("image_search_terms");
  // Title, focus keyword, secondary keywords, intent and article type are held both here and in
  // columns of the brief. Code that changes one of them has to write both places, as
  // write_secondary and fix_outdated_years do.
  json content = {
      {"title", keywords::sentence_case(title)},
      {"focus_keyword", focus},
      {"secondary_keywords", secondary},
      {"content_intent", intent},
      {"target_audience", platform::text_member(proposal, "target_audience")},
      {"angle_type", platform::text_member(proposal, "angle_type")},
      {"angle_statement", platform::text_member(proposal, "angle_statement")},
      {"outline", outline && outline->is_array() ? *outline : json::array()},
      {"instructions", instructions},
      {"word_count", article_type == "pillar" ? 2500 : 1800},
      {"article_type", article_type},
      {"blog_category_id", db::int_member(ctx.topic, "category_id")
                               ? json(*db::int_member(ctx.topic, "category_id"))
                               : json()},
      {"image_search_terms", image_terms && !image_terms->is_null() ? *image_terms : json::array()},
  };
  if (!ctx.input.writing_instructions.empty())
    content["writing_instructions"] = ctx.input.writing_instructions;

  std::int64_t id = 0;
  try {
    // The JSON is serialised inside the try as well, so text that is not valid UTF-8 skips this
    // proposal instead of ending the caller's run.
    c.run(
        "INSERT INTO briefs (site_id, topic_id, cluster_id, title, focus_keyword, "
        "secondary_keywords, article_type, content_intent, brief_content, status) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8,?9,'pending')",
        {ctx.site_id, ctx.topic_id, cluster_id, title, focus, json(secondary).dump(), article_type,
         intent, content.dump()});
    // Has to be read before the keywords are registered, since those inserts change the
    // connection's last id.
    id = c.last_insert_id();
  } catch (const std::exception&) {
    platform::log::ignored("a planned brief could not be inserted; the proposal is skipped");
    return std::nullopt;
  }
  // Registration needs the brief's id and so follows the insert. It runs with the default
  // OnFailure::ignore, so a keyword that cannot be stored does not undo the brief.
  register_keyword(c, ctx.site_id, focus, "focus", id, ctx.topic_id);
  for (const auto& s : secondary)
    register_keyword(c, ctx.site_id, s, "secondary", id, ctx.topic_id);
  return id;
}

void register_keyword(db::Conn& c, std::int64_t site_id, const std::string& keyword,
                      const std::string& type, std::int64_t brief_id,
                      std::optional<std::int64_t> topic_id, OnFailure on_failure) {
  const std::string k = normalized(keyword);
  if (k.empty()) return;
  try {
    // OR IGNORE lets a row that breaks a uniqueness rule pass silently, even with
    // OnFailure::raise; the existing row keeps its brief and topic.
    c.run(
        "INSERT OR IGNORE INTO keyword_registry (site_id, keyword, type, brief_id, topic_id) "
        "VALUES (?1,?2,?3,?4,?5)",
        {site_id, k, type, brief_id, topic_id});
  } catch (const std::exception&) {
    if (on_failure == OnFailure::raise) throw;
    platform::log::ignored("a keyword could not be registered");
  }
}

// A read error discards what was collected so far and returns two empty lists, never a partial
// register.
RegistryLists registry_lists(db::Conn& c, std::int64_t site_id, std::size_t limit) {
  RegistryLists out;
  try {
    db::Cursor q(c, "SELECT keyword, type FROM keyword_registry WHERE site_id=?1", {site_id});
    // The sizes are tested before next(), so no further row is fetched once both lists are full.
    while ((out.focus.size() < limit || out.secondary.size() < limit) && q.next()) {
      if (q.type(0) != db::Cursor::Type::text) continue;
      const std::string type = q.type(1) == db::Cursor::Type::text ? q.text(1) : "";
      auto* list = type == "focus" ? &out.focus : type == "secondary" ? &out.secondary : nullptr;
      // A full list drops its own surplus while the other goes on filling. With limit 2 and rows
      // focus, focus, focus, secondary, the third focus is passed over and the secondary is still
      // taken.
      if (list && list->size() < limit) list->push_back(q.text(0));
    }
  } catch (const std::exception&) {
    platform::log::ignored("the keyword register could not be read; it counts as empty");
    return {};
  }
  return out;
}

void write_secondary(db::Conn& c, std::int64_t site_id, std::int64_t brief_id,
                     const std::vector<std::string>& list, std::optional<std::int64_t> topic_id) {
  std::string text = "[]";
  try {
    text = json(list).dump();
  } catch (const std::exception&) {
    platform::log::ignored("secondary keywords could not be serialised");
  }
  try {
    // One statement sets the column and the copy in brief_content, so the two cannot drift apart.
    // The inner json(?1) makes SQLite store an array; the bare parameter would land as a quoted
    // string.
    c.run(
        "UPDATE briefs SET secondary_keywords=?1, "
        "brief_content=json_set(brief_content,'$.secondary_keywords',json(?1)) WHERE id=?2",
        {text, brief_id});
  } catch (const std::exception&) {
    platform::log::ignored("secondary keywords could not be stored");
  }
  // Only adds entries: register rows of keywords that are no longer in the list stay. It runs even
  // when the update above failed.
  for (const auto& k : list) register_keyword(c, site_id, k, "secondary", brief_id, topic_id);
}

void write_secondary(db::Db& db, std::int64_t site_id, std::int64_t brief_id,
                     const std::vector<std::string>& list, std::optional<std::int64_t> topic_id) {
  // Held until the function returns, so the update and the registrations form one step for other
  // users of the lock.
  auto lk = db.lock();
  write_secondary(lk.conn(), site_id, brief_id, list, topic_id);
}

// The number n keeps ids apart when several are made within one clock reading, so a batch should
// pass a different n for each item. At 255 nanoseconds, uid(3) gives "ff3".
std::string uid(std::uint64_t n) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(platform::time::now().time_since_epoch()).count();
  char hex[32];
  // A clock set before the epoch would give a negative count; it is written as 0, leaving n alone
  // to tell ids apart.
  if (ns < 0)
    std::snprintf(hex, sizeof hex, "0");
  else
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(ns));
  return hex + std::to_string(n);
}

}  // namespace topics

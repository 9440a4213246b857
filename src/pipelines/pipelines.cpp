/*
 * Keeps step lists as JSON text in the `pipelines` table, one row per kind and scope, and turns
 * what is stored into a list that can run. Loading tries the site's row, then the global row, then
 * the built-in list. Stored lists pass through `normalize_steps` both when saved and when loaded,
 * so an outdated row is repaired on each read without being written back. The Db overloads take
 * the lock and pass the connection to the Conn overloads, which rely on the caller holding it.
 */
#include "pipelines/pipelines.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "pipelines/operations.h"
#include "pipelines/step_types.h"
#include "platform/unicode.h"
#include "prompts/prompts.h"

using json = nlohmann::json;

namespace flow {
namespace {

// In SQL, NULL never equals NULL, so the global scope, which has no site id, is compared as 0. The
// upsert and the delete use the same expression and have to stay in step with it; a site id of 0
// would mean the global list.
constexpr const char* kScopeQuery =
    "SELECT steps FROM pipelines WHERE kind=?1 AND COALESCE(site_id,0)=COALESCE(?2,0)";

// Product and unknown kinds share the "write" step with articles.
std::string writing_type(std::string_view kind) {
  return kind == "rewrite" ? "rewrite" : "write";
}

bool blank(std::string_view text) {
  return platform::unicode::trim(text).empty();
}

// The stored list of one scope, or nothing when there is no row or it cannot be read.
std::optional<std::vector<Step>> stored_list(db::Conn& c, std::string_view kind,
                                             std::optional<std::int64_t> site_id) {
  // An unreadable row is treated like a missing one, so loading moves on to the next scope. A
  // stored empty array is still a list: it does not fall through, and normalising puts the writing
  // step into it.
  try {
    auto row = db::row(c, kScopeQuery, {std::string(kind), site_id});
    if (!row) return std::nullopt;
    auto it = row->find("steps");
    if (it == row->end() || !it->is_string()) return std::nullopt;
    return read_steps_text(it->get<std::string>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// The type doubles as the id, which stays unique because no built-in list names a type twice.
json step(std::string_view type, std::string_view label) {
  return json{{"id", type},
              {"type", type},
              {"label", label},
              {"enabled", true},
              {"config", json::object()}};
}

// Order is the order of work: both reviews stand ahead of `tailored_rewrite`, which takes their
// results.
std::vector<json> default_steps(std::string_view kind) {
  if (kind == "product")
    return {step("product_research", "Research the products"),
            step("competitors", "Competitor analysis"),
            step("write", "Write the article"),
            step("ensure_product_blocks", "Make sure every product block is present"),
            step("clean_html", "Clean the HTML"),
            step("validate_links", "Check external links"),
            step("images", "Create images")};
  if (kind == "rewrite")
    return {step("rewrite", "Rewrite with the feedback"), step("clean_html", "Clean the HTML"),
            step("validate_links", "Check external links"), step("images", "Create images")};
  return {step("research", "Research facts and sources"),
          step("competitors", "Competitor analysis"),
          step("write", "Write the article"),
          step("seo_review", "SEO review"),
          step("eeat_review", "E-E-A-T review"),
          step("tailored_rewrite", "Rewrite based on the reviews"),
          step("resolve_sources", "Resolve source references"),
          step("final_polish", "Final polish (Claude)"),
          step("clean_html", "Clean the HTML"),
          step("validate_links", "Check external links"),
          step("images", "Create images")};
}

// Works in two passes: the loop filters and repairs single steps, then the list as a whole is
// checked for its writing step.
Normalized normalize_steps(std::string_view kind, std::vector<Step> steps) {
  const std::vector<std::string> known = known_step_types();
  Normalized out;
  std::set<std::string> taken;
  // Per base id, the suffix the last search stopped at: ids are only ever added, so the first
  // free suffix never moves back, and resuming there keeps a list of equal ids linear.
  std::map<std::string, int> next_suffix;
  for (Step& s : steps) {
    // Dropped before an id is claimed, so a removed step does not force a suffix on a later one.
    if (std::find(known.begin(), known.end(), s.type) == known.end()) {
      out.notes.push_back(fmt::format("Removed unknown step '{}'", s.type));
      continue;
    }
    if (!s.config.is_object()) s.config = json::object();
    const std::string base = blank(s.id) ? s.type : s.id;
    std::string candidate = base;
    if (taken.count(candidate)) {
      // A reference into the map, so `++n` is remembered for the next equal id. For the ids "a_2",
      // "a", "a", the third step tries "a_2", finds it taken and becomes "a_3"; another "a" would
      // start at "a_3" and end as "a_4".
      int& n = next_suffix.try_emplace(base, 2).first->second;
      for (candidate = fmt::format("{}_{}", base, n); taken.count(candidate);
           candidate = fmt::format("{}_{}", base, ++n)) {
      }
    }
    taken.insert(candidate);
    s.id = candidate;
    out.steps.push_back(std::move(s));
  }

  const std::string writer = writing_type(kind);
  // Only the first step of the kind's own writing type counts. A "write" step in a rewrite list
  // does not satisfy the rule, and later writing steps may stay switched off.
  auto first = std::find_if(out.steps.begin(), out.steps.end(),
                            [&](const Step& s) { return s.type == writer; });
  if (first != out.steps.end()) {
    if (!first->enabled) {
      first->enabled = true;
      out.notes.push_back(fmt::format("'{}' cannot be switched off: it writes the article",
                                      first->label.empty() ? writer : first->label));
    }
    return out;
  }

  std::string label = writer;
  for (const json& d : default_steps(kind)) {
    if (d.value("type", json()) == json(writer)) {
      if (auto l = d.find("label"); l != d.end() && l->is_string()) label = l->get<std::string>();
      break;
    }
  }
  // Going through `read_step` gives the step the same form as a built-in one: enabled, with an
  // empty config.
  Step put_back = read_step(step(writer, label));
  // `taken` holds exactly the ids of out.steps.
  for (int n = 2; taken.count(put_back.id); ++n) put_back.id = fmt::format("{}_{}", writer, n);
  // Placed before the first step that needs an article, since that step would otherwise be passed
  // over. With only `clean_html` and `images` left it goes to the front; if no step needs an
  // article it goes to the end.
  auto at = std::find_if(out.steps.begin(), out.steps.end(),
                         [](const Step& s) { return needs_article(s.type); });
  out.steps.insert(at, std::move(put_back));
  out.notes.push_back(fmt::format("'{}' is required and was put back", label));
  return out;
}

// An unregistered type counts as not needing an article.
bool needs_article(std::string_view type) {
  const StepType* t = step_table().find(type);
  return t && t->needs_article.value_or(false);
}

bool stops_on_error(const Step& step) {
  if (step.config.is_object())
    if (auto it = step.config.find("on_error"); it != step.config.end() && it->is_string()) {
      // Any other text, like a value that is not a string, falls through to the default for the
      // step type.
      if (*it == "stop") return true;
      if (*it == "continue") return false;
    }
  return step.type == "write" || step.type == "rewrite";
}

LoadedSteps load_steps(db::Conn& c, std::string_view kind, std::optional<std::int64_t> site_id) {
  // A readable site list replaces the global one entirely; the two are not merged. The
  // normalisation notes are dropped here, only saving returns them.
  if (site_id)
    if (auto list = stored_list(c, kind, site_id))
      return {normalize_steps(kind, std::move(*list)).steps, "site"};
  if (auto list = stored_list(c, kind, std::nullopt))
    return {normalize_steps(kind, std::move(*list)).steps, "global"};
  // Not normalised, so the built-in lists themselves must keep unique ids and an enabled writing
  // step.
  return {read_default_steps(default_steps(kind)), "default"};
}

LoadedSteps load_steps(db::Db& db, std::string_view kind, std::optional<std::int64_t> site_id) {
  // Held until the function returns, so both scopes are read under one lock.
  auto lk = db.lock();
  return load_steps(lk.conn(), kind, site_id);
}

json get_pipeline(db::Db& db, std::string_view kind, std::optional<std::int64_t> site_id) {
  auto loaded = load_steps(db, kind, site_id);
  return json{{"source", loaded.source}, {"steps", write_steps_json(loaded.steps)}};
}

std::vector<std::string> save_pipeline(db::Conn& c, std::string_view kind,
                                       std::optional<std::int64_t> site_id,
                                       std::vector<Step> steps) {
  Normalized cleaned = normalize_steps(kind, std::move(steps));
  // The conflict target repeats the COALESCE because a unique index treats NULLs as different,
  // which would allow several global rows. SQLite accepts the clause only if a unique index on
  // exactly these expressions exists.
  c.run(
      "INSERT INTO pipelines (kind, site_id, steps, updated_at) VALUES "
      "(?1,?2,?3,datetime('now')) ON CONFLICT(kind, COALESCE(site_id,0)) DO UPDATE SET "
      "steps=?3, updated_at=datetime('now')",
      {std::string(kind), site_id, write_steps_text(cleaned.steps)});
  return cleaned.notes;
}

std::vector<std::string> save_pipeline(db::Db& db, std::string_view kind,
                                       std::optional<std::int64_t> site_id,
                                       std::vector<Step> steps) {
  auto lk = db.lock();
  return save_pipeline(lk.conn(), kind, site_id, std::move(steps));
}

// Later loads fall back to the next scope. Resetting the global list leaves the lists of sites
// alone.
void reset_pipeline(db::Db& db, std::string_view kind, std::optional<std::int64_t> site_id) {
  auto lk = db.lock();
  lk->run("DELETE FROM pipelines WHERE kind=?1 AND COALESCE(site_id,0)=COALESCE(?2,0)",
          {std::string(kind), site_id});
}

std::string pipeline_default_prompt(std::string_view step, std::string_view lang) {
  if (step == "write") return prompts::writer_prompts(lang, false, 0).first;
  static constexpr std::string_view kRefineKeys[] = {
      "research", "seo_review", "eeat_review", "tailored_rewrite", "final_polish", "proofread"};
  // Keys outside the list never reach the installed operation.
  if (std::find(std::begin(kRefineKeys), std::end(kRefineKeys), step) == std::end(kRefineKeys))
    return "";
  try {
    // Also covers the time before installation: the empty function throws and the editor gets an
    // empty prompt.
    return operations().refine_prompt_template(step);
  } catch (const std::exception&) {
    return "";  // the editor shows no built-in prompt rather than an error
  }
}

}  // namespace flow

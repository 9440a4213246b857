#pragma once
// Pipelines per kind ("article", "product", "rewrite"; any other kind behaves like "article"),
// per site or global, with their built-in lists, the clean-up every list goes through, the
// step-type catalogue of the pipeline editor and the store behind the editor's commands.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipelines/step.h"
#include "store/db.h"

namespace flow {

// A built-in step object: id and type both `type`, enabled, empty config.
nlohmann::json step(std::string_view type, std::string_view label);
// The built-in list of a kind: 11 steps for article, 7 for product, 4 for rewrite.
std::vector<nlohmann::json> default_steps(std::string_view kind);

// The step-type catalogue: the entry of every registered step type with its configuration
// fields, the 16 built-in ones first.
nlohmann::json catalog();
// The name of every registered step type, in catalogue order.
std::vector<std::string> known_step_types();

struct Normalized {
  std::vector<Step> steps;
  std::vector<std::string> notes;  // one English note per change
};
// Drops steps of unknown types, makes every config an object and every id unique, and makes
// sure the kind's writing step is there and switched on.
Normalized normalize_steps(std::string_view kind, std::vector<Step> steps);

// Types that are passed over while the run has no article yet.
bool needs_article(std::string_view type);
// Whether a failure of this step ends the run: config "on_error" "stop" or "continue" decides,
// else only the writing steps stop.
bool stops_on_error(const Step& step);

struct LoadedSteps {
  std::vector<Step> steps;
  std::string source;  // "site", "global" or "default"
};
// The site's list, else the global list, else the built-in one; stored lists come normalised.
// Takes the database lock itself: callers must not hold it. Never fails.
LoadedSteps load_steps(db::Db& db, std::string_view kind, std::optional<std::int64_t> site_id);
// As above, on a connection the caller has locked (inside its own transaction).
LoadedSteps load_steps(db::Conn& c, std::string_view kind, std::optional<std::int64_t> site_id);

// {"source": ..., "steps": [...]} for the editor. Never fails.
nlohmann::json get_pipeline(db::Db& db, std::string_view kind, std::optional<std::int64_t> site_id);
// Normalises and stores the list of one scope; returns the normalisation notes. Throws Error
// with the database's message when the statement fails.
std::vector<std::string> save_pipeline(db::Db& db, std::string_view kind,
                                       std::optional<std::int64_t> site_id,
                                       std::vector<Step> steps);
// As above, on a connection the caller has locked.
std::vector<std::string> save_pipeline(db::Conn& c, std::string_view kind,
                                       std::optional<std::int64_t> site_id,
                                       std::vector<Step> steps);
// Removes the list of exactly that scope; removing nothing is success.
void reset_pipeline(db::Db& db, std::string_view kind, std::optional<std::int64_t> site_id);

// The built-in prompt the editor shows for a step key; "" for keys without one. Never fails.
std::string pipeline_default_prompt(std::string_view step, std::string_view lang);

}  // namespace flow

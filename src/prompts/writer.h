#pragma once
// The writer's system and user prompt for one brief: the library's base texts plus everything
// the system knows about the brief. Never fails; each source that cannot be read adds nothing.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "prompts/hooks.h"
#include "store/db.h"

namespace writer {

// What the writer prompt reads of a run: the brief's facts and the site's settings. The step
// engine's environment extends it.
struct Env {
  std::string lang = "nl";                       // the site's `language`, else "nl"
  std::string content_intent = "informational";  // the brief's, else "informational"
  std::string title;
  std::string focus_keyword;
  std::vector<std::string> secondary_keywords;
  std::optional<std::string> openai_key;  // the `openai_api_key` setting; absent when empty
  nlohmann::json brief = nlohmann::json::object();          // SELECT * FROM briefs WHERE id=?1
  nlohmann::json site_settings = nlohmann::json::object();  // the site's parsed `settings`
  std::optional<nlohmann::json> topic;                      // the brief's topic row, if any
  db::DbPtr db;
  std::int64_t brief_id = 0;
  std::int32_t year = 0;  // the current local year
  std::uint32_t max_external_references = 0;
  bool is_product = false;  // the brief's `article_type` is exactly "product"
};

// What the writer prompt reads and writes of the run's working state, which extends it.
struct State {
  // Ids of the lessons the last writer prompt included; the driver records their use.
  std::vector<std::int64_t> lesson_ids;
  std::optional<std::string> research_notes;
  std::optional<nlohmann::json> product_research;
  // Members avg_word_count, common_topics, content_gaps, recommended_headings,
  // recommended_word_count.
  std::optional<nlohmann::json> competitor_analysis;
  // The run's variables; the writer prompt sets "template".
  std::map<std::string, std::string> vars;
};

// (system prompt, user prompt) for the write and rewrite steps. `config` is the step's config
// object. Writes at most one log line, the state's lesson ids and its variable "template".
// Blocks on the library searches and one embedding request.
std::pair<std::string, std::string> writer_prompts(const Env& env, State& state,
                                                   const nlohmann::json& config);

// "Use the (grammatically adapted) focus keyword maximum {band} times in body text. ..."
std::string keyword_frequency_rule(std::string_view focus_keyword);

// The fixed QUALITY RULES block every writer prompt ends its rules with.
std::string_view quality_rules();

}  // namespace writer

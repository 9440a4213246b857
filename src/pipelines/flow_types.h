#pragma once
// The environment and the working state of one pipeline run, and the records the engine hands
// to the refinement operations.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model_services/llm.h"
#include "store/db.h"

namespace refine {

// The brief's facts handed to every refinement operation; the article travels separately.
struct ArticleInput {
  std::string title;
  std::string focus_keyword;
  std::vector<std::string> secondary_keywords;
  std::string article_type;  // the brief's `article_type` when it is a text
  std::string content_intent;
  nlohmann::json brief_content;  // the brief's parsed `brief_content`; null when unreadable
  nlohmann::json tone_of_voice;  // the site settings' `tone_of_voice` as it is
  std::string domain;
};

// What the research step found.
struct ResearchResult {
  std::string fact_sheet;
  std::vector<std::string> queries;
  nlohmann::json sources = nlohmann::json::array();  // {"query", "results": [...]} entries
};

}  // namespace refine

namespace flow {

// The request of a rewrite run.
struct Rewrite {
  std::string feedback;
  std::string previous_content;
};

// Read-only, built by the generation driver before the steps run.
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

  Llm llm;  // the run's default model client, from the settings
  std::string anthropic_model = "claude-sonnet-5-5";  // for the polish step
  std::string country = "nl";                         // the site's `country`, else "nl"
  std::optional<std::string> anthropic_key;
  std::optional<std::string> serper_key;  // web search; blank counts as absent
  std::optional<std::string> pixabay_key;
  std::optional<Rewrite> rewrite;                  // only in a rewrite run
  nlohmann::json site = nlohmann::json::object();  // SELECT * FROM sites WHERE id=?1
};

// Shared by the steps of one run, in order.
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

  // The working article: title, content (HTML), excerpt, meta_title, meta_description,
  // faq_items, slug, featured_image_alt, and whatever else a step adds.
  nlohmann::json article = nlohmann::json::object();
  nlohmann::json seo_review;   // null until the SEO review ran
  nlohmann::json eeat_review;  // null until the E-E-A-T review ran
  // The last research result; research_notes mirrors its fact sheet for the writer prompt.
  std::optional<refine::ResearchResult> research;
  std::optional<std::string> featured_image;
};

// What a refinement operation may use of the run, for one step.
struct RefineCtx {
  Llm llm;  // the step's client
  std::string anthropic_model;
  std::string language;
  std::string country;
  std::optional<std::string> openai_key;
  std::optional<std::string> anthropic_key;
  std::optional<std::string> serper_key;
};

}  // namespace flow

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
#include "prompts/writer.h"
#include "store/db.h"
#include "store/kept_reply.h"

namespace flow {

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

}  // namespace flow

namespace flow {

// The request of a rewrite run.
struct Rewrite {
  std::string feedback;
  std::string previous_content;
};

// Read-only, built by the generation driver before the steps run.
struct Env : writer::Env {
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
struct State : writer::State {
  // The working article: title, content (HTML), excerpt, meta_title, meta_description,
  // faq_items, slug, featured_image_alt, and whatever else a step adds.
  nlohmann::json article = nlohmann::json::object();
  nlohmann::json seo_review;   // null until the SEO review ran
  nlohmann::json eeat_review;  // null until the E-E-A-T review ran
  // The last research result; research_notes mirrors its fact sheet for the writer prompt.
  std::optional<flow::ResearchResult> research;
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
  // Where the step's paid answers are kept as they come, so a restart within the step does not
  // pay for them again; empty (keeping nothing) outside a generation pass.
  db::PaidAnswers paid;
};

}  // namespace flow

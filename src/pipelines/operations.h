#pragma once
// The operations of other subsystems that pipeline steps hand their work to: refinement
// (research, reviews, targeted rewrite, sources, polish and their prompt templates), product
// articles (product research, product blocks, rewrite prompts) and images. Their owners install
// them at start-up. Product and image operations default to throwing Error saying the step is
// not available, so the step's progress line shows why it failed; the refinement operations
// have no default (the application always installs them).
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pipelines/flow_types.h"
#include "store/kept_reply.h"

namespace flow {

struct ImageTerms {
  std::vector<std::string> body_prompts;
  std::vector<std::string> body_captions;
  nlohmann::json source;  // the brief's image_search_terms as given
};

struct FeaturedImage {
  std::string alt;
  std::optional<std::string> url;
  std::optional<std::string> source;
};

struct ArticleImages {
  std::string html;
  std::vector<std::string> notes;
  std::optional<FeaturedImage> featured;
};

struct ImageRequest {
  std::string title;
  std::string focus_keyword;
  std::string html;
  std::vector<std::string> recent_featured;
  ImageTerms terms;
  // Where each generated picture is kept as it is paid for, and found again after a restart.
  db::PaidAnswers paid;
};

struct Operations {
  // --- Refinement ------------------------------------------------------------------------------

  // Search queries from the model, web searches and the fact sheet. Never fails once installed.
  std::function<ResearchResult(const RefineCtx& ctx, const ArticleInput& input,
                               const std::string& extra)>
      research_topic;
  // The stored SEO review of the article copy (which carries the research keys).
  std::function<nlohmann::json(const RefineCtx& ctx, const ArticleInput& input,
                               const nlohmann::json& article, const std::string& extra)>
      seo_review;
  // The stored E-E-A-T review.
  std::function<nlohmann::json(const RefineCtx& ctx, const ArticleInput& input,
                               const nlohmann::json& article, const std::string& extra)>
      eeat_review;
  // The article rewritten from both reviews (each null when its step has not run).
  std::function<nlohmann::json(const RefineCtx& ctx, const ArticleInput& input,
                               const nlohmann::json& article, const nlohmann::json& seo_review,
                               const nlohmann::json& eeat_review, const std::string& instructions)>
      tailored_rewrite;
  // The article with its source placeholders resolved to links (or plain names without a
  // web-search key). Never fails once installed.
  std::function<nlohmann::json(const RefineCtx& ctx, const nlohmann::json& article)>
      resolve_sources;
  // The article with its fact markers linked from the research data. Never fails once
  // installed.
  std::function<nlohmann::json(const nlohmann::json& article)> verify_facts;
  // The polished article. Never fails once installed.
  std::function<nlohmann::json(const RefineCtx& ctx, const ArticleInput& input,
                               const nlohmann::json& article, const std::string& instructions)>
      final_polish;
  // The unfilled prompt template of a refinement step ("research", "seo_review", "eeat_review",
  // "tailored_rewrite", "final_polish", "proofread").
  std::function<std::string(std::string_view key)> refine_prompt_template;

  // --- Product articles ------------------------------------------------------------------------

  // Research of the brief's products; its "notes" member (texts) feeds the progress line. Each
  // paid search and model reply is kept in `paid`.
  std::function<nlohmann::json(const std::optional<std::string>& serper_key,
                               const std::vector<std::string>& names, const std::string& language,
                               const std::string& country, const Env& env,
                               const db::PaidAnswers& paid)>
      research_products;
  // The article HTML with a product block placeholder for every name that lacks one.
  std::function<std::string(const std::string& html, const std::vector<std::string>& names)>
      ensure_product_blocks;
  // The (system, user) prompts of the rewrite model call.
  std::function<std::pair<std::string, std::string>(
      const std::string& system, const std::string& user, const std::string& previous_content,
      const nlohmann::json& context, const std::string& language)>
      build_rewrite_prompts;
  // The new article from the rewrite model's JSON answer.
  std::function<nlohmann::json(const nlohmann::json& reply)> parse_rewrite;

  // --- Images ----------------------------------------------------------------------------------

  // Whether an OpenAI or a Pixabay key is configured for images.
  std::function<bool(db::Db& db)> images_configured;
  // The brief's image search terms.
  std::function<ImageTerms(const nlohmann::json& image_search_terms)> image_terms;
  // The article with its images inserted, notes and the featured image. Never fails once
  // installed.
  std::function<ArticleImages(db::Db& db, const ImageRequest& request)> generate_images;
  // The alt text of the featured image; the model's reply kept in `paid`.
  std::function<std::string(db::Db& db, const std::string& excerpt, const std::string& title,
                            const std::string& topic, const std::string& language,
                            const db::PaidAnswers& paid)>
      image_alt_text;
};

// The installed operations (the defaults where nothing was installed).
Operations& operations();

}  // namespace flow

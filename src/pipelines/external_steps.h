#pragma once
// The operations of other subsystems that pipeline steps hand their work to: refinement
// (research, reviews, targeted rewrite, sources, polish and their prompt templates), product
// articles (product research, product blocks, rewrite prompts) and images. Each function is the
// one call site its owner fills in; until then it throws Error saying the step is not
// available, so the step's progress line shows why it failed.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pipelines/flow_types.h"

namespace flow::external {

// --- Refinement --------------------------------------------------------------------------------

// Search queries from the model, web searches and the fact sheet. Never fails once available.
flow::ResearchResult research_topic(const RefineCtx& ctx, const flow::ArticleInput& input,
                                      const std::string& extra);
// The stored SEO review of the article copy (which carries the research keys).
nlohmann::json seo_review(const RefineCtx& ctx, const flow::ArticleInput& input,
                          const nlohmann::json& article, const std::string& extra);
// The stored E-E-A-T review.
nlohmann::json eeat_review(const RefineCtx& ctx, const flow::ArticleInput& input,
                           const nlohmann::json& article, const std::string& extra);
// The article rewritten from both reviews (each null when its step has not run).
nlohmann::json tailored_rewrite(const RefineCtx& ctx, const flow::ArticleInput& input,
                                const nlohmann::json& article, const nlohmann::json& seo_review,
                                const nlohmann::json& eeat_review, const std::string& instructions);
// The article with its source placeholders resolved to links (or plain names without a
// web-search key). Never fails once available.
nlohmann::json resolve_sources(const RefineCtx& ctx, const nlohmann::json& article);
// The article with its fact markers linked from the research data. Never fails once available.
nlohmann::json verify_facts(const nlohmann::json& article);
// The polished article. Never fails once available.
nlohmann::json final_polish(const RefineCtx& ctx, const flow::ArticleInput& input,
                            const nlohmann::json& article, const std::string& instructions);
// The unfilled prompt template of a refinement step ("research", "seo_review", "eeat_review",
// "tailored_rewrite", "final_polish", "proofread").
std::string refine_prompt_template(std::string_view key);

// --- Product articles --------------------------------------------------------------------------

// Research of the brief's products; its "notes" member (texts) feeds the progress line.
nlohmann::json research_products(const std::optional<std::string>& serper_key,
                                 const std::vector<std::string>& names, const std::string& language,
                                 const std::string& country, const Env& env);
// The article HTML with a product block placeholder for every name that lacks one.
std::string ensure_product_blocks(const std::string& html, const std::vector<std::string>& names);
// The (system, user) prompts of the rewrite model call.
std::pair<std::string, std::string> build_rewrite_prompts(const std::string& system,
                                                          const std::string& user,
                                                          const std::string& previous_content,
                                                          const nlohmann::json& context,
                                                          const std::string& language);
// The new article from the rewrite model's JSON answer.
nlohmann::json parse_rewrite(const nlohmann::json& reply);

// --- Images ------------------------------------------------------------------------------------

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
};

// Whether an OpenAI or a Pixabay key is configured for images.
bool images_configured(db::Db& db);
// The brief's image search terms.
ImageTerms image_terms(const nlohmann::json& image_search_terms);
// The article with its images inserted, notes and the featured image. Never fails once
// available.
ArticleImages generate_images(db::Db& db, const ImageRequest& request);
// The alt text of the featured image.
std::string image_alt_text(db::Db& db, const std::string& excerpt, const std::string& title,
                           const std::string& topic, const std::string& language);

}  // namespace flow::external

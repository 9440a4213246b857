/*
 * Stands in for the refinement, product and image operations by refusing every call. Each function
 * ignores its arguments, touches neither network nor database, and passes a short subject to one
 * local helper that throws Error. No state is shared, so the order of calls does not matter.
 */
#include "pipelines/external_steps.h"

#include "platform/error.h"

using json = nlohmann::json;

namespace flow::external {
namespace {

// The attribute lets functions with a return type end in this call without a return statement; it
// must therefore never return normally. `what` must not be null.
[[noreturn]] void unavailable(const char* what) {
  // "The SEO review" becomes "The SEO review is not available yet", so callers pass a capitalised
  // singular subject.
  throw Error(std::string(what) + " is not available yet");
}

}  // namespace

flow::ResearchResult research_topic(const RefineCtx&, const flow::ArticleInput&,
                                      const std::string&) {
  unavailable("The research step");
}

json seo_review(const RefineCtx&, const flow::ArticleInput&, const json&, const std::string&) {
  unavailable("The SEO review");
}

json eeat_review(const RefineCtx&, const flow::ArticleInput&, const json&, const std::string&) {
  unavailable("The E-E-A-T review");
}

json tailored_rewrite(const RefineCtx&, const flow::ArticleInput&, const json&, const json&,
                      const json&, const std::string&) {
  unavailable("The rewrite based on the reviews");
}

json resolve_sources(const RefineCtx&, const json&) {
  unavailable("Source resolution");
}

json verify_facts(const json&) {
  unavailable("The fact-marker check");
}

json final_polish(const RefineCtx&, const flow::ArticleInput&, const json&, const std::string&) {
  unavailable("The final polish");
}

// The key is not looked at, so known and unknown keys fail alike.
std::string refine_prompt_template(std::string_view) {
  unavailable("The prompt of this step");
}

json research_products(const std::optional<std::string>&, const std::vector<std::string>&,
                       const std::string&, const std::string&, const Env&) {
  unavailable("Product research");
}

std::string ensure_product_blocks(const std::string&, const std::vector<std::string>&) {
  unavailable("The product blocks check");
}

std::pair<std::string, std::string> build_rewrite_prompts(const std::string&, const std::string&,
                                                          const std::string&, const json&,
                                                          const std::string&) {
  unavailable("The rewrite with feedback");
}

// Shares its subject with build_rewrite_prompts, so both halves of a rewrite report the same
// error.
json parse_rewrite(const json&) {
  unavailable("The rewrite with feedback");
}

// Throws instead of returning false, which would read as no image key being configured.
bool images_configured(db::Db&) {
  unavailable("Image creation");
}

ImageTerms image_terms(const json&) {
  unavailable("Image creation");
}

ArticleImages generate_images(db::Db&, const ImageRequest&) {
  unavailable("Image creation");
}

std::string image_alt_text(db::Db&, const std::string&, const std::string&, const std::string&,
                           const std::string&) {
  unavailable("Image alt texts");
}

}  // namespace flow::external

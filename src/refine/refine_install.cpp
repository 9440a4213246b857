/*
 * Connects the refinement steps to the pipeline engine by storing their functions in the table
 * that flow::operations() returns, so install_services must run before the engine calls one of
 * them. The prompt lookup is stored beside them and hands out template text with its @@KEY@@ marks
 * still in place.
 */
#include "refine/refine_install.h"

#include "pipelines/operations.h"
#include "refine/polish.h"
#include "refine/refine_sources.h"
#include "refine/research.h"
#include "refine/review.h"

namespace refine {
namespace {

// The unfilled template each step fills, byte for byte; "" for other keys.
std::string prompt_template(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view (*)()> kTemplates[] = {
      {"research", research_prompt_template},   {"seo_review", seo_system_template},
      {"eeat_review", eeat_system_template},    {"tailored_rewrite", rewrite_system_template},
      {"final_polish", polish_system_template}, {"proofread", proofread_system_template},
  };
  // Function pointers in the table mean that just the matching template's text is fetched.
  for (auto [k, text] : kTemplates)
    if (k == key) return std::string(text());
  return "";
}

}  // namespace

void install_services() {
  // The reference matters: assignments to a copy would never reach the engine's table.
  auto& ops = flow::operations();
  ops.research_topic = research_topic_with;
  ops.seo_review = seo_review_inner;
  ops.eeat_review = eeat_review_inner;
  ops.tailored_rewrite = tailored_rewrite_inner;
  ops.resolve_sources = resolve_inner;
  ops.verify_facts = verify_inner;
  ops.final_polish = polish_inner;
  ops.refine_prompt_template = prompt_template;
}

}  // namespace refine

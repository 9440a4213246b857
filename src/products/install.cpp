/*
 * Plugs the product module into the shared operations table and the writer's prompt hooks; plain
 * assignments make a repeated call harmless.
 */
#include "pipelines/operations.h"
#include "products/product.h"
#include "prompts/hooks.h"

using json = nlohmann::json;

namespace product {

void install_services() {
  auto& ops = flow::operations();
  // The search country is the language's, whatever the site's country says.
  ops.research_products = [](const std::optional<std::string>& serper_key,
                             const std::vector<std::string>& names, const std::string& language,
                             const std::string&, const flow::Env& env,
                             const db::PaidAnswers& paid) {
    // Turned into JSON for the run state; the research hook below reads it back through
    // research_of.
    return to_json(research_products(serper_key, language, names, env.llm, paid));
  };
  ops.ensure_product_blocks = [](const std::string& html, const std::vector<std::string>& names) {
    return ensure_product_blocks(html, names);
  };
  ops.build_rewrite_prompts = build_rewrite_prompts;
  ops.parse_rewrite = parse_rewrite;

  auto& hooks = writer_hooks::hooks();
  hooks.product_data_section = build_product_data_section;
  hooks.product_research_addition = [](const json& stored) {
    std::string section = research_prompt_addition(research_of(stored));
    // A non-empty section already begins with two line feeds, so it is set off by four; an empty
    // one adds nothing.
    return section.empty() ? section : "\n\n" + section;
  };
}

}  // namespace product

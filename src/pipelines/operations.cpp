/*
 * Holds one process-wide table of callbacks through which pipeline steps reach product and image
 * work. The table is built on first use with placeholders that throw, and `operations()` hands out
 * a mutable reference, so an owner installs its work by assigning to a member. Nothing here locks
 * the table, so installing has to be finished before steps run on other threads.
 */
#include "pipelines/operations.h"

#include "platform/error.h"

using json = nlohmann::json;

namespace flow {
namespace {

[[noreturn]] void unavailable(const char* what) {
  throw Error(std::string(what) + " is not available yet");
}

Operations defaults() {
  // Members not assigned below stay empty; calling an empty std::function throws
  // std::bad_function_call, not Error.
  Operations o;
  o.research_products = [](const std::optional<std::string>&, const std::vector<std::string>&,
                           const std::string&, const std::string&, const Env&,
                           const db::PaidAnswers&) -> json { unavailable("Product research"); };
  o.ensure_product_blocks = [](const std::string&, const std::vector<std::string>&) -> std::string {
    unavailable("The product blocks check");
  };
  o.build_rewrite_prompts = [](const std::string&, const std::string&, const std::string&,
                               const json&,
                               const std::string&) -> std::pair<std::string, std::string> {
    unavailable("The rewrite with feedback");
  };
  o.parse_rewrite = [](const json&) -> json { unavailable("The rewrite with feedback"); };
  o.images_configured = [](db::Db&) -> bool { unavailable("Image creation"); };
  o.image_terms = [](const json&) -> ImageTerms { unavailable("Image creation"); };
  o.generate_images = [](db::Db&, const ImageRequest&) -> ArticleImages {
    unavailable("Image creation");
  };
  o.image_alt_text = [](db::Db&, const std::string&, const std::string&, const std::string&,
                        const std::string&,
                        const db::PaidAnswers&) -> std::string { unavailable("Image alt texts"); };
  return o;
}

}  // namespace

Operations& operations() {
  // Built once, on the first call, and shared by later callers.
  static Operations installed = defaults();
  return installed;
}

}  // namespace flow

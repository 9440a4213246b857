#pragma once
// The SEO and E-E-A-T reviews that grade the working article, and the targeted rewrite that
// fixes what they found.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "refine/refine.h"

namespace refine {

std::string_view seo_system_template();
std::string_view seo_user_template();
std::string_view eeat_system_template();
std::string_view eeat_user_template();
std::string_view rewrite_system_template();
std::string_view rewrite_user_template();

// The stored review: the reply reduced to its fixed keys. Throws the model's error.
json seo_review_inner(const RefineCtx& ctx, const ArticleInput& input, const json& article,
                      const std::string& extra);
json eeat_review_inner(const RefineCtx& ctx, const ArticleInput& input, const json& article,
                       const std::string& extra);

// The numbered fixes of both reviews; one counter runs across the sections. "" when nothing.
std::string build_rewrite_issues(const json& seo, const json& eeat);
// The title and meta-tag changes the SEO review proposes; "" when none.
std::string build_meta_instructions(const json& seo, const std::string& current_title);
// The article with the rewrite's title, meta fields and content (a cut-off content is trimmed
// to its last sentence in the second half) and the reviews recorded. Never fails.
json apply_rewrite(const json& article, const json& reply, const json& seo, const json& eeat);

// The article rewritten from the two reviews (each null when its step has not run). Throws the
// model's error, or "rewrite returned no content".
json tailored_rewrite_inner(const RefineCtx& ctx, const ArticleInput& input, const json& article,
                            const json& seo, const json& eeat, const std::string& extra);

}  // namespace refine

#pragma once
// The research step: search queries from a model, web searches and the fact sheet the writer
// and the later steps read.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "refine/refine.h"

namespace refine {

// The query prompt template (@@LANG@@, @@TITLE@@, @@FOCUS@@, @@ARTICLE_TYPE@@).
std::string_view research_prompt_template();

// Up to eight queries, three results each. Never fails: a failed model call falls back to
// three queries on the focus keyword, a failed search is passed over.
ResearchResult research_topic_with(const RefineCtx& ctx, const ArticleInput& input,
                                   const std::string& extra);

// The plain-text sheet of the source entries ({"query", "results": [{title, url, snippet}]}).
std::string build_fact_sheet(const nlohmann::json& sources);

}  // namespace refine

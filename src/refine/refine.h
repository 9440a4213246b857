#pragma once
// Small shared pieces of the refinement steps (reviews, targeted rewrite, research, sources,
// polish): JSON accessors, the @@KEY@@ template filler, JSON out of a model's reply, the
// article's title and content, language names and the model override of a client. Pure
// functions; only extract_json fails.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_services/llm.h"
#include "pipelines/flow_types.h"

namespace refine {

using flow::ArticleInput;
using flow::RefineCtx;
using flow::ResearchResult;
using json = nlohmann::json;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The array member `key` (a copy), else an empty array.
json va(const json& value, std::string_view key);
// The string member `key`, else "".
std::string vs(const json& value, std::string_view key);
// Display text of a value: null, true/false, numbers as the reader holds them (85 and 85.0
// stay apart), strings without quotes; arrays and objects give "undefined".
std::string scalar(const json& value);
// "  {name}: {score}/100" per member of a review's score object, in key order.
std::string score_lines(const json& scores);

// One pass over the template: each @@KEY@@ whose key is listed (first pair wins) becomes its
// value; inserted values are never scanned again; unknown keys and a lone @@ stay.
std::string fill(std::string_view tmpl, const Pairs& values);

// The JSON value in a model's reply: code fences dropped, from the first "{" to the last "}",
// parsed, then parsed once more with trailing commas removed. Throws Error ("no JSON object
// found", or the reader's message).
json extract_json(std::string_view reply);

std::string article_title(const json& article, const std::string& fallback);
std::string article_content(const json& article);
// Sets "content", and "article_content" only when the article already has it.
void set_content(json& article, const std::string& content);
// The secondary keywords joined with ", ", or "none".
std::string secondary_str(const ArticleInput& input);

// English name of the seven content languages, exact and case-sensitive; other codes as given.
std::string language_name(std::string_view code);

// A copy of the client; the model is replaced only on OpenAI clients.
Llm llm_with(const Llm& llm, const std::optional<std::string>& model);

// Without CDATA wrappers and XML declarations, trimmed.
std::string clean_rewritten(std::string_view text);

// "{system}\n\nADDITIONAL INSTRUCTIONS FROM THE USER ...:\n{extra trimmed}", or the system
// prompt alone when the trimmed extra text is empty.
std::string with_extra(std::string system, std::string_view extra);

}  // namespace refine

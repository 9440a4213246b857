#pragma once
// The final polish: a rewrite under a fixed target language (with live web search and the
// submit_rewrite tool when an Anthropic key is at hand), a proofread, and a sweep that puts
// back source links the proofreader dropped. Every pass that fails keeps the content it got.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "refine/refine.h"

namespace refine {

std::string_view polish_system_template();
std::string_view polish_user_template();
std::string_view no_search_addendum();
std::string_view proofread_system_template();
std::string_view proofread_user_template();

// The language the polish writes in, from the site's code: one of seven, Dutch for the rest.
struct PolishLanguage {
  std::string_view code;  // the locked code
  std::string_view name, pronoun, filler, transitions, rhetorical;
};
PolishLanguage polish_language(std::string_view code);

// The submit_rewrite tool definition, built fresh for each request.
json submit_rewrite_tool();
// One Messages request to the Anthropic API (QUILLORY_ENDPOINTS' "anthropic" base, else the
// public address), resent when the provider names a thinking type it needs (at most twice).
// Throws Error on a transport failure, a non-JSON body or a refusal.
json anthropic_messages(const std::string& key, json body, int timeout_seconds);
// The text blocks joined with no separator.
std::string anthropic_text(const json& blocks);
// The proofread on OpenAI's chat completions with a strict JSON schema: the parsed answer.
json proofread_openai(const std::string& key, const std::string& system, const std::string& user);

// The polished article. Never fails.
json polish_inner(const RefineCtx& ctx, const ArticleInput& input, const json& article,
                  const std::string& extra);

}  // namespace refine

#pragma once
// The step engine: runs one pipeline on one brief with progress lines in the brief's log, and
// the helpers the steps share. Runs block on network calls; call them from a task, never while
// holding the database lock.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_services/llm.h"
#include "pipelines/flow_types.h"
#include "pipelines/step.h"
#include "platform/json.h"
#include "store/kept_reply.h"

namespace flow {

using Vars = std::map<std::string, std::string>;
using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// Called after each step that ran to its end (or failed without stopping the run), before the
// next one starts: the number of the list's steps behind the run, and the state they left.
using AfterStep = std::function<void(std::size_t done, const State& state)>;

// Runs the enabled steps in order from the list's step `from`, writing "▶ {name}", then
// "✓ {name} ({s}s)[ — {result}]" or "✗ {name} ({s}s): {error}". A failure that stops
// (stops_on_error) throws Error "{name}: {error}"; a run that leaves no article content throws
// as well. Returns the final state with the research keys removed from the article.
State run(const Env& env, const std::vector<Step>& steps, State state = {}, std::size_t from = 0,
          const AfterStep& after_step = {});

// The whole state of a run as JSON, and back: what a run needs to go on after a restart.
nlohmann::json state_json(const State& state);
State state_of(const nlohmann::json& kept);

// Runs one step; returns the result text for its end line (possibly empty) or throws Error.
std::string exec(const Step& step, const Env& env, State& state);

// The member as text when `value` is an object holding a string there, else "".
using platform::text_member;

// Replaces every "{{name}}" of the map's names in one pass: inserted values are never scanned
// again, and unknown placeholders stay.
std::string render(std::string_view tmpl, const Vars& vars);
// As render, with every value percent-encoded, for addresses.
std::string render_url(std::string_view tmpl, const Vars& vars);
// As render, with values JSON-escaped where the placeholder stands inside a JSON string literal
// of the template and inserted as they are elsewhere.
std::string render_json(std::string_view tmpl, const Vars& vars);

// The run's variables for user-defined steps: the stored ones overlaid by the built-in ones.
Vars vars_for(const Env& env, const State& state);

// The article content as it is stored: without a document wrapper, sanitised. Throws the
// sanitiser's error for content it refuses; while the sanitiser cannot check now (no thread to
// watch the parse, or no room under the memory ceiling), it waits (a pause, or its turn under the
// ceiling), for as long as that lasts, calling `before_wait` once before it first waits so the
// caller can keep what a restart would lose. For background work only: a user may be kept
// waiting.
std::string stored_content(std::string_view content, const std::function<void()>& before_wait = {});

// The step's model client from its "provider" and "model"; throws the client's error when the
// provider's key is missing. Takes the database lock briefly.
Llm llm_for(const Env& env, const nlohmann::json& config);

RefineCtx refine_ctx(const Env& env, Llm llm);
flow::ArticleInput article_input(const Env& env);
// A copy of the working article with research_fact_sheet and research_data when research ran.
nlohmann::json with_research(const State& state);

// "Name: value" lines as header pairs; values rendered, names trimmed, lines without a colon
// skipped.
HeaderPairs lines_to_headers(std::string_view text, const Vars& vars);
// Throws Error with a plain sentence when a value merge_article would copy is not usable: a
// title, excerpt, slug or content that is not text or is blank, content the store would refuse,
// meta texts that are not text, or a FAQ that is not a non-empty list of questions and answers.
void check_merge(const nlohmann::json& source);
// Copies title, content, excerpt, meta_title, meta_description, faq_items and slug from source
// when present and not null; check_merge first.
void merge_article(nlohmann::json& article, const nlohmann::json& source);

// Three scene prompts and captions for the body images, from the article's h2 headings; falls
// back to generic ones (with a log line) when the model fails or returns too few. The model's
// reply is kept in `paid`.
std::pair<std::vector<std::string>, std::vector<std::string>> body_image_prompts(
    const Env& env, const std::string& html, const db::PaidAnswers& paid);
// The site's 20 newest featured images that are web addresses; empty when the query fails.
std::vector<std::string> recent_featured_images(db::Db& db, std::int64_t site_id);

// The string members of the brief content's "product_names".
std::vector<std::string> product_names(const Env& env);

}  // namespace flow

namespace flow {

// Checks every external anchor (HEAD, then GET on 403/405), rewrites working ones with
// rel="nofollow noopener" target="_blank" and unlinks broken ones, then keeps one link per
// target within each block. Never fails.
std::string validate_external_links(const std::string& html, const std::string& domain);

// Reads the top 3 search results for the keyword and asks the default client what to beat;
// none when the search or the model fails. The search's answer is kept in `paid`.
std::optional<nlohmann::json> competitor_analysis(const std::string& serper_key,
                                                  const std::string& focus_keyword,
                                                  const std::string& language, const flow::Env& env,
                                                  const db::PaidAnswers& paid);

}  // namespace flow

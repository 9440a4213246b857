#pragma once
// The code of each step type, called by flow::exec after its common part, and small text
// helpers the steps share. Not for use outside the engine.
#include <cstddef>
#include <string>
#include <string_view>

#include "pipelines/flow_types.h"
#include "pipelines/step.h"
#include "platform/unicode.h"

namespace flow::steps {

// Engine's own steps.
std::string clean_html(const Env& env, State& state);
std::string validate_links(const Env& env, State& state);
std::string competitors(const Env& env, State& state);
std::string images(const Env& env, State& state);

// Writing, refinement and product steps.
std::string write(const Step& step, const Env& env, State& state);
std::string rewrite(const Step& step, const Env& env, State& state);
std::string research(const Step& step, const Env& env, State& state);
std::string review(const Step& step, const Env& env, State& state, const std::string& extra);
std::string tailored_rewrite(const Step& step, const Env& env, State& state,
                             const std::string& extra);
std::string resolve_sources(const Step& step, const Env& env, State& state);
std::string final_polish(const Step& step, const Env& env, State& state, const std::string& extra);
std::string product_research(const Env& env, State& state);
std::string ensure_product_blocks(const Env& env, State& state);

// User-defined steps.
std::string custom_llm(const Step& step, const Env& env, State& state);
std::string http_request(const Step& step, const Env& env, State& state);

using platform::unicode::count_words;
// Trims, drops leading "```html" and "```" fences and trailing "```" fences, trims again.
std::string strip_code_fences(std::string_view text);
// The key when present and not blank.
std::optional<std::string> present_key(const std::optional<std::string>& key);
// A number from the config, else the fallback.
double temperature_of(const nlohmann::json& config, double fallback);
// Largest body any step reads from the web.
inline constexpr std::size_t kMaxBody = 5 * 1024 * 1024;

}  // namespace flow::steps

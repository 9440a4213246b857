// The writing steps, and the glue between the engine and the refinement and product
// operations: what each step hands over and how it folds the answer into the run's state.
#include <fmt/format.h>

#include <variant>

#include "pipelines/engine.h"
#include "pipelines/external_steps.h"
#include "html/cleanup.h"
#include "pipelines/steps_internal.h"
#include "platform/regex.h"
#include "platform/unicode.h"
#include "prompts/writer.h"

using json = nlohmann::json;
namespace uc = platform::unicode;

namespace flow::steps {
namespace {

// The extra instructions, a blank line and the quality rules.
std::string with_quality_rules(const std::string& extra) {
  return extra + "\n\n" + std::string(writer::quality_rules());
}

}  // namespace

std::string strip_code_fences(std::string_view text) {
  std::string t = uc::trim(text);
  std::string_view v = t;
  while (v.substr(0, 7) == "```html") v.remove_prefix(7);
  while (v.substr(0, 3) == "```") v.remove_prefix(3);
  while (v.size() >= 3 && v.substr(v.size() - 3) == "```") v.remove_suffix(3);
  return uc::trim(v);
}

std::optional<std::string> present_key(const std::optional<std::string>& key) {
  if (!key || uc::trim(*key).empty()) return std::nullopt;
  return key;
}

double temperature_of(const json& config, double fallback) {
  if (config.is_object())
    if (auto it = config.find("temperature"); it != config.end() && it->is_number())
      return it->get<double>();
  return fallback;
}

std::string write(const Step& step, const Env& env, State& state) {
  auto [system, user] = writer_prompts(env, state, step.config);
  Llm llm = llm_for(env, step.config);
  auto answer = llm.json_or_text(system, user, temperature_of(step.config, 0.7));

  json article;
  if (auto* value = std::get_if<json>(&answer)) {
    article = std::move(*value);
  } else {
    const std::string& text = std::get<std::string>(answer);
    if (count_words(text) <= 299) {
      std::string shown = uc::substr(uc::trim(text), 0, 200);
      for (char& c : shown)
        if (c == '\n') c = ' ';
      throw Error(fmt::format("The model returned no JSON. It answered: \"{}\"", shown));
    }
    std::string html = strip_code_fences(text);
    static const platform::regex::Regex h1("(?is)<h1[^>]*>(.*?)</h1>");
    auto m = h1.find(html);
    std::string title = m ? html::text_of(m->str(1)) : text_member(env.brief, "title");
    article = json{{"title", title}, {"content", html}};
  }
  const std::string content = text_member(article, "content");
  if (count_words(content) < 100) throw Error("The model returned an empty or too short article");
  state.article = std::move(article);
  return fmt::format("{} words", count_words(html::text_of(content)));
}

std::string rewrite(const Step& step, const Env& env, State& state) {
  if (!env.rewrite) return "skipped (not a rewrite)";
  auto [system, user] = writer_prompts(env, state, step.config);
  Llm llm = llm_for(env, step.config);
  json context = {{"feedback", env.rewrite->feedback}, {"focus_keyword", env.focus_keyword}};
  auto [rw_system, rw_user] = external::build_rewrite_prompts(
      system, user, env.rewrite->previous_content, context, env.lang);
  json answer = llm.json(rw_system, rw_user, 0.7);
  state.article = external::parse_rewrite(answer);
  return "rewritten";
}

std::string research(const Step& step, const Env& env, State& state) {
  RefineCtx ctx = refine_ctx(env, llm_for(env, step.config));
  // The step's extra instructions are not passed on: the query prompt gets an empty text.
  flow::ResearchResult result = external::research_topic(ctx, article_input(env), "");
  std::string summary = fmt::format("{} queries, {} sources", result.queries.size(),
                                    result.sources.is_array() ? result.sources.size() : 0);
  state.research_notes = result.fact_sheet;
  state.research = std::move(result);
  return summary;
}

std::string review(const Step& step, const Env& env, State& state, const std::string& extra) {
  RefineCtx ctx = refine_ctx(env, llm_for(env, step.config));
  const bool seo = step.type == "seo_review";
  json result = seo ? external::seo_review(ctx, article_input(env), with_research(state), extra)
                    : external::eeat_review(ctx, article_input(env), with_research(state), extra);
  std::string summary = text_member(result, "summary");
  (seo ? state.seo_review : state.eeat_review) = std::move(result);
  return summary.empty() ? "done" : summary;
}

std::string tailored_rewrite(const Step& step, const Env& env, State& state,
                             const std::string& extra) {
  const std::string instructions = with_quality_rules(extra);
  RefineCtx ctx = refine_ctx(env, llm_for(env, step.config));
  state.article = external::tailored_rewrite(ctx, article_input(env), with_research(state),
                                             state.seo_review, state.eeat_review, instructions);
  return "rewritten";
}

std::string resolve_sources(const Step& step, const Env& env, State& state) {
  RefineCtx ctx = refine_ctx(env, llm_for(env, step.config));
  json resolved = external::resolve_sources(ctx, with_research(state));
  State probe;
  probe.article = resolved;
  probe.research = state.research;
  json verified = external::verify_facts(with_research(probe));
  state.article = std::move(verified);
  return "sources resolved";
}

std::string final_polish(const Step& step, const Env& env, State& state, const std::string& extra) {
  const std::string instructions = with_quality_rules(extra);
  RefineCtx ctx = refine_ctx(env, llm_for(env, step.config));
  state.article =
      external::final_polish(ctx, article_input(env), with_research(state), instructions);
  return "polished";
}

std::string product_research(const Env& env, State& state) {
  auto names = product_names(env);
  if (names.empty()) return "skipped (no products)";
  json result =
      external::research_products(present_key(env.serper_key), names, env.lang, env.country, env);
  std::string notes;
  if (result.is_object())
    if (auto it = result.find("notes"); it != result.end() && it->is_array()) {
      bool first = true;
      for (const auto& n : *it) {
        if (!n.is_string()) continue;
        if (!first) notes += "; ";
        notes += n.get<std::string>();
        first = false;
      }
    }
  state.product_research = std::move(result);
  return notes;
}

std::string ensure_product_blocks(const Env& env, State& state) {
  state.article["content"] =
      external::ensure_product_blocks(text_member(state.article, "content"), product_names(env));
  return "ok";
}

}  // namespace flow::steps

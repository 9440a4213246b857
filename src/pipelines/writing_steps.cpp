// The research, writing, review and product steps, and the glue between the engine and the
// refinement and product operations: what each step hands over and how it folds the answer into
// the run's state.
#include <fmt/format.h>

#include <variant>

#include "html/cleanup.h"
#include "html/sanitize.h"
#include "pipelines/engine.h"
#include "pipelines/operations.h"
#include "pipelines/step_kit.h"
#include "platform/regex.h"
#include "platform/unicode.h"
#include "prompts/writer.h"
#include "store/brief_answers.h"

using json = nlohmann::json;
namespace uc = platform::unicode;

namespace flow::steps {

// "```html" has to go before the bare fence: taking "```" first would leave the word html at the
// start of the article. A whole reply of "```html", a line with <p>a</p> and a closing "```" comes
// out as <p>a</p>.
std::string strip_code_fences(std::string_view text) {
  std::string t = uc::trim(text);
  // A view into t, so t must stay alive and unchanged until the final trim.
  std::string_view v = t;
  while (v.substr(0, 7) == "```html") v.remove_prefix(7);
  while (v.substr(0, 3) == "```") v.remove_prefix(3);
  while (v.size() >= 3 && v.substr(v.size() - 3) == "```") v.remove_suffix(3);
  return uc::trim(v);
}

// Blankness is judged on a trimmed copy, but the key goes back exactly as given, surrounding
// spaces included.
std::optional<std::string> present_key(const std::optional<std::string>& key) {
  if (!key || uc::trim(*key).empty()) return std::nullopt;
  return key;
}

// Integers count as numbers too: 1 gives 1.0. A string such as "0.5", a missing member or a config
// that is not an object gives the fallback.
double temperature_of(const json& config, double fallback) {
  if (config.is_object())
    if (auto it = config.find("temperature"); it != config.end() && it->is_number())
      return it->get<double>();
  return fallback;
}

void check_sanitisable(std::string_view content) {
  try {
    // The sanitised text is thrown away; only whether the call throws matters here.
    static_cast<void>(sanitize::article_html_now(html::strip_wrapper(content)));
  } catch (const std::exception& e) {
    // Waiting here would hold the paid reply where a restart loses it; the store checks it again
    // once the reply is kept on its brief.
    const std::string_view why = e.what();
    // The two passing conditions are told apart by message text alone, so they have to stay the
    // very constants the sanitiser throws. The bare throw passes any other exception on with its
    // type intact.
    if (why != sanitize::kNoWatcher && why != sanitize::kNoRoomNow) throw;
  }
}

namespace {

// Whether the reply opens with a JSON object or array, a code fence line allowed before it.
bool begins_as_json(std::string_view text) {
  // A reply of "```json" followed by a line starting with { counts as JSON, because the whole
  // fence line is dropped first. A fence with no line after it leaves an empty text, which does
  // not count.
  std::string t = uc::trim(text);
  if (t.starts_with("```")) {
    auto eol = t.find('\n');
    t = eol == std::string::npos ? std::string() : uc::trim(std::string_view(t).substr(eol + 1));
  }
  return !t.empty() && (t.front() == '{' || t.front() == '[');
}

// The extra instructions, a blank line and the quality rules.
std::string with_quality_rules(const std::string& extra) {
  // With empty extra instructions the result simply starts with the blank line.
  return extra + "\n\n" + std::string(writer::quality_rules());
}

// A parsed JSON reply becomes the article as it stands, while a plain text reply is wrapped into
// one with a title and content. Both then pass the same length and sanitiser checks, and
// state.article is replaced only after them, so a throw leaves the earlier article in place.
std::string write(const Step& step, const Env& env, State& state, const std::string&) {
  auto [system, user] = writer_prompts(env, state, step.config);
  Llm llm = llm_for(env, step.config);
  auto answer = llm.json_or_text(system, user, temperature_of(step.config, 0.7));

  json article;
  if (auto* value = std::get_if<json>(&answer)) {
    article = std::move(*value);
  } else {
    // Plain text needs at least 300 words to pass as an article: 299 is refused, 300 goes on
    // unless the text opens like JSON.
    const std::string& text = std::get<std::string>(answer);
    // JSON that did not parse (cut off, or two objects) is no prose, however long.
    if (count_words(text) <= 299 || begins_as_json(text)) throw Error(Llm::no_json_error(text));
    std::string html = strip_code_fences(text);
    // The flags ignore case and let the dot match line breaks, so a heading spread over several
    // lines is found. The lazy group stops at the first closing tag, which keeps a second h1 out
    // of the title. Being static, the pattern is compiled once.
    static const platform::regex::Regex h1("(?is)<h1[^>]*>(.*?)</h1>");
    auto m = h1.find(html);
    // Markup inside the heading is dropped from the title; without an h1 the brief's title is
    // used. The heading itself stays in the content.
    std::string title = m ? html::text_of(m->str(1)) : text_member(env.brief, "title");
    article = json{{"title", title}, {"content", html}};
  }
  // A copy of its own, so it can still be counted for the end line after `article` has been moved
  // into the state. The minimum of 100 is counted on the HTML as written, the reported figure on
  // its text alone, so the two counts can differ.
  const std::string content = text_member(article, "content");
  if (count_words(content) < 100) throw Error("The model returned an empty or too short article");
  check_sanitisable(content);
  state.article = std::move(article);
  return fmt::format("{} words", count_words(html::text_of(content)));
}

// Builds the same writer prompts as a first version, then wraps them together with the previous
// content and the feedback. Unlike write(), it uses a fixed temperature of 0.7 and has no plain
// text route: the answer is asked for as JSON and turned into an article by parse_rewrite.
std::string rewrite(const Step& step, const Env& env, State& state, const std::string&) {
  // Returns before any prompt is built or model called, so a pipeline may hold this step for first
  // versions as well.
  if (!env.rewrite) return "skipped (not a rewrite)";
  auto [system, user] = writer_prompts(env, state, step.config);
  Llm llm = llm_for(env, step.config);
  json context = {{"feedback", env.rewrite->feedback}, {"focus_keyword", env.focus_keyword}};
  auto [rw_system, rw_user] = operations().build_rewrite_prompts(
      system, user, env.rewrite->previous_content, context, env.lang);
  json answer = llm.json(rw_system, rw_user, 0.7);
  json article = operations().parse_rewrite(answer);
  check_sanitisable(text_member(article, "content"));
  state.article = std::move(article);
  return "rewritten";
}

std::string research(const Step& step, const Env& env, State& state, const std::string&) {
  RefineCtx ctx = refine_ctx(env, llm_for(env, step.config));
  // The step's extra instructions are not passed on: the query prompt gets an empty text.
  flow::ResearchResult result = operations().research_topic(ctx, article_input(env), "");
  // Has to be built before `result` is moved into the state. Sources that are not an array are
  // reported as 0.
  std::string summary = fmt::format("{} queries, {} sources", result.queries.size(),
                                    result.sources.is_array() ? result.sources.size() : 0);
  state.research_notes = result.fact_sheet;
  state.research = std::move(result);
  return summary;
}

std::string competitors(const Step&, const Env& env, State& state, const std::string&) {
  auto key = present_key(env.serper_key);
  // A skip leaves state.competitor_analysis untouched, whereas a finished call overwrites it even
  // when it brought nothing.
  if (!key) return "skipped (no Serper key)";
  // The model's answer ends the step, which the engine keeps; the search waits for the pages.
  state.competitor_analysis = flow::competitor_analysis(*key, env.focus_keyword, env.lang, env,
                                                        db::brief_answers(env.db, env.brief_id));
  return state.competitor_analysis ? "top-3 analysed" : "no competitor data";
}

// One executor serves both review types and tells them apart by step.type: "seo_review" takes the
// SEO road, any other type the E-E-A-T one. Each result has its own place in the state, where
// tailored_rewrite picks it up; the article itself is not changed.
std::string review(const Step& step, const Env& env, State& state, const std::string& extra) {
  RefineCtx ctx = refine_ctx(env, llm_for(env, step.config));
  const bool seo = step.type == "seo_review";
  json result =
      seo ? operations().seo_review(ctx, article_input(env), with_research(state), extra)
          : operations().eeat_review(ctx, article_input(env), with_research(state), extra);
  (seo ? state.seo_review : state.eeat_review) = std::move(result);
  return "done";
}

// Hands over both reviews as the state holds them at that moment, so the review steps have to come
// earlier in the pipeline for their findings to count.
std::string tailored_rewrite(const Step& step, const Env& env, State& state,
                             const std::string& extra) {
  const std::string instructions = with_quality_rules(extra);
  RefineCtx ctx = refine_ctx(env, llm_for(env, step.config));
  json article = operations().tailored_rewrite(ctx, article_input(env), with_research(state),
                                               state.seo_review, state.eeat_review, instructions);
  // Checked before the assignment: a refused reply leaves the reviewed draft in the state.
  check_sanitisable(text_member(article, "content"));
  state.article = std::move(article);
  return "rewritten";
}

std::string resolve_sources(const Step& step, const Env& env, State& state, const std::string&) {
  RefineCtx ctx = refine_ctx(env, llm_for(env, step.config));
  json resolved = operations().resolve_sources(ctx, with_research(state));
  // verify_facts has to see the resolved article next to the run's research. A separate state
  // carries that pair, so the run's own article changes only when both operations have succeeded.
  State probe;
  probe.article = resolved;
  probe.research = state.research;
  json verified = operations().verify_facts(with_research(probe));
  state.article = std::move(verified);
  return "sources resolved";
}

// Takes the same road as tailored_rewrite, but without handing over the reviews.
std::string final_polish(const Step& step, const Env& env, State& state, const std::string& extra) {
  const std::string instructions = with_quality_rules(extra);
  RefineCtx ctx = refine_ctx(env, llm_for(env, step.config));
  json article =
      operations().final_polish(ctx, article_input(env), with_research(state), instructions);
  check_sanitisable(text_member(article, "content"));
  state.article = std::move(article);
  return "polished";
}

std::string product_research(const Step&, const Env& env, State& state, const std::string&) {
  auto names = product_names(env);
  // Only missing products skip this step. A missing Serper key does not: it is passed on as an
  // empty optional, unlike in competitors().
  if (names.empty()) return "skipped (no products)";
  // Each product's search and extraction is paid for before the next product's wait.
  json result =
      operations().research_products(present_key(env.serper_key), names, env.lang, env.country, env,
                                     db::brief_answers(env.db, env.brief_id));
  std::string notes;
  if (result.is_object())
    if (auto it = result.find("notes"); it != result.end() && it->is_array()) {
      // Tracks the first text actually written, not the first element, so skipped elements leave
      // no stray separator: "a", 3, "b" gives "a; b".
      bool first = true;
      for (const auto& n : *it) {
        if (!n.is_string()) continue;
        if (!first) notes += "; ";
        notes += n.get<std::string>();
        first = false;
      }
    }
  // Moved last, since the notes above are read out of `result`.
  state.product_research = std::move(result);
  return notes;
}

std::string ensure_product_blocks(const Step&, const Env& env, State& state, const std::string&) {
  // Replaces only the content member; the title and other members of the article stay as they are.
  state.article["content"] =
      operations().ensure_product_blocks(text_member(state.article, "content"), product_names(env));
  return "ok";
}

}  // namespace

std::vector<StepType> writing_types() {
  // The 0.7 shown as the default for temperature repeats the fallback in write(), so the two have
  // to change together.
  json write_fields = json::array({
      with(field("temperature", "Creativity (0-1)", "number"), "default", 0.7),
      field("system_override", "Replace the system prompt (advanced)", "textarea"),
      extra_instructions(),
      with(field("use_style_library", "Use the style library", "bool"), "default", true),
      with(field("use_learned_rules", "Apply learned rules (auto-optimizer)", "bool"), "default",
           true),
      with(field("use_knowledge_library", "Use the knowledge library", "bool"), "default", true),
      with(field("use_internal_links", "Add internal link context", "bool"), "default", true),
      provider(),
      model(),
  });
  // The order here is the catalogue order. The names are also what steps are looked up by, and
  // review() compares against "seo_review", so a rename has to reach there too. json::array is
  // spelled out because a braced list with a single JSON value may be read as that value itself
  // instead of a list of one.
  return {
      built_in("research", Needs::nothing, research, "Research facts and sources", "Research", 1,
               "Finds real facts and sources via Serper so the writer does not invent statistics.",
               json::array({on_error()})),
      built_in("competitors", Needs::nothing, competitors, "Competitor analysis", "Research", 1,
               "Reads the top-3 Google results and tells the writer what to beat. Needs a Serper "
               "key.",
               json::array({on_error()})),
      built_in("product_research", Needs::nothing, product_research, "Research the products",
               "Research", 1, "Specs, pros, cons per product from review sites (product articles).",
               json::array({on_error()})),
      built_in("write", Needs::nothing, write, "Write the article", "Writing", 1,
               "Writes the first version with your tone of voice, style library and internal "
               "links.",
               write_fields),
      built_in("rewrite", Needs::nothing, rewrite, "Rewrite with feedback", "Writing", 1,
               "Rewrites a rejected article using the feedback.",
               json::array({extra_instructions(), provider(), model()})),
      built_in("seo_review", Needs::article, review, "SEO review", "Review", 1,
               "An SEO editor scores the draft and lists what to fix.",
               json::array({extra_instructions(), on_error()})),
      built_in("eeat_review", Needs::article, review, "E-E-A-T review", "Review", 1,
               "Checks experience, expertise, authority and trust.",
               json::array({extra_instructions(), on_error()})),
      built_in("tailored_rewrite", Needs::article, tailored_rewrite, "Rewrite based on the reviews",
               "Review", 1,
               "Rewrites the draft addressing exactly the problems the reviewers found.",
               json::array({extra_instructions(), on_error()})),
      built_in("resolve_sources", Needs::article, resolve_sources, "Resolve source references",
               "Review", 0, "Turns source placeholders into real, checked links.",
               json::array({extra_instructions(), on_error()})),
      built_in("final_polish", Needs::article, final_polish, "Final polish", "Review", 1,
               "A last pass for natural human style. Uses Claude when a Claude key is set.",
               json::array({extra_instructions(), on_error()})),
      built_in("ensure_product_blocks", Needs::article, ensure_product_blocks,
               "Product blocks check", "Cleanup", 0,
               "Appends any missing [PRODUCT_BLOCK] shortcode.", json::array()),
  };
}
}  // namespace flow::steps

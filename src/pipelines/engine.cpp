/*
 * Runs the steps of a pipeline one after another over a shared State and returns that state with
 * the finished article. run calls exec for each enabled step, and exec finds the step's type and
 * hands the state to its executor. Executors draw on the helpers here: vars_for and the render
 * functions for templates, llm_for for the model, and check_merge before merge_article for
 * answers. state_json and state_of turn the state into JSON and back, so that a run can continue
 * from a later step.
 */
#include "pipelines/engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "html/cleanup.h"
#include "html/sanitize.h"
#include "pipelines/operations.h"
#include "pipelines/pipelines.h"
#include "pipelines/step_kit.h"
#include "pipelines/step_types.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/regex.h"
#include "platform/runtime.h"
#include "platform/strings.h"
#include "platform/unicode.h"
#include "prompts/cluster_prompts.h"
#include "prompts/prompts.h"
#include "store/brief_answers.h"

using json = nlohmann::json;

namespace flow {
namespace {

using platform::strings::join;

namespace uc = platform::unicode;

constexpr const char* kSkippedNoArticle =
    "skipped (no article yet \u2014 put this step after 'Write the article')";
constexpr const char* kNoArticle =
    "The pipeline produced no article \u2014 it needs a 'Write the article' step";

void write_log(const Env& env, const std::string& message) {
  // Without a database nothing is logged, and the steps run all the same.
  if (!env.db) return;
  // The lock lasts for one message only, so it is not held while a step runs.
  auto lk = env.db->lock();
  db::log(lk.conn(), env.brief_id, message);
}

bool has_text(const json& article, const char* key) {
  return article.is_object() && !text_member(article, key).empty();
}

// One pass over the template: each "{{name}}" of a known name is replaced by insert(value,
// inside_json_string); inserted text is never scanned again.
template <class Insert>
std::string render_with(std::string_view tmpl, const Vars& vars, bool track_json, Insert insert) {
  // Whether the template text before a placeholder leaves a JSON string open; replaced
  // placeholders are skipped, inserted text never counts.
  bool in_string = false, escaped = false;
  // The position up to which the template has been scanned; it only moves forward, so the quote
  // state carries over from one placeholder to the next.
  std::size_t seen = 0;
  auto track_to = [&](std::size_t at) {
    for (; seen < at; ++seen) {
      char c = tmpl[seen];
      if (in_string) {
        // The character after a backslash is passed over, so \" inside a string does not close it.
        if (escaped)
          escaped = false;
        else if (c == '\\')
          escaped = true;
        else if (c == '"')
          in_string = false;
      } else if (c == '"') {
        in_string = true;
      }
    }
  };
  return platform::strings::fill_once(
      tmpl, [&](std::string_view name, std::size_t at) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        // An unknown name stays in the text. seen is not moved, so the next track_to reads those
        // characters as ordinary template text.
        if (it == vars.end()) return std::nullopt;
        if (track_json) track_to(at);
        // The 4 stands for the two pairs of braces: "{{title}}" at position 10 has a name of 5
        // characters, and scanning goes on at 19.
        seen = at + name.size() + 4;
        return insert(it->second, in_string);
      });
}

}  // namespace

std::string render(std::string_view tmpl, const Vars& vars) {
  return render_with(tmpl, vars, false, [](const std::string& v, bool) { return v; });
}

// Only the inserted values are encoded, not the template's own characters: a value "a/b" goes in
// as "a%2Fb" and adds no path segment.
std::string render_url(std::string_view tmpl, const Vars& vars) {
  return render_with(tmpl, vars, false,
                     [](const std::string& v, bool) { return platform::http::url_encode(v); });
}

std::string render_json(std::string_view tmpl, const Vars& vars) {
  // In {"title": "{{title}}", "data": {{data}}} the first value lands inside a string and is
  // escaped, while the second goes in unchanged and may be a whole JSON object.
  return render_with(tmpl, vars, true, [](const std::string& v, bool in_string) {
    if (!in_string) return v;
    // The replace handler matters for text with broken UTF-8, on which dump would otherwise throw.
    std::string quoted = json(v).dump(-1, ' ', false, json::error_handler_t::replace);
    // dump puts quotes around the text, and the template already has its own, so the first and
    // last characters go: say "hi" becomes say \"hi\".
    return quoted.substr(1, quoted.size() - 2);
  });
}

Vars vars_for(const Env& env, const State& state) {
  // Starts from the variables stored by steps and then sets the built-in names over them. A stored
  // variable called "title" is therefore hidden from templates, while one called "notes" is seen.
  Vars v = state.vars;
  const json& a = state.article;
  std::string title = text_member(a, "title");
  // Until a step gives the article a title, the title from the environment is used.
  v["title"] = title.empty() ? env.title : title;
  v["focus_keyword"] = env.focus_keyword;
  v["secondary_keywords"] = join(env.secondary_keywords, ", ");
  v["language"] = prompts::language_name(env.lang);
  v["content"] = text_member(a, "content");
  v["excerpt"] = text_member(a, "excerpt");
  v["meta_title"] = text_member(a, "meta_title");
  v["meta_description"] = text_member(a, "meta_description");
  v["brief"] = text_member(env.brief, "brief_content");
  v["site_name"] = text_member(env.site, "name");
  v["domain"] = text_member(env.site, "domain");
  v["year"] = std::to_string(env.year);
  v["research"] = state.research ? state.research->fact_sheet : "";
  v["competitors"] = state.competitor_analysis ? state.competitor_analysis->dump(
                                                     -1, ' ', false, json::error_handler_t::replace)
                                               : "";
  return v;
}

// Returns the content as the sanitiser passes it. The first try does not wait; if it fails for
// want of a watcher or of room, the loop below tries until there is a result or a different error.
std::string stored_content(std::string_view content, const std::function<void()>& before_wait) {
  using namespace std::chrono_literals;
  // The text is usually a paid model answer and no one waits on this work: it waits until the
  // sanitiser can check it rather than lose it, however long that takes.
  static constexpr std::chrono::milliseconds kPauses[] = {1s, 5s, 30s};
  const std::string stripped = html::strip_wrapper(content);
  std::string why;
  try {
    return sanitize::article_html_now(stripped);
  } catch (const std::exception& e) {
    why = e.what();
    // Waiting helps only with these two conditions, so other errors go to the caller at once.
    if (why != sanitize::kNoWatcher && why != sanitize::kNoRoomNow) throw;
  }
  // Called at most once, before the first wait, and not at all when the first try succeeds.
  if (before_wait) before_wait();
  // Has no limit of its own: it is left by the return or by a throw. The pauses are 1, 5 and 30
  // seconds, and the min keeps the index at 2, so later pauses stay at 30.
  for (std::size_t pauses = 0;;) {
    // Without a watcher the check is tried again after a pause; for room under the ceiling it
    // waits its turn there.
    if (why == sanitize::kNoWatcher)
      platform::runtime::sleep(kPauses[std::min(pauses++, std::size(kPauses) - 1)]);
    try {
      return sanitize::article_html(stripped);
    } catch (const std::exception& e) {
      // Kept up to date because it decides the next round: after a first failure for lack of room,
      // a missing watcher here leads to a pause.
      why = e.what();
      if (why != sanitize::kNoWatcher) throw;
    }
  }
}

// Picks the model for one step. With neither provider nor model set it is the run's own, and with
// the same provider only the model name is exchanged, on a copy, so other steps are not affected.
Llm llm_for(const Env& env, const json& config) {
  std::string provider = text_member(config, "provider");
  std::string model = text_member(config, "model");
  if (provider.empty() && model.empty()) return env.llm;
  if (provider.empty() || provider == env.llm.provider) {
    Llm copy = env.llm;
    if (!model.empty()) copy.model = model;
    return copy;
  }
  // Another provider needs settings that env.llm does not hold, so this is the only path that
  // needs the database.
  if (!env.db) throw Error("No database for the model settings");
  auto lk = env.db->lock();
  return Llm::for_provider(lk.conn(), provider,
                           model.empty() ? std::nullopt : std::optional<std::string>(model));
}

RefineCtx refine_ctx(const Env& env, Llm llm) {
  return RefineCtx{std::move(llm),
                   env.anthropic_model,
                   env.lang,
                   env.country,
                   env.openai_key,
                   env.anthropic_key,
                   steps::present_key(env.serper_key),
                   db::brief_answers(env.db, env.brief_id)};
}

// Gathers what the writer needs from the environment alone; nothing from the state goes in, so
// results of earlier steps are not part of it.
flow::ArticleInput article_input(const Env& env) {
  flow::ArticleInput in;
  in.title = env.title;
  in.focus_keyword = env.focus_keyword;
  in.secondary_keywords = env.secondary_keywords;
  in.article_type = text_member(env.brief, "article_type");
  in.content_intent = env.content_intent;
  in.brief_content = db::json_col(env.brief, "brief_content");
  if (env.site_settings.is_object())
    if (auto it = env.site_settings.find("tone_of_voice"); it != env.site_settings.end())
      in.tone_of_voice = *it;
  in.domain = text_member(env.site, "domain");
  return in;
}

// Adds the research to a copy, leaving state.article as it is. Without research, or when the
// article is not an object, the copy is returned unchanged.
json with_research(const State& state) {
  json copy = state.article;
  if (state.research && copy.is_object()) {
    copy["research_fact_sheet"] = state.research->fact_sheet;
    copy["research_data"] = {{"queries", state.research->queries},
                             {"sources", state.research->sources}};
  }
  return copy;
}

// Splits the text into lines first and renders the values afterwards, so a line break inside a
// variable cannot begin another header; it stays in that one value.
HeaderPairs lines_to_headers(std::string_view text, const Vars& vars) {
  HeaderPairs out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    bool last = end == std::string_view::npos;
    std::string_view line = text.substr(start, (last ? text.size() : end) - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto colon = line.find(':'); colon != std::string_view::npos)
      out.emplace_back(uc::trim(line.substr(0, colon)),
                       render(uc::trim(line.substr(colon + 1)), vars));
    if (last) break;
    start = end + 1;
  }
  return out;
}

namespace {

// What a merge may put into the article under each key.
enum class Usable {
  text,           // text, not blank
  content,        // text, not blank, that the store would take
  optional_text,  // text, blank included
  faq,            // a list of questions and answers, each text and not blank
};

struct Merged {
  const char* key;
  Usable usable;
  std::string_view name;  // in the step's failure
};

// The only keys a merge can write; other members of an answer are ignored. check_merge and
// merge_article both walk this table, so a key added here is checked and merged alike.
constexpr Merged kMerged[] = {
    {"title", Usable::text, "title"},
    {"content", Usable::content, "content"},
    {"excerpt", Usable::text, "excerpt"},
    {"meta_title", Usable::optional_text, "meta title"},
    {"meta_description", Usable::optional_text, "meta description"},
    {"faq_items", Usable::faq, "FAQ"},
    {"slug", Usable::text, "slug"},
};

bool is_blank(const json& value) {
  // get_ref throws on a value that is not a string, so callers test is_string first.
  return uc::trim(value.get_ref<const std::string&>()).empty();
}

bool is_faq_item(const json& item) {
  if (!item.is_object()) return false;
  for (const char* key : {"question", "answer"}) {
    auto it = item.find(key);
    if (it == item.end() || !it->is_string() || is_blank(*it)) return false;
  }
  return true;
}

void check_usable(const Merged& m, const json& value) {
  if (m.usable == Usable::faq) {
    if (!value.is_array() || !std::ranges::all_of(value, is_faq_item))
      throw Error(fmt::format("The answer's {} is not a list of questions and answers", m.name));
    // all_of is true for an empty list, which is why that case needs a test of its own.
    if (value.empty()) throw Error(fmt::format("The answer's {} is empty", m.name));
    return;
  }
  if (!value.is_string()) throw Error(fmt::format("The answer's {} is not text", m.name));
  // A blank meta title or description passes, so an answer can clear one.
  if (m.usable == Usable::optional_text) return;
  if (is_blank(value)) throw Error(fmt::format("The answer's {} is empty", m.name));
  if (m.usable == Usable::content) steps::check_sanitisable(value.get_ref<const std::string&>());
}

}  // namespace

// Throws at the first unusable member and writes nothing. Missing and null members pass, as
// merge_article leaves those keys alone.
void check_merge(const json& source) {
  if (!source.is_object()) return;
  for (const Merged& m : kMerged)
    if (auto it = source.find(m.key); it != source.end() && !it->is_null()) check_usable(m, *it);
}

// Does no checks of its own, so check_merge has to run on the same source first. A value replaces
// the old one whole: a new FAQ list is not joined to the existing one.
void merge_article(json& article, const json& source) {
  if (!source.is_object()) return;
  if (!article.is_object()) article = json::object();
  for (const Merged& m : kMerged)
    if (auto it = source.find(m.key); it != source.end() && !it->is_null()) article[m.key] = *it;
}

std::vector<std::string> product_names(const Env& env) {
  json content = db::json_col(env.brief, "brief_content");
  // A brief whose content is not a JSON object has no product names to offer.
  if (!content.is_object()) return {};
  auto it = content.find("product_names");
  return it == content.end() ? std::vector<std::string>{} : platform::string_elements(*it);
}

std::pair<std::vector<std::string>, std::vector<std::string>> body_image_prompts(
    const Env& env, const std::string& html, const db::PaidAnswers& paid) {
  // The lazy group ends at the first closing tag, and the s flag lets a heading run over several
  // lines.
  static const platform::regex::Regex h2("(?is)<h2[^>]*>(.*?)</h2>");
  std::vector<std::string> headings;
  for (const auto& m : h2.find_all(html)) {
    std::string text = html::text_of(m.str(1));
    // A heading without text, for example one with only an image, does not use up one of the
    // twelve places.
    if (text.empty()) continue;
    headings.push_back(std::move(text));
    if (headings.size() == 12) break;
  }

  // Gives generic prompts and logs the reason, so a bad model answer costs the tailored images but
  // does not fail the step.
  auto fallback = [&](const std::string& reason) {
    write_log(env, fmt::format("body images: using generic prompts ({})", reason));
    json terms = cluster_prompts::fallback_image_terms(env.title, env.focus_keyword, env.lang);
    return std::make_pair(platform::string_elements(terms.value("body_prompts", json())),
                          platform::string_elements(terms.value("body_captions", json())));
  };

  std::string user = fmt::format(
      "Article title: {}\nFocus keyword: {}\nSection headings:\n- {}\n\nReturn "
      "{{\"body_prompts\": [3 strings], \"body_captions\": [3 strings]}}. Each body prompt "
      "(English, 2-3 sentences) describes a DIFFERENT photorealistic scene that illustrates one "
      "of the sections (lighting, setting, composition). The image must contain NO text, letters "
      "or numbers. Each caption is 5-10 words in {}, describing what the reader sees.",
      env.title, env.focus_keyword, join(headings, "\n- "), prompts::language_name(env.lang));
  static constexpr std::string_view kSystem =
      "You write image prompts for an AI image generator. Answer with one JSON object only.";
  json reply;
  try {
    reply = *paid.once({kSystem, user}, [&] {
      return std::optional<json>(env.llm.json(std::string(kSystem), user, 0.6));
    });
  } catch (const std::exception& e) {
    return fallback(uc::substr(e.what(), 0, 80));
  }
  auto cleaned = [&](const char* key) {
    std::vector<std::string> out;
    // A reply that is not an object gives an empty list here, which the count below turns into the
    // fallback.
    if (!reply.is_object()) return out;
    for (auto& t : platform::string_elements(reply.value(key, json()))) {
      std::string trimmed = uc::trim(t);
      if (!trimmed.empty()) out.push_back(std::move(trimmed));
    }
    return out;
  };
  auto body_prompts = cleaned("body_prompts");
  // Counted after blank prompts are dropped: three prompts of which two are blank leave one, and
  // the generic set is used, captions included.
  if (body_prompts.size() < 2) return fallback("model returned too few");
  return {std::move(body_prompts), cleaned("body_captions")};
}

// Up to 20 image addresses of the site, highest article id first. The LIKE leaves out rows with no
// image or one that does not begin with "http".
std::vector<std::string> recent_featured_images(db::Db& db, std::int64_t site_id) {
  std::vector<std::string> out;
  try {
    auto lk = db.lock();
    for (const auto& row :
         db::rows(lk.conn(),
                  "SELECT featured_image FROM articles WHERE site_id=?1 AND featured_image LIKE "
                  "'http%' ORDER BY id DESC LIMIT 20",
                  {site_id})) {
      if (auto it = row.find("featured_image"); it != row.end() && it->is_string())
        out.push_back(it->get<std::string>());
    }
  } catch (const std::exception&) {
    // A failed read gives an empty list rather than part of one, and the caller sees no error.
    out.clear();
  }
  return out;
}

json state_json(const State& state) {
  json out = {{"article", state.article},
              {"vars", state.vars},
              {"lesson_ids", state.lesson_ids},
              {"seo_review", state.seo_review},
              {"eeat_review", state.eeat_review}};
  // An optional without a value gets no key at all, and state_of then leaves it unset.
  auto put = [&](const char* key, const auto& value) {
    if (value) out[key] = *value;
  };
  put("research_notes", state.research_notes);
  put("product_research", state.product_research);
  put("competitor_analysis", state.competitor_analysis);
  put("featured_image", state.featured_image);
  if (state.research)
    out["research"] = {{"fact_sheet", state.research->fact_sheet},
                       {"queries", state.research->queries},
                       {"sources", state.research->sources}};
  return out;
}

// The reverse of state_json, so the key names in both must agree. Most members are type-checked,
// and one of the wrong type is ignored, leaving the default of a fresh State.
State state_of(const json& kept) {
  State state;
  if (!kept.is_object()) return state;
  auto member = [&](const char* key) -> const json* {
    auto it = kept.find(key);
    return it == kept.end() ? nullptr : &*it;
  };
  if (const json* v = member("article"); v && v->is_object()) state.article = *v;
  // Entries that are not text are dropped one by one; the rest of the variables are kept.
  if (const json* v = member("vars"); v && v->is_object())
    for (const auto& [name, value] : v->items())
      if (value.is_string()) state.vars[name] = value.get<std::string>();
  if (const json* v = member("lesson_ids"); v && v->is_array())
    for (const json& id : *v)
      if (id.is_number_integer()) state.lesson_ids.push_back(id.get<std::int64_t>());
  if (const json* v = member("seo_review")) state.seo_review = *v;
  if (const json* v = member("eeat_review")) state.eeat_review = *v;
  if (const json* v = member("research_notes"); v && v->is_string())
    state.research_notes = v->get<std::string>();
  if (const json* v = member("product_research")) state.product_research = *v;
  if (const json* v = member("competitor_analysis")) state.competitor_analysis = *v;
  if (const json* v = member("featured_image"); v && v->is_string())
    state.featured_image = v->get<std::string>();
  if (const json* v = member("research"); v && v->is_object())
    state.research = ResearchResult{text_member(*v, "fact_sheet"),
                                    platform::string_elements(v->value("queries", json())),
                                    v->value("sources", json::array())};
  return state;
}

std::string exec(const Step& step, const Env& env, State& state) {
  const StepType* type = step_table().find(step.type);
  if (!type) throw Error("Unknown step type: " + step.type);
  // A skip is not an error: run logs the returned text as the step's result and goes on. Content
  // of only spaces counts as no article.
  if (type->needs_article.value_or(false) &&
      uc::trim(text_member(state.article, "content")).empty())
    return kSkippedNoArticle;
  return type->execute(step, env, state, text_member(step.config, "extra_instructions"));
}

// Works on its own copy of the state, so when it throws, the caller has only what after_step was
// given. from is the index of the first step to run, with 0 for a fresh start.
State run(const Env& env, const std::vector<Step>& steps, State state, std::size_t from,
          const AfterStep& after_step) {
  using Clock = std::chrono::steady_clock;
  for (std::size_t i = from; i < steps.size(); ++i) {
    const Step& step = steps[i];
    // A disabled step is neither logged nor reported to after_step, but it keeps its place in the
    // numbering.
    if (!step.enabled) continue;
    const auto start = Clock::now();
    const std::string name = step.display_name();
    write_log(env, "\u25b6 " + name);

    std::string result;
    std::optional<std::string> error;
    try {
      result = exec(step, env, state);
    } catch (const std::exception& e) {
      // Held back instead of handled here, so that the log line with the duration is written
      // before the run may stop.
      error = e.what();
    }
    const float seconds = std::chrono::duration<float>(Clock::now() - start).count();
    if (!error) {
      write_log(env, fmt::format("\u2713 {} ({:.1f}s){}", name, seconds,
                                 result.empty() ? "" : " \u2014 " + result));
    } else {
      write_log(env, fmt::format("\u2717 {} ({:.1f}s): {}", name, seconds, *error));
      // Thrown before after_step, so the last reported index is still at or before the failed
      // step, and a run continued from there tries it again.
      if (stops_on_error(step)) throw Error(fmt::format("{}: {}", name, *error));
    }
    // Also reached after a failed step that may be passed over. i + 1 fits the from parameter:
    // after the step at index 0 it is 1.
    if (after_step) after_step(i + 1, state);
  }

  if (env.is_product && has_text(state.article, "content")) {
    try {
      state.article["content"] = operations().ensure_product_blocks(
          text_member(state.article, "content"), product_names(env));
    } catch (const Error&) {
      // Until product blocks exist the content stays as the steps left it.
    }
  }
  // Tested only at the end, since a later step may still write the content that an earlier one was
  // skipped for.
  if (!has_text(state.article, "content")) throw Error(kNoArticle);
  // These are the keys with_research adds for a step's use; they are removed in case a step put
  // them into the article itself.
  state.article.erase("research_fact_sheet");
  state.article.erase("research_data");
  return state;
}

}  // namespace flow

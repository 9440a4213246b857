/*
 * Assembles the system and user prompts for writing one article. writer_prompts first gathers
 * optional material (style excerpts, knowledge passages, internal links, product data), fills the
 * base template with it and then appends further blocks in a fixed order. A style, knowledge or
 * link lookup that fails yields empty text and its block is left out, so the article can still be
 * written. The parsed plan is a local object that is extended before it is printed into the
 * prompt. State works both ways: research notes and analyses must be in it beforehand, while
 * lesson ids and the template name are written back.
 */
#include "prompts/writer.h"

#include <algorithm>

#include "model_services/vectors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "platform/unicode.h"
#include "prompts/prompts.h"
#include "prompts/templates.h"

using json = nlohmann::json;

namespace writer {
namespace {

using platform::strings::join;

// quality_rules() hands out the same text, so an edit here changes the writer's prompt and
// whatever else is built on that function.
constexpr std::string_view kQualityRules =
    "QUALITY RULES (apply to the whole article, they are checked in review):\n"
    "1. NUMBERS MUST ADD UP. Totals, ranges, averages and worked examples must equal the sum of "
    "the components you show. A worked example uses exactly the cost items of the article's own "
    "checklist or table, no more and no fewer, and the conclusion repeats the same final figure, "
    "not a rounded or different one.\n"
    "2. HEADINGS DESCRIBE, THEY DO NOT NUMBER. Do not number headings as steps (\"Step 1\", "
    "\"Stap 2\") unless the article is a step-by-step guide. When the introduction promises a "
    "structure (\"five points\", \"three options\"), deliver exactly that structure.\n"
    "3. ONE VOICE. Keep one narrator from the first sentence to the last, an editorial \"we\" "
    "by default. Never mix \"I\" and \"we\". Do not invent an anecdote (\"last week a customer "
    "told me...\") or an author biography.\n"
    "4. VERIFIABLE FACTS ONLY. Every concrete figure (price, percentage, count, duration, "
    "measurement) names its source and its year, with a link when one is available. No vague "
    "attributions such as \"research shows\" or \"experts say\". When there is no source, give a "
    "clearly labelled estimate or leave the figure out.\n"
    "5. NO REPETITION. Give each key figure or tip once in the body; the short answer at the top "
    "may repeat it once. The FAQ adds new information instead of repeating the body, and the "
    "conclusion does not re-list the numbers.\n"
    "6. NO UNSUPPORTED CLAIMS in the intro or elsewhere: no \"the best\", \"the only\", "
    "\"guaranteed\" or \"everyone\" without proof; choose modest, defensible wording an expert "
    "would sign.\n"
    "7. Check grammar and idiom in the article language before you answer.\n"
    "8. NATURAL KEYWORD USE. Use the focus keyword in its grammatical form in the H1 and the "
    "intro, vary it in the H2s and the conclusion, and never repeat an awkward fixed phrase just "
    "to fit the keyword in.\n"
    "9. ONE WARNING, FEW TIMES. A recurring warning or disclaimer (see a doctor, check with your "
    "municipality) appears at most about four times, and only in defined places: where the risk "
    "arises, and in the conclusion or the FAQ.\n"
    "10. ONE LINE ON THRESHOLDS. Time limits, amounts, doses and when-to-act advice are "
    "identical everywhere they appear: the same number, the same unit, the same condition.\n"
    "11. PRIMARY SOURCES. Link the original study or the official body, not a news article "
    "about it. Never use the same URL twice in one sentence or paragraph.\n"
    "12. SOURCES MUST SUPPORT THE CLAIM, TITLES MUST BE ACCURATE. A link backs only what the "
    "source actually says. Do not present an unprotected job title (coach, consultant, "
    "nutritionist where the title is not protected) as a regulated profession.";

// Speaks of "the research above", so it has to stay directly behind the research notes.
constexpr std::string_view kResearchNote =
    "IMPORTANT: Use the facts, tools, and technical terms from the research above. Do NOT use "
    "tools or facts not listed in the research. Every technical term mentioned must be briefly "
    "explained.";

// A feature of the step is off only when its key holds the JSON value false.
bool enabled(const json& config, const char* key) {
  if (!config.is_object()) return true;
  auto it = config.find(key);
  // Values such as 0, null or the string "false" leave the feature on, and so does a config that
  // is not an object.
  return it == config.end() || !it->is_boolean() || it->get<bool>();
}

// The result is an object in every case. The caller assigns plan["internal_linking_instructions"],
// which would throw on an array or a string.
json plan_object(const json& brief) {
  auto text = db::str_member(brief, "brief_content");
  if (!text) return json::object();
  auto parsed = platform::read_json(*text);
  return parsed.is_object() ? parsed : json::object();
}

// Dereferences the key without a test, so the caller must have checked that it is set.
std::string style_reference(const Env& env, std::int64_t site_id) {
  std::vector<std::string> excerpts;
  try {
    excerpts =
        vectors::search(env.db, *env.openai_key, env.title + " - " + env.focus_keyword, site_id, 5);
  } catch (const std::exception&) {
    // Style excerpts are an extra: a failed search costs only this block.
    return {};
  }
  if (excerpts.empty()) return {};
  std::string joined;
  for (std::size_t i = 0; i < excerpts.size(); ++i) {
    if (i) joined += "\n\n";
    joined += "--- Excerpt " + std::to_string(i + 1) + " ---\n" + excerpts[i];
  }
  return "=== STYLE REFERENCE ===\n" + joined + "\n=== END STYLE REFERENCE ===";
}

// Has the same precondition on the key as style_reference. Its query also contains the secondary
// keywords, so passages on side topics of the article can be found too.
std::string knowledge(const Env& env, std::int64_t site_id) {
  std::vector<vectors::Hit> hits;
  try {
    hits = vectors::search_kind(
        env.db, *env.openai_key,
        env.title + " - " + env.focus_keyword + " - " + join(env.secondary_keywords, ", "),
        "knowledge", site_id, 6);
  } catch (const std::exception&) {
    return {};
  }
  if (hits.empty()) return {};
  std::vector<std::string> names;
  for (const auto& h : hits) names.push_back(h.name);
  // std::unique removes only neighbouring duplicates, hence the sort. Hits from b, a and b are
  // logged as 3 passage(s) from a, b.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  {
    // Locked only after the search, which receives the database handle itself, and released before
    // the block is rendered.
    auto lk = env.db->lock();
    // A log line that cannot be written must not cost the article its passages.
    try {
      lk->run("INSERT INTO logs (brief_id, message) VALUES (?1, ?2)",
              {env.brief_id, "knowledge library: " + std::to_string(hits.size()) +
                                 " passage(s) from " + join(names, ", ")});
    } catch (const std::exception&) {
      platform::log::ignored("the knowledge library log line could not be written");
    }
  }
  return vectors::knowledge_block(hits);
}

std::string link_block(const Env& env) {
  auto lk = env.db->lock();
  std::vector<json> rows;
  if (auto cluster = db::int_member(env.brief, "cluster_id")) {
    try {
      // IS NOT keeps articles whose brief_id is NULL; with != the comparison would give NULL and
      // drop them. The condition also removes this brief's own article, so a text is not told to
      // link to itself.
      rows = db::rows(lk,
                      "SELECT title, focus_keyword, secondary_keywords, excerpt, content_intent "
                      "FROM articles WHERE cluster_id=?1 AND status='published' AND "
                      "focus_keyword != '' AND brief_id IS NOT ?2",
                      {*cluster, env.brief_id});
    } catch (const std::exception&) {
      // No cluster, a failed query and a cluster without other articles all end as an empty list,
      // for which the link block is "".
      rows.clear();
    }
  }
  return prompts::internal_link_context(prompts::link_targets(rows), env.content_intent);
}

// A missing key prints as null, so the surrounding sentence keeps its shape. Strings keep their
// JSON quotes, and invalid UTF-8 is replaced because dump() would throw on it by default.
std::string json_text(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return "null";
  return it->dump(-1, ' ', false, json::error_handler_t::replace);
}

// Brings its own leading blank line, since the caller adds it with += and not through append. The
// analysis must be an object, which the caller checks.
std::string competitive_analysis(const json& analysis, const std::string& focus_keyword) {
  return "\n\nCOMPETITIVE ANALYSIS:\nThe top 3 Google results for \"" + focus_keyword +
         "\" average " + json_text(analysis, "avg_word_count") +
         " words.\nCommon topics they cover: " + json_text(analysis, "common_topics") +
         "\nContent gaps (topics they miss): " + json_text(analysis, "content_gaps") +
         "\nSuggested headings: " + json_text(analysis, "recommended_headings") +
         "\nYour article must be at least " + json_text(analysis, "recommended_word_count") +
         " words, cover the gaps and be clearly better than the competition.";
}

}  // namespace

std::string_view quality_rules() {
  return kQualityRules;
}

std::string keyword_frequency_rule(std::string_view focus_keyword) {
  // The longer the phrase, the lower the limit: one or two words give 6-8, three words such as
  // "best running shoes" give 4-5, four or more give 2-3. An empty keyword counts as zero words
  // and falls in the first band.
  auto words = platform::unicode::count_words(focus_keyword);
  const char* band = words <= 2 ? "6-8" : words == 3 ? "4-5" : "2-3";
  return std::string("Use the (grammatically adapted) focus keyword maximum ") + band +
         " times in body text. More = keyword stuffing = rejection";
}

std::pair<std::string, std::string> writer_prompts(const Env& env, State& state,
                                                   const json& config) {
  const std::int64_t site_id = db::int_member(env.brief, "site_id").value_or(0);
  // Both searches need the key and the database; without either they are skipped and their texts
  // stay empty.
  const bool searchable = env.openai_key.has_value() && env.db;
  json plan = plan_object(env.brief);

  std::string style;
  if (searchable && enabled(config, "use_style_library")) style = style_reference(env, site_id);

  std::string knowledge_text;
  if (searchable && enabled(config, "use_knowledge_library"))
    knowledge_text = knowledge(env, site_id);

  std::string links;
  if (!env.is_product && env.db && enabled(config, "use_internal_links")) {
    links = link_block(env);
    // Has to happen before the plan is dumped for {brief_content}. The same text is appended to
    // the user prompt further down, so the link rules do not depend on the template using that
    // placeholder.
    if (!links.empty()) plan["internal_linking_instructions"] = links;
  }

  std::string product_data;
  if (env.is_product) product_data = writer_hooks::hooks().product_data_section(plan);

  // The reference limit doubles as the variant: 0 takes the plain entries, while 1 and 5 both take
  // the "2" entries.
  auto [system, user_template] =
      prompts::writer_prompts(env.lang, env.is_product, env.max_external_references);

  // The override replaces only the base text. It is applied before the two additions below, so
  // site and step instructions still follow it. One made up of blanks is ignored.
  if (auto override_text = db::str_member(config, "system_override");
      override_text && !platform::unicode::trim(*override_text).empty())
    system = *override_text;
  // find() on a value that is not an object returns end() without throwing, so the is_object()
  // test may come after it.
  if (auto site_prompts = env.site_settings.find("writing_prompts");
      env.site_settings.is_object() && site_prompts != env.site_settings.end()) {
    auto extra = db::str_member(*site_prompts, "extra_instructions");
    if (extra && !extra->empty()) system += "\n\nADDITIONAL SITE-SPECIFIC INSTRUCTIONS:\n" + *extra;
  }
  if (auto extra = db::str_member(config, "extra_instructions"); extra && !extra->empty())
    system += "\n\nADDITIONAL INSTRUCTIONS FOR THIS STEP:\n" + *extra;

  json tone = nullptr;
  if (env.site_settings.is_object())
    if (auto it = env.site_settings.find("tone_of_voice"); it != env.site_settings.end())
      tone = *it;

  // Pairs are filled in this order, each on the text so far. A {language} inside the title is
  // therefore replaced later on, while a {title} inside the plan text stays as written because its
  // turn has passed. Reordering the list changes such cases.
  std::string user = prompts::fill(
      user_template,
      {
          {"title", env.title},
          {"focus_keyword", env.focus_keyword},
          {"keyword_frequency_rule", keyword_frequency_rule(env.focus_keyword)},
          {"secondary_keywords", join(env.secondary_keywords, ", ")},
          {"article_type", platform::text_member(env.brief, "article_type")},
          {"language", prompts::language_name(env.lang)},
          {"target_audience", platform::text_member(plan, "target_audience")},
          {"angle_type", platform::text_member(plan, "angle_type")},
          {"angle_statement", platform::text_member(plan, "angle_statement")},
          {"brief_content", plan.dump(-1, ' ', false, json::error_handler_t::replace)},
          {"content_intent_instructions",
           env.is_product ? std::string() : prompts::intent_instructions(env.content_intent)},
          {"tone_instructions", prompts::tone_instructions(tone)},
          {"style_reference", style},
          {"product_data", product_data},
          {"current_year", std::to_string(env.year)},
          {"previous_year", std::to_string(env.year - 1)},
      });

  // The topic's instructions win over the plan's.
  std::string instructions;
  if (env.topic) instructions = platform::text_member(*env.topic, "writing_instructions");
  if (instructions.empty()) instructions = platform::text_member(plan, "writing_instructions");
  // Put in front only after the filling, so braces in these instructions reach the writer
  // unchanged.
  if (!instructions.empty())
    user =
        "MANDATORY WRITING INSTRUCTIONS (these override any conflicting instructions and apply "
        "to the ENTIRE article):\n" +
        instructions + "\n\n" + user;

  // Separates a block from the text before it by one blank line. The parts added with += at the
  // end do not get this separator.
  auto append = [&user](const std::string& block) { user += "\n\n" + block; };
  if (!knowledge_text.empty()) append(knowledge_text);
  if (!links.empty()) append(links);

  // Without a database the list stays empty, but lessons_block is still asked and decides whether
  // any text is added.
  if (enabled(config, "use_learned_rules")) {
    std::vector<writer_hooks::Lesson> lessons;
    if (env.db)
      lessons = writer_hooks::hooks().retrieve_lessons(
          *env.db,
          {env.openai_key, site_id, env.lang, platform::text_member(env.brief, "article_type"),
           env.title + " - " + env.focus_keyword, 6});
    auto block = writer_hooks::hooks().lessons_block(lessons);
    if (!block.empty()) {
      append(block);
      // Ids are recorded only once the block is in the prompt, replacing those of an earlier call,
      // so they name the lessons this prompt was built with.
      state.lesson_ids.clear();
      for (const auto& l : lessons) state.lesson_ids.push_back(l.id);
    }
  }

  if (!env.is_product && env.db) {
    std::optional<json> row;
    {
      // resolve expects its caller to hold the lock. The inner block releases it before the
      // template text is rendered.
      auto lk = env.db->lock();
      row = templates::resolve(lk, env.brief);
    }
    if (row) {
      json data = plan.contains("template_data") ? plan["template_data"] : json(nullptr);
      append(templates::prompt_block(*row, data, prompts::language_name(env.lang)));
      state.vars["template"] = platform::text_member(*row, "name");
    }
  }

  // Added for products as well as articles, and no config key switches it off.
  append(std::string(kQualityRules));

  if (state.research_notes && !state.research_notes->empty())
    user += "\n\n\n\n" + *state.research_notes + "\n" + std::string(kResearchNote);

  if (state.product_research)
    user += writer_hooks::hooks().product_research_addition(*state.product_research);

  // Anything but an object is skipped, because competitive_analysis looks up its values by key.
  if (state.competitor_analysis && state.competitor_analysis->is_object())
    user += competitive_analysis(*state.competitor_analysis, env.focus_keyword);

  return {std::move(system), std::move(user)};
}

}  // namespace writer

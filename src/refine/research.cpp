/*
 * Gathers web research for an article before it is written. A model proposes search queries, each
 * query is run as a web search, and the titles, snippets and addresses found are kept as source
 * entries and also rendered as a plain-text sheet. Failures shrink the result instead of stopping
 * the step, down to a sheet that tells the writer to avoid statistics.
 */
#include "refine/research.h"

#include "platform/log.h"
#include "platform/unicode.h"
#include "refine/refine_search.h"

namespace uc = platform::unicode;

namespace refine {

std::string_view research_prompt_template() {
  // The @@KEY@@ names must match the pairs in ask_queries; fill leaves an unlisted one in the
  // prompt as it stands.
  static constexpr std::string_view kTemplate =
      "Generate 6-8 specific Google search queries in @@LANG@@ that would surface verified "
      "facts, statistics, and authoritative sources for an article about:\n"
      "Topic: \"@@TITLE@@\"\n"
      "Focus keyword: \"@@FOCUS@@\"\n"
      "Article type: @@ARTICLE_TYPE@@\n"
      "\n"
      "Each query should target SPECIFIC factual claims (numbers, organizations, studies). "
      "Avoid generic queries.\n"
      "\n"
      "Return JSON only:\n"
      "{ \"queries\": [\"query 1\", \"query 2\", ...] }";
  return kTemplate;
}

namespace {

constexpr std::size_t kMaxQueries = 8;

std::vector<std::string> ask_queries(const RefineCtx& ctx, const ArticleInput& input,
                                     const std::string& extra) {
  std::string prompt = with_extra(
      fill(research_prompt_template(),
           {{"LANG", language_name(ctx.language)},
            {"TITLE", input.title},
            {"FOCUS", input.focus_keyword},
            {"ARTICLE_TYPE", input.article_type.empty() ? "blog post" : input.article_type}}),
      extra);
  std::vector<std::string> queries;
  try {
    // Keyed on the finished prompt, so a change of language, title, keyword, article type or extra
    // instructions asks the model anew.
    json reply = *ctx.paid.once({"", prompt}, [&] {
      return std::optional<json>(llm_with(ctx.llm, "gpt-4.1-mini").json("", prompt, 0.5));
    });
    for (const json& q : va(reply, "queries")) {
      // Counts accepted strings, so entries of other types do not use up one of the eight places.
      if (queries.size() == kMaxQueries) break;
      if (q.is_string()) queries.push_back(q.get<std::string>());
    }
  } catch (const std::exception&) {
    // The focus keyword still finds research; the words are Dutch whatever the language.
    for (const char* word : {" onderzoek", " cijfers", " rapport"})
      queries.push_back(input.focus_keyword + word);
  }
  // A reply without a "queries" array does not throw and so gets no fallback; the list is then
  // empty and no search is made.
  std::erase_if(queries, [](const std::string& q) { return uc::trim(q).empty(); });
  return queries;
}

}  // namespace

ResearchResult research_topic_with(const RefineCtx& ctx, const ArticleInput& input,
                                   const std::string& extra) {
  ResearchResult result;
  result.queries = ask_queries(ctx, input, extra);
  const std::string key = ctx.serper_key ? uc::trim(*ctx.serper_key) : "";
  if (!key.empty()) {
    for (const std::string& query : result.queries) {
      std::vector<json> organic;
      try {
        organic = serper_search(ctx, key, query, 3);
      } catch (const std::exception&) {
        platform::log::ignored("a failed search counts as one without results");
        // No entry is stored for this query, so verify_inner, which numbers results across the
        // entries, sees no gap.
        continue;
      }
      json results = json::array();
      // Three are requested, but the count is checked again here. The service's "link" is stored
      // as "url", the name that fact_table and the sheet read.
      for (std::size_t i = 0; i < organic.size() && i < 3; ++i)
        results.push_back({{"snippet", vs(organic[i], "snippet")},
                           {"title", vs(organic[i], "title")},
                           {"url", vs(organic[i], "link")}});
      if (!results.empty()) result.sources.push_back({{"query", query}, {"results", results}});
    }
  }
  result.fact_sheet = build_fact_sheet(result.sources);
  return result;
}

std::string build_fact_sheet(const json& sources) {
  if (!sources.is_array() || sources.empty())
    return "No verified research available. Use qualitative language only \u2014 no invented "
           "statistics.";
  std::string out = "RESEARCH SOURCES (from Serper \u2014 real web snippets for inspiration):\n\n";
  for (const json& entry : sources) {
    out += "--- Topic: \"" + vs(entry, "query") + "\" ---\n";
    // The topic line is already written, with an empty query, before a malformed entry is passed
    // over.
    if (!entry.is_object()) continue;
    auto results = entry.find("results");
    if (results == entry.end() || !results->is_array()) continue;
    for (const json& r : *results) {
      out += "\u2022 " + vs(r, "title") + "\n";
      out += "  (URL: " + vs(r, "url") + ")\n";
      out += "  \"" + vs(r, "snippet") + "\"\n\n";
    }
  }
  // The example must keep to what placeholder_pattern accepts, name before query, or the writer's
  // placeholders would not be resolved.
  out +=
      "\nHow to use: weave these facts naturally into your article. When citing, use <source "
      "name=\"X\" query=\"Y\" /> placeholder \u2014 pipeline will resolve to real URL.";
  return out;
}

}  // namespace refine

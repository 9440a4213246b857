#pragma once
// Keyword helpers and the two search-data clients (query suggestions, web search) that
// planning, generation and keyword research share. Nothing here touches the store.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keywords {

// --- Pure helpers ---------------------------------------------------------------------------

// Candidates trimmed and lower-cased, in order; skips blanks, "0", repeats, the focus keyword
// and texts outside 3..80 characters; stops at `max`.
std::vector<std::string> pick_secondary(const std::string& focus,
                                        const std::vector<std::string>& candidates,
                                        std::size_t max);
// The current focus keyword when a lower-cased candidate equals it; otherwise the longest
// lower-cased candidate containing it (earliest on a tie); otherwise the current one.
std::string pick_best_focus(const std::string& current, const std::vector<std::string>& candidates);
// Exact repeats removed, first occurrences kept in order.
std::vector<std::string> dedup_keep_order(std::vector<std::string> list);
// The first lower-case letter after leading white space upper-cased.
std::string sentence_case(std::string_view text);
// "pillar", "supporting", "comparison" or "money"; anything else "supporting".
std::string normalize_cluster_type(std::string_view type);
// "comparison": years of the last five moved to `year`; any other intent: years removed with
// the words that lead into them, blanks collapsed and trimmed.
std::string enforce_current_year(std::string_view text, std::string_view content_intent, int year);
// How many keywords of each list the exclusion block names.
inline constexpr std::size_t kExclusionListMax = 100;
// The prompt block listing the keywords a site already uses; "" when both lists are empty.
std::string exclusion_prompt_text(const std::vector<std::string>& focus,
                                  const std::vector<std::string>& secondary);

// How crowded a result page is, from a web-search reply fetched elsewhere: the object
// {ad_count, has_featured_snippet, has_knowledge_panel, has_shopping, paa_count,
// serp_result_count}. Missing or ill-shaped parts give 0 or false.
nlohmann::json extract_serp_metrics(const nlohmann::json& reply);

// --- Search-data clients (never fail: any failure gives empty lists) ---------------------------

// Completions of the query-suggestion service, unchanged and in order.
std::vector<std::string> google_autocomplete(const std::string& query, const std::string& language);

struct Related {
  std::vector<std::string> searches;   // relatedSearches[].query, trimmed and lower-cased
  std::vector<std::string> questions;  // peopleAlsoAsk[].question, likewise
  std::optional<std::string> failure;  // why the lists are empty, when the search failed
};
// The related searches and questions of a web search for the query. A failure gives empty
// lists; only a caller that reads `failure` tells it from an empty answer.
Related serper_related(const std::string& api_key, const std::string& query,
                       const std::string& country, const std::string& language);

// --- Built on both ------------------------------------------------------------------------------

// 5..10 entries unchanged; more than 10 cut to 8; 4 or fewer completed from query suggestions
// (and the web search when a key is given). The current list comes back unless the new one is
// longer. Pauses between requests go through platform::runtime::sleep.
std::vector<std::string> top_up_secondary(std::vector<std::string> current,
                                          const std::string& focus, const std::string& language,
                                          const std::string& country,
                                          const std::optional<std::string>& serper_key);

struct OptimizedKeywords {
  std::string focus_keyword;
  std::vector<std::string> secondary_keywords;  // at most 8
};
// Re-picks a brief's focus and secondary keywords from live search data.
OptimizedKeywords optimize_brief_keywords(const std::string& focus_keyword,
                                          const std::string& language, const std::string& country,
                                          const std::optional<std::string>& serper_key);

}  // namespace keywords

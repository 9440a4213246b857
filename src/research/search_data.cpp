// The query-suggestion and web-search clients, and the keyword work built on them.
#include <unordered_set>

#include "platform/http.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/serper.h"
#include "platform/unicode.h"
#include "research/keywords.h"

namespace keywords {
namespace {

namespace http = platform::http;
namespace uc = platform::unicode;
using nlohmann::json;

// Upper bound for one suggestion request. expanded_autocomplete can make seven in a row, so slow
// answers add up.
constexpr std::chrono::seconds kSuggestTimeout{10};
constexpr std::chrono::milliseconds kSuggestPause{100};
constexpr std::chrono::milliseconds kSerperPause{200};
// Tested only after a prefix's whole batch is in, so the returned list can run past 20.
constexpr std::size_t kEnoughCandidates = 20;

// As an HTML form encodes it: a blank becomes "+".
std::string form_value(std::string_view s) {
  // "red shoes" is encoded to "red%20shoes" and leaves as "red+shoes". Other escapes pass through
  // unchanged.
  std::string enc = http::url_encode(s), out;
  out.reserve(enc.size());
  for (std::size_t i = 0; i < enc.size(); ++i) {
    // compare() cuts its range at the end of the string, so a short tail simply fails to match.
    // The extra 2 plus the loop's own step skip all three characters of the escape.
    if (enc.compare(i, 3, "%20") == 0) {
      out += '+';
      i += 2;
    } else {
      out += enc[i];
    }
  }
  return out;
}

// member[].field texts, trimmed and lower-cased; blanks and "0" dropped.
std::vector<std::string> texts_of(const json& reply, const char* member, const char* field) {
  std::vector<std::string> out;
  // A missing or non-array member reads as no texts, and a malformed element is skipped without
  // losing its neighbours.
  auto it = reply.find(member);
  if (it == reply.end() || !it->is_array()) return out;
  for (const auto& e : *it) {
    if (!e.is_object()) continue;
    auto f = e.find(field);
    if (f == e.end() || !f->is_string()) continue;
    std::string k = uc::to_lower(uc::trim(f->get<std::string>()));
    // The test follows trimming, so " 0 " is dropped as well. Duplicates stay in.
    if (!k.empty() && k != "0") out.push_back(std::move(k));
  }
  return out;
}

// One row per language: the empty prefix first, then six question prefixes.
const std::vector<std::string>& prefixes(const std::string& language) {
  // Returned by reference, which stays valid because the lists are static. The language must match
  // exactly: "nl" gets the Dutch row, while "nl-NL" or "NL" falls through to English.
  static const std::vector<std::string> en = {"",     "best ", "how to ", "what is ",
                                              "why ", "tips ", "cost of "};
  static const std::vector<std::string> nl = {"",        "beste ", "hoe ",   "wat is ",
                                              "waarom ", "tips ",  "kosten "};
  static const std::vector<std::string> de = {"",       "beste ", "wie ",   "was ist ",
                                              "warum ", "tipps ", "kosten "};
  static const std::vector<std::string> fr = {
      "", "meilleur ", "comment ", "qu est ce que ", "pourquoi ", "conseils ", "coût "};
  static const std::vector<std::string> es = {"",         "mejor ",    "cómo ", "qué es ",
                                              "por qué ", "consejos ", "costo "};
  if (language == "nl") return nl;
  if (language == "de") return de;
  if (language == "fr") return fr;
  if (language == "es") return es;
  return en;
}

// Suggestions for the focus alone and behind each prefix, until 20 distinct candidates.
std::vector<std::string> expanded_autocomplete(const std::string& focus,
                                               const std::string& language) {
  // Holds every suggestion in arrival order, repeats included; top_up_secondary removes those. A
  // prefix whose request fails adds nothing and the loop moves on to the next one.
  std::vector<std::string> candidates;
  std::unordered_set<std::string> distinct;
  for (const auto& prefix : prefixes(language)) {
    for (auto& s : google_autocomplete(prefix + focus, language)) {
      // The copy into the set must come before the move, which leaves s unspecified.
      distinct.insert(s);
      candidates.push_back(std::move(s));
    }
    // Leaving here skips the pause, since no further request follows.
    if (distinct.size() >= kEnoughCandidates) break;
    platform::runtime::sleep(kSuggestPause);
  }
  return candidates;
}

// Takes pointers because an initializer_list cannot hold references and copying whole lists would
// be waste. The order of the lists is the order of the result.
std::vector<std::string> concat(std::initializer_list<const std::vector<std::string>*> lists) {
  std::vector<std::string> out;
  for (const auto* l : lists) out.insert(out.end(), l->begin(), l->end());
  return out;
}

// An empty key counts as no key, so no web search is tried with it.
bool present(const std::optional<std::string>& key) {
  return key && !key->empty();
}

}  // namespace

// Every failure, be it transport, status or shape, ends as an empty list, so callers cannot tell
// it from a query without suggestions. Texts are returned as received; trimming and lower-casing
// are left to the callers' later steps.
std::vector<std::string> google_autocomplete(const std::string& query,
                                             const std::string& language) {
  try {
    http::Request rq;
    rq.url = http::rebase("https://suggestqueries.google.com/complete/search", "suggest") +
             "?client=firefox&q=" + form_value(query) + "&hl=" + form_value(language);
    rq.timeout = kSuggestTimeout;
    rq.reach = http::Reach::service;
    auto rs = http::send(rq);
    if (!rs.ok()) return {};
    json reply = platform::read_json(rs.body);
    // The suggestions sit in the second element: ["shoes", ["shoes sale", "shoes men"]] gives the
    // two inner texts. The size test must precede the indexing.
    if (!reply.is_array() || reply.size() < 2 || !reply[1].is_array()) return {};
    std::vector<std::string> out;
    for (const auto& s : reply[1])
      if (s.is_string()) out.push_back(s.get<std::string>());
    return out;
  } catch (const std::exception&) {
    platform::log::ignored("query suggestions failed; they read as none");
    return {};
  }
}

// Never throws for a failed search: the lists come back empty and the third member carries the
// reason. On success that member is nullopt, even when both lists are empty.
Related serper_related(const std::string& api_key, const std::string& query,
                       const std::string& country, const std::string& language) {
  try {
    auto rs = http::send(platform::serper::search_request(api_key, query, country, language, 10));
    if (!rs.ok()) return {{}, {}, "web search answered " + std::to_string(rs.status)};
    json reply = platform::read_json(rs.body);
    if (!reply.is_object()) return {{}, {}, "web search answered no JSON object"};
    return {texts_of(reply, "relatedSearches", "query"),
            texts_of(reply, "peopleAlsoAsk", "question"), std::nullopt};
  } catch (const std::exception& e) {
    platform::log::ignored("web search failed; it reads as no related searches");
    return {{}, {}, e.what()};
  }
}

// Brings a keyword list towards a usable size: 5 to 10 entries stay untouched, more are cut, and
// fewer are filled from suggestions and, if still short, from a web search.
std::vector<std::string> top_up_secondary(std::vector<std::string> current,
                                          const std::string& focus_keyword,
                                          const std::string& language, const std::string& country,
                                          const std::optional<std::string>& serper_key) {
  const std::size_t n = current.size();
  if (n >= 5 && n <= 10) return current;
  if (n > 10) {
    // Keeps the first eight, so a list of 10 stays at 10 while one of 11 shrinks to 8.
    current.resize(8);
    return current;
  }
  const std::string focus = uc::to_lower(uc::trim(focus_keyword));
  if (focus.empty()) return current;
  const auto suggestions = dedup_keep_order(expanded_autocomplete(focus, language));
  // The present keywords go into the pool ahead of the suggestions.
  auto picked = pick_secondary(focus, concat({&current, &suggestions}), 8);
  // The web search is a second resort, made only when the suggestions leave four picks or fewer.
  // The pick is then redone over the full pool rather than added to the first one.
  if (picked.size() <= 4 && present(serper_key)) {
    const auto related = serper_related(*serper_key, focus, country, language);
    picked = pick_secondary(
        focus, concat({&current, &suggestions, &related.searches, &related.questions}), 8);
    platform::runtime::sleep(kSerperPause);
  }
  // A tie keeps the caller's list: three keywords that lead to three picks come back as they were.
  return picked.size() > current.size() ? picked : current;
}

// Chooses a focus keyword and up to eight companions from one suggestion request and, given a key,
// one web search. Unlike top_up_secondary it tries no prefixes.
OptimizedKeywords optimize_brief_keywords(const std::string& focus_keyword,
                                          const std::string& language, const std::string& country,
                                          const std::optional<std::string>& serper_key) {
  const std::string focus = uc::to_lower(uc::trim(focus_keyword));
  // A blank focus returns the caller's text untouched, before any request is made.
  if (focus.empty()) return {focus_keyword, {}};
  const auto suggestions = google_autocomplete(focus, language);
  // Without a key this stays default-made and its lists add nothing to the pool.
  Related related;
  if (present(serper_key)) related = serper_related(*serper_key, focus, country, language);
  OptimizedKeywords out;
  // Must be settled first: the secondary keywords are picked against the chosen focus, which may
  // differ from the one passed in.
  out.focus_keyword = pick_best_focus(focus, suggestions);
  out.secondary_keywords = pick_secondary(
      out.focus_keyword, concat({&suggestions, &related.searches, &related.questions}), 8);
  return out;
}

}  // namespace keywords

/*
 * Turns raw keyword text into forms that can be compared, picks focus and secondary keywords from
 * candidate lists, adjusts years in titles, and boils a web-search reply down to counts and flags.
 * Lower-cased, trimmed text is the common form: candidates are brought into it here, while the
 * focus keyword is compared exactly as the caller passes it. The regular expressions are the one
 * piece of shared state, built on first use and read-only afterwards.
 */
#include "research/keywords.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "platform/json.h"
#include "platform/regex.h"
#include "platform/strings.h"
#include "platform/unicode.h"

namespace keywords {
namespace {

namespace re = platform::regex;
namespace uc = platform::unicode;

// Compiled once per process; a function-local static is initialised thread-safely.
struct Patterns {
  // Group 1 is the leading white space and group 2 the letter; sentence_case relies on these group
  // numbers.
  re::Regex sentence{R"(^(\s*)(\p{Ll}))"};
  re::Regex year{R"(\b20[0-9]{2}\b)"};
  re::Regex paren{R"(\s*\(\s*20[0-9]{2}\s*\))"};
  re::Regex prep{R"((?i)\s+(in|voor|van|from|for|of)\s+20[0-9]{2}\b)"};
  re::Regex colon{R"(\b20[0-9]{2}\s*:\s*)"};
  re::Regex spaces{R"(\s{2,})"};
};

const Patterns& patterns() {
  static const Patterns p;
  return p;
}

std::string normalized(std::string_view s) {
  return uc::to_lower(uc::trim(s));
}

}  // namespace

// `seen` starts with the focus as given, so pass it trimmed and lower-cased, or its normalized
// twin gets through. Length is checked before a keyword enters `seen`, and `max` counts accepted
// keywords only.
std::vector<std::string> pick_secondary(const std::string& focus,
                                        const std::vector<std::string>& candidates,
                                        std::size_t max) {
  std::vector<std::string> out;
  if (max == 0) return out;
  std::unordered_set<std::string> seen{focus};
  for (const auto& c : candidates) {
    std::string k = normalized(c);
    if (k.empty() || k == "0" || seen.count(k)) continue;
    const std::size_t n = uc::length(k);
    if (n < 3 || n > 80) continue;
    seen.insert(k);
    out.push_back(std::move(k));
    if (out.size() >= max) break;
  }
  return out;
}

// With current "robot" and candidates "Best Robot" and "Robot Vacuum", both contain it, and "robot
// vacuum" wins with 12 characters against 10. An empty `current` is contained in every candidate,
// so the longest one wins.
std::string pick_best_focus(const std::string& current,
                            const std::vector<std::string>& candidates) {
  std::vector<std::string> lowered;
  lowered.reserve(candidates.size());
  for (const auto& c : candidates) lowered.push_back(uc::to_lower(c));
  if (std::find(lowered.begin(), lowered.end(), current) != lowered.end()) return current;
  const std::string* best = nullptr;
  std::size_t best_len = 0;
  for (const auto& l : lowered) {
    if (l.find(current) == std::string::npos) continue;
    const std::size_t n = uc::length(l);
    if (!best || n > best_len) {  // strictly longer: the earliest wins a tie
      best = &l;
      best_len = n;
    }
  }
  return best ? *best : current;
}

std::vector<std::string> dedup_keep_order(std::vector<std::string> list) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> out;
  out.reserve(list.size());
  // insert() copies the string into `seen`, so moving the original out afterwards leaves the set
  // intact.
  for (auto& s : list)
    if (seen.insert(s).second) out.push_back(std::move(s));
  return out;
}

std::string sentence_case(std::string_view text) {
  auto m = patterns().sentence.find(text);
  if (!m) return std::string(text);
  // The text is rebuilt around the letter instead of edited in place, because an upper-case form
  // can take a different number of bytes.
  std::string out(text.substr(0, m->starts[2]));
  out += uc::to_upper(m->str(2));
  out += text.substr(m->end());
  return out;
}

std::string normalize_cluster_type(std::string_view type) {
  std::string t = normalized(type);
  if (t == "pillar" || t == "supporting" || t == "comparison" || t == "money") return t;
  return "supporting";
}

// With year 2025 and "comparison", "2022 vs 2019" becomes "2025 vs 2019": 2022 lies in 2020..2024,
// while 2019 is too old and stays. Future years stay too.
std::string enforce_current_year(std::string_view text, std::string_view content_intent, int year) {
  const auto& p = patterns();
  const std::string current = std::to_string(year);
  if (content_intent == "comparison") {
    return p.year.replace_all(text, [&](const re::Match& m) {
      const int y = std::stoi(m.str());
      return (year - 5 <= y && y < year) ? current : m.str();
    });
  }
  // The bare year goes last: removed earlier, it would leave "()" from "Tv (2024)" and a dangling
  // "for" from "Tips for 2024". The gap it leaves in "best 2024 tv" is closed by the blanks
  // pattern.
  std::string s = p.paren.replace_all(text, "");
  s = p.prep.replace_all(s, "");
  s = p.colon.replace_all(s, "");
  s = p.year.replace_all(s, "");
  s = p.spaces.replace_all(s, " ");
  return uc::trim(s);
}

std::string exclusion_prompt_text(const std::vector<std::string>& focus,
                                  const std::vector<std::string>& secondary) {
  if (focus.empty() && secondary.empty()) return "";
  using platform::strings::join;
  std::string out =
      "\n\nBELANGRIJK - Vermijd de volgende keywords die al in gebruik zijn op deze site:\n";
  if (!focus.empty())
    out += "Focus keywords (vermijd als focus keyword): " + join(focus, ", ", kExclusionListMax) +
           "\n";
  if (!secondary.empty())
    out += "Secundaire keywords (vermijd als secundair keyword): " +
           join(secondary, ", ", kExclusionListMax) + "\n";
  out += "Kies ALTIJD unieke focus keywords die niet overlappen met bovenstaande lijst.";
  return out;
}

namespace {}  // namespace

// The answer box, featured snippet and knowledge graph count as present whenever they are not
// null, even as an empty object; shopping goes by truthiness instead.
nlohmann::json extract_serp_metrics(const nlohmann::json& reply) {
  const auto count = [&](const char* key) -> std::size_t {
    const auto& v = platform::member(reply, key);
    return v.is_array() ? v.size() : 0;
  };
  const auto present = [&](const char* key) { return !platform::member(reply, key).is_null(); };
  return {
      {"ad_count", count("ads")},
      {"has_featured_snippet", present("answerBox") || present("featuredSnippet")},
      {"has_knowledge_panel", present("knowledgeGraph")},
      {"has_shopping", platform::truthy(platform::member(reply, "shopping"))},
      {"paa_count", count("peopleAlsoAsk")},
      {"serp_result_count", count("organic")},
  };
}

}  // namespace keywords

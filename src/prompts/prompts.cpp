/*
 * Assembles the text of the writer prompts. The language, intent and tone functions each look up
 * or build one section, the first two from a JSON document that is parsed once and shared by all
 * calls. Internal links take two steps: link_targets turns database rows into records, and
 * internal_link_context orders those and writes them out as a numbered list with rules. Missing
 * data gives an empty string or a default rather than an error, so callers can join the sections
 * without checking each one.
 */
#include "prompts/prompts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/json.h"
#include "platform/languages.h"
#include "platform/strings.h"
#include "platform/unicode.h"

using json = nlohmann::json;

namespace prompts {
namespace {

using platform::strings::in_quotes;
using platform::strings::join;

// Parsed once, on first use; read-only afterwards, so readers need no lock.
const json& library() {
  static const json doc = [] {
    try {
      return json::parse(library_text());
    } catch (const json::exception&) {
      // The build writes the document; an unreadable one is a broken program.
      std::fputs("prompts.json\n", stderr);
      std::abort();
    }
  }();
  return doc;
}

// Pairs the key in the tone object with the label shown in the prompt; the order here is the order
// of the lines.
constexpr std::array<std::pair<const char*, const char*>, 4> kToneLabels = {{
    {"formality", "Formality"},
    {"audience_type", "Target audience"},
    {"writing_style", "Writing style"},
    {"brand_voice", "Brand voice"},
}};

}  // namespace

// Builds a key from the language code and a digit, then looks it up under "product" or "article".
// Any variant other than 0 selects "2": lang "de" with variant 1 gives "de2" if names lists "de",
// and "en2" if it does not. A key with no entry yields two empty strings.
std::pair<std::string, std::string> writer_prompts(std::string_view lang, bool product,
                                                   std::uint32_t variant) {
  const json& doc = library();
  std::string code = "en";
  // The names object only decides whether a code is known. The fallback to English happens here
  // and not at the later lookup, so a listed code without prompts gives empty strings.
  if (auto names = doc.find("names");
      names != doc.end() && names->is_object() && names->contains(std::string(lang)))
    code = std::string(lang);
  std::string key = code + (variant != 0 ? "2" : "0");
  auto kind = doc.find(product ? "product" : "article");
  if (kind == doc.end() || !kind->is_object()) return {};
  auto entry = kind->find(key);
  if (entry == kind->end()) return {};
  return {platform::text_member(*entry, "system_prompt"),
          platform::text_member(*entry, "user_prompt_template")};
}

std::string intent_instructions(std::string_view intent) {
  const json& doc = library();
  auto intents = doc.find("intents");
  if (intents == doc.end() || !intents->is_object()) return {};
  // An unknown intent, or one whose value is not a string, gets the informational text instead.
  if (auto it = intents->find(std::string(intent)); it != intents->end() && it->is_string())
    return it->get<std::string>();
  return platform::text_member(*intents, "informational");
}

std::string tone_instructions(const json& tone) {
  std::vector<std::string> lines;
  if (tone.is_object()) {
    for (const auto& [key, label] : kToneLabels) {
      auto value = platform::text_member(tone, key);
      if (!value.empty()) lines.push_back(std::string(label) + ": " + value);
    }
  }
  // Without this check a tone with no filled fields would leave a bare heading in the prompt. With
  // only formality set to "informal" the result is the heading followed by "Formality: informal".
  if (lines.empty()) return {};
  return "TONE OF VOICE:\n" + join(lines, "\n");
}

std::string language_name(std::string_view code) {
  // A code without a known name is returned unchanged, so the prompt still mentions some language.
  return std::string(platform::languages::name(code).value_or(code));
}

std::string fill(std::string_view tmpl, const Pairs& pairs) {
  // Placeholders here have single braces, as in {key}, unlike the double braces of the cluster
  // prompts.
  return platform::strings::fill_each(tmpl, pairs, {"{", "}"});
}

// Gives one target per row in the same order, with defaults for what a row lacks; no row is
// dropped.
std::vector<LinkTarget> link_targets(const std::vector<json>& rows) {
  std::vector<LinkTarget> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    LinkTarget t;
    t.title = platform::text_member(row, "title");
    t.focus_keyword = platform::text_member(row, "focus_keyword");
    t.excerpt = platform::text_member(row, "excerpt");
    t.content_intent = platform::text_member(row, "content_intent");
    if (t.content_intent.empty()) t.content_intent = "informational";
    auto it = row.find("secondary_keywords");
    // The column holds a JSON array as text. An absent or null value becomes "[]", which parses to
    // an empty list.
    std::string text = (it != row.end() && it->is_string()) ? it->get<std::string>() : "[]";
    auto parsed = platform::read_json(text);
    // The keywords are taken all or not at all: ["a", 3] leaves the list empty instead of keeping
    // "a".
    if (parsed.is_array() &&
        std::all_of(parsed.begin(), parsed.end(), [](const json& v) { return v.is_string(); }))
      for (const auto& v : parsed) t.secondary_keywords.push_back(v.get<std::string>());
    out.push_back(std::move(t));
  }
  return out;
}

// Takes the targets by value because it may reorder them, leaving the caller's list as it was. No
// targets means no section at all, so the rules never refer to an empty list.
std::string internal_link_context(std::vector<LinkTarget> targets, std::string_view intent) {
  if (targets.empty()) return {};
  const bool informational = intent == "informational";
  if (informational) {
    // Informational readers are steered towards the articles that convert.
    auto rank = [](const LinkTarget& t) {
      if (t.content_intent == "comparison") return 0;
      if (t.content_intent == "commercial") return 1;
      return 2;
    };
    // The stable sort keeps the incoming order within a rank. Informational, commercial,
    // comparison becomes comparison, commercial, informational; for other intents the list is not
    // sorted.
    std::stable_sort(targets.begin(), targets.end(),
                     [&](const LinkTarget& a, const LinkTarget& b) { return rank(a) < rank(b); });
  }

  std::string entries;
  bool converting = false;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto& t = targets[i];
    if (t.content_intent == "commercial" || t.content_intent == "comparison") converting = true;
    if (i) entries += '\n';
    entries += std::to_string(i + 1) + ". " + in_quotes(t.title) +
               " \u2192 use keyword: " + in_quotes(t.focus_keyword);
    // The funnel text below refers to these bracketed tags, so their wording must match it.
    if (t.content_intent != "informational") entries += " [" + t.content_intent + "]";
    if (!t.secondary_keywords.empty())
      entries += "\n   Related topics: " + join(t.secondary_keywords, ", ", 4);
    if (!t.excerpt.empty())
      entries += "\n   About: " + platform::unicode::substr(t.excerpt, 0, 120);
  }

  const std::size_t n = targets.size();
  // Caps both ends at the number of targets, so the prompt never asks for more articles than it
  // lists: 1 gives "1-1", 2 gives "2-2", 3 gives "3-3", and 4 or more gives "3-4".
  const std::string range = std::to_string(std::min<std::size_t>(n, 3)) + "-" +
                            std::to_string(std::min<std::size_t>(n, 4));
  std::string funnel;
  // Both conditions are needed: without a converting target the text would point at tags that
  // appear nowhere in the list.
  if (informational && converting)
    funnel =
        "\n\nFUNNEL STRATEGY: Articles marked [commercial] or [comparison] are high-conversion "
        "articles. PRIORITIZE linking to these in your article body \u2014 they help readers take "
        "the next step after learning from your informational article.";

  std::string block = "INTERNAL LINKING \u2014 CLUSTER ARTICLES TO LINK TO:\n";
  block += "Pick " + range +
           " DIFFERENT articles from the list below. Place [INTERNAL_LINK] placeholders in the "
           "ARTICLE BODY (NOT in FAQ answers)." +
           funnel;
  block += "\n\nAVAILABLE CLUSTER ARTICLES:\n" + entries;
  block += "\n\nMANDATORY RULES:\n";
  block += "1. Pick " + range +
           " articles from the list above (each article used ONCE \u2014 no repeats)\n";
  // Rule 5 finds the focus keyword by the arrow written in each entry above, so a change to the
  // entry layout must be carried through here.
  block +=
      "2. For each picked article, find a paragraph in the article body where the linked topic "
      "naturally comes up\n"
      "3. Write a natural flowing sentence where 2-5 words refer to the linked topic \u2014 use "
      "KEYWORD-RICH anchor text\n"
      "4. Place the [INTERNAL_LINK: keyword anchor | focus keyword] placeholder around those 2-5 "
      "words\n"
      "5. Use the linked article's FOCUS KEYWORD (shown after the arrow) as the related topic in "
      "the placeholder, exactly as written\n"
      "6. MAXIMUM 1 [INTERNAL_LINK] per paragraph \u2014 NEVER put multiple links in one "
      "paragraph\n"
      "7. The anchor text must contain a relevant keyword of 2-5 words \u2014 NEVER generic text "
      "such as \"klik hier\" or \"lees meer\"\n"
      "8. The placeholder must appear mid-sentence, with the sentence continuing after it:\n"
      "   GOOD: \"Wie zijn tuin winterklaar maakt, moet ook [INTERNAL_LINK: het gazon bemesten "
      "in de herfst | gazon bemesten] niet vergeten voordat de eerste vorst valt.\"\n"
      "   BAD: \"Lees hier meer over [INTERNAL_LINK: gazon bemesten | gazon bemesten].\"\n"
      "9. DO NOT place [INTERNAL_LINK] in FAQ answers \u2014 links belong in the article body "
      "where context is natural";
  return block;
}

}  // namespace prompts

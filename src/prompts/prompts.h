#pragma once
// The embedded prompt library and the small operations around it: base texts of the writer,
// intent and tone texts, language names, placeholder filling and the internal-link block.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace prompts {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The embedded prompts.json text (generated at build time from src/prompts/library).
std::string_view library_text();

// System prompt and user template for a language (unknown codes: English), kind and variant
// (any non-zero variant selects the "2" entries). Missing entries give empty texts.
std::pair<std::string, std::string> writer_prompts(std::string_view lang, bool product,
                                                   std::uint32_t variant);

// The instructions of a content intent; anything unknown gets the informational text.
std::string intent_instructions(std::string_view intent);

// "TONE OF VOICE:" lines from a site's tone settings; "" when none applies.
std::string tone_instructions(const nlohmann::json& tone);

// English name of one of the 26 content languages; any other code comes back unchanged.
std::string language_name(std::string_view code);

// Replaces {name} placeholders pair by pair, each pair on the text the earlier ones produced.
std::string fill(std::string_view tmpl, const Pairs& pairs);

// One published article of the brief's cluster offered as an internal-link target.
struct LinkTarget {
  std::string title;
  std::string focus_keyword;
  std::vector<std::string> secondary_keywords;
  std::string excerpt;
  std::string content_intent;
};

// One target per article row (title, focus_keyword, secondary_keywords, excerpt,
// content_intent), in row order.
std::vector<LinkTarget> link_targets(const std::vector<nlohmann::json>& rows);

// The instruction block that tells the writer where it may place internal links; "" for no
// targets.
std::string internal_link_context(std::vector<LinkTarget> targets, std::string_view intent);

}  // namespace prompts

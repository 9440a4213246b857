#pragma once
// The prompts of content planning: topic form autofill, article suggestions, site-wide topic
// proposals, cluster plans (whole, in batches, from approved suggestions) and cluster
// expansion, plus the records they read. All builders are pure apart from reading the clock
// for the current year.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cluster_prompts {

struct PromptPair {
  std::string system;
  std::string user;
};

// The planning data of one topic.
struct TopicInput {
  std::string name;
  std::string description;
  std::vector<std::string> keywords;
  std::vector<std::string> cluster_ideas;
  std::string writing_instructions;
  std::vector<std::string> search_intents;
  std::string strategic_intent;  // "money" or anything else (traffic)
  std::string language;          // two-letter code
  std::string country;
  std::string exclusion;  // ready-made block of keywords in use, starting with two line feeds
  std::size_t min_articles = 0;
  std::size_t max_articles = 0;
};

struct CategoryState {
  std::string name;
  std::string slug;
  std::string description;
  std::vector<std::string> topic_names;
  std::size_t topic_count = 0;
  std::size_t article_count = 0;
};

// The input of the site-wide topic proposal.
struct SiteState {
  std::string domain;
  std::vector<CategoryState> categories;
  std::string exclusion;
  std::size_t articles_generated = 0;
  std::size_t posts_target = 0;
  std::size_t budget = 0;
};

// One planned article proposed by the model for a topic.
struct Suggestion {
  std::string id;
  std::string title;
  std::string focus_keyword;
  std::string search_intent;
  std::string content_intent;
  std::string description;
  std::uint32_t estimated_word_count = 0;
  std::string article_type;
  std::string status;
};

// Reads a stored suggestion (an object by field name, or an array in field order). Throws
// Error when a value does not fit its field.
Suggestion read_suggestion(const nlohmann::json& value);

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Fills {{KEY}} placeholders in one pass; unlisted placeholders and inserted values stay as
// they are.
std::string fill(std::string_view tmpl, const Pairs& pairs);

// English name of one of the 26 codes; anything else is "Dutch".
std::string language_name(std::string_view code);

// The content-intent distribution block of a "money" or a traffic topic.
std::string intent_block(std::string_view strategic_intent);

// The one-line distribution of the batch and expansion prompts.
std::string intent_line(std::string_view strategic_intent);

PromptPair autofill_prompt(const std::string& topic_name, const std::string& language,
                           const std::string& site_name, const std::string& domain);
PromptPair suggestions_prompt(const TopicInput& topic);
PromptPair site_topics_prompt(const std::string& language, const std::string& country,
                              const SiteState& site);

// Generic image prompts and captions for the body-image step: {body_captions, body_prompts,
// featured_prompt, pixabay_category}.
nlohmann::json fallback_image_terms(const std::string& fallback_subject,
                                    const std::string& preferred_subject,
                                    const std::string& language);

// The search intents the full cluster plan must cover; "" for none.
std::string search_intent_instructions(const std::vector<std::string>& search_intents);

std::string cluster_system_prompt(const TopicInput& topic);
std::string cluster_user_prompt(const TopicInput& topic);

// Batch 0 or 1: the full plan with 19 cluster articles. Later batches: `count` more articles
// that avoid the keywords already used.
PromptPair cluster_batch_prompt(const TopicInput& topic, std::size_t batch, std::size_t count,
                                const std::vector<std::string>& used_keywords);

PromptPair from_suggestions_prompt(const TopicInput& topic,
                                   const std::vector<Suggestion>& suggestions, bool with_pillar);

PromptPair expansion_prompt(const TopicInput& topic, std::size_t count,
                            const std::vector<std::string>& existing_titles,
                            const std::vector<std::string>& existing_keywords);

}  // namespace cluster_prompts

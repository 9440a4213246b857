// The prompts that plan the articles of one cluster: the full plan, further batches, plans from
// approved suggestions and expansions.
#include "platform/strings.h"
#include "platform/time.h"
#include "platform/unicode.h"
#include "prompts/cluster_prompts.h"

namespace prompts {
// Generated with library_text() from src/prompts/library.
std::string_view cluster_plan_text();
}  // namespace prompts

namespace cluster_prompts {
namespace {

using platform::strings::in_quotes;
using platform::strings::join;

// Trims just for the test: a description of bare whitespace yields the fallback, while other text
// is returned as given, outer whitespace included.
std::string description_or(const TopicInput& t, const char* fallback) {
  return platform::unicode::trim(t.description).empty() ? std::string(fallback) : t.description;
}

// Asked anew on each call, unlike the parsed document in plan_text, so a process that runs past
// New Year picks up the new year.
std::string year() {
  return std::to_string(platform::time::current_year());
}

// The system prompts of src/prompts/library/cluster_plan_*.txt, with their {{KEY}} placeholders
// still open; filling them in one pass means values (which may come from the user) are never
// scanned again.
const std::string& plan_text(const char* name) {
  // Parsed on the first call and kept until the program ends, which is what lets plan_text return
  // a reference into it. C++ makes this initialisation thread-safe; if parsing throws, the next
  // call tries again.
  static const nlohmann::json doc = nlohmann::json::parse(prompts::cluster_plan_text());
  // at throws if name has no entry and get_ref throws if the entry is not a string, so a key
  // renamed in the library text fails when its prompt is built, not at compile time.
  return doc.at(name).get_ref<const std::string&>();
}

}  // namespace

// Expands the known intent codes into a label with example phrasings and passes other text through
// unchanged, in the order given. An empty list yields an empty string, so the INTENT_INSTRUCTIONS
// placeholder leaves nothing behind; the leading blank line is part of the block for the same
// reason.
std::string search_intent_instructions(const std::vector<std::string>& search_intents) {
  if (search_intents.empty()) return {};
  std::vector<std::string> mapped;
  for (const auto& s : search_intents) {
    if (s == "informational")
      mapped.push_back("Informational (\"What is X\", \"How does X work\")");
    else if (s == "comparison")
      mapped.push_back("Comparison (\"X vs Y\", \"Best X\")");
    else if (s == "practical")
      mapped.push_back("Practical (\"Step-by-step\", \"Guide\")");
    else if (s == "checklist")
      mapped.push_back("Checklist (\"X checklist\", \"X tips\")");
    else
      mapped.push_back(s);
  }
  return "\n\nThe cluster articles must cover the following search intents:\n- " +
         join(mapped, "\n- ") + "\n\nDistribute the articles so each search intent is represented.";
}

// Fills the full plan text. The search intents go in as the expanded block here, while
// cluster_user_prompt repeats them by their bare codes.
std::string cluster_system_prompt(const TopicInput& topic) {
  return fill(plan_text("full"),
              {
                  {"INTENT_BLOCK", intent_block(topic.strategic_intent)},
                  {"INTENT_INSTRUCTIONS", search_intent_instructions(topic.search_intents)},
                  {"EXCLUSION", topic.exclusion},
                  {"LANG", language_name(topic.language)},
                  {"YEAR", year()},
                  {"MIN", std::to_string(topic.min_articles)},
                  {"MAX", std::to_string(topic.max_articles)},
              });
}

// Builds the request in a fixed order: subject, language and description, then sections that
// appear when their field has content, and last the article range. A range of 8 to 12 reads as
// 8-12 cluster articles, with the pillar asked for on top.
std::string cluster_user_prompt(const TopicInput& topic) {
  const std::string lang = language_name(topic.language);
  std::string p = "Create a complete topic cluster plan for the subject: " + in_quotes(topic.name) +
                  "\nOutput language: " + lang + "\n\nDescription: " +
                  description_or(topic, "No additional description provided.") + "\n";
  if (!topic.writing_instructions.empty())
    p += "\nIMPORTANT WRITING INSTRUCTIONS (these apply to ALL articles in this cluster):\n" +
         topic.writing_instructions +
         "\n\nApply these instructions when determining the titles, focus keywords, outlines and "
         "writing instructions of each article. Every article MUST align with these "
         "instructions.\n";
  if (!topic.keywords.empty())
    p += "\nPreferred keywords: " + join(topic.keywords, ", ") +
         "\n(Use these keywords as the basis for the focus keywords of the articles)\n";
  if (!topic.cluster_ideas.empty())
    p += "\nMANDATORY CLUSTER IDEAS (these MUST be included as cluster articles):\n- " +
         join(topic.cluster_ideas, "\n- ") +
         "\n\nCreate a cluster article for each of these ideas. Use the idea as the basis for the "
         "title and focus keyword. You may add EXTRA cluster articles to cover the topic "
         "completely, but the ideas above MUST always be included.\n";
  if (!topic.search_intents.empty())
    p += "\nCover the following search intents: " + join(topic.search_intents, ", ") + "\n";
  p += "\nGenerate a pillar article (informational) and " + std::to_string(topic.min_articles) +
       "-" + std::to_string(topic.max_articles) +
       " cluster articles with the 70/20/10 content intent distribution "
       "(informational/commercial/comparison). Choose the exact number based on how many unique "
       "subtopics are needed to cover this subject COMPLETELY for topical authority. Prefer "
       "fewer but stronger articles over many thin ones. Make sure all articles are unique and "
       "together cover the subject completely. Focus keywords must have search-volume potential "
       "for " +
       lang + "-speaking audiences.\n\nIMPORTANT: All output MUST be in " + lang +
       ". The commercial and comparison articles must target buyer-intent keywords in " + lang +
       " (the equivalents of \"best\", \"cost\", \"price\", \"compare\", \"vs\", \"top\", "
       "\"review\", \"experience with\", \"when\", \"is X worth it\"). These articles convert "
       "best when written informatively and neutrally.";
  return p;
}

// Batch 0 or 1 is the full plan with its pillar; from batch 2 on the prompt asks for count more
// cluster articles and lists the keywords already taken. count and used_keywords have no effect on
// the first batch.
PromptPair cluster_batch_prompt(const TopicInput& topic, std::size_t batch, std::size_t count,
                                const std::vector<std::string>& used_keywords) {
  if (batch <= 1) {
    // A copy, because topic is const and both prompt builders read the range from it. Setting both
    // ends to 19 fixes the size: 19 cluster articles and the pillar make 20.
    TopicInput first = topic;
    first.min_articles = 19;
    first.max_articles = 19;
    return {cluster_system_prompt(first), cluster_user_prompt(first)};
  }
  // Empty keywords are dropped so the joined list has no gaps between its commas.
  std::vector<std::string> existing;
  for (const auto& k : used_keywords)
    if (!k.empty()) existing.push_back(k);
  PromptPair p;
  // Later batches use the one-paragraph intent_line instead of intent_block, and leave out the
  // preferred keywords, cluster ideas and search intents, which the first batch carries.
  p.system = fill(plan_text("batch"), {
                                          {"INTENT_LINE", intent_line(topic.strategic_intent)},
                                          {"EXISTING", join(existing, ", ")},
                                          {"COUNT", std::to_string(count)},
                                          {"LANG", language_name(topic.language)},
                                          {"YEAR", year()},
                                      });
  p.user = "Generate " + std::to_string(count) +
           " additional cluster articles for the topic: " + in_quotes(topic.name) +
           "\nOutput language: " + language_name(topic.language) +
           "\n\nDescription: " + description_or(topic, "No description.");
  if (!topic.writing_instructions.empty())
    p.user += "\n\nWRITING INSTRUCTIONS: " + topic.writing_instructions;
  return p;
}

// with_pillar selects the system text and the matching wording of the user prompt together, so the
// two can't disagree. The suggestions are numbered from 1 in the order given.
PromptPair from_suggestions_prompt(const TopicInput& topic,
                                   const std::vector<Suggestion>& suggestions, bool with_pillar) {
  const std::string lang = language_name(topic.language);
  PromptPair p;
  p.system = fill(plan_text(with_pillar ? "from_suggestions_pillar" : "from_suggestions"),
                  {{"LANG", lang}, {"YEAR", year()}});

  p.user = with_pillar ? "Create a complete cluster plan based on the following approved article "
                         "suggestions for the topic " +
                             in_quotes(topic.name) + ":\nOutput language: " + lang + "\n\n"
                       : "Create detailed article plans for the following cluster articles for "
                         "the topic " +
                             in_quotes(topic.name) + ":\nOutput language: " + lang + "\n\n";
  if (!topic.writing_instructions.empty()) {
    p.user += "IMPORTANT WRITING INSTRUCTIONS (apply to ALL articles):\n" +
              topic.writing_instructions + "\n\n";
    if (with_pillar) p.user += "Every article MUST align with these instructions.\n\n";
  }
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    const auto& s = suggestions[i];
    p.user += std::to_string(i + 1) + ". ";
    // The type is shown when a pillar is part of the plan; otherwise the opening sentence already
    // calls them all cluster articles. A suggestion without a type counts as cluster.
    if (with_pillar) p.user += "[" + (s.article_type.empty() ? "cluster" : s.article_type) + "] ";
    // An empty title becomes Untitled and an empty intent informational; the focus keyword and
    // description go in as they are, even when empty.
    p.user +=
        in_quotes(s.title.empty() ? "Untitled" : s.title) + " (focus keyword: " + s.focus_keyword +
        ", content_intent: " + (s.content_intent.empty() ? "informational" : s.content_intent) +
        ")\n   Description: " + s.description + "\n\n";
  }
  if (with_pillar)
    p.user +=
        "Flesh out each article with a detailed outline and writing instructions. Preserve the "
        "provided titles and focus keywords as much as possible. All output must be in " +
        lang + ".";
  else
    p.user +=
        "Flesh out each article with a detailed outline and writing instructions. Preserve the "
        "provided titles, focus keywords and content_intent as much as possible. Adapt the "
        "outline to the content_intent (commercial: price sections, pros/cons; comparison: "
        "comparison table, decision framework). All output must be in " +
        lang + ".";
  return p;
}

// Asks for count more articles in a cluster that already has some. The existing titles and
// keywords go into the system prompt, while the user prompt carries the topic's name, description
// and writing instructions.
PromptPair expansion_prompt(const TopicInput& topic, std::size_t count,
                            const std::vector<std::string>& existing_titles,
                            const std::vector<std::string>& existing_keywords) {
  std::string titles;
  for (std::size_t i = 0; i < existing_titles.size(); ++i) {
    // The newline goes between titles, not after the last, so the text around the TITLES
    // placeholder decides the spacing that follows.
    if (i) titles += '\n';
    titles += "- " + existing_titles[i];
  }
  const std::string lang = language_name(topic.language);
  PromptPair p;
  p.system = fill(plan_text("expansion"), {
                                              {"COUNT", std::to_string(count)},
                                              {"LANG", lang},
                                              {"YEAR", year()},
                                              {"TITLES", titles},
                                              {"KEYWORDS", join(existing_keywords, ", ")},
                                              {"EXCLUSION", topic.exclusion},
                                              {"INTENT_LINE", intent_line(topic.strategic_intent)},
                                          });
  p.user = "Expand the topic cluster " + in_quotes(topic.name) + " with " + std::to_string(count) +
           " new articles.\nOutput language: " + lang +
           "\n\nTopic description: " + description_or(topic, "No description.");
  if (!topic.writing_instructions.empty())
    p.user += "\n\nWRITING INSTRUCTIONS: " + topic.writing_instructions;
  return p;
}

}  // namespace cluster_prompts

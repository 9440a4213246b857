// The prompts that plan the articles of one cluster: the full plan, further batches, plans from
// approved suggestions and expansions.
#include "platform/strings.h"
#include "platform/unicode.h"
#include "prompts/cluster_prompts.h"

namespace cluster_prompts {
namespace {

using platform::strings::in_quotes;
using platform::strings::join;

std::string description_or(const TopicInput& t, const char* fallback) {
  return platform::unicode::trim(t.description).empty() ? std::string(fallback) : t.description;
}

std::string year() {
  return std::to_string(current_year());
}

constexpr std::string_view kCategories =
    "backgrounds, fashion, nature, science, education, feelings, health, people, religion, "
    "places, animals, industry, computer, food, sports, transportation, travel, buildings, "
    "business, music";

constexpr std::string_view kLanguageRule =
    "CRITICAL LANGUAGE RULE: ALL output (titles, focus keywords, secondary keywords, outlines, "
    "instructions, descriptions) MUST be written in {{LANG}}. The ONLY exceptions are "
    "image_search_terms.pixabay_query and image_search_terms.featured_prompt, which MUST be in "
    "English because the stock-photo search only works in English.";

constexpr std::string_view kLanguageRuleWithAngles =
    "CRITICAL LANGUAGE RULE: ALL output (titles, focus keywords, secondary keywords, outlines, "
    "instructions, descriptions, target_audience, angle_statement) MUST be written in {{LANG}}. "
    "The ONLY exceptions are image_search_terms.pixabay_query and "
    "image_search_terms.featured_prompt, which MUST be in English because the stock-photo "
    "search only works in English.";

constexpr std::string_view kYearRule =
    "The current year is {{YEAR}}.\n"
    "YEAR IN TITLES RULE: Put a year ONLY in the titles and focus keywords of \"comparison\" "
    "articles (for example: \"Best X vs Y in {{YEAR}}\"). Informational, commercial and "
    "commercial_hard articles carry NO year in their title or focus keyword, so they stay "
    "timeless. When body text mentions a year, it is always {{YEAR}}, never an older year.";

constexpr std::string_view kShortYearRule =
    "YEAR IN TITLES RULE: Put a year ONLY in the titles and focus keywords of \"comparison\" "
    "articles (for example: \"Best X vs Y in {{YEAR}}\"). Informational, commercial and "
    "commercial_hard articles carry NO year in their title or focus keyword: that keeps them "
    "timeless and prevents them from looking outdated when the year changes.";

constexpr std::string_view kTitleCase =
    "IMPORTANT - Titles: NEVER use Title Case (every word capitalized). Write titles in normal "
    "{{LANG}} sentence case: only the first word and proper nouns get a capital letter.\n"
    "- WRONG: \"How To Choose The Right Running Shoes For Flat Feet\"\n"
    "- RIGHT: \"How to choose the right running shoes for flat feet\"\n"
    "This applies to all titles, headings and outline items.";

constexpr std::string_view kShortTitleQuality =
    "TITLE QUALITY (CRITICAL): Titles are natural search queries that a real person would type. "
    "WRONG: \"Dog food grain free puppy large breed best\" (loose keywords strung together). "
    "RIGHT: \"Which grain-free food suits a large-breed puppy?\". Use a question or an action "
    "form, and never string loose keywords together.";

constexpr std::string_view kKeywordGrammar =
    "FOCUS KEYWORD GRAMMAR (CRITICAL): Every focus_keyword is grammatically correct {{LANG}}. "
    "Never loose words without the articles, prepositions or verbs the language needs (WRONG: "
    "\"lawn fertilise autumn\"; RIGHT: \"fertilising the lawn in autumn\"). A focus keyword reads "
    "aloud naturally and fits into a title unchanged.";

constexpr std::string_view kImageObjectLine =
    "image_search_terms: {\"provider\": \"hybrid\", \"pixabay_query\": \"2-4 English words\", "
    "\"pixabay_category\": \"one of: backgrounds, fashion, nature, science, education, "
    "feelings, health, people, religion, places, animals, industry, computer, food, sports, "
    "transportation, travel, buildings, business, music\", \"featured_prompt\": \"a "
    "photorealistic English description of 1-2 sentences\"}";

constexpr std::string_view kImageRules =
    "IMAGE RULES:\n"
    "- pixabay_query: short and specific with concrete nouns, ALWAYS in English (for example "
    "\"golden retriever puppy\" or \"solar panels roof\").\n"
    "- pixabay_category: the most relevant category of the list.\n"
    "- featured_prompt: a photorealistic English fallback description of 1-2 sentences of a "
    "scene for THIS article's subtopic, naming the lighting, the setting and the visual "
    "details.\n"
    "- Every article gets a COMPLETELY different image description; never one generic scene "
    "for several articles.\n"
    "- Style: photorealistic editorial photography.";

constexpr std::string_view kArticleFields =
    "Every article contains:\n"
    "- title: uses the provided title in {{LANG}}, but improve it when it shows keyword "
    "stuffing or sounds unnatural; a natural search query, NO Title Case\n"
    "- focus_keyword: use the provided focus keyword\n"
    "- secondary_keywords: 5-8 related keywords in {{LANG}}\n"
    "- content_intent: preserve the provided content_intent\n"
    "- outline: the H2/H3 headings in {{LANG}}, adapted to the content_intent\n"
    "- instructions: writing instructions in {{LANG}}\n"
    "- description: a short description in {{LANG}}\n"
    "- image_search_terms: an object with provider \"hybrid\", pixabay_query (a 2-4 word English "
    "search query with concrete nouns), pixabay_category (one of: backgrounds, fashion, nature, "
    "science, education, feelings, health, people, religion, places, animals, industry, "
    "computer, food, sports, transportation, travel, buildings, business, music) and "
    "featured_prompt (a photorealistic English description of 1-2 sentences as fallback for "
    "image generation, naming lighting and setting)\n"
    "Every article gets a COMPLETELY different image description. Style: photorealistic "
    "editorial photography.";

constexpr std::string_view kPlanReply =
    "{\n"
    "  \"pillar\": {\"title\": \"\", \"focus_keyword\": \"\", \"secondary_keywords\": [], "
    "\"content_intent\": \"informational\", \"target_audience\": \"\", \"angle_type\": \"\", "
    "\"outline\": [], \"instructions\": \"\", \"description\": \"\", \"image_search_terms\": "
    "{\"provider\": \"hybrid\", \"pixabay_query\": \"\", \"pixabay_category\": \"\", "
    "\"featured_prompt\": \"\"}},\n"
    "  \"cluster_articles\": [\n"
    "    {\"title\": \"\", \"focus_keyword\": \"\", \"secondary_keywords\": [], "
    "\"content_intent\": \"informational|commercial|commercial_hard|comparison\", "
    "\"target_audience\": \"\", \"angle_type\": \"\", \"outline\": [], \"instructions\": \"\", "
    "\"description\": \"\", \"image_search_terms\": {\"provider\": \"hybrid\", "
    "\"pixabay_query\": \"\", \"pixabay_category\": \"\", \"featured_prompt\": \"\"}}\n"
    "  ]\n"
    "}";

constexpr std::string_view kBatchArticle =
    "{\"title\": \"\", \"focus_keyword\": \"\", \"secondary_keywords\": [], \"content_intent\": "
    "\"informational|commercial|commercial_hard|comparison\", \"outline\": [], "
    "\"instructions\": \"\", \"description\": \"\", \"image_search_terms\": {\"provider\": "
    "\"hybrid\", \"pixabay_query\": \"\", \"pixabay_category\": \"\", \"featured_prompt\": "
    "\"\"}}";

constexpr std::string_view kClusterSystem =
    "You are an SEO content strategist specializing in creating topic cluster plans for "
    "{{LANG}}-language websites.\n"
    "\n"
    "{{LANGUAGE_RULE}}\n"
    "\n"
    "{{YEAR_RULE}}\n"
    "\n"
    "{{TITLE_CASE}}\n"
    "\n"
    "Your task is to generate a cluster plan consisting of:\n"
    "1. One pillar article (comprehensive, 2500+ words)\n"
    "2. {{MIN}}-{{MAX}} cluster articles (each 1500-1800 words)\n"
    "\n"
    "IMPORTANT: Choose the number of cluster articles based on what is needed to cover the "
    "subject COMPLETELY. A broad subject needs more articles, a narrow subject fewer. Never add "
    "thin or overlapping articles just to reach the maximum.\n"
    "\n"
    "{{INTENT_BLOCK}}\n"
    "\n"
    "The pillar article is ALWAYS \"informational\": the authoritative overview article of the "
    "cluster, to which every cluster article links.\n"
    "\n"
    "ANTI-SPAM RULE: Commercial and comparison articles are INFORMATIVE articles about a buying "
    "decision, not sales pages. They give facts, pros and cons and an honest choice. No "
    "affiliate spam, no \"click here to buy\" calls and no unfounded superlatives.\n"
    "\n"
    "OUTLINE ADJUSTMENTS PER INTENT:\n"
    "- \"commercial\": include a section with price indications, a pros-and-cons list and a "
    "clear \"who is it for\" section. Use buyer-intent keywords in {{LANG}} (the equivalents of "
    "best, top, review, cost, price).\n"
    "- \"commercial_hard\": HARD CONVERSION articles. Use action-oriented buyer keywords in "
    "{{LANG}} (the equivalents of buy, order, cheap, deal, compare prices, where to buy) and "
    "include concrete prices, direct buying advice and a when-to-buy section, while staying "
    "informative.\n"
    "- \"comparison\": include a comparison table with at least 4 criteria, an analysis per "
    "option and a decision framework (choose X if..., choose Y if...).\n"
    "- \"informational\": the standard informative structure.\n"
    "\n"
    "TITLE QUALITY (CRITICAL):\n"
    "Every title must be searchable (it contains the focus keyword) and must reflect the "
    "angle_statement of the article. Think like the searcher: what would they type?\n"
    "- WRONG: \"Dog food grain free puppy large breed best\" (keyword stuffing)\n"
    "- WRONG: \"Types, costs and maintenance of heat pumps\" (a table of contents, not a "
    "title)\n"
    "- WRONG: \"Everything about solar panels\" (a generic overview without a viewpoint)\n"
    "- RIGHT: \"Why 6 in 10 newly sown lawns fail in their first summer\" (a specific insight "
    "with a percentage)\n"
    "- RIGHT: \"How to cut your energy bill by \u20ac400 without insulating\" (a concrete money "
    "result)\n"
    "- RIGHT: \"Your dog keeps pulling on the lead? Stop doing this first\" (problem-driven)\n"
    "- RIGHT: \"What 6 months of intermittent fasting does to your sleep\" (a specific "
    "perspective after a period of time)\n"
    "The title must hook the reader. Allowed forms: a question, a claim or a result. Never put "
    "more than 2 nouns in a row without a connecting word or preposition.\n"
    "Test every title with two questions: would a real person type this into a search engine? "
    "Does it reflect the angle_statement? Both answers must be yes.\n"
    "The examples are illustrative: write all titles, headings and outline items in {{LANG}}.\n"
    "\n"
    "UNIQUE ANGLE PER ARTICLE (MANDATORY):\n"
    "For EVERY article generate:\n"
    "- target_audience: ONE specific audience in {{LANG}}. Not \"everyone\" and not "
    "\"businesses\", but for example \"first-time buyers of a terraced house built before "
    "1970\".\n"
    "- angle_type: one of these five:\n"
    "  - specific_audience: written for one concrete group (for example running shoes for "
    "heavy runners)\n"
    "  - contrarian: challenges mainstream advice (for example why you should not water your "
    "lawn every day)\n"
    "  - specific_situation: zooms in on one scenario (for example moving into an apartment "
    "with a cat)\n"
    "  - problem_first: starts from a concrete problem (for example damp spots on the bedroom "
    "wall)\n"
    "  - fresh_combination: combines two subjects (for example solar panels and an electric "
    "car)\n"
    "- angle_statement: ONE provocative sentence of 15-30 words in {{LANG}} that states the "
    "article's unique viewpoint and contains a concrete number or claim. It always has three "
    "elements: PROBLEM, CONSEQUENCE and PROMISE.\n"
    "  Formula: [PROBLEM] + [CONCRETE NUMBER as consequence] + [PROMISE/SOLUTION]\n"
    "  WRONG: \"This article explains everything about heat pumps.\" (no problem, no number, "
    "no promise)\n"
    "  WRONG: \"Solar panels are a good investment.\" (a general claim without a "
    "consequence)\n"
    "  WRONG: \"We look at the pros and cons of grain-free dog food.\" (a table of contents, "
    "not a viewpoint)\n"
    "  WRONG: \"Many people make mistakes with their lawn.\" (a problem without a number or a "
    "promise)\n"
    "  RIGHT (cost): \"[PROBLEM] Most homeowners compare heat pumps on purchase price, "
    "[CONSEQUENCE] which can cost them \u20ac600 a year in running costs; [PROMISE] three "
    "figures on the data sheet show the real price.\"\n"
    "  RIGHT (cost): \"[PROBLEM] Energy contracts with a welcome bonus look cheap, "
    "[CONSEQUENCE] yet 3 in 4 turn out more expensive after the first year; [PROMISE] one "
    "simple calculation shows which offer really saves money.\"\n"
    "  RIGHT (animals): \"[PROBLEM] Dogs that pull on the lead are usually walked too long, "
    "[CONSEQUENCE] and 20 minutes of the wrong walk undoes a week of training; [PROMISE] short, "
    "structured walks fix it faster.\"\n"
    "  RIGHT (animals): \"[PROBLEM] Indoor cats that scratch the sofa are rarely bored, "
    "[CONSEQUENCE] yet owners spend \u20ac150 on toys that do not help; [PROMISE] one change to "
    "the scratching post solves most cases.\"\n"
    "  RIGHT (health): \"[PROBLEM] Office workers who only exercise at the weekend "
    "[CONSEQUENCE] still sit for more than 50 hours a week, [PROMISE] and three short breaks a "
    "day do more for the back than an hour at the gym.\"\n"
    "  RIGHT (tech): \"[PROBLEM] Most slow home networks are slow because of where the router "
    "stands, [CONSEQUENCE] losing up to half the speed you pay for; [PROMISE] moving it two "
    "metres often fixes it for free.\"\n"
    "  RIGHT (lifestyle): \"[PROBLEM] Beginners who start running every day [CONSEQUENCE] "
    "often quit within 6 weeks; [PROMISE] three runs a week with rest days in between keep "
    "them going.\"\n"
    "  The number may be a currency amount, a percentage, a time duration, a count such as \"3 "
    "in 4\" or a frequency.\n"
    "  Every angle_statement MUST:\n"
    "  - name a problem the audience recognises;\n"
    "  - show a concrete consequence with a number;\n"
    "  - imply a promise;\n"
    "  - make the reader feel that it happens to them.\n"
    "  The examples are illustrative: write every angle_statement in {{LANG}}.\n"
    "\n"
    "RULES FOR THE ANGLES:\n"
    "- Vary angle_type within the cluster: never the same type 10 times.\n"
    "- Give every article a different target_audience (a different life stage, situation or "
    "problem).\n"
    "- Every angle_statement is unique.\n"
    "- The pillar article may have a broader audience; cluster articles MUST be specific.\n"
    "\n"
    "Every article (the pillar and each cluster article) contains:\n"
    "- title: natural and searchable, in {{LANG}}, NO Title Case, no keyword stuffing\n"
    "- focus_keyword: in {{LANG}}, grammatically correct {{LANG}}: no loose words without the "
    "articles, prepositions or verbs the language needs. It must read aloud naturally and fit "
    "into a title unchanged.\n"
    "- secondary_keywords: 5-8 related keywords in {{LANG}}\n"
    "- content_intent: one of \"informational\", \"commercial\", \"commercial_hard\", "
    "\"comparison\" (MANDATORY), following the distribution above\n"
    "- target_audience, angle_type, angle_statement: see UNIQUE ANGLE PER ARTICLE\n"
    "- outline: the H2/H3 headings in {{LANG}}, adapted to the content_intent and the angle\n"
    "- instructions: writing instructions in {{LANG}}, specific to the content_intent and the "
    "angle\n"
    "- description: a short description in {{LANG}}\n"
    "- image_search_terms: an object with\n"
    "  - provider: \"hybrid\"\n"
    "  - pixabay_query: a 2-4 word English search query for stock photos\n"
    "  - pixabay_category: one of {{CATEGORIES}}\n"
    "  - featured_prompt: a detailed English description (1-2 sentences) of the featured "
    "image, used as fallback for image generation\n"
    "\n"
    "IMAGE RULES:\n"
    "- pixabay_query: short and specific with concrete nouns, ALWAYS in English (for example "
    "\"golden retriever puppy\" or \"solar panels roof\").\n"
    "- pixabay_category: the most relevant category of the list above.\n"
    "- featured_prompt: a photorealistic scene for THIS article's subtopic, with lighting, "
    "setting, composition and visual details, in English (for example: \"A golden retriever "
    "puppy sitting on a wooden kitchen floor next to a steel food bowl, soft morning light "
    "through a window, shallow depth of field\").\n"
    "- Every article gets a COMPLETELY different image description. Never one generic scene "
    "for several articles (WRONG: \"a happy dog in a garden\" for every article of a dog "
    "cluster).\n"
    "- Style: photorealistic editorial photography; always name the lighting and the "
    "setting.{{INTENT_INSTRUCTIONS}}{{EXCLUSION}}\n"
    "\n"
    "Respond in JSON format with this structure:\n"
    "{{REPLY}}";

constexpr std::string_view kBatchSystem =
    "You are an SEO content strategist. Generate exactly {{COUNT}} additional cluster articles "
    "for an existing topic cluster on a {{LANG}}-language website.\n"
    "\n"
    "{{LANGUAGE_RULE}}\n"
    "\n"
    "The current year is {{YEAR}}. NEVER use Title Case. Write titles in normal {{LANG}} "
    "sentence case (only the first word and proper nouns capitalized).\n"
    "\n"
    "{{SHORT_YEAR_RULE}}\n"
    "\n"
    "{{TITLE_QUALITY}}\n"
    "\n"
    "Each article contains: title, focus_keyword, secondary_keywords (5-8), content_intent "
    "(\"informational\", \"commercial\", \"commercial_hard\" or \"comparison\"), outline (H2/H3 "
    "headings), instructions, description and image_search_terms.\n"
    "\n"
    "{{KEYWORD_GRAMMAR}}\n"
    "\n"
    "{{INTENT_LINE}}\n"
    "\n"
    "{{IMAGE_OBJECT}}\n"
    "- pixabay_query: short and specific, ALWAYS in English (for example \"golden retriever "
    "puppy\").\n"
    "- pixabay_category: one of the 20 categories above.\n"
    "- featured_prompt: a photorealistic English fallback description of 1-2 sentences with "
    "lighting, setting and details.\n"
    "- Every article gets a different image description.\n"
    "Style: photorealistic editorial photography.\n"
    "\n"
    "AVOID these already-used keywords: {{EXISTING}}\n"
    "\n"
    "Respond in JSON: {\"cluster_articles\": [{{ARTICLE}}]}";

constexpr std::string_view kFromSuggestionsPillar =
    "You are an SEO content strategist specializing in creating detailed cluster plans for "
    "{{LANG}}-language websites.\n"
    "\n"
    "{{LANGUAGE_RULE}}\n"
    "\n"
    "{{YEAR_RULE}}\n"
    "\n"
    "{{TITLE_CASE}}\n"
    "\n"
    "You receive a list of approved article suggestions. Create a full plan for each of them, "
    "with an outline and writing instructions. The first article of type \"pillar\" becomes the "
    "pillar article. All others become cluster articles.\n"
    "\n"
    "CONTENT INTENT: preserve the content_intent of each suggestion (informational, "
    "commercial, commercial_hard or comparison) and adapt the outline and the instructions to "
    "it:\n"
    "- commercial: price indications, pros and cons, who it is for;\n"
    "- comparison: a comparison table with at least 4 criteria, an analysis per option and a "
    "decision framework;\n"
    "- informational: the standard informative structure.\n"
    "\n"
    "ANTI-SPAM RULE: commercial and comparison articles are informative articles about a "
    "buying decision, never sales pages or affiliate spam.\n"
    "\n"
    "{{ARTICLE_FIELDS}}\n"
    "\n"
    "Respond in JSON format with this structure:\n"
    "{{REPLY}}";

constexpr std::string_view kFromSuggestionsCluster =
    "You are an SEO content strategist specializing in creating detailed article plans for "
    "{{LANG}}-language websites.\n"
    "\n"
    "{{LANGUAGE_RULE}}\n"
    "\n"
    "{{YEAR_RULE}}\n"
    "\n"
    "{{TITLE_CASE}}\n"
    "\n"
    "You receive a list of approved cluster article suggestions. Create a full plan for each "
    "of them, with an outline and writing instructions.\n"
    "\n"
    "CONTENT INTENT: commercial gets price indications, pros and cons and who it is for; "
    "comparison gets a comparison table, an analysis per option and a decision framework; "
    "informational gets the standard structure.\n"
    "\n"
    "{{ARTICLE_FIELDS}}\n"
    "\n"
    "Respond in JSON format with this structure:\n"
    "{\n"
    "  \"cluster_articles\": [\n"
    "    {{ARTICLE}}\n"
    "  ]\n"
    "}";

constexpr std::string_view kExpansionSystem =
    "You are an SEO content strategist. Your task is to expand an EXISTING topic cluster with "
    "{{COUNT}} NEW articles that have NO overlap with what already exists. The website "
    "language is {{LANG}}.\n"
    "\n"
    "{{LANGUAGE_RULE}}\n"
    "\n"
    "The current year is {{YEAR}}. NEVER use Title Case. Write titles in normal {{LANG}} "
    "sentence case (only the first word and proper nouns capitalized).\n"
    "\n"
    "{{SHORT_YEAR_RULE}}\n"
    "\n"
    "=== EXISTING ARTICLES (these subjects are ALREADY covered \u2014 do NOT cover them again) "
    "===\n"
    "{{TITLES}}\n"
    "\n"
    "=== EXISTING FOCUS KEYWORDS (these keywords are ALREADY in use \u2014 do NOT reuse) ===\n"
    "{{KEYWORDS}}\n"
    "{{EXCLUSION}}\n"
    "\n"
    "=== TASK ===\n"
    "Generate exactly {{COUNT}} NEW cluster articles that:\n"
    "1. cover subtopics that are not covered yet;\n"
    "2. have completely different focus keywords;\n"
    "3. fill real knowledge gaps: angles, audiences or situations that are not addressed yet;\n"
    "4. are not mere variations of existing titles (WRONG: \"Tips for a healthy lawn\" next to "
    "the existing \"How to keep your lawn healthy\").\n"
    "\n"
    "{{TITLE_QUALITY}}\n"
    "\n"
    "{{INTENT_LINE}}\n"
    "\n"
    "UNIQUE ANGLE PER ARTICLE: give every article a target_audience (ONE specific audience in "
    "{{LANG}}, not \"everyone\" or \"businesses\"), an angle_type (specific_audience, "
    "contrarian, specific_situation, problem_first or fresh_combination) and an angle_statement "
    "(ONE provocative sentence of 15-30 words in {{LANG}} with a concrete number or claim, "
    "built as [PROBLEM] + [CONCRETE NUMBER as consequence] + [PROMISE/SOLUTION]).\n"
    "\n"
    "{{IMAGE_OBJECT}}\n"
    "Every article gets COMPLETELY different image descriptions.\n"
    "\n"
    "{{KEYWORD_GRAMMAR}}\n"
    "\n"
    "Respond in JSON: {\"cluster_articles\": [{\"title\": \"\", \"focus_keyword\": \"\", "
    "\"secondary_keywords\": [], \"content_intent\": "
    "\"informational|commercial|commercial_hard|comparison\", \"target_audience\": \"\", "
    "\"angle_type\": \"\", \"angle_statement\": \"\", \"outline\": [], \"instructions\": \"\", "
    "\"description\": \"\", \"image_search_terms\": {\"provider\": \"hybrid\", "
    "\"pixabay_query\": \"\", \"pixabay_category\": \"\", \"featured_prompt\": \"\"}}]}";

// Assembles a template from its constant sections, then fills it in one pass, so values (which
// may come from the user) are never scanned again.
std::string compose(std::string_view tmpl, const Pairs& pieces, const Pairs& values) {
  return fill(fill(tmpl, pieces), values);
}

}  // namespace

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

std::string cluster_system_prompt(const TopicInput& topic) {
  return compose(kClusterSystem,
                 {
                     {"LANGUAGE_RULE", std::string(kLanguageRuleWithAngles)},
                     {"YEAR_RULE", std::string(kYearRule)},
                     {"TITLE_CASE", std::string(kTitleCase)},
                     {"CATEGORIES", std::string(kCategories)},
                     {"REPLY", std::string(kPlanReply)},
                 },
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

PromptPair cluster_batch_prompt(const TopicInput& topic, std::size_t batch, std::size_t count,
                                const std::vector<std::string>& used_keywords) {
  if (batch <= 1) {
    TopicInput first = topic;
    first.min_articles = 19;
    first.max_articles = 19;
    return {cluster_system_prompt(first), cluster_user_prompt(first)};
  }
  std::vector<std::string> existing;
  for (const auto& k : used_keywords)
    if (!k.empty()) existing.push_back(k);
  PromptPair p;
  p.system = compose(kBatchSystem,
                     {
                         {"LANGUAGE_RULE", std::string(kLanguageRule)},
                         {"SHORT_YEAR_RULE", std::string(kShortYearRule)},
                         {"TITLE_QUALITY", std::string(kShortTitleQuality)},
                         {"KEYWORD_GRAMMAR", std::string(kKeywordGrammar)},
                         {"IMAGE_OBJECT", std::string(kImageObjectLine)},
                         {"ARTICLE", std::string(kBatchArticle)},
                     },
                     {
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

PromptPair from_suggestions_prompt(const TopicInput& topic,
                                   const std::vector<Suggestion>& suggestions, bool with_pillar) {
  const std::string lang = language_name(topic.language);
  PromptPair p;
  p.system = compose(with_pillar ? kFromSuggestionsPillar : kFromSuggestionsCluster,
                     {
                         {"LANGUAGE_RULE", std::string(kLanguageRule)},
                         {"YEAR_RULE", std::string(kYearRule)},
                         {"TITLE_CASE", std::string(kTitleCase)},
                         {"ARTICLE_FIELDS", std::string(kArticleFields)},
                         {"REPLY", std::string(kPlanReply)},
                         {"ARTICLE", std::string(kBatchArticle)},
                     },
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
    if (with_pillar) p.user += "[" + (s.article_type.empty() ? "cluster" : s.article_type) + "] ";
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

PromptPair expansion_prompt(const TopicInput& topic, std::size_t count,
                            const std::vector<std::string>& existing_titles,
                            const std::vector<std::string>& existing_keywords) {
  std::string titles;
  for (std::size_t i = 0; i < existing_titles.size(); ++i) {
    if (i) titles += '\n';
    titles += "- " + existing_titles[i];
  }
  const std::string lang = language_name(topic.language);
  PromptPair p;
  p.system = compose(kExpansionSystem,
                     {
                         {"LANGUAGE_RULE", std::string(kLanguageRuleWithAngles)},
                         {"SHORT_YEAR_RULE", std::string(kShortYearRule)},
                         {"TITLE_QUALITY", std::string(kShortTitleQuality)},
                         {"KEYWORD_GRAMMAR", std::string(kKeywordGrammar)},
                         {"IMAGE_OBJECT", std::string(kImageObjectLine)},
                     },
                     {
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

/*
 * Builds the system and user prompts for filling in a topic, suggesting articles and planning the
 * topics of a site, and makes image prompts and captions from a bare subject. Fixed texts with
 * {{KEY}} placeholders are completed through fill, and most user prompts are joined directly from
 * the caller's fields. The helpers fill, language_name, intent_block and intent_line are shared
 * with the cluster plan prompts, so a change to them reaches both. Nothing is stored between
 * calls, and the current year is read whenever a prompt needs it.
 */
#include "prompts/cluster_prompts.h"

#include <array>

#include "platform/languages.h"
#include "platform/strings.h"
#include "platform/time.h"
#include "platform/unicode.h"

using json = nlohmann::json;

namespace cluster_prompts {
namespace {

using platform::strings::in_quotes;
using platform::strings::join;

// True for empty text and for whitespace alone, so a field filled with spaces gets the same
// default as one left empty.
bool blank(std::string_view s) {
  return platform::unicode::trim(s).empty();
}

// The long traffic distribution, which intent_block returns for every intent but money. It
// contains no placeholders, so it can be the value of INTENT_BLOCK, and it relies on the
// surrounding template to name the website language. The shares 70, 20 and 10 also stand in
// intent_line, kDutchTraffic and cluster_user_prompt, so a change has to reach those too.
constexpr std::string_view kTrafficBlock =
    "CONTENT INTENT DISTRIBUTION \u2014 TRAFFIC TOPIC (this topic is aimed at authority and "
    "organic traffic):\n"
    "Every cluster article MUST contain a \"content_intent\" field with one of these values:\n"
    "- \"informational\" (70% of the cluster articles): explanations, how-to, tips, knowledge "
    "sharing. Builds topical authority and attracts organic traffic. Keyword examples: \"what "
    "is\", \"how does it work\", \"tips\", \"guide\", \"explained\", \"for beginners\" (use the "
    "equivalents in the website language).\n"
    "- \"commercial\" (20%): purchase-focused but INFORMATIVELY written; helps the reader choose "
    "based on facts. Keyword examples: \"best\", \"top\", \"cost\", \"price\", \"review\" (use the "
    "equivalents in the website language).\n"
    "- \"comparison\" (10%): comparison articles, the highest converters. Keyword examples: "
    "\"vs\", \"compare\", \"difference between\", \"when do you choose\", \"is X worth it\" (use "
    "the equivalents in the website language).\n"
    "\n"
    "DISTRIBUTION EXAMPLE (with 10 cluster articles): 7 informational, 2 commercial, 1 "
    "comparison.\n"
    "For smaller clusters (5-6 articles): minimum 1 commercial and 1 comparison.\n"
    "For larger clusters (15+): keep the ratio as close to 70/20/10 as possible.\n"
    "\n"
    "KEYWORD LANGUAGE: all keyword examples above are illustrative. The actual focus_keyword "
    "and secondary_keywords MUST be in the website language defined in the main system prompt.";

// The money counterpart, with the extra value commercial_hard. The value names must match those
// listed by intent_values and by the pipe string in suggestions_prompt, or the model is told one
// set and offered another in the reply format. The shares 40, 35, 15 and 10 add up to 100 and are
// repeated in intent_line and kDutchMoney.
constexpr std::string_view kMoneyBlock =
    "CONTENT INTENT DISTRIBUTION \u2014 MONEY TOPIC (this topic is aimed at conversion and "
    "revenue):\n"
    "Every cluster article MUST contain a \"content_intent\" field with one of these values:\n"
    "- \"informational\" (40% of the cluster articles): explanations and background that build "
    "trust. Keyword examples: \"what is\", \"how does it work\", \"explained\", \"guide\".\n"
    "- \"commercial\" (35%): purchase-focused but informatively written; helps the reader "
    "choose. Keyword examples: \"best\", \"top\", \"review\", \"cost\", \"experiences\".\n"
    "- \"commercial_hard\" (15%): BOTTOM-FUNNEL articles for readers who are ready to take "
    "ACTION; these articles DIRECTLY drive conversion. Choose the keywords by the TYPE of "
    "niche:\n"
    "  - PRODUCT niches (hosting, electronics, software): \"buy\", \"order\", \"cheap\", "
    "\"deal\", \"where to buy\", \"compare prices\"\n"
    "  - SERVICE niches (architect, lawyer, coach): \"cost\", \"rate\", \"request a quote\", "
    "\"hire\", \"find in [region]\", \"when do you need X\"\n"
    "  - INFORMATION niches (health, pets, education): \"find a specialist\", \"treatment "
    "cost\", \"where to find\", \"when to see an expert\"\n"
    "  Decide which type of niche fits this topic and choose the keywords accordingly.\n"
    "- \"comparison\" (10%): comparison articles that help with the final choice. Keyword "
    "examples: \"vs\", \"compare\", \"difference between\", \"is X worth it\".\n"
    "\n"
    "DISTRIBUTION EXAMPLE (with 10 cluster articles): 4 informational, 3-4 commercial, 1-2 "
    "commercial_hard, 1 comparison.\n"
    "For smaller clusters (5-6 articles): minimum 2 commercial, 1 commercial_hard, 1 "
    "comparison.\n"
    "For larger clusters (15+): keep the ratio as close to 40/35/15/10 as possible.\n"
    "\n"
    "COMMERCIAL_HARD \u2014 HOW TO WRITE THEM (ADAPT TO THE NICHE):\n"
    "- The reader already knows WHAT they want: help them with the NEXT STEP.\n"
    "- For products: concrete prices, where to buy, when to buy.\n"
    "- For services: what it costs, how to find the right professional, tips for requesting a "
    "quote.\n"
    "- For information: when to see a specialist, what it costs, where to find help.\n"
    "- Still informative and honest: no sales pitches.\n"
    "\n"
    "KEYWORD LANGUAGE: all buyer-intent keyword examples above are illustrative. The actual "
    "focus_keyword and secondary_keywords MUST be in the website language defined in the main "
    "system prompt.";

// Shares and value names follow kTrafficBlock, but the quoted keywords are Dutch already, so no
// note on translating them is needed. The value names stay English because they are field values
// in the JSON reply, not prose.
constexpr std::string_view kDutchTraffic =
    "CONTENT INTENT VERDELING (VERPLICHT \u2014 dit bepaalt de conversiestrategie van het "
    "cluster):\n"
    "Van de cluster articles moet de verdeling zijn:\n"
    "- 70% \"informational\": Uitleg, how-to, tips, kennisdeling. Keywords: \"wat is\", \"hoe "
    "werkt\", \"tips\", \"gids\".\n"
    "- 20% \"commercial\": Koopgericht maar informatief geschreven. Keywords: \"beste\", "
    "\"top\", \"kosten\", \"prijs\", \"review\".\n"
    "- 10% \"comparison\": Vergelijkingsartikelen \u2014 hoogste converters. Keywords: \"vs\", "
    "\"vergelijken\", \"verschil tussen\", \"is X het waard\".\n"
    "\n"
    "Bij kleinere clusters (5-6 articles): minimaal 1 commercial en 1 comparison.\n"
    "BELANGRIJK: Commercial en comparison artikelen zijn INFORMATIEVE artikelen die toevallig "
    "over een koopbeslissing gaan. Geen affiliate-spam of verkooppagina's.";

// Takes the place of kDutchTraffic when the intent is money. For 5-6 articles the minimums of 2
// commercial, 1 commercial_hard and 1 comparison match kMoneyBlock and leave at most two
// informational articles.
constexpr std::string_view kDutchMoney =
    "CONTENT INTENT VERDELING (VERPLICHT \u2014 dit bepaalt de conversiestrategie van het "
    "cluster):\n"
    "Van de cluster articles moet de verdeling zijn:\n"
    "- 40% \"informational\": Uitleg, how-to, tips, kennisdeling. Keywords: \"wat is\", \"hoe "
    "werkt\", \"tips\", \"gids\".\n"
    "- 35% \"commercial\": Koopgericht maar informatief geschreven. Keywords: \"beste\", "
    "\"top\", \"kosten\", \"prijs\", \"review\".\n"
    "- 15% \"commercial_hard\": Bottom-funnel artikelen voor lezers die klaar zijn om actie te "
    "ondernemen. Producten: \"kopen\", \"bestellen\", \"goedkoop\", \"aanbieding\". Diensten: "
    "\"kosten\", \"tarief\", \"offerte aanvragen\", \"inhuren\". Informatie: \"specialist "
    "vinden\", \"behandelkosten\".\n"
    "- 10% \"comparison\": Vergelijkingsartikelen \u2014 hoogste converters. Keywords: \"vs\", "
    "\"vergelijken\", \"verschil tussen\", \"is X het waard\".\n"
    "\n"
    "Bij kleinere clusters (5-6 articles): minimaal 2 commercial, 1 commercial_hard en 1 "
    "comparison.\n"
    "BELANGRIJK: Commercial, commercial_hard en comparison artikelen zijn INFORMATIEVE "
    "artikelen die toevallig over een koopbeslissing gaan. Geen affiliate-spam of "
    "verkooppagina's.";

// Appended to either suggestions template before fill runs, since INTENT_PIPE still has to be
// replaced. The bars separate the values the model may choose from.
constexpr std::string_view kSuggestionsReply =
    "{\n"
    "  \"suggestions\": [\n"
    "    {\n"
    "      \"title\": \"\",\n"
    "      \"focus_keyword\": \"\",\n"
    "      \"search_intent\": \"\",\n"
    "      \"content_intent\": \"{{INTENT_PIPE}}\",\n"
    "      \"description\": \"\",\n"
    "      \"estimated_word_count\": 0,\n"
    "      \"article_type\": \"pillar|cluster\"\n"
    "    }\n"
    "  ]\n"
    "}";

// Ends by announcing the JSON structure, so kSuggestionsReply must follow directly. TOTAL_MIN and
// TOTAL_MAX count the pillar, MIN and MAX do not. EXCLUSION sits straight after the last bullet
// without a space, so any separation has to come from its value.
constexpr std::string_view kSuggestionsSystemEn =
    "You are an SEO content strategist specializing in coming up with article ideas for "
    "{{LANG}}-language websites.\n"
    "\n"
    "The current year is {{YEAR}}. Always use {{YEAR}} when referring to a year in titles or "
    "content, NOT older years.\n"
    "\n"
    "IMPORTANT - Titles: NEVER use Title Case (every word capitalized). Write titles in normal "
    "{{LANG}} sentence case: only the first word and proper nouns get a capital letter.\n"
    "This applies to all titles and descriptions.\n"
    "\n"
    "CRITICAL LANGUAGE RULE: ALL output (titles, focus keywords, descriptions) MUST be written "
    "in {{LANG}}. Do NOT use any other language for content fields.\n"
    "\n"
    "Your task is to generate {{TOTAL_MIN}}-{{TOTAL_MAX}} article suggestions for a topic "
    "cluster. This must contain:\n"
    "- 1 pillar article suggestion (comprehensive, 2500+ words, always \"informational\")\n"
    "- {{MIN}}-{{MAX}} cluster article suggestions (each 1500-1800 words)\n"
    "\n"
    "{{INTENT_BLOCK}}\n"
    "\n"
    "ANTI-SPAM RULE: Commercial and comparison articles are INFORMATIVE articles that happen to "
    "be about a buying decision. No affiliate spam or sales pages.\n"
    "\n"
    "Every suggestion must contain:\n"
    "- title: A catchy, SEO-optimized title in {{LANG}} (NO Title Case)\n"
    "- focus_keyword: The primary keyword in {{LANG}}\n"
    "- search_intent: The search intent (informational, practical, checklist, comparison)\n"
    "- content_intent: The conversion strategy ({{INTENT_VALUES_EN}})\n"
    "- description: Short description of what the article covers (2-3 sentences, in {{LANG}})\n"
    "- estimated_word_count: Estimated number of words\n"
    "- article_type: \"pillar\" or \"cluster\"{{EXCLUSION}}\n"
    "\n"
    "Respond in JSON format with this structure:\n";

// Not a line-by-line translation of the English text: the language is fixed, so there is no LANG
// placeholder, and DISTRIBUTION stands where the other has INTENT_BLOCK. The warning against
// affiliate spam comes in with the distribution text. A placeholder added here needs a pair in the
// Dutch branch of suggestions_prompt.
constexpr std::string_view kSuggestionsSystemNl =
    "Je bent een SEO content strateeg die gespecialiseerd is in het bedenken van artikel "
    "idee\u00ebn voor Nederlandse websites.\n"
    "\n"
    "Het huidige jaar is {{YEAR}}. Gebruik altijd {{YEAR}} als je naar een jaar verwijst in "
    "titels of content, NIET oudere jaren.\n"
    "\n"
    "BELANGRIJK - Titels: Gebruik NOOIT Title Case (elk woord met hoofdletter). Schrijf titels "
    "in normaal Nederlands zinsformaat: alleen het eerste woord en eigennamen krijgen een "
    "hoofdletter.\n"
    "- FOUT: \"Hoe Je WordPress Widgets Kunt Gebruiken voor Optimaal Beheer\"\n"
    "- GOED: \"Hoe je WordPress widgets kunt gebruiken voor optimaal beheer\"\n"
    "Dit geldt voor alle titels en beschrijvingen.\n"
    "\n"
    "Je taak is om {{TOTAL_MIN}}-{{TOTAL_MAX}} artikel suggesties te genereren voor een topic "
    "cluster. Dit moet bevatten:\n"
    "- 1 pillar article suggestie (uitgebreid, 2500+ woorden, altijd \"informational\")\n"
    "- {{MIN}}-{{MAX}} cluster article suggesties (elk 1500-1800 woorden)\n"
    "\n"
    "{{DISTRIBUTION}}\n"
    "\n"
    "Elke suggestie moet bevatten:\n"
    "- title: Een pakkende, SEO-geoptimaliseerde titel in het Nederlands (GEEN Title Case)\n"
    "- focus_keyword: Het primaire zoekwoord\n"
    "- search_intent: De zoekintentie (informational, practical, checklist, comparison)\n"
    "- content_intent: De conversiestrategie ({{INTENT_VALUES_NL}})\n"
    "- description: Korte beschrijving van wat het artikel behandelt (2-3 zinnen)\n"
    "- estimated_word_count: Geschat aantal woorden\n"
    "- article_type: \"pillar\" of \"cluster\"{{EXCLUSION}}\n"
    "\n"
    "Antwoord in JSON format met deze structuur:\n";

// Needs two keys, LANG and YEAR; the facts about the site are in kSiteTopicsUser. Unlike the
// suggestions templates it carries its own reply structure. Rule 4 points at the list of existing
// topics in the user message, which site_topics_prompt builds, so the two texts depend on each
// other.
constexpr std::string_view kSiteTopicsSystem =
    "You are an SEO content strategist specialised in topic cluster planning for websites that "
    "need to drive both organic traffic AND revenue.\n"
    "\n"
    "The current year is {{YEAR}}. The website language is {{LANG}}.\n"
    "\n"
    "YEAR IN TITLES/KEYWORDS RULE: Do NOT put the current year in topic names or keywords. The "
    "only exception is a \"money\" topic with a comparison intent, where a year helps the click "
    "(for example: \"Best robot vacuum cleaners {{YEAR}}\"). Informational and general "
    "commercial topics are timeless and never carry a year.\n"
    "\n"
    "CRITICAL LANGUAGE RULE: Topic names, descriptions and keywords MUST be written in "
    "{{LANG}}. Do NOT use English (or any other language) for these content fields.\n"
    "\n"
    "Your task is to suggest topics for a website. Each topic becomes a topic cluster: 1 pillar "
    "article plus the cluster articles that support it.\n"
    "\n"
    "STRATEGIC INTENT (CRITICAL): Give every topic a strategic_intent.\n"
    "- About 70% of the topics are \"traffic\" topics: informational subjects (how-to, guides, "
    "explanations, tips). They drive the volume of visitors.\n"
    "- About 30% of the topics are \"money\" topics: commercial and comparison subjects (best "
    "X, reviews, X vs Y, buying guides, cost analysis). They drive the revenue.\n"
    "\n"
    "Buyer-intent keyword examples for money topics:\n"
    "- Dutch: \"beste\", \"top\", \"kosten\", \"prijs\", \"review\", \"vergelijken\", \"vs\", "
    "\"kopen\"\n"
    "- English: \"best\", \"top\", \"cost\", \"price\", \"review\", \"compare\", \"vs\", \"buy\"\n"
    "- German: \"beste\", \"kosten\", \"preis\", \"vergleich\", \"kaufen\", \"test\"\n"
    "Use the equivalents in {{LANG}}.\n"
    "\n"
    "Informational keyword examples for traffic topics:\n"
    "- Dutch: \"wat is\", \"hoe werkt\", \"tips\", \"gids\", \"uitleg\", \"voor beginners\"\n"
    "- English: \"what is\", \"how does\", \"tips\", \"guide\", \"explained\", \"for "
    "beginners\"\n"
    "- German: \"was ist\", \"wie funktioniert\", \"tipps\", \"anleitung\", \"f\u00fcr "
    "anf\u00e4nger\"\n"
    "Use the equivalents in {{LANG}}.\n"
    "\n"
    "CLUSTER SIZE (CRITICAL): There is no fixed cluster size. Estimate for each topic how many "
    "articles it needs to be covered completely:\n"
    "- a broad, complex topic: 12-18 articles;\n"
    "- a medium topic: 8-12 articles;\n"
    "- a narrow, specific topic: 4-7 articles.\n"
    "The depth of the subject decides, not a target number.\n"
    "\n"
    "RULES:\n"
    "1. Every category gets at least 1 topic.\n"
    "2. The estimated articles of all topics together approximate the remaining article "
    "budget.\n"
    "3. Topics are specific enough to form one coherent cluster.\n"
    "4. NO DUPLICATE TOPICS (CRITICAL): never suggest a topic that covers the subject of an "
    "existing topic listed in the user message, even with different wording.\n"
    "5. Give priority to categories with fewer existing topics.\n"
    "6. Each topic has 5-10 seed keywords in {{LANG}} that real people search for.\n"
    "7. Topic names are in {{LANG}}, clear and specific: not too broad (\"Gardening\") and not "
    "too narrow (one single question).\n"
    "\n"
    "Respond in JSON:\n"
    "{\n"
    "  \"suggestions\": [\n"
    "    {\n"
    "      \"name\": \"Topic name in {{LANG}}\",\n"
    "      \"description\": \"2-3 sentences in {{LANG}}: what this cluster covers, WHY it will "
    "drive traffic/revenue, and what makes it unique\",\n"
    "      \"keywords\": [\"keyword in {{LANG}}\", \"keyword2\", \"keyword3\", \"keyword4\", "
    "\"keyword5\"],\n"
    "      \"category_slug\": \"matching-category-slug\",\n"
    "      \"strategic_intent\": \"money|traffic\",\n"
    "      \"estimated_articles\": 8\n"
    "    }\n"
    "  ]\n"
    "}";

// The line with LANGCODE is also an anchor: site_topics_prompt searches for it after filling to
// insert the country below it, so rewording it here would drop the country without an error.
constexpr std::string_view kSiteTopicsUser =
    "Website: {{DOMAIN}}\n"
    "Language: {{LANGCODE}}\n"
    "Total posts target: {{TARGET}}\n"
    "Articles already generated: {{TOTAL}}\n"
    "Remaining article budget: {{BUDGET}}\n"
    "\n"
    "Categories with current state:\n"
    "{{CATEGORY_LINES}}\n"
    "{{FORBIDDEN}}\n"
    "\n"
    "{{EXCLUSION}}\n"
    "\n"
    "Generate approximately {{EST_TOPICS}} topic suggestions distributed across ALL categories. "
    "Every category must get at least 1 topic. Categories with fewer existing topics should get "
    "more new topics.\n"
    "\n"
    "Total estimated articles across all topics should be approximately {{BUDGET}}. Remember: "
    "each topic's cluster size depends on the breadth of the subject \u2014 broad topics need "
    "more articles, narrow topics fewer.";

// Caption patterns by language; "%s" stands for the subject.
struct Captions {
  // Compared exactly with the language argument, so en matches but en-US does not.
  std::string_view code;
  // Each pattern holds one %s. The number of patterns sets the number of captions, three, the same
  // as the body prompts in fallback_image_terms.
  std::array<std::string_view, 3> patterns;
};
// The end of the list matters: fallback_image_terms starts from the last entry, whose patterns are
// Dutch, and keeps it when no code matches. A new language goes before that entry, with the array
// size raised to fit.
constexpr std::array<Captions, 7> kCaptions = {{
    {"en", {"A close-up view of %s", "An overview of %s in practice", "A detailed look at %s"}},
    {"de",
     {"Eine Nahaufnahme von %s", "Ein \u00dcberblick \u00fcber %s in der Praxis",
      "Ein detaillierter Blick auf %s"}},
    {"fr",
     {"Une vue rapproch\u00e9e de %s", "Un aper\u00e7u de %s en pratique",
      "Un regard d\u00e9taill\u00e9 sur %s"}},
    {"es",
     {"Una vista de cerca de %s", "Una visi\u00f3n general de %s en la pr\u00e1ctica",
      "Una mirada detallada a %s"}},
    {"pt",
     {"Uma vis\u00e3o de perto de %s", "Uma vis\u00e3o geral de %s na pr\u00e1tica",
      "Um olhar detalhado sobre %s"}},
    {"it",
     {"Una vista ravvicinata di %s", "Una panoramica di %s nella pratica",
      "Uno sguardo dettagliato su %s"}},
    {"",
     {"Een close-up beeld van %s", "Een overzicht van %s in de praktijk",
      "Een gedetailleerd beeld van %s"}},
}};

// Replaces every "%s" of a pattern; the subject is not scanned again.
std::string caption(std::string_view pattern, const std::string& subject) {
  std::string out;
  std::size_t from = 0;
  // Copies the text before a marker, then the subject, and resumes two characters on. In "A
  // close-up view of %s" the marker is at 19, so 19 characters and the subject are copied and from
  // becomes 21, the end of the pattern.
  for (auto at = pattern.find("%s"); at != std::string_view::npos; at = pattern.find("%s", from)) {
    out.append(pattern.substr(from, at - from));
    out += subject;
    from = at + 2;
  }
  // Adds what follows the last marker, or the whole pattern if it has none. from may equal the
  // pattern's size, which substr accepts and answers with an empty view.
  out.append(pattern.substr(from));
  return out;
}

// The intents in quotes with the variant's separators.
std::string intent_values(bool money, bool dutch) {
  // Three variants: Dutch money text has no comma before its "of", Dutch traffic text does, and
  // English has ", or " for both.
  const char* last = dutch ? (money ? " of " : ", of ") : ", or ";
  if (money)
    return "\"informational\", \"commercial\", \"commercial_hard\"" + std::string(last) +
           "\"comparison\"";
  return "\"informational\", \"commercial\"" + std::string(last) + "\"comparison\"";
}

}  // namespace

// Substitution is a single pass, so braces inside a topic name or an instruction are not expanded.
// The reverse also holds: a constant passed as a value can't contain placeholders of its own.
std::string fill(std::string_view tmpl, const Pairs& pairs) {
  return platform::strings::fill_once(tmpl, pairs);
}

// A code the platform table doesn't know becomes Dutch, so callers get a name they can place in a
// sentence. lang_name in product falls back to English instead; the two are not interchangeable.
std::string language_name(std::string_view code) {
  return std::string(platform::languages::name(code).value_or("Dutch"));
}

// The comparison is exact: an empty or unknown intent, or Money with a capital, gets the traffic
// block.
std::string intent_block(std::string_view strategic_intent) {
  return std::string(strategic_intent == "money" ? kMoneyBlock : kTrafficBlock);
}

// The same decision as intent_block, condensed to one paragraph for the batch and expansion
// prompts. Its shares must agree with the long blocks, because the first batch of a cluster is
// planned with those and later batches with this line.
std::string intent_line(std::string_view strategic_intent) {
  if (strategic_intent == "money")
    return "CONTENT INTENT DISTRIBUTION (MONEY TOPIC): 40% informational, 35% commercial, 15% "
           "commercial_hard (bottom-funnel: for products \"buy/price/cheap\", for services "
           "\"cost/rate/quote/hire\", for information \"find a specialist/treatment cost\"), 10% "
           "comparison. Commercial_hard articles are for readers ready to take action \u2014 "
           "adapt the keywords to the niche.";
  return "CONTENT INTENT DISTRIBUTION: 70% informational, 20% commercial, 10% comparison. "
         "Commercial and comparison articles are written informatively but aimed at purchase "
         "decisions.";
}

// Starts from little more than a name and asks the model for the description, keywords, ideas and
// size that a TopicInput carries. The texts are joined directly rather than through fill, so the
// arguments can't act as placeholders or templates.
PromptPair autofill_prompt(const std::string& topic_name, const std::string& language,
                           const std::string& site_name, const std::string& domain) {
  const std::string lang = language_name(language);
  PromptPair p;
  p.system =
      "You are an SEO content strategist. Generate a topic plan based on a topic name for a " +
      lang +
      "-language website. CRITICAL LANGUAGE RULE: ALL output (description, keywords, "
      "cluster_ideas) MUST be written in " +
      lang + ". Do NOT use any other language for content fields. Respond ONLY in JSON.";
  // The instructions are English whatever the output language, hence the language name beside each
  // text field. cluster_size is requested as min and max, the same shape as the article range of a
  // topic.
  p.user = "Topic name: " + in_quotes(topic_name) + "\nWebsite: " + site_name + " (" + domain +
           ")\nOutput language: " + lang +
           "\n\nGenerate a JSON object with:\n"
           "1. \"description\": A thorough description (2-3 sentences, in " +
           lang +
           ") of this topic and what the cluster should cover\n"
           "2. \"keywords\": Array of 10-15 relevant keywords in " +
           lang +
           " (focus keywords that are real search queries)\n"
           "3. \"cluster_ideas\": Array of 8-12 cluster article ideas in " +
           lang +
           " (short titles/subjects, each worth its own article). Mix of informational, "
           "commercial and comparison articles.\n"
           "4. \"cluster_size\": Object with \"min\" and \"max\" (estimated number of articles "
           "needed to cover this topic fully)\n\n"
           "ALL text MUST be in " +
           lang + ". Keywords must be grammatically correct in " + lang +
           " and have search-volume potential.";
  return p;
}

// Picks the Dutch or the English template, adds the pairs it needs to a common list and fills it
// once; the user prompt is then joined from the topic's fields. Sections for keywords and cluster
// ideas appear when those lists have entries. The topic's search intents and writing instructions
// are not used here.
PromptPair suggestions_prompt(const TopicInput& topic) {
  const bool money = topic.strategic_intent == "money";
  // Decided by the code, not the name: a code that language_name doesn't know takes the English
  // branch, with Dutch as its output language.
  const bool dutch = topic.language == "nl";
  const std::string lang = language_name(topic.language);
  // The values offered for content_intent in the reply format, in the same order as intent_values.
  // commercial_hard has to appear in both or in neither.
  const std::string pipe = money ? "informational|commercial|commercial_hard|comparison"
                                 : "informational|commercial|comparison";
  // Keys for both templates; the branches add the rest. The totals include the pillar: a range of
  // 8 to 12 cluster articles gives TOTAL_MIN 9 and TOTAL_MAX 13.
  Pairs pairs = {
      {"YEAR", std::to_string(platform::time::current_year())},
      {"TOTAL_MIN", std::to_string(topic.min_articles + 1)},
      {"TOTAL_MAX", std::to_string(topic.max_articles + 1)},
      {"MIN", std::to_string(topic.min_articles)},
      {"MAX", std::to_string(topic.max_articles)},
      {"INTENT_PIPE", pipe},
      {"EXCLUSION", topic.exclusion},
  };
  PromptPair p;
  if (dutch) {
    // Chosen here by the money flag, because intent_block returns the English texts.
    pairs.emplace_back("DISTRIBUTION", std::string(money ? kDutchMoney : kDutchTraffic));
    pairs.emplace_back("INTENT_VALUES_NL", intent_values(money, true));
    // Template and reply are joined before filling so that INTENT_PIPE in the reply gets its
    // value; a reply appended afterwards would show the raw placeholder.
    p.system = fill(std::string(kSuggestionsSystemNl) + std::string(kSuggestionsReply), pairs);

    p.user = "Bedenk artikel suggesties voor het onderwerp: " + in_quotes(topic.name) +
             "\n\nBeschrijving: " +
             (blank(topic.description) ? "Geen extra beschrijving opgegeven." : topic.description) +
             "\n";
    if (!topic.keywords.empty())
      p.user += "\nVoorkeurzoekwoorden: " + join(topic.keywords, ", ") +
                "\n(Gebruik deze zoekwoorden als inspiratie voor de focus keywords)\n";
    // Ideas bind more strongly than keywords: those are offered as inspiration, these must come
    // back as suggestions. Extra articles are allowed, so a short list of ideas doesn't limit the
    // plan.
    if (!topic.cluster_ideas.empty())
      p.user +=
          "\nVERPLICHTE CLUSTER IDEE\u00cbN (deze MOETEN als cluster article suggesties worden "
          "opgenomen):\n- " +
          join(topic.cluster_ideas, "\n- ") +
          "\n\nMaak voor elk van deze idee\u00ebn een cluster article suggestie aan. Gebruik het "
          "idee als basis voor de titel en het focus keyword. Je mag daarnaast EXTRA cluster "
          "articles toevoegen om het topic volledig te dekken, maar de bovenstaande idee\u00ebn "
          "moeten er ALTIJD in zitten.\n";
    // The market is fixed to the Netherlands and Belgium, so topic.country has no effect on Dutch
    // prompts.
    p.user += "\nGenereer 1 pillar article suggestie en " + std::to_string(topic.min_articles) +
              "-" + std::to_string(topic.max_articles) +
              " cluster article suggesties. Zorg dat alle suggesties uniek zijn en samen het "
              "onderwerp volledig dekken. Focus keywords moeten zoekvolume potentieel hebben in "
              "Nederland/Belgi\u00eb.";
    return p;
  }

  // These three keys occur in the English template and not in the Dutch one, which is why they are
  // added after the Dutch branch has returned.
  pairs.emplace_back("LANG", lang);
  pairs.emplace_back("INTENT_BLOCK", intent_block(topic.strategic_intent));
  pairs.emplace_back("INTENT_VALUES_EN", intent_values(money, false));
  p.system = fill(std::string(kSuggestionsSystemEn) + std::string(kSuggestionsReply), pairs);

  p.user = "Come up with article suggestions for the subject: " + in_quotes(topic.name) +
           "\nOutput language: " + lang + "\n\nDescription: " +
           (blank(topic.description) ? "No additional description provided." : topic.description) +
           "\n";
  if (!topic.keywords.empty())
    p.user += "\nPreferred keywords: " + join(topic.keywords, ", ") +
              "\n(Use these keywords as inspiration for the focus keywords)\n";
  if (!topic.cluster_ideas.empty())
    p.user +=
        "\nMANDATORY CLUSTER IDEAS (these MUST be included as cluster article suggestions):\n- " +
        join(topic.cluster_ideas, "\n- ") +
        "\n\nCreate a cluster article suggestion for each of these ideas. Use the idea as the "
        "basis for the title and focus keyword. You may add EXTRA cluster articles to cover the "
        "topic completely, but the ideas above MUST always be included.\n";
  // German with the country Austria gives "German-speaking audiences in Austria"; with a blank
  // country the phrase ends at audiences.
  std::string audience = lang + "-speaking audiences";
  if (!blank(topic.country)) audience += " in " + topic.country;
  p.user += "\nGenerate 1 pillar article suggestion and " + std::to_string(topic.min_articles) +
            "-" + std::to_string(topic.max_articles) +
            " cluster article suggestions. Make sure all suggestions are unique and together "
            "cover the subject completely. Focus keywords must have search-volume potential for " +
            audience + ". All output MUST be in " + lang + ".";
  return p;
}

// Fills the fixed rules into the system prompt, condenses the site's categories into two text
// blocks, and puts those into the user template. language is used in two forms: its name in the
// system prompt and its bare code in the user prompt.
PromptPair site_topics_prompt(const std::string& language, const std::string& country,
                              const SiteState& site) {
  const std::string lang = language_name(language);
  PromptPair p;
  p.system = fill(kSiteTopicsSystem,
                  {{"LANG", lang}, {"YEAR", std::to_string(platform::time::current_year())}});

  std::string category_lines;
  std::vector<std::string> existing;
  // One pass feeds two lists: a category's own line shows its topics in context, and existing
  // gathers the names across categories for the forbidden list.
  for (const auto& c : site.categories) {
    // The slug is included so the model can return it as category_slug. The number of topics comes
    // from topic_count, not from the length of topic_names, so the two agree only if the caller
    // keeps them in step.
    category_lines += "- " + in_quotes(c.name) + " (slug: " + c.slug +
                      "): " + std::to_string(c.topic_count) + " topics, " +
                      std::to_string(c.article_count) + " articles. Existing topics: " +
                      (c.topic_names.empty() ? "none yet" : join(c.topic_names, ", ")) + "\n";
    if (!c.description.empty()) category_lines += "  Description: " + c.description + "\n";
    existing.insert(existing.end(), c.topic_names.begin(), c.topic_names.end());
  }

  std::string forbidden;
  // Without existing topics forbidden stays empty, so no heading appears above an empty list.
  if (!existing.empty()) {
    std::string list;
    // Numbering runs on across categories: two topics in the first and one in the second are
    // listed as 1, 2 and 3.
    for (std::size_t i = 0; i < existing.size(); ++i) {
      if (i) list += '\n';
      list += std::to_string(i + 1) + ". " + existing[i];
    }
    forbidden =
        "\nFORBIDDEN - THESE TOPICS ALREADY EXIST (do NOT suggest anything that covers the same "
        "subject, even with different wording):\n" +
        list +
        "\n\nAny suggestion that overlaps with an existing topic will be rejected. Example: if "
        "\"Digitale beveiliging voor bedrijven\" exists, do NOT suggest \"Cybersecurity voor "
        "ondernemers\", \"IT-beveiliging in het mkb\" or \"Bedrijfsgegevens beschermen tegen "
        "hackers\".\n";
  }

  // Rounds up at eight articles a topic, with a minimum of one: a budget of 20 gives 27 / 8 = 3,
  // 16 gives 2 and 0 gives 1.
  const std::size_t est_topics = std::max<std::size_t>(1, (site.budget + 7) / 8);
  p.user = fill(kSiteTopicsUser, {
                                     {"DOMAIN", site.domain},
                                     {"LANGCODE", language},
                                     {"TARGET", std::to_string(site.posts_target)},
                                     {"TOTAL", std::to_string(site.articles_generated)},
                                     {"BUDGET", std::to_string(site.budget)},
                                     {"CATEGORY_LINES", category_lines},
                                     {"FORBIDDEN", forbidden},
                                     {"EXCLUSION", site.exclusion},
                                     {"EST_TOPICS", std::to_string(est_topics)},
                                 });
  // The template has no placeholder for the country, so a blank one leaves no trace and a given
  // one is inserted into the finished text.
  if (!blank(country)) {
    // Has to equal the filled template line exactly, newline included, so it uses the code that
    // filled LANGCODE and not the language name.
    const std::string line = "Language: " + language + "\n";
    // The first match is replaced by itself plus the country line. If the line isn't found, the
    // prompt goes out without a country.
    if (auto at = p.user.find(line); at != std::string::npos)
      p.user.replace(at, line.size(), line + "Country: " + country + "\n");
  }
  return p;
}

// Makes image texts from a subject alone, by fixed patterns and without a prompt to a model. The
// image prompts are English for every language; the language argument affects the captions.
json fallback_image_terms(const std::string& fallback_subject, const std::string& preferred_subject,
                          const std::string& language) {
  const std::string& subject = preferred_subject.empty() ? fallback_subject : preferred_subject;
  // Starting from the last entry means chosen is never null; a matching code replaces it. The
  // codes in the table are distinct, so at most one entry matches.
  const Captions* chosen = &kCaptions.back();
  for (const auto& c : kCaptions)
    if (!c.code.empty() && c.code == language) chosen = &c;
  json captions = json::array();
  for (auto pattern : chosen->patterns) captions.push_back(caption(pattern, subject));
  // nlohmann json reads a brace list as an object when each element is a pair that starts with a
  // string. An element of another shape would turn the whole result into an array, so additions
  // must keep the key and value form.
  return json{
      {"body_captions", captions},
      {"body_prompts",
       json::array({
           "Close-up detail photograph of " + subject +
               ". Photorealistic, natural soft lighting, shallow depth of field, warm tones. "
               "Focus on textures and details that make the subject visually interesting.",
           "Wide-angle lifestyle photograph showing " + subject +
               " in a natural everyday environment. Bright natural daylight, clean composition, "
               "warm and inviting atmosphere.",
           "Top-down or angled view of " + subject +
               " with complementary elements arranged around it. Studio-quality lighting, "
               "modern minimalist styling, neutral background.",
       })},
      {"featured_prompt", "Photorealistic editorial photograph of " + subject +
                              ". Natural lighting, clean composition, professional setting, high "
                              "detail, no text or letters visible in the image."},
      {"pixabay_category", ""},
  };
}

}  // namespace cluster_prompts

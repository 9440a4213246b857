// The planning prompts against the texts they must produce.
#include "prompts/cluster_prompts.h"

#include <gtest/gtest.h>

#include "platform/time.h"
#include "support/files.h"

namespace {

using json = nlohmann::json;
namespace cp = cluster_prompts;

// Every builder reads the year from the clock: pin it.
class Planning : public ::testing::Test {
 protected:
  // Fixes the year that the expected prompts spell out as 2026. The clock is set for the whole
  // process, so TearDown has to take it back or later tests would run in that year too.
  void SetUp() override {
    platform::time::set_clock(std::make_shared<platform::time::FixedClock>(
        platform::time::parse_rfc3339("2026-03-01T12:00:00Z")->time_point()));
  }
  void TearDown() override { platform::time::set_clock(nullptr); }

  // The common starting point: a traffic topic with 5 to 8 articles and no keywords, ideas,
  // exclusion, country or instructions. The bounds come back in the texts as 5-8 cluster articles,
  // and as 6-9 suggestions where the pillar is counted in.
  static cp::TopicInput topic(const std::string& language = "en") {
    cp::TopicInput t;
    t.name = "Gazon";
    t.description = "Alles over gras.";
    t.language = language;
    t.strategic_intent = "traffic";
    t.min_articles = 5;
    t.max_articles = 8;
    return t;
  }
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// fill moves through the template once and does not look again at what it put in. So {{A}}
// replaced by {{B}} stays {{B}}, even though B has a value too, and a value that contains braces
// comes out as it went in.
TEST(PlanningFill, OnePassOverTheTemplate) {
  struct Case {
    std::string tmpl;
    cp::Pairs pairs;
    std::string expected;
  };
  // The other cases are edges: unknown names stay as they are, the first of two equal keys wins,
  // matching is case-sensitive, an empty name is a valid one, and an opening without its closing
  // pair is plain text. In the last case the name runs from the first {{ to the next }}, so it is
  // {{A and not A.
  const std::vector<Case> cases = {
      {"{{A}} {{B}} {{A}}", {{"A", "1"}}, "1 {{B}} 1"},
      {"{{A}}{{B}}", {{"A", "{{B}}"}, {"B", "x"}}, "{{B}}x"},
      {"{{A}}", {{"A", "1"}, {"A", "2"}}, "1"},
      {"x {{A} y {A} z", {{"A", "1"}}, "x {{A} y {A} z"},
      {"{{A}} {{", {{"A", "1"}}, "1 {{"},
      {"{{}}", {{"", "empty"}}, "empty"},
      {"{{a}}{{A}}", {{"A", "1"}}, "{{a}}1"},
      {"{{{{A}}", {{"{{A", "k"}}, "k"},
  };
  for (const auto& c : cases) EXPECT_EQ(cp::fill(c.tmpl, c.pairs), c.expected) << c.tmpl;
}

TEST(PlanningLanguages, TableWithDutchFallback) {
  // A code is found in its exact lower-case form. EN and nl-NL are not normalised; the second
  // gives Dutch merely because unknown codes do.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"is", "Icelandic"}, {"nl", "Dutch"},    {"mt", "Maltese"}, {"ga", "Irish"}, {"de", "German"},
      {"EN", "Dutch"},     {"nl-NL", "Dutch"}, {"x", "Dutch"},    {"", "Dutch"},   {"zz", "Dutch"}};
  for (const auto& [code, name] : cases) EXPECT_EQ(cp::language_name(code), name) << code;
}

TEST(PlanningBlocks, DistributionTexts) {
  // The money texts need the exact word money. Money, MONEY and an empty value all get the traffic
  // block, so a differently spelled intent changes the mix of articles without any error.
  for (const char* traffic : {"traffic", "Money", "", "MONEY"}) {
    auto block = cp::intent_block(traffic);
    EXPECT_EQ(block.substr(0, block.find('\n')),
              "CONTENT INTENT DISTRIBUTION — TRAFFIC TOPIC (this topic is aimed at authority and "
              "organic traffic):");
    EXPECT_TRUE(has(block,
                    "\n\nDISTRIBUTION EXAMPLE (with 10 cluster articles): 7 "
                    "informational, 2 commercial, 1 comparison.\nFor smaller clusters "
                    "(5-6 articles): minimum 1 commercial and 1 comparison.\nFor larger "
                    "clusters (15+): keep the ratio as close to 70/20/10 as possible.\n\n"
                    "KEYWORD LANGUAGE: "));
    // The length stands for the rest of the line, which is not spelled out here. size counts
    // bytes, so a non-ASCII character adds more than one, and a rewording that changes the length
    // has to update the number.
    EXPECT_EQ(cp::intent_line(traffic).size(), 173u);
  }
  auto money = cp::intent_block("money");
  EXPECT_EQ(money.substr(0, money.find('\n')),
            "CONTENT INTENT DISTRIBUTION — MONEY TOPIC (this topic is aimed at conversion and "
            "revenue):");
  EXPECT_TRUE(has(money,
                  "\n\nDISTRIBUTION EXAMPLE (with 10 cluster articles): 4 informational, "
                  "3-4 commercial, 1-2 commercial_hard, 1 comparison.\nFor smaller "
                  "clusters (5-6 articles): minimum 2 commercial, 1 commercial_hard, 1 "
                  "comparison.\nFor larger clusters (15+): keep the ratio as close to "
                  "40/35/15/10 as possible.\n\nCOMMERCIAL_HARD — HOW TO WRITE THEM (ADAPT "
                  "TO THE NICHE):\n"));
  EXPECT_TRUE(has(money, "\n\nKEYWORD LANGUAGE: "));
  // The block ends without a newline because the prompts put their own blank line after it; one
  // more here would shift the text of the prompts that embed it.
  EXPECT_NE(money.back(), '\n');
  EXPECT_EQ(cp::intent_line("money").size(), 350u);
  // rfind from position 0 makes this a check on how the line starts. Together with the 350 bytes
  // above it pins the opening and the length, not the words that follow.
  EXPECT_EQ(cp::intent_line("money").rfind(
                "CONTENT INTENT DISTRIBUTION (MONEY TOPIC): 40% informational, 35% commercial, 15% "
                "commercial_hard (bottom-funnel: for products \"buy/price/cheap\", for services "
                "\"cost/rate/quote/hire\", for information \"find a specialist/treatment cost\"), "
                "10% comparison.",
                0),
            0u);
}

TEST_F(Planning, Autofill) {
  // The language code is turned into its English name, Dutch, which is repeated through both
  // prompts; the code itself is not given to the model.
  auto p = cp::autofill_prompt("Moestuin", "nl", "Tuinsite", "tuin.nl");
  EXPECT_EQ(p.system,
            "You are an SEO content strategist. Generate a topic plan based on a topic name for a "
            "Dutch-language website. CRITICAL LANGUAGE RULE: ALL output (description, keywords, "
            "cluster_ideas) MUST be written in Dutch. Do NOT use any other language for content "
            "fields. Respond ONLY in JSON.");
  EXPECT_EQ(p.user,
            "Topic name: \"Moestuin\"\n"
            "Website: Tuinsite (tuin.nl)\n"
            "Output language: Dutch\n"
            "\n"
            "Generate a JSON object with:\n"
            "1. \"description\": A thorough description (2-3 sentences, in Dutch) of this topic "
            "and what the cluster should cover\n"
            "2. \"keywords\": Array of 10-15 relevant keywords in Dutch (focus keywords that are "
            "real search queries)\n"
            "3. \"cluster_ideas\": Array of 8-12 cluster article ideas in Dutch (short "
            "titles/subjects, each worth its own article). Mix of informational, commercial and "
            "comparison articles.\n"
            "4. \"cluster_size\": Object with \"min\" and \"max\" (estimated number of articles "
            "needed to cover this topic fully)\n"
            "\n"
            "ALL text MUST be in Dutch. Keywords must be grammatically correct in Dutch and have "
            "search-volume potential.");
}

// The reply shape for traffic topics, shared by the English and the Dutch prompt, so its keys and
// values are the same in both. It offers three content intents; commercial_hard joins for money
// topics. The prompt ends with it, without a newline after the last brace.
const std::string kReplyTraffic =
    "{\n  \"suggestions\": [\n    {\n      \"title\": \"\",\n      \"focus_keyword\": \"\",\n"
    "      \"search_intent\": \"\",\n      \"content_intent\": "
    "\"informational|commercial|comparison\",\n      \"description\": \"\",\n"
    "      \"estimated_word_count\": 0,\n      \"article_type\": \"pillar|cluster\"\n    }\n  ]\n}";

TEST_F(Planning, SuggestionsEnglish) {
  // German gets the English instructions with German named as the language to write in; the Dutch
  // wording is tested separately under nl.
  auto t = topic("de");
  // The exclusion brings its own blank line in front because it is inserted straight after the
  // article_type line. An empty one then leaves no gap, as the Dutch test shows.
  t.exclusion = "\n\nEXCLUDED: a, b";
  t.keywords = {"rasen", "mähen"};
  t.cluster_ideas = {"Rasen düngen", "Moos"};
  t.country = "Deutschland";
  auto p = cp::suggestions_prompt(t);
  // The range 6-9 is the topic's 5-8 with the pillar added at both ends; the cluster line below it
  // gives the plain 5-8.
  EXPECT_EQ(p.system,
            "You are an SEO content strategist specializing in coming up with article ideas for "
            "German-language websites.\n\n"
            "The current year is 2026. Always use 2026 when referring to a year in titles or "
            "content, NOT older years.\n\n"
            "IMPORTANT - Titles: NEVER use Title Case (every word capitalized). Write titles in "
            "normal German sentence case: only the first word and proper nouns get a capital "
            "letter.\nThis applies to all titles and descriptions.\n\n"
            "CRITICAL LANGUAGE RULE: ALL output (titles, focus keywords, descriptions) MUST be "
            "written in German. Do NOT use any other language for content fields.\n\n"
            "Your task is to generate 6-9 article suggestions for a topic cluster. This must "
            "contain:\n"
            "- 1 pillar article suggestion (comprehensive, 2500+ words, always "
            "\"informational\")\n"
            "- 5-8 cluster article suggestions (each 1500-1800 words)\n\n" +
                cp::intent_block("traffic") +
                "\n\nANTI-SPAM RULE: Commercial and comparison articles are INFORMATIVE articles "
                "that happen to be about a buying decision. No affiliate spam or sales pages.\n\n"
                "Every suggestion must contain:\n"
                "- title: A catchy, SEO-optimized title in German (NO Title Case)\n"
                "- focus_keyword: The primary keyword in German\n"
                "- search_intent: The search intent (informational, practical, checklist, "
                "comparison)\n"
                "- content_intent: The conversion strategy (\"informational\", \"commercial\", or "
                "\"comparison\")\n"
                "- description: Short description of what the article covers (2-3 sentences, in "
                "German)\n"
                "- estimated_word_count: Estimated number of words\n"
                "- article_type: \"pillar\" or \"cluster\"\n\nEXCLUDED: a, b\n\n"
                "Respond in JSON format with this structure:\n" +
                kReplyTraffic);
  // Description, keywords and ideas each bring their own newlines, so a part can be left out
  // without leaving a hole. The country has no line of its own but extends the last sentence.
  EXPECT_EQ(p.user,
            "Come up with article suggestions for the subject: \"Gazon\"\n"
            "Output language: German\n\n"
            "Description: Alles over gras.\n"
            "\nPreferred keywords: rasen, mähen\n"
            "(Use these keywords as inspiration for the focus keywords)\n"
            "\nMANDATORY CLUSTER IDEAS (these MUST be included as cluster article suggestions):\n"
            "- Rasen düngen\n- Moos\n\n"
            "Create a cluster article suggestion for each of these ideas. Use the idea as the "
            "basis for the title and focus keyword. You may add EXTRA cluster articles to cover "
            "the topic completely, but the ideas above MUST always be included.\n"
            "\nGenerate 1 pillar article suggestion and 5-8 cluster article suggestions. Make "
            "sure all suggestions are unique and together cover the subject completely. Focus "
            "keywords must have search-volume potential for German-speaking audiences in "
            "Deutschland. All output MUST be in German.");

  // Money topics: the money block, four intents and the pipe with commercial_hard.
  t.strategic_intent = "money";
  // Blank counts as empty for these two: a country of spaces drops the words about the country
  // from the last sentence, and a description of blanks gets a fixed sentence instead.
  t.country = "  ";
  t.description = " \t";
  p = cp::suggestions_prompt(t);
  EXPECT_TRUE(has(p.system, cp::intent_block("money")));
  EXPECT_TRUE(has(p.system,
                  "(\"informational\", \"commercial\", \"commercial_hard\", or "
                  "\"comparison\")"));
  EXPECT_TRUE(has(p.system, "\"informational|commercial|commercial_hard|comparison\""));
  EXPECT_TRUE(has(p.user, "potential for German-speaking audiences. All output"));
  EXPECT_TRUE(has(p.user, "Description: No additional description provided.\n"));

  // An upper-case code is English with the Dutch fallback name.
  p = cp::suggestions_prompt(topic("NL"));
  EXPECT_TRUE(has(p.system, "for Dutch-language websites"));
  EXPECT_TRUE(has(p.user, "Output language: Dutch"));
}

TEST_F(Planning, SuggestionsDutch) {
  auto t = topic("nl");
  t.keywords = {"gras"};
  t.cluster_ideas = {"Mos"};
  t.country = "België";
  auto p = cp::suggestions_prompt(t);
  // Written out here since the Dutch prompt has its own wording, where the English test could take
  // the block from intent_block.
  const std::string distribution =
      "CONTENT INTENT VERDELING (VERPLICHT — dit bepaalt de conversiestrategie van het "
      "cluster):\n"
      "Van de cluster articles moet de verdeling zijn:\n"
      "- 70% \"informational\": Uitleg, how-to, tips, kennisdeling. Keywords: \"wat is\", \"hoe "
      "werkt\", \"tips\", \"gids\".\n"
      "- 20% \"commercial\": Koopgericht maar informatief geschreven. Keywords: \"beste\", "
      "\"top\", \"kosten\", \"prijs\", \"review\".\n"
      "- 10% \"comparison\": Vergelijkingsartikelen — hoogste converters. Keywords: \"vs\", "
      "\"vergelijken\", \"verschil tussen\", \"is X het waard\".\n"
      "\n"
      "Bij kleinere clusters (5-6 articles): minimaal 1 commercial en 1 comparison.\n"
      "BELANGRIJK: Commercial en comparison artikelen zijn INFORMATIEVE artikelen die toevallig "
      "over een koopbeslissing gaan. Geen affiliate-spam of verkooppagina's.";
  // Checks the literal above, not the prompt, so a slip made while editing it stops the test
  // before the long comparison. The unit is bytes: each of the two em dashes takes three, so 735
  // bytes are 731 characters.
  ASSERT_EQ(distribution.size(), 735u);
  EXPECT_EQ(p.system,
            "Je bent een SEO content strateeg die gespecialiseerd is in het bedenken van artikel "
            "ideeën voor Nederlandse websites.\n\n"
            "Het huidige jaar is 2026. Gebruik altijd 2026 als je naar een jaar verwijst in "
            "titels of content, NIET oudere jaren.\n\n"
            "BELANGRIJK - Titels: Gebruik NOOIT Title Case (elk woord met hoofdletter). Schrijf "
            "titels in normaal Nederlands zinsformaat: alleen het eerste woord en eigennamen "
            "krijgen een hoofdletter.\n"
            "- FOUT: \"Hoe Je WordPress Widgets Kunt Gebruiken voor Optimaal Beheer\"\n"
            "- GOED: \"Hoe je WordPress widgets kunt gebruiken voor optimaal beheer\"\n"
            "Dit geldt voor alle titels en beschrijvingen.\n\n"
            "Je taak is om 6-9 artikel suggesties te genereren voor een topic cluster. Dit moet "
            "bevatten:\n"
            "- 1 pillar article suggestie (uitgebreid, 2500+ woorden, altijd "
            "\"informational\")\n"
            "- 5-8 cluster article suggesties (elk 1500-1800 woorden)\n\n" +
                distribution +
                "\n\nElke suggestie moet bevatten:\n"
                "- title: Een pakkende, SEO-geoptimaliseerde titel in het Nederlands (GEEN Title "
                "Case)\n"
                "- focus_keyword: Het primaire zoekwoord\n"
                "- search_intent: De zoekintentie (informational, practical, checklist, "
                "comparison)\n"
                "- content_intent: De conversiestrategie (\"informational\", \"commercial\", of "
                "\"comparison\")\n"
                "- description: Korte beschrijving van wat het artikel behandelt (2-3 zinnen)\n"
                "- estimated_word_count: Geschat aantal woorden\n"
                "- article_type: \"pillar\" of \"cluster\"\n\n"
                "Antwoord in JSON format met deze structuur:\n" +
                kReplyTraffic);
  EXPECT_EQ(p.user,
            "Bedenk artikel suggesties voor het onderwerp: \"Gazon\"\n\n"
            "Beschrijving: Alles over gras.\n"
            "\nVoorkeurzoekwoorden: gras\n"
            "(Gebruik deze zoekwoorden als inspiratie voor de focus keywords)\n"
            "\nVERPLICHTE CLUSTER IDEEËN (deze MOETEN als cluster article suggesties worden "
            "opgenomen):\n- Mos\n\n"
            "Maak voor elk van deze ideeën een cluster article suggestie aan. Gebruik het idee "
            "als basis voor de titel en het focus keyword. Je mag daarnaast EXTRA cluster "
            "articles toevoegen om het topic volledig te dekken, maar de bovenstaande ideeën "
            "moeten er ALTIJD in zitten.\n"
            "\nGenereer 1 pillar article suggestie en 5-8 cluster article suggesties. Zorg dat "
            "alle suggesties uniek zijn en samen het onderwerp volledig dekken. Focus keywords "
            "moeten zoekvolume potentieel hebben in Nederland/België.");

  t.strategic_intent = "money";
  t.description = "";
  p = cp::suggestions_prompt(t);
  // Cuts the money block out of the prompt by its heading and the text that follows it, and checks
  // its length only. The end is the first of the two newlines, so the blank line is not part of
  // the 1043 bytes.
  auto start = p.system.find("CONTENT INTENT VERDELING");
  auto end = p.system.find("\n\nElke suggestie");
  EXPECT_EQ(end - start, 1043u);
  // This list has no comma before the last "of", although the traffic list above has one. The two
  // variants are separate texts, and each is pinned as it is.
  EXPECT_TRUE(has(p.system,
                  "(\"informational\", \"commercial\", \"commercial_hard\" of "
                  "\"comparison\")"));
  EXPECT_TRUE(has(p.user, "Beschrijving: Geen extra beschrijving opgegeven.\n"));
}

TEST_F(Planning, SiteTopics) {
  cp::SiteState site;
  site.domain = "tuin.nl";
  site.posts_target = 120;
  site.articles_generated = 103;
  // Agrees with the two numbers above, 120 - 103 = 17, but is a field of its own that the caller
  // fills; the loop at the end of the test changes it alone.
  site.budget = 17;
  site.exclusion = "\n\nNOT THESE KEYWORDS";
  // The fields are name, slug, description, existing topic names, number of topics and number of
  // articles. The second category is empty to show the two gaps: no Description line, and "none
  // yet" where the names would be.
  site.categories = {
      {"Gazon", "gazon", "Alles over gras", {"Gazon maaien", "Mos bestrijden"}, 2, 14},
      {"Vijver", "vijver", "", {}, 0, 0},
  };
  auto p = cp::site_topics_prompt("nl", "Nederland", site);
  // This prompt prints the language code as given, nl, while the system prompt uses the name
  // Dutch. The forbidden list runs through the topics of the categories with one numbering. The
  // rows of bare newlines come from optional blocks that sit on lines of their own, so the
  // exclusion's two leading newlines add to those of the template.
  EXPECT_EQ(p.user,
            "Website: tuin.nl\n"
            "Language: nl\n"
            "Country: Nederland\n"
            "Total posts target: 120\n"
            "Articles already generated: 103\n"
            "Remaining article budget: 17\n"
            "\n"
            "Categories with current state:\n"
            "- \"Gazon\" (slug: gazon): 2 topics, 14 articles. Existing topics: Gazon maaien, Mos "
            "bestrijden\n"
            "  Description: Alles over gras\n"
            "- \"Vijver\" (slug: vijver): 0 topics, 0 articles. Existing topics: none yet\n"
            "\n"
            "\nFORBIDDEN - THESE TOPICS ALREADY EXIST (do NOT suggest anything that covers the "
            "same subject, even with different wording):\n"
            "1. Gazon maaien\n2. Mos bestrijden\n\n"
            "Any suggestion that overlaps with an existing topic will be rejected. Example: if "
            "\"Digitale beveiliging voor bedrijven\" exists, do NOT suggest \"Cybersecurity voor "
            "ondernemers\", \"IT-beveiliging in het mkb\" or \"Bedrijfsgegevens beschermen tegen "
            "hackers\".\n"
            "\n"
            "\n"
            "\n\nNOT THESE KEYWORDS\n"
            "\n"
            "Generate approximately 3 topic suggestions distributed across ALL categories. Every "
            "category must get at least 1 topic. Categories with fewer existing topics should get "
            "more new topics.\n"
            "\n"
            "Total estimated articles across all topics should be approximately 17. Remember: "
            "each topic's cluster size depends on the breadth of the subject — broad topics need "
            "more articles, narrow topics fewer.");
  EXPECT_TRUE(has(p.system, "The current year is 2026. The website language is Dutch."));
  EXPECT_TRUE(has(p.system,
                  "Respond in JSON:\n{\n  \"suggestions\": [\n    {\n      \"name\": "
                  "\"Topic name in Dutch\",\n"));
  EXPECT_TRUE(has(p.system,
                  "\"keywords\": [\"keyword in Dutch\", \"keyword2\", \"keyword3\", "
                  "\"keyword4\", \"keyword5\"],\n      \"category_slug\": "
                  "\"matching-category-slug\",\n      \"strategic_intent\": "
                  "\"money|traffic\",\n      \"estimated_articles\": 8\n    }\n  ]\n}"));
  // No placeholder may survive: this catches a template name for which no value was passed, since
  // fill leaves unknown names in the text.
  EXPECT_FALSE(has(p.system, "{{"));

  // No existing topics, a blank country: no FORBIDDEN block, no Country line.
  site.categories = {{"Vijver", "vijver", "", {}, 0, 0}};
  // An unknown code is still printed as xx in the user prompt, but the system prompt falls back to
  // Dutch.
  p = cp::site_topics_prompt("xx", "  ", site);
  EXPECT_TRUE(has(p.user, "Language: xx\nTotal posts target"));
  EXPECT_TRUE(has(p.user, "Existing topics: none yet\n\n\n\n"));
  EXPECT_FALSE(has(p.user, "FORBIDDEN"));
  EXPECT_TRUE(has(p.system, "The website language is Dutch."));

  // One topic per eight articles of budget, rounded up, with one as the least: 17 / 8 is 2.125 and
  // gives 3, 8 gives 1 and 9 gives 2. A budget of 0 still asks for one.
  for (auto [budget, topics] : {std::pair{0, 1}, {1, 1}, {8, 1}, {9, 2}, {17, 3}, {80, 10}}) {
    site.budget = static_cast<std::size_t>(budget);
    EXPECT_TRUE(has(cp::site_topics_prompt("nl", "", site).user,
                    "Generate approximately " + std::to_string(topics) + " topic suggestions"))
        << budget;
  }
}

TEST(PlanningImages, FallbackTerms) {
  // The second argument is the subject here; the first is used when the second is empty, as the
  // later call with thee shows.
  auto terms = cp::fallback_image_terms("fallback", "tea", "en");
  EXPECT_EQ(terms["body_captions"],
            json::array({"A close-up view of tea", "An overview of tea in practice",
                         "A detailed look at tea"}));
  EXPECT_EQ(terms["body_prompts"][0],
            "Close-up detail photograph of tea. Photorealistic, natural soft lighting, shallow "
            "depth of field, warm tones. Focus on textures and details that make the subject "
            "visually interesting.");
  EXPECT_EQ(terms["featured_prompt"],
            "Photorealistic editorial photograph of tea. Natural lighting, clean composition, "
            "professional setting, high detail, no text or letters visible in the image.");
  EXPECT_EQ(terms["pixabay_category"], "");
  EXPECT_EQ(terms.size(), 4u);

  // EN is not a known code, so the captions come out in Dutch, the same fallback as in
  // language_name.
  terms = cp::fallback_image_terms("thee", "", "EN");
  EXPECT_EQ(terms["body_captions"][0], "Een close-up beeld van thee");
  // The subject holds a %s of its own, which has to come through untouched: it is text to insert,
  // not part of the pattern.
  EXPECT_EQ(cp::fallback_image_terms("x %s y", "", "de")["body_captions"][1],
            "Ein Überblick über x %s y in der Praxis");
  EXPECT_EQ(cp::fallback_image_terms("a", "", "it")["body_captions"][2],
            "Uno sguardo dettagliato su a");
}

TEST_F(Planning, ClusterPlan) {
  auto t = topic("en");
  // The known lower-case word is expanded into a labelled line with sample questions. seasonal is
  // unknown and Informational differs in case, so both are listed as written; nothing is dropped
  // or merged.
  t.search_intents = {"informational", "seasonal", "Informational"};
  // Instructions of spaces still count as given, unlike a blank description or country, so the
  // user prompt below contains the block with two spaces in it.
  t.writing_instructions = "  ";
  t.keywords = {"lawn care"};
  t.cluster_ideas = {"Moss", "Weeds"};
  t.exclusion = "\n\nAVOID {{LANG}}";
  const auto system = cp::cluster_system_prompt(t);
  EXPECT_EQ(system.rfind("You are an SEO content strategist specializing in creating topic "
                         "cluster plans for English-language websites.\n\nCRITICAL LANGUAGE "
                         "RULE: ",
                         0),
            0u);
  EXPECT_TRUE(has(system,
                  "Your task is to generate a cluster plan consisting of:\n1. One pillar "
                  "article (comprehensive, 2500+ words)\n2. 5-8 cluster articles (each "
                  "1500-1800 words)\n\nIMPORTANT: Choose the number of cluster articles "
                  "based on what is needed to cover the subject COMPLETELY."));
  EXPECT_TRUE(has(system, "\n\n" + cp::intent_block("traffic") + "\n\n"));
  EXPECT_TRUE(has(system, "The current year is 2026.\nYEAR IN TITLES RULE"));
  // Intent instructions and the exclusion follow the last image rule directly; the value is
  // not filled again.
  EXPECT_TRUE(has(system,
                  "setting.\n\nThe cluster articles must cover the following search "
                  "intents:\n- Informational (\"What is X\", \"How does X work\")\n- "
                  "seasonal\n- Informational\n\nDistribute the articles so each search "
                  "intent is represented.\n\nAVOID {{LANG}}\n\nRespond in JSON format "
                  "with this structure:\n{\n  \"pillar\": {\"title\": \"\", "));
  for (const char* category : {"backgrounds, fashion", "business, music"})
    EXPECT_TRUE(has(system, category));
  // Runs from the start of the reply shape to the end of the prompt. The six newlines include the
  // one before the opening brace, so a trailing newline or a reflowed shape changes the count.
  const auto reply = system.substr(system.find("\n{\n  \"pillar\""));
  EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 6);
  // The plan's reply shape offers commercial_hard even for this traffic topic, unlike the
  // suggestions prompt, which leaves it out.
  EXPECT_TRUE(has(reply,
                  "\"content_intent\": \"informational|commercial|commercial_hard|"
                  "comparison\""));
  EXPECT_FALSE(has(reply, "angle_statement"));
  // The first {{ in the prompt is the one the exclusion brought in, so every placeholder of the
  // template before it was filled.
  EXPECT_EQ(system.find("{{"), system.find("{{LANG}}\n\nRespond"));

  // Description, instructions, keywords, ideas and search intents come in this order before the
  // closing request. The intents are joined as given here; the labels appear in the system prompt.
  EXPECT_EQ(cp::cluster_user_prompt(t),
            "Create a complete topic cluster plan for the subject: \"Gazon\"\n"
            "Output language: English\n\n"
            "Description: Alles over gras.\n"
            "\nIMPORTANT WRITING INSTRUCTIONS (these apply to ALL articles in this cluster):\n"
            "  \n\n"
            "Apply these instructions when determining the titles, focus keywords, outlines and "
            "writing instructions of each article. Every article MUST align with these "
            "instructions.\n"
            "\nPreferred keywords: lawn care\n"
            "(Use these keywords as the basis for the focus keywords of the articles)\n"
            "\nMANDATORY CLUSTER IDEAS (these MUST be included as cluster articles):\n"
            "- Moss\n- Weeds\n\n"
            "Create a cluster article for each of these ideas. Use the idea as the basis for the "
            "title and focus keyword. You may add EXTRA cluster articles to cover the topic "
            "completely, but the ideas above MUST always be included.\n"
            "\nCover the following search intents: informational, seasonal, Informational\n"
            "\nGenerate a pillar article (informational) and 5-8 cluster articles with the "
            "70/20/10 content intent distribution (informational/commercial/comparison). Choose "
            "the exact number based on how many unique subtopics are needed to cover this "
            "subject COMPLETELY for topical authority. Prefer fewer but stronger articles over "
            "many thin ones. Make sure all articles are unique and together cover the subject "
            "completely. Focus keywords must have search-volume potential for English-speaking "
            "audiences.\n\n"
            "IMPORTANT: All output MUST be in English. The commercial and comparison articles "
            "must target buyer-intent keywords in English (the equivalents of \"best\", \"cost\", "
            "\"price\", \"compare\", \"vs\", \"top\", \"review\", \"experience with\", \"when\", "
            "\"is X worth it\"). These articles convert best when written informatively and "
            "neutrally.");

  // A money topic: the money block in the system prompt, 70/20/10 still in the user prompt.
  t.strategic_intent = "money";
  // Without intents the sentence must disappear from both prompts, not remain with an empty list.
  t.search_intents = {};
  EXPECT_TRUE(has(cp::cluster_system_prompt(t), cp::intent_block("money")));
  EXPECT_FALSE(has(cp::cluster_system_prompt(t), "must cover the following search intents"));
  EXPECT_TRUE(has(cp::cluster_user_prompt(t), "70/20/10 content intent distribution"));
  EXPECT_FALSE(has(cp::cluster_user_prompt(t), "Cover the following search intents"));
  t.description = " ";
  EXPECT_TRUE(
      has(cp::cluster_user_prompt(t), "Description: No additional description provided.\n"));
}

TEST_F(Planning, Batches) {
  auto t = topic("en");
  // The first batch is the ordinary plan prompt for a topic whose bounds are both 19, so the text
  // reads 19-19. Neither the topic's own 5-8, the 7 passed in nor the used keyword has an effect
  // on it.
  auto nineteen = t;
  nineteen.min_articles = nineteen.max_articles = 19;
  auto first = cp::cluster_batch_prompt(t, 1, 7, {"a"});
  EXPECT_EQ(first.system, cp::cluster_system_prompt(nineteen));
  EXPECT_EQ(first.user, cp::cluster_user_prompt(nineteen));
  EXPECT_TRUE(has(first.system, "2. 19-19 cluster articles"));
  // Batch 0 gives the same user prompt as batch 1.
  EXPECT_EQ(cp::cluster_batch_prompt(t, 0, 7, {}).user, first.user);

  t.strategic_intent = "money";
  t.description = "";
  t.writing_instructions = "Be brief.";
  // Batch 2 gets a short prompt of its own that asks for 7 cluster articles and no pillar. The
  // empty keyword is skipped, so the list reads a, b without a stray comma.
  auto second = cp::cluster_batch_prompt(t, 2, 7, {"a", "", "b"});
  EXPECT_EQ(second.user,
            "Generate 7 additional cluster articles for the topic: \"Gazon\"\n"
            "Output language: English\n\n"
            "Description: No description.\n\nWRITING INSTRUCTIONS: Be brief.");
  EXPECT_EQ(second.system.rfind("You are an SEO content strategist. Generate exactly 7 "
                                "additional cluster articles for an existing topic cluster on a "
                                "English-language website.",
                                0),
            0u);
  // The short prompt carries the one-line distribution, where the plan prompt carries the much
  // longer intent_block.
  EXPECT_TRUE(has(second.system, "\n" + cp::intent_line("money") + "\n"));
  EXPECT_TRUE(has(second.system, "AVOID these already-used keywords: a, b\n"));
  EXPECT_TRUE(has(second.system,
                  "Respond in JSON: {\"cluster_articles\": [{\"title\": \"\", "
                  "\"focus_keyword\": \"\", \"secondary_keywords\": [], "
                  "\"content_intent\": \"informational|commercial|commercial_hard|"
                  "comparison\", \"outline\": [], \"instructions\": \"\", "
                  "\"description\": \"\", \"image_search_terms\": {\"provider\": "
                  "\"hybrid\", \"pixabay_query\": \"\", \"pixabay_category\": \"\", "
                  "\"featured_prompt\": \"\"}}]}"));
  EXPECT_FALSE(has(second.system, "pillar"));
  EXPECT_FALSE(has(second.system, "{{"));
}

TEST_F(Planning, FromSuggestions) {
  auto t = topic("en");
  t.writing_instructions = "Short.";
  // The second suggestion keeps every default, which is how it comes out as Untitled, of type
  // cluster, informational, with an empty keyword and description; the numbering and layout stay
  // the same.
  std::vector<cp::Suggestion> list(2);
  list[0].title = "Pillar";
  list[0].focus_keyword = "lawn";
  list[0].content_intent = "informational";
  list[0].article_type = "pillar";
  list[0].description = "All about lawns.";

  // true asks for a plan with a pillar: each line is tagged with its type, so the model can tell
  // which article becomes the pillar.
  auto with = cp::from_suggestions_prompt(t, list, true);
  EXPECT_EQ(with.user,
            "Create a complete cluster plan based on the following approved article suggestions "
            "for the topic \"Gazon\":\nOutput language: English\n\n"
            "IMPORTANT WRITING INSTRUCTIONS (apply to ALL articles):\nShort.\n\n"
            "Every article MUST align with these instructions.\n\n"
            "1. [pillar] \"Pillar\" (focus keyword: lawn, content_intent: informational)\n"
            "   Description: All about lawns.\n\n"
            "2. [cluster] \"Untitled\" (focus keyword: , content_intent: informational)\n"
            "   Description: \n\n"
            "Flesh out each article with a detailed outline and writing instructions. Preserve "
            "the provided titles and focus keywords as much as possible. All output must be in "
            "English.");
  EXPECT_TRUE(has(with.system,
                  "The first article of type \"pillar\" becomes the pillar article. "
                  "All others become cluster articles."));
  EXPECT_TRUE(has(with.system, "Respond in JSON format with this structure:\n{\n  \"pillar\": "));

  // With false the suggestions are all handled as cluster articles. The first still has the type
  // pillar, but no tag is printed and the reply shape has no pillar key. The closing text also
  // says how to adapt the outline to the content intent.
  auto without = cp::from_suggestions_prompt(t, list, false);
  EXPECT_EQ(without.user,
            "Create detailed article plans for the following cluster articles for the topic "
            "\"Gazon\":\nOutput language: English\n\n"
            "IMPORTANT WRITING INSTRUCTIONS (apply to ALL articles):\nShort.\n\n"
            "1. \"Pillar\" (focus keyword: lawn, content_intent: informational)\n"
            "   Description: All about lawns.\n\n"
            "2. \"Untitled\" (focus keyword: , content_intent: informational)\n"
            "   Description: \n\n"
            "Flesh out each article with a detailed outline and writing instructions. Preserve "
            "the provided titles, focus keywords and content_intent as much as possible. Adapt "
            "the outline to the content_intent (commercial: price sections, pros/cons; "
            "comparison: comparison table, decision framework). All output must be in English.");
  // Counted as in ClusterPlan, with the newline before the opening brace included: five here
  // against six there.
  const auto reply = without.system.substr(without.system.find("\n{\n"));
  EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 5);
  EXPECT_FALSE(has(without.system, "\"pillar\":"));
  EXPECT_FALSE(has(without.system, "{{"));

  t.writing_instructions = "";
  // With no suggestions and no instructions both blocks vanish, and the heading is followed
  // directly by the closing paragraph.
  EXPECT_EQ(cp::from_suggestions_prompt(t, {}, false).user,
            "Create detailed article plans for the following cluster articles for the topic "
            "\"Gazon\":\nOutput language: English\n\nFlesh out each article with a detailed "
            "outline and writing instructions. Preserve the provided titles, focus keywords and "
            "content_intent as much as possible. Adapt the outline to the content_intent "
            "(commercial: price sections, pros/cons; comparison: comparison table, decision "
            "framework). All output must be in English.");
}

TEST_F(Planning, Expansion) {
  auto t = topic("fr");
  t.description = "";
  t.exclusion = "\n\nNOPE";
  // Titles and focus keywords are separate arguments and are laid out differently: titles as one
  // bullet per line, keywords joined by commas. The count 4 has to appear in the opening sentence,
  // in the task and in the user prompt.
  auto p = cp::expansion_prompt(t, 4, {"Un", "Deux"}, {"un", "deux"});
  EXPECT_EQ(p.user,
            "Expand the topic cluster \"Gazon\" with 4 new articles.\nOutput language: French\n\n"
            "Topic description: No description.");
  EXPECT_EQ(p.system.rfind("You are an SEO content strategist. Your task is to expand an "
                           "EXISTING topic cluster with 4 NEW articles that have NO overlap with "
                           "what already exists. The website language is French.",
                           0),
            0u);
  EXPECT_TRUE(has(p.system,
                  "=== EXISTING ARTICLES (these subjects are ALREADY covered — do NOT "
                  "cover them again) ===\n- Un\n- Deux\n"));
  // The exclusion's own two newlines follow one from the template, which makes the gap three
  // newlines long.
  EXPECT_TRUE(has(p.system,
                  "=== EXISTING FOCUS KEYWORDS (these keywords are ALREADY in use — do "
                  "NOT reuse) ===\nun, deux\n\n\nNOPE\n"));
  EXPECT_TRUE(has(p.system, "=== TASK ===\nGenerate exactly 4 NEW cluster articles that:\n"));
  EXPECT_TRUE(has(p.system, "\n" + cp::intent_line("traffic") + "\n"));
  // The expansion reply asks for an angle_statement, which ClusterPlan checks is absent from the
  // plan's.
  EXPECT_TRUE(has(p.system, "\"angle_statement\": \"\""));
  EXPECT_FALSE(has(p.system, "{{"));

  // A topic without briefs: empty lists; instructions of spaces are still inserted.
  t.writing_instructions = " ";
  t.strategic_intent = "money";
  p = cp::expansion_prompt(t, 2, {}, {});
  EXPECT_TRUE(has(p.system, "cover them again) ===\n\n\n=== EXISTING FOCUS KEYWORDS"));
  EXPECT_TRUE(has(p.system, "do NOT reuse) ===\n\n"));
  EXPECT_TRUE(has(p.system, cp::intent_line("money")));
  // Two spaces follow the colon: one is part of the label, the other is the instruction itself.
  const std::string tail = "\n\nWRITING INSTRUCTIONS:  ";
  EXPECT_EQ(p.user.substr(p.user.size() - tail.size()), tail);
}

// The whole system prompts for a few topics, against their exact bytes in cases/cluster.
TEST_F(Planning, WholeSystemPrompts) {
  auto traffic = topic("en");
  traffic.search_intents = {"informational", "practical"};
  traffic.exclusion = "\n\nAVOID: a, b";
  auto money = topic("nl");
  money.strategic_intent = "money";
  auto de = topic("de");
  de.strategic_intent = "money";
  auto fr = topic("fr");
  fr.exclusion = "\n\nNOPE";
  // Each name is both the file to compare with, name plus .txt, and the label in a failure. The
  // cases cover the plan for both intents, a later batch, both forms of from_suggestions and the
  // expansion, so a wording change in one of them has to be made in its file as well.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plan_en_traffic", cp::cluster_system_prompt(traffic)},
      {"plan_nl_money", cp::cluster_system_prompt(money)},
      {"batch_de_money", cp::cluster_batch_prompt(de, 2, 7, {"a", "", "b"}).system},
      {"from_suggestions_pillar_en", cp::from_suggestions_prompt(traffic, {}, true).system},
      {"from_suggestions_es", cp::from_suggestions_prompt(topic("es"), {}, false).system},
      {"expansion_fr", cp::expansion_prompt(fr, 4, {"Un", "Deux"}, {"un", "deux"}).system},
  };
  const auto dir = testsupport::case_dir("prompts/cases/cluster");
  for (const auto& [name, prompt] : cases) {
    const std::string want = testsupport::read_file(dir / (name + ".txt"));
    // An empty expectation ends the test at once with the case's name. The comparison that follows
    // is exact, so a final newline added to the file by an editor is enough to fail it.
    ASSERT_FALSE(want.empty()) << name;
    EXPECT_EQ(prompt, want) << name;
  }
}

TEST(Suggestions, ReadsObjectsAndArrays) {
  // Keys match by exact spelling, so Title is ignored next to title, and unknown keys such as
  // source are ignored too. Absent fields become empty strings or 0.
  auto s = cp::read_suggestion(
      json{{"status", "approved"}, {"title", "A"}, {"source", "ai"}, {"Title", "ignored"}});
  EXPECT_EQ(s.title, "A");
  EXPECT_EQ(s.status, "approved");
  EXPECT_EQ(s.id, "");
  EXPECT_EQ(s.estimated_word_count, 0u);
  EXPECT_EQ(cp::read_suggestion(json{{"Title", "B"}}).title, "");

  // An array is read by position and may stop early; the remaining fields keep their defaults.
  s = cp::read_suggestion(json::array({"id-1", "Title"}));
  EXPECT_EQ(s.id, "id-1");
  EXPECT_EQ(s.title, "Title");
  // The full form has nine positions. The word count is the seventh and the one number among
  // strings, and the status comes last.
  s = cp::read_suggestion(json::array({"1", "t", "k", "s", "c", "d", 1500, "cluster", "pending"}));
  EXPECT_EQ(s.estimated_word_count, 1500u);
  EXPECT_EQ(s.status, "pending");
  EXPECT_EQ(cp::read_suggestion(json::array()).title, "");

  // Word counts: integers in range, integral floats and digit strings; nulls in text fields
  // count as absent.
  struct Case {
    json words;
    // No expected value means that reading has to throw.
    std::optional<std::uint32_t> expected;
  };
  // 4294967295 is the largest 32-bit unsigned value and still reads; 4294967296 fails, as a number
  // and as a string. 1800.0 is accepted because nothing is lost, 1800.5 is not. A string may hold
  // digits only, and at least one, so -5, 18a0 and the empty string throw. Null throws as well: a
  // word count is either absent or valid.
  const std::vector<Case> cases = {
      {0, 0u},
      {4294967295u, 4294967295u},
      {1800.0, 1800u},
      {"1800", 1800u},
      {-1, {}},
      {4294967296u, {}},
      {1800.5, {}},
      {"18a0", {}},
      {"-5", {}},
      {"", {}},
      {"4294967296", {}},
      {nullptr, {}},
      {true, {}},
      {json::array(), {}},
  };
  for (const auto& c : cases) {
    json value{{"title", "x"}, {"estimated_word_count", c.words}};
    if (c.expected) {
      EXPECT_EQ(cp::read_suggestion(value).estimated_word_count, *c.expected) << c.words;
    } else {
      EXPECT_THROW(cp::read_suggestion(value), std::exception) << c.words;
    }
  }
  s = cp::read_suggestion(json{{"title", nullptr}, {"id", nullptr}, {"description", "d"}});
  EXPECT_EQ(s.title, "");
  EXPECT_EQ(s.description, "d");
  // The wrong type in a text field throws, as does a value that is neither object nor array. The
  // ten-element array has valid types in its first nine places, so its length alone is what is
  // refused.
  for (const json& bad : {json{{"id", 7}}, json{{"title", false}}, json{{"status", json::object()}},
                          json::array({"1", "2", "3", "4", "5", "6", 7, "8", "9", "10"}),
                          json("text"), json(5), json(nullptr)})
    EXPECT_THROW(cp::read_suggestion(bad), std::exception) << bad;
}

}  // namespace

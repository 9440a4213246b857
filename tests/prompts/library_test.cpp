// The generated prompt library: its structure, the per-language lines and the lookups on it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/regex.h"
#include "prompts/prompts.h"

namespace {

using ordered = nlohmann::ordered_json;

// Parsed on the first call and then shared by all the tests. The ordered JSON type keeps members
// in the order of the text, which the order checks rely on. Because the reference is const,
// operator[] can't add a missing member and has undefined behaviour on one, so a key has to be
// known to exist before it is looked up.
const ordered& doc() {
  static const ordered d = ordered::parse(prompts::library_text());
  return d;
}

// Walks with an explicit iterator because a range-for over a JSON object yields only the values.
// The result keeps document order, so comparing it with a literal list catches a missing, extra or
// moved member in one go.
std::vector<std::string> keys(const ordered& obj) {
  std::vector<std::string> out;
  for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
  return out;
}

// The order matters: the expected entry keys are built from it, and the members of "names" must
// come in the same sequence. A new language also needs a row in the table of PerLanguageLines and
// its English name in the first test.
const std::vector<std::string> kLanguages = {"nl", "en", "es", "de", "fr", "pt", "it"};

// Placeholders in order of first appearance, and how often each occurs.
struct Placeholders {
  // Holds each name once, however often it occurs in the text.
  std::vector<std::string> order;
  // Sorted by name, so it says nothing about position; that is what order is for.
  std::map<std::string, int> count;
};
Placeholders placeholders(const std::string& text) {
  // Only lower-case letters and underscores between braces count, so {title} is found while
  // {Title} or {year2} is not. Group 1 is the name without its braces. Being static, the pattern
  // is compiled once.
  static const platform::regex::Regex re("\\{([a-z_]+)\\}");
  Placeholders p;
  for (const auto& m : re.find_all(text)) {
    // The post-increment returns the count before this match, so a name is appended only when
    // first seen. The text "{a} {b} {a}" gives the order a, b and the counts a=2, b=1.
    if (p.count[m.str(1)]++ == 0) p.order.push_back(m.str(1));
  }
  return p;
}

// Both kind and key must exist, as the lookups go through the const document. A value that is not
// a string makes get throw, which fails the calling test.
std::string system_of(const char* kind, const std::string& key) {
  return doc()[kind][key]["system_prompt"].get<std::string>();
}

TEST(PromptLibrary, MembersAndEntryKeysInOrder) {
  EXPECT_EQ(keys(doc()),
            (std::vector<std::string>{"article", "product", "intents", "names", "external"}));
  // Two entries per language, with suffixes 0 and 2 and no 1: nl0, nl2, en0, en2 and so on, 14
  // keys for each kind.
  std::vector<std::string> entry_keys;
  for (const auto& l : kLanguages) {
    entry_keys.push_back(l + "0");
    entry_keys.push_back(l + "2");
  }
  for (const char* kind : {"article", "product"}) {
    SCOPED_TRACE(kind);
    // An ASSERT, because the loop below indexes the const document with these same keys and must
    // not run when one is absent.
    ASSERT_EQ(keys(doc()[kind]), entry_keys);
    for (const auto& k : entry_keys) {
      const auto& e = doc()[kind][k];
      EXPECT_EQ(keys(e), (std::vector<std::string>{"system_prompt", "user_prompt_template"}));
      EXPECT_TRUE(e["system_prompt"].is_string() && e["user_prompt_template"].is_string());
    }
  }
  EXPECT_EQ(keys(doc()["names"]), kLanguages);
  std::vector<std::string> names;
  // The items come in document order, so the names line up by position with kLanguages: the first,
  // nl, must be Dutch and the last, it, Italian.
  for (const auto& [k, v] : doc()["names"].items()) names.push_back(v.get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"Dutch", "English", "Spanish", "German", "French",
                                             "Portuguese", "Italian"}));
}

// Other tests lean on this one: they look only at the "0" entries, or at the user template of a
// single language, and count on the rest being equal.
TEST(PromptLibrary, VariantsIdenticalUserTemplatesSharedSystemPromptsPerLanguage) {
  for (const char* kind : {"article", "product"}) {
    SCOPED_TRACE(kind);
    const auto& k = doc()[kind];
    // A set drops duplicates, so two languages with the same system prompt would leave fewer than
    // seven elements and fail the size check.
    std::set<std::string> systems;
    for (const auto& l : kLanguages) {
      // Compares the whole entries, so system prompt and user template are both covered.
      EXPECT_EQ(k[l + "0"], k[l + "2"]) << l;
      // With en0 as the common reference, and the line above tying each "2" entry to its "0"
      // entry, all 14 user templates of a kind must be the same text.
      EXPECT_EQ(k[l + "0"]["user_prompt_template"], k["en0"]["user_prompt_template"]) << l;
      systems.insert(k[l + "0"]["system_prompt"].get<std::string>());
    }
    EXPECT_EQ(systems.size(), kLanguages.size()) << "every language has its own system prompt";
  }
}

TEST(PromptLibrary, UserTemplatePlaceholders) {
  // One language is enough here, since the previous test requires the same user template in all of
  // them.
  auto article = placeholders(doc()["article"]["nl0"]["user_prompt_template"]);
  EXPECT_EQ(article.order,
            (std::vector<std::string>{
                "article_type", "title", "focus_keyword", "secondary_keywords", "language",
                "target_audience", "angle_type", "angle_statement", "brief_content",
                "content_intent_instructions", "tone_instructions", "style_reference",
                "keyword_frequency_rule", "current_year", "previous_year"}));
  // The order list can't show repeats, so the counts are checked apart: 15 names, two of them used
  // twice, make 17 placeholders in the article template.
  for (const auto& [name, n] : article.count)
    EXPECT_EQ(n, name == "focus_keyword" || name == "current_year" ? 2 : 1) << name;

  auto product = placeholders(doc()["product"]["nl0"]["user_prompt_template"]);
  EXPECT_EQ(product.order, (std::vector<std::string>{"title", "focus_keyword", "secondary_keywords",
                                                     "language", "product_data", "brief_content",
                                                     "tone_instructions", "style_reference",
                                                     "keyword_frequency_rule", "current_year"}));
  // Five uses of the focus keyword, three of the current year and one of each of the other eight
  // names: 16 placeholders in all.
  for (const auto& [name, n] : product.count)
    EXPECT_EQ(n, name == "focus_keyword" ? 5 : name == "current_year" ? 3 : 1) << name;

  // System prompts are used as they stand.
  for (const char* kind : {"article", "product"})
    for (const auto& l : kLanguages)
      EXPECT_TRUE(placeholders(system_of(kind, l + "0")).order.empty()) << kind << " " << l;
}

TEST(PromptLibrary, UserTemplateParts) {
  const std::string article = doc()["article"]["en0"]["user_prompt_template"];
  // rfind with position 0 can match only at the very start, so this is a prefix test that doesn't
  // scan the rest of the text.
  EXPECT_EQ(article.rfind("Write a comprehensive {article_type} article.\n\nTitle: {title}\n", 0),
            0u);
  // The newlines on both sides require the rule to be a bullet of its own, with nothing else on
  // the line.
  EXPECT_NE(article.find("\n- {keyword_frequency_rule}\n"), std::string::npos);
  // These four blocks must follow each other directly, with a blank line around each, so text
  // inserted between them fails the test.
  EXPECT_NE(article.find("\n\n{brief_content}\n\n{content_intent_instructions}\n\n"
                         "{tone_instructions}\n\n{style_reference}\n\n"),
            std::string::npos);
  // Each search starts where the previous part was found, so the parts must appear in the listed
  // order and not merely be present. The newline before the numbers ties them to the start of a
  // line; without it "0. " would also match inside "10. ".
  std::size_t at = 0;
  for (const char* part :
       {"CRITICAL KEYWORD RULES (MANDATORY — your article will be automatically scored on these):",
        "CAPITALIZATION RULE (CRITICAL — non-English languages):",
        "TITLE QUALITY (CRITICAL — the <h1> determines if Google shows your article):",
        "YEAR RULE:", "OTHER CRITICAL REMINDERS (do not skip any — each is scored automatically):",
        "\n0. ", "\n15. "}) {
    auto next = article.find(part, at);
    // Has to stop the test: npos carried on as the next start position would make all later parts
    // fail as well.
    ASSERT_NE(next, std::string::npos) << part;
    at = next;
  }

  const std::string product = doc()["product"]["en0"]["user_prompt_template"];
  EXPECT_EQ(product.rfind("Write a data-driven product comparison / buying guide page.\n\n", 0),
            0u);
  EXPECT_NE(product.find("PRODUCT DATA (use this data in your comparisons and arguments):\n"
                         "{product_data}\n"),
            std::string::npos);
  // Unlike in the article template, the rule stands inside a sentence here, after a colon and
  // closed by a full stop.
  EXPECT_NE(product.find(": {keyword_frequency_rule}."), std::string::npos);
  // size() counts bytes, so a dash or an accented letter weighs more than one towards this limit.
  EXPECT_LT(product.size(), 3000u);
}

TEST(PromptLibrary, PerLanguageLines) {
  // One row of expected text per language. The strings are searched for as they stand, byte by
  // byte, so accents, capitals and the space before a French colon all count.
  struct Lines {
    // spelling, write_in and tip are looked for in both system prompts, conclusion and faq only in
    // the article one.
    std::string code, spelling, write_in, conclusion, faq, tip;
    // Looked for in the product system prompt only. Presence is checked, not order.
    std::vector<std::string> product_headings;
  };
  const std::vector<Lines> table = {
      {"nl",
       "DUTCH SPELLING & CAPITALIZATION RULES",
       "Write in Dutch",
       "Conclusie",
       "Veelgestelde vragen",
       "Tip:",
       {"Directe vergelijking: [Product A] vs [Product B]", "Koopgids: waar moet je op letten",
        "Eindoordeel", "Voordelen", "Nadelen", "Voor wie is dit?"}},
      {"en",
       "ENGLISH SPELLING & CAPITALIZATION RULES",
       "Write in English",
       "Conclusion",
       "Frequently Asked Questions",
       "Tip:",
       {"Direct Comparison: [Product A] vs [Product B]", "Buying Guide: What to Look For",
        "Final Verdict", "Strengths", "Weaknesses", "Who should buy this?"}},
      {"es",
       "SPANISH SPELLING & CAPITALIZATION RULES",
       "Write in Spanish",
       "Conclusión",
       "Preguntas frecuentes",
       "Consejo:",
       {"Comparación directa: [Product A] vs [Product B]", "Guía de compra: qué tener en cuenta",
        "Veredicto final", "Ventajas", "Desventajas", "¿Para quién es este producto?"}},
      {"de",
       "GERMAN SPELLING & CAPITALIZATION RULES",
       "Write in German",
       "Fazit",
       "Häufig gestellte Fragen",
       "Tipp:",
       {"Direktvergleich: [Product A] vs [Product B]", "Kaufratgeber: worauf Sie achten sollten",
        "Fazit", "Stärken", "Schwächen", "Für wen ist das geeignet?"}},
      {"fr",
       "FRENCH SPELLING & CAPITALIZATION RULES",
       "Write in French",
       "Conclusion",
       "Questions fréquentes",
       "Conseil :",
       {"Comparaison directe: [Product A] vs [Product B]",
        "Guide d'achat : les critères essentiels", "Verdict final", "Points forts",
        "Points faibles", "À qui s'adresse ce produit ?"}},
      {"pt",
       "PORTUGUESE SPELLING & CAPITALIZATION RULES",
       "Write in Portuguese",
       "Conclusão",
       "Perguntas frequentes",
       "Dica:",
       {"Comparação direta: [Product A] vs [Product B]", "Guia de compra: o que considerar",
        "Veredito final", "Pontos fortes", "Pontos fracos", "Para quem é este produto?"}},
      {"it",
       "ITALIAN SPELLING & CAPITALIZATION RULES",
       "Write in Italian",
       "Conclusione",
       "Domande frequenti",
       "Consiglio:",
       {"Confronto diretto: [Product A] vs [Product B]", "Guida all'acquisto: cosa considerare",
        "Verdetto finale", "Punti di forza", "Punti deboli", "A chi è destinato questo prodotto?"}},
  };
  for (const auto& l : table) {
    SCOPED_TRACE(l.code);
    const auto article = system_of("article", l.code + "0");
    const auto product = system_of("product", l.code + "0");
    // Iterates over pointers so that the two long prompts are not copied into the list.
    for (const auto* text : {&article, &product}) {
      // The newlines on both sides demand a heading line that holds nothing else.
      EXPECT_NE(text->find("\n" + l.spelling + "\n"), std::string::npos);
      EXPECT_NE(text->find(l.write_in + "."), std::string::npos);
      // Both prompts quote the tip label; the article prompt must also show it in bold, which is
      // checked further down.
      EXPECT_NE(text->find("\"" + l.tip + "\""), std::string::npos);
    }
    EXPECT_NE(article.find("<h2>" + l.conclusion + "</h2>"), std::string::npos);
    EXPECT_NE(article.find("<h2>" + l.faq + "</h2>"), std::string::npos);
    EXPECT_NE(article.find("<strong>" + l.tip + "</strong>"), std::string::npos);
    for (const auto& h : l.product_headings) EXPECT_NE(product.find(h), std::string::npos) << h;
    // No other language's spelling section slipped in.
    for (const auto& other : table) {
      // The row's own heading is skipped because it was required above. The spelling heading suits
      // this check since it names its language, whereas a label such as "Tip:" is shared by Dutch
      // and English.
      if (other.code != l.code) {
        EXPECT_EQ(article.find(other.spelling), std::string::npos) << other.code;
      }
    }
  }
}

// The sections of both system prompts, in their fixed order, in every language.
TEST(PromptLibrary, SystemPromptSectionsInOrder) {
  // The list is a sequence, so a section moved in the prompts has to move here too. Entries may be
  // just part of a heading: the spelling one leaves out the language name so that a single list
  // serves all seven languages.
  const std::vector<std::string> article_sections = {"SEARCH INTENT VALIDATION",
                                                     "SPELLING & CAPITALIZATION RULES",
                                                     "PROPER NOUN CAPITALIZATION",
                                                     "ARTICLE REQUIREMENTS",
                                                     "UNIQUE ANGLE",
                                                     "STEP 1",
                                                     "STEP 2",
                                                     "STEP 3",
                                                     "STEP 4",
                                                     "STEP 5",
                                                     "STEP 6",
                                                     "STEP 7",
                                                     "STEP 8",
                                                     "CONTENT DEPTH",
                                                     "HEADING STRUCTURE",
                                                     "TITLE PHILOSOPHY",
                                                     "TITLE SELECTION PROCESS",
                                                     "KEYWORD OPTIMIZATION",
                                                     "META CONTENT",
                                                     "E-E-A-T SIGNALS",
                                                     "EXTERNAL REFERENCES WITH SOURCE LINKS",
                                                     "ANTI-FABRICATION RULE",
                                                     "NO META-DISCLAIMERS IN OUTPUT",
                                                     "INFORMATION DENSITY",
                                                     "FLUFF DETECTION",
                                                     "SENTENCE COMPLETENESS",
                                                     "INCOMPLETE NUMBERS",
                                                     "CONCRETE PROCESSES & EXAMPLES",
                                                     "CONTENT QUALITY & HUMAN WRITING STYLE",
                                                     "SENTENCE VARIATION & NATURAL FLOW",
                                                     "CONVERSION & PERSUASION",
                                                     "INTERNAL LINKING",
                                                     "CONCLUSION SECTION",
                                                     "FAQ SECTION",
                                                     "READABILITY",
                                                     "STRUCTURE GUIDELINES",
                                                     "WHAT TO AVOID",
                                                     "HUMAN NATURALNESS",
                                                     "HUMAN WRITING SELF-CHECK",
                                                     "FINAL QUALITY CHECK",
                                                     "FINAL TITLE REWRITE CHECK"};
  const std::vector<std::string> product_sections = {
      "SEARCH INTENT VALIDATION (PRE-WRITING STEP)",
      "SPELLING & CAPITALIZATION RULES",
      "PROPER NOUN CAPITALIZATION",
      "ARTICLE REQUIREMENTS",
      "YOUR COMPETITIVE ADVANTAGE — USE THE PRODUCT DATA",
      "PRODUCT PAGE STRUCTURE",
      "SHORTCODE PLACEMENT",
      "HEADING STRUCTURE",
      "KEYWORD OPTIMIZATION",
      "META CONTENT",
      "E-E-A-T SIGNALS",
      "EXTERNAL REFERENCES WITH SOURCE LINKS",
      "SOURCE LINKING",
      "FORBIDDEN SOURCES",
      "NATURAL SOURCE STYLE",
      "INFORMATION DENSITY",
      "FLUFF DETECTION",
      "CONTENT QUALITY & HUMAN WRITING STYLE",
      "BANNED AI-TEMPLATE PHRASES",
      "SENTENCE VARIATION & NATURAL FLOW",
      "WHAT TO AVOID",
      "HUMAN NATURALNESS",
      "HUMAN WRITING SELF-CHECK",
      "SELF-CHECK"};
  for (const auto& l : kLanguages) {
    // Pairs each kind with the address of its list, which avoids copying the vectors. Both pairs
    // deduce to the same type, as the initializer list needs.
    for (const auto& [kind, sections] :
         {std::pair{"article", &article_sections}, std::pair{"product", &product_sections}}) {
      SCOPED_TRACE(std::string(kind) + " " + l);
      const auto text = system_of(kind, l + "0");
      std::size_t at = 0;
      for (const auto& s : *sections) {
        // A section heading starts its own line.
        auto next = text.find("\n" + s, at);
        // Fallback for a heading with a word in front of it on its line: "DUTCH SPELLING &
        // CAPITALIZATION RULES" has a space, not a newline, before the listed part.
        if (next == std::string::npos) next = text.find(" " + s, at);
        ASSERT_NE(next, std::string::npos) << s;
        // Steps over the matched newline or space, so the next search begins at the first letter
        // of this heading. A match at 100 gives a start of 101, and the same match can't be found
        // again.
        at = next + 1;
      }
    }
  }
}

// These tokens and tags stay the same whatever the language of the prompt, so one set of literals
// is checked against all seven.
TEST(PromptLibrary, OutputMarkers) {
  for (const auto& l : kLanguages) {
    SCOPED_TRACE(l);
    const auto article = system_of("article", l + "0");
    EXPECT_NE(article.find("[INTERNAL_LINK: anchor text | related topic]"), std::string::npos);
    EXPECT_NE(article.find("<source name=\"Organisation name\" query=\"the specific topic to "
                           "search for\" />"),
              std::string::npos);
    EXPECT_NE(article.find("<p class=\"featured-snippet\">"), std::string::npos);
    // This and the checks below follow the schema.org nesting: an FAQPage holds questions as
    // mainEntity, each with a name and an acceptedAnswer that has a text. Each piece is searched
    // for separately, so their order is not checked.
    EXPECT_NE(article.find("<div class=\"faq-section\" itemscope "
                           "itemtype=\"https://schema.org/FAQPage\">"),
              std::string::npos);
    EXPECT_NE(article.find("itemprop=\"mainEntity\" itemtype=\"https://schema.org/Question\""),
              std::string::npos);
    EXPECT_NE(article.find("<h3 itemprop=\"name\">"), std::string::npos);
    EXPECT_NE(article.find("itemprop=\"acceptedAnswer\" itemtype=\"https://schema.org/Answer\""),
              std::string::npos);
    EXPECT_NE(article.find("<p itemprop=\"text\">"), std::string::npos);
    EXPECT_NE(article.find("You may reference up to 2 sources"), std::string::npos);
    const auto product = system_of("product", l + "0");
    EXPECT_NE(product.find("[PRODUCT_BLOCK: exact product name]"), std::string::npos);
    EXPECT_NE(product.find("You may reference up to 2 sources"), std::string::npos);
  }
}

TEST(PromptLibrary, IntentsAndExternal) {
  const auto& intents = doc()["intents"];
  // Checks the order as well, and stops the test on a mismatch because the lookups by name below
  // need these keys.
  ASSERT_EQ(keys(intents), (std::vector<std::string>{"informational", "commercial",
                                                     "commercial_hard", "comparison"}));
  // A map iterates by sorted key, not in document order. That does no harm here, as the order was
  // settled above and each text is fetched by name.
  const std::map<std::string, std::string> first_lines = {
      {"informational", "CONTENT INTENT: INFORMATIONAL (kennisdeling en authority building)"},
      {"commercial", "CONTENT INTENT: COMMERCIAL (koopgericht maar informatief)"},
      {"commercial_hard",
       "CONTENT INTENT: COMMERCIAL HARD (bottom-funnel — de lezer is klaar om actie te "
       "ondernemen)"},
      {"comparison", "CONTENT INTENT: COMPARISON (vergelijkend — hoogste conversie)"},
  };
  for (const auto& [name, first] : first_lines) {
    const std::string text = intents[name];
    // Takes the text up to the first newline. Without a newline find returns npos, and substr then
    // yields the whole text.
    EXPECT_EQ(text.substr(0, text.find('\n')), first);
    // The bounds are in bytes and both ends are allowed: 500 and 1900 pass, 499 and 1901 fail.
    EXPECT_GE(text.size(), 500u) << name;
    EXPECT_LE(text.size(), 1900u) << name;
  }
  EXPECT_NE(intents["commercial"].get<std::string>().find("STRENG VERBODEN (anti-affiliate-spam):"),
            std::string::npos);
  EXPECT_NE(intents["comparison"].get<std::string>().find("STRUCTUUR VOORBEELD"),
            std::string::npos);

  const auto& external = doc()["external"];
  // The loop below indexes a const array, where an index past the end is undefined, so a wrong
  // size must end the test here.
  ASSERT_EQ(external.size(), 3u);
  // The source limit expected at each position of the array.
  const char* counts[] = {"2", "1", "2"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string text = external[i];
    EXPECT_EQ(text.rfind("EXTERNAL REFERENCES WITH SOURCE LINKS", 0), 0u);
    // The limits are single digits and the word stays "sources" even after 1, so all three texts
    // must have the same length. An edit that lengthens or shortens just one of them shows up
    // here.
    EXPECT_EQ(text.size(), external[0].get<std::string>().size());
    EXPECT_NE(text.find(std::string("You may reference up to ") + counts[i] + " sources"),
              std::string::npos);
  }
}

TEST(PromptLibrary, WriterPromptsLookup) {
  // Builds the expected result in the shape that writer_prompts returns, system prompt first and
  // user template second, so that one comparison covers both.
  auto article = [](const char* key) {
    return std::pair{system_of("article", key),
                     doc()["article"][key]["user_prompt_template"].get<std::string>()};
  };
  // Unknown and wrongly cased codes are served in English.
  EXPECT_EQ(prompts::writer_prompts("xx", false, 0), article("en0"));
  EXPECT_EQ(prompts::writer_prompts("EN", false, 0), article("en0"));
  EXPECT_EQ(prompts::writer_prompts("", false, 0), article("en0"));
  // Variant 1 is expected to give the entry stored under suffix 2; there is no nl1 key.
  EXPECT_EQ(prompts::writer_prompts("nl", false, 1), article("nl2"));
  // A variant number beyond the two stored ones is accepted and gives the same text as variant 0.
  EXPECT_EQ(prompts::writer_prompts("nl", false, 2), prompts::writer_prompts("nl", false, 0));
  // The flag true selects the product prompts. The user template can be compared with en0 because
  // it is shared by all languages, while the system prompt must be the German one.
  auto de = prompts::writer_prompts("de", true, 0);
  EXPECT_EQ(de.first, system_of("product", "de0"));
  EXPECT_EQ(de.second, doc()["product"]["en0"]["user_prompt_template"].get<std::string>());
}

TEST(PromptLibrary, FilledUserTemplatesKeepNoPlaceholder) {
  // The 16 names are the union of both templates: the 15 of the article plus product_data. A
  // placeholder added to either template must be added here as well, or it stays unfilled and
  // fails the test.
  prompts::Pairs all;
  for (const char* name :
       {"title", "focus_keyword", "keyword_frequency_rule", "secondary_keywords", "article_type",
        "language", "target_audience", "angle_type", "angle_statement", "brief_content",
        "content_intent_instructions", "tone_instructions", "style_reference", "product_data",
        "current_year", "previous_year"})
    all.emplace_back(name, "value");
  // The same list serves both kinds, so fill also receives names that a template doesn't use:
  // product_data for the article, and six such as angle_type and previous_year for the product
  // page.
  for (bool product : {false, true}) {
    // The filler "value" contains no braces, so a placeholder found afterwards must come from the
    // template itself. Only the user template is filled, as system prompts have no placeholders.
    auto filled = prompts::fill(prompts::writer_prompts("nl", product, 0).second, all);
    EXPECT_TRUE(placeholders(filled).order.empty()) << product;
  }
}

}  // namespace

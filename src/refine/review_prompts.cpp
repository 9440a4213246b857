// The prompt texts of the two reviews and the targeted rewrite. English with Dutch examples,
// sent as they stand for every content language: the language enters through @@LANG@@ only.
#include "refine/review.h"

namespace refine {

// The system half of the SEO review fixes the role apart from the article, which arrives with the
// user text. Scoring and rewriting are kept in separate model calls, so this one has to forbid
// edits outright. The demand for exact quotes matters to the later step: the rewrite is told to
// touch flagged passages only, and a literal quote is what lets it find them in the content.
// @@LANG@@ is the single marker here and has to be filled before sending.
std::string_view seo_system_template() {
  // The pieces are joined by the compiler with nothing between them, so each one needs its own
  // trailing space or two words run together. The dash is written as an escape, which works in an
  // ordinary literal; in the raw strings below, an escape would reach the model as typed, so those
  // hold the character itself.
  return "You are a senior SEO analyst. You ONLY analyze and score articles \u2014 you do NOT "
         "rewrite them. You work in @@LANG@@. Be strict but fair in scoring. When you find "
         "issues, quote the exact problematic text.";
}

// Six markers have to be filled: title, focus keyword, secondary keywords, both meta fields and
// content. @@FOCUS@@ occurs twice, in the article block and in the title check, so a replacement
// that stopped at the first match would leave a marker in the prompt. The eight numbered checks
// pair one to one with the eight keys of "seo_scores"; adding or dropping a check means changing
// both lists, and also the code that reduces the reply to its fixed keys.
std::string_view seo_user_template() {
  // The raw string ends only at the closing bracket followed by txt and a quote, so the JSON
  // sample and the quoted examples need no escaping. The scoring rules are prose that the model
  // applies; no arithmetic happens here. Counted from 100, a title of 68 characters without a
  // specificity element loses 15 and 20 and lands on 65, and a purely descriptive one loses 25
  // more and lands on 40. A missing focus keyword overrides all of this with 0.
  static constexpr std::string_view kText =
      R"txt(You are the SEO SCORING AGENT. Analyze this article and score it on SEO quality. DO NOT rewrite anything — only score and list specific issues with exact quotes.

=== ARTICLE ===
TITLE: @@TITLE@@
FOCUS KEYWORD: "@@FOCUS@@"
SECONDARY KEYWORDS: @@SECONDARY@@
META TITLE: @@META_TITLE@@
META DESCRIPTION: @@META_DESC@@

CONTENT:
@@CONTENT@@

=== SCORE THESE CHECKS (0-100 each) ===

1. **Title & H1 Optimization** (weight: HIGH — the #1 CTR factor)
   A good title contains the focus keyword, matches the search intent and gives the reader a reason to click. A title that does not do all three scores below 70.
   MANDATORY CHECKS:
   - The focus keyword "@@FOCUS@@" must be in the title. If it is missing: score 0.
   - Max 60 characters — if longer, deduct 15 points.
   - At least one specificity element (a year, a number, a scope or a concrete payoff). If none: deduct 20 points.
   - Click motivation: a problem, a question or a practical promise. A purely descriptive title: deduct 25 points.
   BANNED TITLE PATTERNS (score below 50):
   - "Hoe [onderwerp] de toekomst van [iets] verandert" / "Hoe [onderwerp] [iets] stuurt"
   - "[Onderwerp]: voordelen, nadelen en tips"
   - "Alles wat je moet weten over [onderwerp]"
   - "De complete gids voor [onderwerp]"
   STRONG TITLE PATTERNS (score 85+):
   - Problem frame with year: "Hoge energierekening in 2026? Zo bespaar je op verwarmen"
   - Curiosity question: "Is een warmtepomp in een oud huis wel rendabel?"
   - Practical promise: "Zo kies je in 10 minuten de juiste matras voor je rug"
   When you suggest a title, generate three variations (problem-based, question-based, practical-promise) and pick the strongest.

2. **Keyword Placement Quality** (weight: HIGH)
   - Is the focus keyword in the first paragraph (ideally within the first two sentences)?
   - Is it in at least 2 H2 headings?
   - Keyword density 1-3%: give the actual percentage.
   - Quote every forced or unnatural placement.
   - Which secondary keywords are used, and which are missing?
   - Is the keyword placed in semantically important positions?
   UNNATURAL KEYWORD INSERTION CHECK (CRITICAL — zero tolerance):
   - The raw focus keyword phrase may stand verbatim ONLY in the h1, h2 headings, meta_title, meta_description and slug.
   - In body paragraphs it must be grammatically adapted with Dutch articles, prepositions and conjugation.
     BAD: "Wie een hond trainen thuis wil, begint klein."
     GOOD: "Wie zijn hond thuis wil trainen, begint klein."
   - Every raw occurrence in a body paragraph is a HIGH severity issue.
   - Also flag "keyword collisions", where the keyword is glued onto a sentence that does not carry it, and give a natural rephrasing as the fix.
     BAD: "Zonnepanelen kopen tips zijn belangrijk voor elke huiseigenaar."
     GOOD: "Wie zonnepanelen wil kopen, heeft baat bij een paar praktische tips."
   - Score below 60 when more than 2 unnatural insertions are found.

3. **Heading Quality** (weight: HIGH)
   Judge every H2 and H3: does it carry the key terms, is it concise, is its intent clear?
   BAD: "Belangrijke informatie" → GOOD: "Wat kost een warmtepomp per jaar?"
   BAD: "Conclusie en meer" → GOOD: "Onze conclusie: voor wie loont het?"
   BAD: "Andere dingen om te weten" → GOOD: "Drie fouten bij het plaatsen van een warmtepomp"
   Quote each weak heading and suggest a better one.

4. **Meta Tags** (weight: MEDIUM)
   - Meta title: 50-60 characters, contains the focus keyword.
   - Meta description: 140-160 characters, contains the focus keyword and a call to action.
   - Both match the search intent.

5. **Content Structure** (weight: MEDIUM)
   - H2/H3 hierarchy without skipped levels.
   - Lists where they help the reader.
   - An FAQ section with at least 3 questions.
   - An introduction that hooks the reader, not a generic opening such as "In dit artikel lees je alles over...".
   - A conclusion with a summary or a call to action.

6. **Internal Link Opportunities** (weight: MEDIUM)
   - 2-3 "[INTERNAL_LINK: anchor text | topic]" placeholders, placed naturally.
   - Do not modify existing placeholders; only flag them when they are missing or badly placed.

7. **Word Count** (weight: HIGH)
   - Count the words. Target: 1200-1600 words.

8. **Incomplete Numbers Check** (weight: CRITICAL — zero tolerance)
   - Any incomplete, placeholder or cut-off number scores 0: a number followed by descriptive text instead of a unit ("kost ongeveer 15 per maand voor"), "X%"-style placeholders, digits merged with text ("de 3jaar garantie").
   - Complete numbers with units ("15 euro per maand"), qualitative wording and sourced statistics pass.
   - Score 100 when none is found.

=== INSTRUCTIONS ===
For every check that scores below 85, list issues that quote the exact text, name the H2 section where it occurs and give a concrete fix.

RESPOND WITH VALID JSON (no markdown):
{
  "seo_scores": {
    "title_optimization": {"score": 0-100, "notes": "..."},
    "keyword_placement": {"score": 0-100, "notes": "..."},
    "heading_quality": {"score": 0-100, "notes": "..."},
    "meta_tags": {"score": 0-100, "notes": "..."},
    "content_structure": {"score": 0-100, "notes": "..."},
    "internal_links": {"score": 0-100, "notes": "..."},
    "word_count": {"score": 0-100, "notes": "...", "actual_count": 0},
    "incomplete_numbers": {"score": 0-100, "notes": "list every incomplete number, or none found"}
  },
  "overall_seo_score": 0-100,
  "issues": [
    {"area": "check name", "severity": "high|medium|low", "problem": "exact quote or description", "fix": "specific instruction", "section": "H2 heading"}
  ],
  "unnatural_keyword_insertions": [
    {"quote": "exact sentence", "fix": "natural rephrasing", "section": "H2 heading"}
  ],
  "weak_headings": [
    {"current": "exact heading", "suggested": "better heading", "reason": "why"}
  ],
  "suggested_title": "a better title if the title score is below 85, else the current title",
  "suggested_meta_title": "a better meta title if its score is below 85",
  "suggested_meta_description": "a better meta description if its score is below 85"
})txt";
  // The score of 85 is the gate for feedback: a check at 84 must list quoted issues, one at 85
  // need not. The suggestions differ below that gate. "suggested_title" repeats the current title
  // when nothing better is needed, so a filled value does not prove a change and has to be
  // compared with the present title. The two meta suggestions name no such fallback, so a reader
  // of the reply must accept them empty or absent.
  return kText;
}

// Sets the role for the second review, which judges language and trustworthiness where the first
// judges search optimization. The two prompts do not refer to each other's scores, so either
// review can run without the other. The ban on rewriting serves the same split of work: fixes are
// described here and carried out by the rewrite prompt.
std::string_view eeat_system_template() {
  // @@LANG@@ belongs to the role itself, because the model is asked to grade language quality and
  // must know which language counts as correct before it reads the article.
  return "You are a senior content quality analyst specializing in E-E-A-T (Experience, "
         "Expertise, Authoritativeness, Trustworthiness) and @@LANG@@ language quality. You ONLY "
         "analyze and score \u2014 you do NOT rewrite. Be strict. Always quote exact problematic "
         "text.";
}

// Takes fewer article fields than the SEO prompt: no secondary keywords and no meta tags, since
// none of its checks grade them. @@LANG@@ returns in the language check, so this text needs it
// filled as well as the system half. @@RESEARCH@@ stands directly under the content without a
// heading; the text put there must bring its own label, or it would read as part of the article.
// An empty value leaves just a blank line.
std::string_view eeat_user_template() {
  // Two kinds of limit stand side by side. The threshold in a check's heading tells the model what
  // level is acceptable for that check, while the closing instructions ask for issues on any check
  // below 85. Readability at 70 therefore clears its threshold of 55 and still has to come with
  // quotes and fixes. Changing a threshold does not change how much feedback the rewrite receives;
  // changing the 85 does.
  static constexpr std::string_view kText =
      R"txt(You are the EEAT SCORING AGENT. Analyze this article on content quality. DO NOT rewrite — only score and list specific issues with exact quotes.

=== ARTICLE ===
TITLE: @@TITLE@@
FOCUS KEYWORD: "@@FOCUS@@"

CONTENT:
@@CONTENT@@
@@RESEARCH@@

=== SCORE THESE CHECKS (0-100 each) ===

1. **Language Accuracy** (threshold: 80)
   Check the @@LANG@@ quality: broken phrases, translation artifacts, grammar, word order, articles, prepositions, machine-translated sentences and unnatural numbers.
   CRITICAL: the raw focus keyword in a body paragraph without proper grammar is flagged EVERY time as a language error, with the corrected version. The exact keyword in the h1, h2 headings or meta fields is fine.
   LANGUAGE PURITY: the whole article must be in @@LANG@@. Flag English words that have a native equivalent, for example "game-changer", "tools", "skills", "mindset", "insights", "tips & tricks", "must-have", "workflow", "feedback", "challenge", "mindful", "boost", "deal", "focus", "performance". Established loanwords, technical terms and proper names are accepted.

2. **AI Detection Risk** (threshold: 65)
   Quote AI-template phrases such as "In de huidige snelle wereld", "Het is belangrijk om te onthouden dat", "Kortom, ...", "Laten we eens kijken naar", repetitive sentence starters, repeated structures and filler words used more than once.
   BANNED AI FRAMING PATTERNS (HIGH severity):
   - Meta-referencing: "In dit artikel bespreken we..."
   - Tricolon lists of exactly three parallel items: "snel, simpel en betaalbaar"
   - Importance framing: "Het is essentieel om te begrijpen dat..."
   - Generic motivational closers: "Met deze tips ben je klaar voor succes!"
   - Balanced hedges: "Er zijn voor- en nadelen aan beide opties."
   - Pattern conclusions: "Uiteindelijk hangt het af van jouw situatie."
   - Textbook definitions: "Een warmtepomp is een apparaat dat..."
   - Cliché metaphors as openers: "Een reis door de wereld van..."
   - Swap-test failures: sentences that would fit any article on any topic unchanged.
   - Balanced contrasts: "Niet alleen X, maar ook Y."
   Quote each instance and give a concrete replacement.
   RULE: Every sentence must add NEW, specific information.

3. **EEAT Compliance** (threshold: 50)
   - Authority check: are claims attributed to named authorities? Health, safety and finance topics must say when to consult a professional.
   - Factual accuracy: are tools used for their correct purpose, are there no duplicates under different names, are the claims verifiable?
   - Promotional tone check: products are neutral examples, not recommendations. References to the site's own guide or manual without a link ("zie onze handleiding", "lees onze gids") are removed.

4. **Information Density** (threshold: 60)
   - Every H2 section needs at least one specific number, measurement or benchmark.
   - Concrete examples, actionable advice, explained technical terms, numbers with context.
   - Sections must be 80-100+ words minimum.
   - Flag thin or generic sections by their H2 name.

5. **Readability** (threshold: 55)
   - Average sentence length 12-20 words, with a mix of short and long sentences.
   - Paragraphs of at most 5 sentences.
   - Varied transitions and a natural flow.

6. **Tone of Voice** (threshold: 55)
   - Natural, authoritative but accessible.
   - Not robotic, not too casual, not promotional.
   - Consistent throughout.

7. **Source & Reference Quality** (weight: CRITICAL — zero tolerance for fabricated sources)
   - At least 2 references to real, verifiable organizations, studies or experts.
   - Missing sources are flagged, but the score does not go below 50 for that alone.
   - NEVER invent sources.
   - Counts: named organizations, named studies with their publisher, named experts with their role, official documentation.
   - Does not count: "experts zeggen", "onderzoek toont aan", "volgens specialisten" and other anonymous attributions.
   SOURCE FRESHNESS & NO-YEARS RULE:
   - No specific years in the body, the headings or the FAQ. Only comparison titles may hold the year.
   - Flag every year reference. Score below 60 for several year references.
   - Suggest only sources you are certain exist: for pets Dierenbescherming or the Faculteit Diergeneeskunde Utrecht, for health Thuisarts.nl or the RIVM, for finance Nibud or the Consumentenbond, for tech the official documentation or research institutions. Otherwise ask for "a relevant [type] authority" instead of inventing one.
   ANTI-TEMPLATE RULE: vary how sources are phrased and where they are placed; not every source starts with "Volgens".

=== CLAIM FACT-CHECK ===
Apply these seven tests to every specific claim. Put each claim that fails into "fact_check_issues" with a fix the rewriter can apply.

1. ORGANIZATION STATUS: does the organization still exist under this name? Organizations close down, merge or change their name.
   Example: "volgens het Voedingscentrum van 2005" about a body that has since merged → use the current name or a generic name.
2. COUNTRY ATTRIBUTION: does the organization, law or program belong to the country the article names?
   Example: a Belgian premium presented as a Dutch subsidy → remove the attribution.
3. LOCAL PROGRAM EXISTENCE: invented local programs or small companies.
   Example: "de gemeentelijke Groene Dakenregeling van Zwolle" when no such program can be verified → use "sommige gemeenten hebben een regeling".
4. REGULATION / FUTURE DATE: guessed years and percentages of coming rules.
   Example: "vanaf 2027 is een warmtepomp verplicht" → remove the year or the whole claim.
5. CASHBACK / DISCOUNT PROGRAM: invented manufacturer offers.
   Example: "fabrikant X geeft 200 euro cashback" → remove the amount or the claim.
6. CHEMISTRY-SPECIFIC AS UNIVERSAL: a property of one chemistry or type presented as true for all.
   Example: "accu's gaan 15 jaar mee" when that holds only for LFP batteries → name the type or use qualitative wording.
7. ORDER OF MAGNITUDE: figures that are off by a factor of ten or more.
   Example: "een gemiddeld huishouden verbruikt 35.000 kWh per jaar" → correct the figure or remove it.

GOLDEN RULE: When uncertain, FLAG.

=== FABRICATED STATISTICS CHECK (ZERO TOLERANCE) ===
- Unattributed statistics count as fabricated and are HIGH severity. Fix: qualitative wording ("een groot deel van de huishoudens" instead of "67% van de huishoudens").
- STAT-SOURCE PAIRING: a statistic must share its sentence with an HTML link or a named source.
- VAGUE TIME REFERENCES: flag "binnenkort", "volgend jaar", "dit jaar", "recent", "onlangs", "in de nabije toekomst", "soon", "next year", "this year", "recently".
- MERGE-ARTIFACT TYPOS: a stranded source name glued to an attribution opener ("Volgens Nibudvolgens de", "CBSuit onderzoek").
- META-DISCLAIMER LEAKS (zero tolerance): sentences that ask the editor to verify something ("controleer dit cijfer", "verifieer deze bron voor publicatie").
- Score below 50 if the article contains 2+ unattributed statistics.
- List every fabricated statistic in "fabricated_statistics".

Source scoring: Score 50 if no real sources are cited at all. Score 60 if fewer than 2 real named sources. Score 70 if only vague/anonymous authority claims.
Missing sources are medium-severity issues.

=== INSTRUCTIONS ===
For any check that scores below 85, give the exact quote, the H2 section and a concrete fix. Name a real organization in the fix rather than writing "add authority".

RESPOND WITH VALID JSON (no markdown):
{
  "eeat_scores": {
    "language_accuracy": {"score": 0-100, "notes": "..."},
    "ai_detection": {"score": 0-100, "notes": "..."},
    "eeat_compliance": {"score": 0-100, "notes": "..."},
    "information_density": {"score": 0-100, "notes": "..."},
    "readability": {"score": 0-100, "notes": "..."},
    "tone_of_voice": {"score": 0-100, "notes": "..."},
    "source_quality": {"score": 0-100, "notes": "..."}
  },
  "overall_eeat_score": 0-100,
  "issues": [
    {"area": "check name", "severity": "high|medium|low", "problem": "exact quote", "fix": "concrete replacement text", "section": "H2 heading"}
  ],
  "language_errors": [
    {"broken": "exact quote", "corrected": "corrected version", "section": "H2 heading"}
  ],
  "thin_sections": ["H2 heading"],
  "ai_phrases_found": ["exact phrase"],
  "promotional_mentions": ["exact text"],
  "missing_expert_guidance": "what is missing, or none when adequate",
  "sources_found": ["source"],
  "sources_missing": "real organization names that should be cited",
  "fabricated_statistics": ["exact quote"],
  "fact_check_issues": [
    {"claim": "exact quote", "issue": "what is wrong", "suggested_fix": "what the rewriter must do", "severity": "high|medium"}
  ],
  "source_freshness_issues": ["text"],
  "language_purity_issues": ["text"]
})txt";
  // The seven score keys follow the seven numbered checks; the claim tests and the statistics
  // check have no score of their own and report through "fact_check_issues" and
  // "fabricated_statistics". The entries of "fact_check_issues" use "claim", "issue" and
  // "suggested_fix", whereas the general "issues" use "problem" and "fix", so code that walks both
  // lists cannot share field names. The score ranges in the sample are a pattern for the model,
  // not parseable JSON.
  return kText;
}

// Ranks accuracy above style so that the model does not keep a well-written but wrong claim. It
// names fact_check_issues[] and suggested_fix literally, and both are keys of the E-E-A-T reply
// format; renaming them there without changing this text would leave the instruction pointing at
// nothing. Because the fix is to be applied verbatim, the reviewer's wording goes more or less
// straight into the article.
std::string_view rewrite_system_template() {
  // @@LANG@@ occurs twice in this text, once for the role and once for the language of the output,
  // and both have to be filled. The target of 85 equals the score at which the reviews stop asking
  // for issues.
  return "You are a senior @@LANG@@ content editor and SEO specialist. You ALWAYS prioritize "
         "factual accuracy over style. When the EEAT review flags a fact_check_issues[] entry, "
         "you MUST apply the suggested_fix verbatim \u2014 remove wrong claims, replace uncertain "
         "facts with qualitative language. Never defend or keep a flagged claim. You receive an "
         "article with a detailed list of specific issues found by reviewers. Your job is to fix "
         "ONLY those issues \u2014 do not rewrite sections that are already good. You write "
         "flawless @@LANG@@ with no translation artifacts. You produce content that scores 85+ "
         "on all quality metrics.";
}

// Joins the scores, the article and the list of fixes into one request. @@ISSUES@@ gets no
// numbering from the template, so the inserted list must carry its own. @@META_BLOCK@@ has no
// heading either: with no proposed changes it can be empty and leave a blank line. The scores give
// context only; the instruction to work is tied to the listed issues, so a low score without an
// issue gives the model nothing specific to fix.
std::string_view rewrite_user_template() {
  // Several limits repeat those in the review prompts and must move together: keyword density of
  // 1-3%, 1200-1600 words, meta titles of 50-60 and descriptions of 140-160 characters, and at
  // least two named sources. If one side changed alone, the rewrite would aim at a value that the
  // next review marks down. The internal link placeholder must also keep the exact form that the
  // SEO check looks for. Rule 14b adds a second placeholder, the source tag, whose name and query
  // attributes are needed to look up the URL later.
  static constexpr std::string_view kText =
      R"txt(You are the TARGETED REWRITE AGENT. Fix ONLY the specific issues listed below. Do NOT rewrite sections that are already good.

=== CURRENT SCORES ===
SEO Overall: @@SEO_OVERALL@@/100
EEAT Overall: @@EEAT_OVERALL@@/100
SEO Breakdown:
@@SEO_BREAKDOWN@@
EEAT Breakdown:
@@EEAT_BREAKDOWN@@

=== ARTICLE TO IMPROVE ===
TITLE: @@TITLE@@
FOCUS KEYWORD: "@@FOCUS@@"
SECONDARY KEYWORDS: @@SECONDARY@@

CONTENT:
@@CONTENT@@

=== SPECIFIC ISSUES TO FIX ===
@@ISSUES@@
@@META_BLOCK@@

=== RULES (DO NOT BREAK) ===
1. Keep every "[INTERNAL_LINK: anchor text | topic]" placeholder exactly unchanged.
2. Keep the H2/H3 structure, unless a heading was flagged as weak: then use the suggested replacement.
3. The focus keyword "@@FOCUS@@" may stand as an exact phrase in the title, the h1, h2 headings and the meta fields. In body paragraphs always use it with proper grammar (Dutch articles and prepositions).
   WRONG: "Met hond trainen thuis begin je het best klein."
   RIGHT: "Wie zijn hond thuis wil trainen, begint het best klein."
   Use grammatically adapted keyword 3-5 times in body text.
4. Keyword density 1-3%
5. Word count 1200-1600 words
6. Do not add new sections. Source references may be woven into existing paragraphs.
7. Do not remove content that was not flagged.
8. Every sentence adds new, specific information.
9. Prefer specific facts, numbers and percentages over general statements.
10. Explain technical terms on first use.
11. Numbers need context: not "15 graden" but "15 graden, de temperatuur waarbij de meeste planten stoppen met groeien".
12. Mention products, tools and apps as neutral examples, not as promotional recommendations.
13. Write flawless @@LANG@@ — no translation artifacts, natural grammar
14. EXTERNAL SOURCES (MANDATORY): the article needs at least 2 references to real, authoritative organizations, as HTML links of the form <a href="URL">source name</a>. When fewer are present, add them mid-sentence. Examples: pets: Dierenbescherming, Faculteit Diergeneeskunde Utrecht; health: Thuisarts.nl, RIVM; finance: Nibud, Consumentenbond. Only use URLs you are 100% certain of; otherwise name the source without a link.
14b. SOURCE PLACEHOLDER MODE (PREFERRED): when you are not certain of a URL, write a placeholder such as <source name="Motivaction" query="onderzoek Motivaction duurzaam wonen 2025" />, whose query describes the specific topic. The pipeline resolves placeholders to real URLs by web search. Write direct links only for canonical home pages you know for certain, such as https://www.rivm.nl or https://www.cbs.nl.
15. ANTI-FABRICATION: never invent statistics. An unsourced statistic becomes qualitative language: not "73% van de hondenbezitters" but "veel hondenbezitters"; not "bespaart gemiddeld 412 euro" but "kan een flinke besparing opleveren".
16. GRAMMAR CHECK: re-read the first paragraph. The focus keyword must always read as natural @@LANG@@.

=== OUTPUT FORMAT ===
RESPOND WITH VALID JSON (no markdown):
{
  "title": "<final title>",
  "content": "<full improved article HTML>",
  "meta_title": "<final meta title 50-60 chars>",
  "meta_description": "<final meta description 140-160 chars>",
  "changes_summary": "<bullet list of changes made>",
  "word_count": <number>,
  "expected_scores": {"seo": <expected 0-100>, "eeat": <expected 0-100>}
})txt";
  // The order of the reply keys matters when the model runs out of room. A reply that stops
  // halfway through "content" already holds the title but not yet the meta fields, so the code
  // applying it must cope with those being absent. "word_count" and "expected_scores" are the
  // model's own estimates, not measurements, and should not replace a count of the text or a fresh
  // review.
  return kText;
}

}  // namespace refine

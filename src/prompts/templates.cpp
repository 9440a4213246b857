#include "prompts/templates.h"

namespace templates {

const std::vector<Builtin>& builtins() {
  static const std::vector<Builtin> list = {
      {"How-to guide", "Step-by-step instructions that solve one concrete task.",
       "Structure:\n"
       "1. Intro (max 120 words): name the problem, the result the reader gets and how long it "
       "takes.\n"
       "2. A short 'What you need' list (<ul>) when tools or materials apply.\n"
       "3. The steps as an ordered list or as H2/H3 headings 'Step 1 \u2014 ...'. One action per "
       "step, imperative voice, 2-5 sentences per step, concrete values (settings, amounts, "
       "times).\n"
       "4. A 'Common mistakes' section with 3-5 items and how to avoid them.\n"
       "5. A short conclusion with the next step.\n"
       "Use <ol> for the steps so they can be marked up as HowTo. Do not pad: every step must be "
       "doable.",
       1500, R"j(["practical","informational"])j",
       R"j([{"key":"time_needed","label":"Time needed"},{"key":"difficulty","label":"Difficulty"}])j"},
      {"Review", "An honest review with verdict, pros and cons.",
       "Structure:\n"
       "1. Verdict box first (3-4 sentences): who it is for, rating out of 10 and the one-line "
       "conclusion.\n"
       "2. 'What is it' \u2014 what the product/service does and who makes it.\n"
       "3. Experience / key features: one H2 per important feature, always saying what it means "
       "for the reader.\n"
       "4. Pros and cons as two separate <ul> lists (at least 4 pros, 3 cons, no marketing "
       "language).\n"
       "5. Pricing and value for money.\n"
       "6. Alternatives (2-3) with one sentence each on when to pick them instead.\n"
       "7. Final verdict with a clear recommendation.\n"
       "Be specific and balanced. Never invent specifications, prices or test results: use only "
       "the data provided, otherwise stay qualitative.",
       1800, R"j(["commercial","commercial_hard"])j",
       R"j([{"key":"product_name","label":"Product / service"},{"key":"rating","label":"Rating (1-10)"},{"key":"price","label":"Price"}])j"},
      {"Recipe", "A cookable recipe with ingredients and numbered steps.",
       "Structure:\n"
       "1. Short appetising intro (max 100 words) with a personal tip.\n"
       "2. A 'Recipe at a glance' line: servings, preparation time, cooking time, difficulty.\n"
       "3. 'Ingredients' as a <ul> with exact amounts and metric units; group by component when "
       "needed.\n"
       "4. 'Method' as an <ol>, one action per step, include temperatures and times.\n"
       "5. Tips and variations (substitutions, storage, make-ahead).\n"
       "6. Nutrition remark only when data is provided.\n"
       "Make the recipe realistic and consistent: amounts in the method must match the "
       "ingredient list.",
       1200, "[]",
       R"j([{"key":"servings","label":"Servings"},{"key":"prep_time","label":"Preparation time"},{"key":"cook_time","label":"Cooking time"}])j"},
      {"Listicle", "A ranked or numbered list of items.",
       "Structure:\n"
       "1. Intro (max 120 words) that says how the items were chosen.\n"
       "2. A quick overview list of all items.\n"
       "3. One H2 per item, numbered ('1. ...'), 80-150 words each: what it is, why it made the "
       "list, one concrete detail or number, who it suits.\n"
       "4. Close with a short 'How to choose' section and a conclusion.\n"
       "Keep the structure of every item identical so the list is scannable.",
       1600, R"j(["comparison"])j", R"j([{"key":"item_count","label":"Number of items"}])j"},
      {"Comparison (A vs B)", "Side-by-side comparison with a clear winner per use case.",
       "Structure:\n"
       "1. Intro naming both options and the decision the reader has to make.\n"
       "2. 'Quick answer' (3-4 sentences): which one wins for which type of reader.\n"
       "3. A comparison table (<table>) of the most important criteria.\n"
       "4. One H2 per criterion with a short analysis and a per-criterion winner.\n"
       "5. 'Choose A if... / Choose B if...' section.\n"
       "6. Conclusion.\n"
       "Stay neutral, base claims on provided facts only.",
       1800, R"j(["comparison"])j",
       R"j([{"key":"option_a","label":"Option A"},{"key":"option_b","label":"Option B"}])j"},
  };
  return list;
}

void seed(db::Conn& c) {
  try {
    auto r = db::rows(c, "SELECT COUNT(*) AS n FROM article_templates");
    if (r.empty() || r[0]["n"].get<std::int64_t>() > 0) return;
  } catch (const std::exception&) {
    return;
  }
  for (const auto& t : builtins()) {
    try {
      c.run(
          "INSERT INTO article_templates (name, description, instructions, word_count, "
          "match_intents, fields, is_builtin) VALUES (?1,?2,?3,?4,?5,?6,1)",
          {t.name, t.description, t.instructions, t.word_count, t.match_intents, t.fields});
    } catch (const std::exception&) {
    }
  }
}

}  // namespace templates

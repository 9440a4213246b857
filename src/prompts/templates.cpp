/*
 * Keeps article formats as rows of article_templates, picks the row that fits a brief and renders
 * it as prompt text. seed copies the compiled-in list into an empty table, so a later edit of that
 * list does not reach a table that already has rows. resolve returns a whole row, which
 * prompt_block combines with the brief's own data. assign_template writes the explicit choices on
 * briefs and topics that resolve tries before it matches by intent. seed and resolve work on the
 * connection they are given, while assign_template takes the database lock itself.
 */
#include "prompts/templates.h"

#include "platform/json.h"
#include "platform/log.h"
#include "platform/unicode.h"

namespace templates {
namespace {

// An exception from the query becomes nullopt, so resolve goes on to its next source instead of
// failing the whole article.
std::optional<json> template_by_id(db::Conn& c, std::int64_t id) {
  try {
    return db::row(c, "SELECT * FROM article_templates WHERE id=?1", {id});
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// match_intents and fields are JSON texts; anything but an array counts as an empty list.
json text_array(const json& row, const char* column) {
  auto text = db::str_member(row, column);
  if (!text) return json::array();
  auto parsed = platform::read_json(*text);
  return parsed.is_array() ? parsed : json::array();
}

// The comparison is exact and case-sensitive. An empty list matches nothing, so a template with
// "[]", such as the built-in recipe, applies only when a brief or topic names it.
bool matches_intent(const json& row, const std::string& intent) {
  for (const auto& v : text_array(row, "match_intents"))
    if (v.is_string() && v.get<std::string>() == intent) return true;
  return false;
}

}  // namespace

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// order matters: two entries list "comparison", and as resolve prefers the lowest id, the listicle
// wins over the A vs B template when ids rise in insertion order. The last two members must stay
// valid JSON arrays, because they go into the table unchanged and text_array reads anything else
// as empty.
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
    // One row of any kind stops the seeding, so a deleted built-in does not come back while other
    // templates remain.
    if (r.empty() || r[0]["n"].get<std::int64_t>() > 0) return;
  } catch (const std::exception&) {
    return;
  }
  for (const auto& t : builtins()) {
    // Each insert has its own try, so one failure costs only that template. It is not made up for
    // later: the next call finds a filled table and returns early.
    try {
      c.run(
          "INSERT INTO article_templates (name, description, instructions, word_count, "
          "match_intents, fields, is_builtin) VALUES (?1,?2,?3,?4,?5,?6,1)",
          {t.name, t.description, t.instructions, t.word_count, t.match_intents, t.fields});
    } catch (const std::exception&) {
      platform::log::ignored("a built-in template could not be added");
    }
  }
}

std::optional<json> resolve(db::Conn& c, const json& brief) {
  // An id whose row cannot be read does not end the search; the topic and then the intent are
  // still tried.
  if (auto id = db::int_member(brief, "template_id"))
    if (auto row = template_by_id(c, *id)) return row;

  if (auto topic = db::int_member(brief, "topic_id")) {
    try {
      auto rows = db::rows(c, "SELECT template_id FROM topics WHERE id=?1", {*topic});
      if (!rows.empty())
        if (auto id = db::int_member(rows[0], "template_id"))
          if (auto row = template_by_id(c, *id)) return row;
    } catch (const std::exception&) {
      platform::log::ignored("the topic's template could not be read; the next source is tried");
    }
  }

  // A brief without an intent is matched as informational, which among the built-ins selects the
  // how-to guide.
  std::string intent = db::str_member(brief, "content_intent").value_or("informational");
  std::vector<json> candidates;
  try {
    // The site's own templates first, then the global ones; the lowest id wins within each.
    candidates = db::rows(c,
                          "SELECT * FROM article_templates WHERE site_id IS ?1 OR site_id IS NULL "
                          "ORDER BY (site_id IS NULL) ASC, id ASC",
                          {db::int_member(brief, "site_id")});
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The query compares with IS, which also holds for NULL against NULL, so a brief without a site
  // gets just the global rows. The order of the rows decides, so the first match is final; it can
  // be moved out because the list is dropped on return.
  for (auto& row : candidates)
    if (matches_intent(row, intent)) return std::move(row);
  return std::nullopt;
}

// The parts come in a fixed order: heading, trimmed instructions, target length, data lines. A
// field with key "servings" and label "Servings" and the data {"servings":"4"} yields the line "-
// Servings: 4".
std::string prompt_block(const json& row, const json& data, const std::string& language_name) {
  std::string name = db::str_member(row, "name").value_or("");
  std::string instructions =
      platform::unicode::trim(db::str_member(row, "instructions").value_or(""));
  std::string block =
      "ARTICLE TEMPLATE \"" + name +
      "\" \u2014 this is the required format of this article. Follow its "
      "structure strictly. Where it conflicts with the generic structure advice "
      "above (section order, number of headings) the template wins; the language (" +
      language_name + "), tone of voice, quality and no-fabrication rules still apply in full.\n" +
      instructions;

  // A missing, zero or negative count adds no length line, so the default minimum of the base
  // prompt stays in force.
  if (auto words = db::int_member(row, "word_count"); words && *words > 0)
    block += "\n\nTARGET LENGTH: about " + std::to_string(*words) +
             " words. This replaces any default minimum word count.\n";

  std::string lines;
  // The template's field list drives the loop, not the data: lines follow the template's order,
  // and data keys it does not declare stay out of the prompt.
  for (const auto& field : text_array(row, "fields")) {
    auto key = db::str_member(field, "key");
    if (!key) continue;
    auto value = db::str_member(data, *key);
    // Trimming serves only the blank test; the value itself is written with its spaces intact.
    if (!value || platform::unicode::trim(*value).empty()) continue;
    if (!lines.empty()) lines += '\n';
    lines += "- " + db::str_member(field, "label").value_or(*key) + ": " + *value;
  }
  // The heading depends on at least one filled field, as it would otherwise tell the writer to use
  // facts that are not there.
  if (!lines.empty()) block += "\nTEMPLATE DATA (use these facts exactly as given):\n" + lines;
  return block;
}

// Scope "brief" updates a brief whatever its status, while the other two touch only pending,
// failed and rejected ones. The result counts briefs, not topics: a topic with 2 open briefs and 5
// finished ones adds 2, and one without open briefs adds 0 even though its own row was updated.
std::int64_t assign_template(command::App& app, db::Db& db, const std::string& scope,
                             const std::vector<std::int64_t>& ids,
                             std::optional<std::int64_t> template_id) {
  std::int64_t changed_rows = 0;
  {
    // One commit for the whole list: a commit per id costs a disk flush each.
    auto lk = db.lock();
    // Declared after the lock and therefore destroyed before it, so the transaction ends while the
    // connection is still held.
    db::Transaction tx(lk.conn());
    for (auto id : ids) {
      if (scope == "brief") {
        changed_rows += lk->run("UPDATE briefs SET template_id=?1 WHERE id=?2", {template_id, id});
      } else if (scope == "topic") {
        // The topic's open briefs drop their own choice and inherit the topic's.
        lk->run("UPDATE topics SET template_id=?1 WHERE id=?2", {template_id, id});
        // resolve tries a brief's own template first, so without this reset an older choice on the
        // brief would hide the one just given to the topic.
        changed_rows += lk->run(
            "UPDATE briefs SET template_id=NULL WHERE topic_id=?1 AND status IN "
            "('pending','failed','rejected')",
            {id});
      } else if (scope == "cluster") {
        changed_rows += lk->run(
            "UPDATE briefs SET template_id=?1 WHERE cluster_id=?2 AND status IN "
            "('pending','failed','rejected')",
            {template_id, id});
      } else {
        // Leaves the block before the commit is reached. The scope is the same for the whole list,
        // so this happens on the first id.
        throw Error("Unknown scope: " + scope);
      }
    }
    tx.commit();
  }
  // Called after the inner block, when the commit is done and the lock released, so a listener
  // that reads the database sees the new choices and need not wait for this call.
  changed(app);
  return changed_rows;
}

}  // namespace templates

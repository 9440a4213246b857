/*
 * Writes topic and template rows straight into the store with SQL, so a test can set up states
 * without going through the commands. The row helpers build a statement and pass it to insert,
 * which hands back the new row's id; builtin looks an id up instead. Tests chain these ids, for
 * example a template id into topic and the topic's id into a brief.
 */
#pragma once
// A store fixture with helpers to insert the rows prompts are built from.
#include <string>

#include "command/table.h"
#include "prompts/templates.h"
#include "support/fixture.h"

namespace prompttest {

using json = nlohmann::json;

class PromptStoreTest : public testsupport::StoreTest {
 protected:
  std::int64_t insert(const std::string& sql, const db::Params& params) {
    // One lock covers both calls, so no other insert can slip in before the id is read back.
    auto lk = db_->lock();
    lk->run(sql, params);
    return lk->last_insert_id();
  }
  std::int64_t topic(std::int64_t site, std::optional<std::int64_t> template_id = std::nullopt,
                     const std::string& writing_instructions = "") {
    return insert(
        "INSERT INTO topics (site_id, name, template_id, writing_instructions) VALUES "
        "(?1,'Topic',?2,?3)",
        {site, template_id, writing_instructions});
  }
  // intents and fields are stored as the text given, so a test can also store text that is not
  // valid JSON.
  std::int64_t site_template(std::optional<std::int64_t> site, const std::string& name,
                             const std::string& intents, const std::string& fields = "[]",
                             std::optional<std::int64_t> words = std::nullopt) {
    return insert(
        "INSERT INTO article_templates (site_id, name, instructions, word_count, match_intents, "
        "fields) VALUES (?1,?2,'Do it.',?3,?4,?5)",
        {site, name, words, intents, fields});
  }
  // Built-in template id by name.
  std::int64_t builtin(const std::string& name) {
    // at(0) throws when no template has this name, so a test that renames or deletes a built-in
    // must fetch its id first.
    return query("SELECT id FROM article_templates WHERE name=?1", {name})
        .at(0)["id"]
        .get<std::int64_t>();
  }
};

}  // namespace prompttest

// The template commands of the front-end.
#include "command/table.h"
#include "platform/log.h"
#include "platform/unicode.h"
#include "prompts/templates.h"

namespace templates {
namespace {

using command::Args;
using command::Ctx;

// With a siteId the list holds that site's templates plus the shared ones whose site_id is null;
// with none, the first test of the WHERE holds for every row and all templates come back. The uses
// column adds the briefs and the topics that point at the template directly, so a template reached
// only through its intent counts as 0.
json list_templates(Ctx& ctx, const Args& a) {
  auto lk = ctx.db->lock();
  return db::rows(lk,
                  "SELECT t.*, s.name AS site_name, (SELECT COUNT(*) FROM briefs b WHERE "
                  "b.template_id=t.id) + (SELECT COUNT(*) FROM topics tp WHERE "
                  "tp.template_id=t.id) AS uses FROM article_templates t LEFT JOIN sites s ON "
                  "s.id=t.site_id WHERE (?1 IS NULL OR t.site_id IS NULL OR t.site_id=?1) ORDER "
                  "BY t.name",
                  {a.opt_integer("siteId")});
}

// match_intents and fields: a string is stored as written, any other value as its compact
// JSON text, an absent key as the text null.
std::string json_text_member(const json& t, const char* key) {
  if (!t.is_object()) return "null";
  auto it = t.find(key);
  if (it == t.end()) return "null";
  // A string goes in without a second encoding: the array ["a"] and a string already holding that
  // JSON text end up as the same column value. Calling dump on the string would wrap it in quotes
  // and escape it.
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// Inserts or updates depending on whether the template carries an integer id, and returns the id
// of the row in both cases. The fields are read before the lock is taken, so a rejected name never
// touches the database.
json save_template(Ctx& ctx, const Args& a) {
  json t = a.value("template");
  // Trimming comes before the empty check, so a name of spaces only is refused, and the trimmed
  // form is what gets stored.
  std::string name = platform::unicode::trim(db::str_member(t, "name").value_or(""));
  if (name.empty()) throw Error("Give the template a name");
  auto site_id = db::int_member(t, "site_id");
  std::string description = db::str_member(t, "description").value_or("");
  std::string instructions = db::str_member(t, "instructions").value_or("");
  auto word_count = db::int_member(t, "word_count");
  std::string match_intents = json_text_member(t, "match_intents");
  std::string fields = json_text_member(t, "fields");

  std::int64_t id = 0;
  {
    auto lk = ctx.db->lock();
    if (auto existing = db::int_member(t, "id")) {
      id = *existing;
      auto n = lk->run(
          "UPDATE article_templates SET site_id=?1, name=?2, description=?3, instructions=?4, "
          "word_count=?5, match_intents=?6, fields=?7 WHERE id=?8",
          {site_id, name, description, instructions, word_count, match_intents, fields, id});
      // No matching row means the id does not exist; without this check the caller would get an id
      // back as if the save had worked.
      if (n == 0) throw Error("Template not found");
    } else {
      lk->run(
          "INSERT INTO article_templates (site_id, name, description, instructions, word_count, "
          "match_intents, fields) VALUES (?1,?2,?3,?4,?5,?6,?7)",
          {site_id, name, description, instructions, word_count, match_intents, fields});
      // Read under the same lock as the insert, so no other insert made under that lock can change
      // the last id in between.
      id = lk->last_insert_id();
    }
  }
  return id;
}

json delete_template(Ctx& ctx, const Args& a) {
  // Deleting an id that does not exist is not an error: the three statements then simply match
  // nothing.
  auto id = a.integer("id");
  {
    // A template choice has no foreign key: clear it before the row goes.
    auto lk = ctx.db->lock();
    lk->run("UPDATE briefs SET template_id=NULL WHERE template_id=?1", {id});
    lk->run("UPDATE topics SET template_id=NULL WHERE template_id=?1", {id});
    lk->run("DELETE FROM article_templates WHERE id=?1", {id});
  }
  return nullptr;
}

// Takes no lock here, because assign_template receives the Db itself rather than a held lock.
json assign(Ctx& ctx, const Args& a) {
  auto scope = a.text("scope");
  auto ids = a.integers("ids");
  auto template_id = a.opt_integer("templateId");
  return assign_template(ctx.app, *ctx.db, scope, ids, template_id);
}

// Answers with two separately found parts: the label of the level that holds a choice, and the
// template row that resolve picks. The result is null when resolve finds no template, whatever the
// label says.
json template_for_brief(Ctx& ctx, const Args& a) {
  auto brief_id = a.integer("briefId");
  auto lk = ctx.db->lock();
  auto brief = db::row(
      lk, "SELECT id, site_id, topic_id, content_intent, template_id FROM briefs WHERE id=?1",
      {brief_id});
  if (!brief) throw Error("Brief not found");

  // The level that holds a choice, from the stored ids alone.
  std::string source = "intent";
  // The brief's own choice wins over its topic's, and the label stays "intent" when neither holds
  // one.
  if (db::int_member(*brief, "template_id")) {
    source = "brief";
  } else if (auto topic = db::int_member(*brief, "topic_id")) {
    try {
      auto rows = db::rows(lk, "SELECT template_id FROM topics WHERE id=?1", {*topic});
      if (!rows.empty() && db::int_member(rows[0], "template_id")) source = "topic";
    } catch (const std::exception&) {
      platform::log::ignored("the topic's template could not be read; the source stays as found");
    }
  }

  // The lock taken above is handed on, so the brief and its template are read within one hold of
  // it.
  auto row = resolve(lk, *brief);
  if (!row) return nullptr;
  return json{{"source", source}, {"template", std::move(*row)}};
}

json set_template_data(Ctx& ctx, const Args& a) {
  auto brief_id = a.integer("briefId");
  // The value is bound as JSON text, and json(?1) in the statement turns it back into a nested
  // value; without that call json_set would store one long quoted string. Only the template_data
  // key is replaced, and the other keys of brief_content stay.
  std::string data = a.value("data").dump();
  {
    auto lk = ctx.db->lock();
    auto n = lk->run(
        "UPDATE briefs SET brief_content=json_set(brief_content,'$.template_data',json(?1)) "
        "WHERE id=?2",
        {data, brief_id});
    if (n == 0) throw Error("Brief not found");
  }
  return nullptr;
}

}  // namespace

void register_commands(command::CommandTable& table) {
  using command::Emits;
  using command::Mode;
  static const command::Entry entries[] = {
      {"list_templates", Mode::sync, list_templates},
      {"save_template", Mode::sync, save_template, Emits::changed},
      {"delete_template", Mode::sync, delete_template, Emits::changed},
      {"assign_template", Mode::sync, assign},
      {"template_for_brief", Mode::sync, template_for_brief},
      {"set_template_data", Mode::sync, set_template_data, Emits::changed},
  };
  table.add(entries);
}

}  // namespace templates

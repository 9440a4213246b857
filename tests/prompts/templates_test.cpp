// Article templates: which template a brief gets, its prompt block, and the six commands.
#include <gtest/gtest.h>

#include "prompt_fixture.h"

namespace {

using json = nlohmann::json;
using prompttest::PromptStoreTest;

// Runs against the store because resolving a template reads the topic and template tables.
class Templates : public PromptStoreTest {
 protected:
  // Gives the name of the template a brief row leads to, or nullopt when there is none. The row
  // can be plain JSON that was never stored, so a test can leave members out or set odd values.
  // resolve works under the lock taken here.
  std::optional<std::string> resolved_name(const json& brief_row) {
    auto lk = db_->lock();
    auto row = templates::resolve(lk, brief_row);
    if (!row) return std::nullopt;
    return (*row)["name"].get<std::string>();
  }
  json brief_row(std::int64_t id) { return query("SELECT * FROM briefs WHERE id=?1", {id}).at(0); }
};

TEST_F(Templates, BuiltinsByIntent) {
  const auto site = make_site();
  // Several intents share one template, and matching is exact, so Comparison with a capital finds
  // nothing. Null and empty differ: null counts as informational and gets the guide, while an
  // empty string matches no template.
  const std::vector<std::pair<json, std::optional<std::string>>> cases = {
      {"informational", "How-to guide"}, {"practical", "How-to guide"}, {"commercial", "Review"},
      {"commercial_hard", "Review"},     {"comparison", "Listicle"},    {"", std::nullopt},
      {"Comparison", std::nullopt},      {nullptr, "How-to guide"},
  };
  for (const auto& [intent, expected] : cases) {
    json row{{"site_id", site}, {"content_intent", intent}};
    EXPECT_EQ(resolved_name(row), expected) << intent;
  }
  // A row without the member counts as informational.
  EXPECT_EQ(resolved_name(json{{"site_id", site}}), "How-to guide");
}

TEST_F(Templates, SiteTemplatesAndExplicitChoices) {
  const auto site1 = make_site("one");
  const auto site2 = make_site("two");
  // Site templates beat global ones whatever their ids; the lower id wins among equals.
  const auto own_a = site_template(site1, "Own A", R"(["comparison"])");
  site_template(site1, "Own B", R"(["comparison"])");
  // It lists informational for the second site, so the lookups for the first site below would pick
  // it up if the site were ignored.
  const auto other = site_template(site2, "Other site", R"(["informational"])");
  // A global row whose intent list cannot be parsed must be passed over without stopping the
  // lookups that follow.
  site_template(std::nullopt, "Broken", "not json");
  // Own A and Own B both match; Own A was inserted first and so has the lower id. Listicle matches
  // as well but is global.
  EXPECT_EQ(resolved_name(json{{"site_id", site1}, {"content_intent", "comparison"}}), "Own A");
  // The second site's only template is for informational, so a comparison brief there falls back
  // to the global one.
  EXPECT_EQ(resolved_name(json{{"site_id", site2}, {"content_intent", "comparison"}}), "Listicle");
  // Another site's template only by explicit choice.
  EXPECT_EQ(resolved_name(json{{"site_id", site1}, {"content_intent", "informational"}}),
            "How-to guide");
  // A template id set on the brief is followed without comparing sites, and no intent is needed.
  EXPECT_EQ(resolved_name(json{{"site_id", site1}, {"template_id", other}}), "Other site");

  // Own choice, then the topic's, then the intent; a dangling id moves on.
  const auto topic = this->topic(site1, own_a);
  // Template 9999 does not exist, so the lookup goes on to the topic, whose choice is Own A. It
  // stops there: the informational intent would have given How-to guide.
  EXPECT_EQ(resolved_name(json{{"site_id", site1},
                               {"template_id", 9999},
                               {"topic_id", topic},
                               {"content_intent", "informational"}}),
            "Own A");
  // The topic's own template id names nothing either, which the store accepts, so the lookup falls
  // through both choices to the intent.
  const auto dangling_topic = this->topic(site1, 9999);
  EXPECT_EQ(resolved_name(json{{"site_id", site1},
                               {"template_id", 9999},
                               {"topic_id", dangling_topic},
                               {"content_intent", "commercial"}}),
            "Review");
  // Without a site only global templates match by intent.
  EXPECT_EQ(resolved_name(json{{"site_id", nullptr}, {"content_intent", "comparison"}}),
            "Listicle");
}

// Builds a template row with fields as JSON text, the way the column holds it. An array is dumped
// to text, while a string is used as it stands, so a test can supply text such as null.
json row_with(const json& fields, const json& word_count, const std::string& instructions) {
  return json{{"name", "Recipe"},
              {"instructions", instructions},
              {"word_count", word_count},
              {"fields", fields.is_string() ? fields : json(fields.dump())}};
}

TEST(TemplateBlock, FullBlock) {
  // The second field has no label, so its key is printed instead. The third has a number as key
  // and is skipped, label and all.
  auto row = row_with(json::array({{{"key", "servings"}, {"label", "Servings"}},
                                   {{"key", "prep_time"}},
                                   {{"key", 3}, {"label", "Bad"}},
                                   {{"key", "cook_time"}, {"label", "Cooking time"}}}),
                      1200, "  Structure:\n1. Intro.\n");
  // Only string values are used, so servings with the number 4 gives no line, and x is ignored
  // because no field declares it. Lines follow the order of the fields, not of the data.
  json data{{"cook_time", " 20 min "}, {"servings", 4}, {"prep_time", "10 min"}, {"x", "y"}};
  // The instructions are trimmed at both ends, but data values are not: cook_time keeps its
  // spaces, hence the two blanks after its label. A blank line stands on both sides of the TARGET
  // LENGTH line.
  EXPECT_EQ(templates::prompt_block(row, data, "Dutch"),
            "ARTICLE TEMPLATE \"Recipe\" — this is the required format of this article. Follow "
            "its structure strictly. Where it conflicts with the generic structure advice above "
            "(section order, number of headings) the template wins; the language (Dutch), tone "
            "of voice, quality and no-fabrication rules still apply in full.\n"
            "Structure:\n1. Intro.\n\n"
            "TARGET LENGTH: about 1200 words. This replaces any default minimum word count.\n\n"
            "TEMPLATE DATA (use these facts exactly as given):\n"
            "- prep_time: 10 min\n"
            "- Cooking time:  20 min ");
}

TEST(TemplateBlock, LengthAndDataEdges) {
  const std::string head_end = "still apply in full.\n";
  const json fields = json::array({{{"key", "servings"}, {"label", "Servings"}}});
  // No positive whole word count: no TARGET LENGTH line.
  for (const json& words : {json(0), json(-5), json(nullptr), json(1500.5), json("1500")}) {
    // A fraction is not rounded and the text 1500 is not parsed. Without the length line a single
    // line feed parts the instructions from the data heading.
    auto block = templates::prompt_block(row_with(fields, words, "Do it."), json{{"servings", "4"}},
                                         "English");
    EXPECT_EQ(block.find("TARGET LENGTH"), std::string::npos) << words;
    EXPECT_NE(block.find(head_end + "Do it.\nTEMPLATE DATA (use these facts exactly as "
                                    "given):\n- Servings: 4"),
              std::string::npos)
        << words;
  }
  // No usable data: no heading either; empty instructions leave the heading line's line feed.
  for (const json& data :
       {json(nullptr), json{{"servings", "   "}}, json{{"servings", 4}}, json::array({"4"})}) {
    // A value of spaces counts as missing here, unlike in the tone block. Comparing the end of the
    // block shows that neither a data heading nor a stray line feed follows the opening.
    auto block = templates::prompt_block(row_with(fields, nullptr, ""), data, "English");
    EXPECT_EQ(block.substr(block.size() - head_end.size()), head_end) << data;
  }
  // Fields text that is not an array gives no data lines.
  auto block = templates::prompt_block(row_with(json("null"), nullptr, "x"),
                                       json{{"servings", "4"}}, "English");
  // The text null parses as JSON but holds no list. save_template stores just this text when the
  // fields are absent, so such a row must still give a block.
  EXPECT_EQ(block.find("TEMPLATE DATA"), std::string::npos);
}

TEST_F(Templates, SaveTemplate) {
  const auto site = make_site();
  // The name is trimmed before the check, so spaces alone count as no name. A template that is not
  // an object ends in the same message, and neither failure raises an event.
  EXPECT_EQ(fails("save_template", {{"template", {{"name", "   "}}}}), "Give the template a name");
  EXPECT_EQ(fails("save_template", {{"template", "x"}}), "Give the template a name");
  EXPECT_EQ(events(), 0);

  // Without an id this inserts a row and returns its id. Only the name is trimmed; description and
  // instructions keep their spaces. Intents arrive as an array and are stored as JSON text, while
  // fields arrive as text and are stored unchanged.
  auto id = ok("save_template", {{"template",
                                  {{"name", "  Guide  "},
                                   {"site_id", site},
                                   {"description", " d "},
                                   {"instructions", " i "},
                                   {"word_count", 900},
                                   {"match_intents", json::array({"informational", "practical"})},
                                   {"fields", R"([{"key":"a"}])"}}}})
                .get<std::int64_t>();
  auto row = query("SELECT * FROM article_templates WHERE id=?1", {id}).at(0);
  EXPECT_EQ(row["name"], "Guide");
  EXPECT_EQ(row["description"], " d ");
  EXPECT_EQ(row["instructions"], " i ");
  EXPECT_EQ(row["word_count"], 900);
  EXPECT_EQ(row["match_intents"], R"(["informational","practical"])");
  EXPECT_EQ(row["fields"], R"([{"key":"a"}])");
  EXPECT_EQ(row["is_builtin"], 0);
  EXPECT_EQ(events(), 1);

  // Update: absent lists become the text null (never matching), odd values become null.
  EXPECT_EQ(ok("save_template",
               {{"template", {{"id", id}, {"name", "G2"}, {"word_count", 1.5}, {"site_id", "1"}}}}),
            id);
  // An update writes the whole row rather than merging: the description left out of the request is
  // now empty. The site id sent as the text "1" is not converted to a number, so the template
  // becomes global.
  row = query("SELECT * FROM article_templates WHERE id=?1", {id}).at(0);
  EXPECT_EQ(row["match_intents"], "null");
  EXPECT_EQ(row["fields"], "null");
  EXPECT_EQ(row["word_count"], nullptr);
  EXPECT_EQ(row["site_id"], nullptr);
  EXPECT_EQ(row["description"], "");

  // An edited built-in stays built-in.
  auto recipe = builtin("Recipe");
  // The request says nothing about is_builtin, yet the flag stays 1, whereas the new template
  // above got 0.
  ok("save_template", {{"template", {{"id", recipe}, {"name", "Recipe 2"}}}});
  EXPECT_EQ(
      query("SELECT is_builtin FROM article_templates WHERE id=?1", {recipe})[0]["is_builtin"], 1);

  // Taken after the successful saves, so that the two failures below can be shown to raise no
  // event.
  const int before = events();
  EXPECT_EQ(fails("save_template", {{"template", {{"id", 9999}, {"name", "x"}}}}),
            "Template not found");
  const auto count = query("SELECT COUNT(*) AS n FROM article_templates")[0]["n"];
  // No site 777 exists, so the insert is refused; the message names the field and the row count
  // stays the same.
  EXPECT_EQ(fails("save_template", {{"template", {{"name", "x"}, {"site_id", 777}}}}),
            "The field site_id refers to an entry that does not exist");
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM article_templates")[0]["n"], count);
  EXPECT_EQ(events(), before);
}

TEST_F(Templates, DeleteClearsChoices) {
  const auto site = make_site();
  const auto howto = builtin("How-to guide");
  const auto t = topic(site, howto);
  const auto b = make_brief(site, {{"template_id", howto}});
  // A built-in can be deleted like any other template. The briefs and topics that chose it are set
  // back to null, so they return to the next step of the lookup instead of holding a dead id.
  EXPECT_EQ(ok("delete_template", {{"id", howto}}), nullptr);
  EXPECT_EQ(query("SELECT template_id FROM briefs WHERE id=?1", {b})[0]["template_id"], nullptr);
  EXPECT_EQ(query("SELECT template_id FROM topics WHERE id=?1", {t})[0]["template_id"], nullptr);
  EXPECT_TRUE(query("SELECT id FROM article_templates WHERE id=?1", {howto}).empty());
  EXPECT_EQ(ok("delete_template", {{"id", 9999}}), nullptr);
  // Both calls raised an event, including the one for an id that does not exist.
  EXPECT_EQ(events(), 2);
}

TEST_F(Templates, AssignByScope) {
  const auto site = make_site();
  const auto review = builtin("Review");
  const auto t = topic(site);
  // The three briefs share a topic and a cluster and differ in status and own choice, so each
  // scope can be seen to take or skip them.
  const auto pending =
      make_brief(site, {{"topic_id", t}, {"cluster_id", 7}, {"template_id", review}});
  const auto failed = make_brief(site, {{"status", "failed"}, {"topic_id", t}, {"cluster_id", 7}});
  const auto published = make_brief(
      site, {{"status", "published"}, {"topic_id", t}, {"cluster_id", 7}, {"template_id", review}});
  auto template_of = [&](std::int64_t id) {
    return query("SELECT template_id FROM briefs WHERE id=?1", {id})[0]["template_id"];
  };

  // Topic scope counts the open briefs whose own choice was cleared, not the topic.
  EXPECT_EQ(
      ok("assign_template", {{"scope", "topic"}, {"ids", {t}}, {"templateId", builtin("Recipe")}}),
      2);
  // Clearing the brief's own choice is what lets the topic's new template take effect, since a
  // brief's choice comes first in the lookup. The published brief keeps its own.
  EXPECT_EQ(template_of(pending), nullptr);
  EXPECT_EQ(template_of(published), review);
  EXPECT_EQ(query("SELECT template_id FROM topics WHERE id=?1", {t})[0]["template_id"],
            builtin("Recipe"));

  // Cluster 8 has no briefs and adds nothing. The published brief already had Review, so only the
  // count of 2 shows that it was left out.
  EXPECT_EQ(ok("assign_template", {{"scope", "cluster"}, {"ids", {7, 8}}, {"templateId", review}}),
            2);
  EXPECT_EQ(template_of(failed), review);
  EXPECT_EQ(template_of(published), review);

  // Null removes the choice; a template id that names nothing is accepted.
  EXPECT_EQ(ok("assign_template", {{"scope", "brief"}, {"ids", {pending, published}}}), 2);
  // Briefs named by id are changed whatever their status, so here the published one does lose its
  // choice. Leaving templateId out works as null.
  EXPECT_EQ(template_of(published), nullptr);
  EXPECT_EQ(ok("assign_template", {{"scope", "brief"}, {"ids", {pending}}, {"templateId", 4242}}),
            1);

  const int before = events();
  // Scopes are matched by exact case. The error leaves the brief's 4242 in place and raises no
  // event.
  EXPECT_EQ(fails("assign_template", {{"scope", "Brief"}, {"ids", {pending}}}),
            "Unknown scope: Brief");
  EXPECT_EQ(template_of(pending), 4242);
  EXPECT_EQ(events(), before);
  // With no ids the unknown scope goes unreported: the call succeeds with 0 and still raises an
  // event.
  EXPECT_EQ(ok("assign_template", {{"scope", "Brief"}, {"ids", json::array()}}), 0);
  EXPECT_EQ(events(), before + 1);
}

TEST_F(Templates, TemplateForBrief) {
  const auto site = make_site();
  const auto recipe = builtin("Recipe");
  EXPECT_EQ(fails("template_for_brief", {{"briefId", 9999}}), "Brief not found");

  const auto by_intent = make_brief(site);
  auto answer = ok("template_for_brief", {{"briefId", by_intent}});
  EXPECT_EQ(answer["source"], "intent");
  EXPECT_EQ(answer["template"]["name"], "How-to guide");
  // The template comes back as the stored row, so its intent list is still JSON text that the
  // caller has to parse.
  EXPECT_TRUE(answer["template"]["match_intents"].is_string());

  const auto t = topic(site, recipe);
  answer = ok("template_for_brief", {{"briefId", make_brief(site, {{"topic_id", t}})}});
  EXPECT_EQ(answer["source"], "topic");
  EXPECT_EQ(answer["template"]["name"], "Recipe");

  // A dangling own choice is still reported as the source.
  answer = ok("template_for_brief",
              {{"briefId", make_brief(site, {{"topic_id", t}, {"template_id", 9999}})}});
  // The source and the template can disagree: the source follows the id set on the brief, while
  // the template comes from the lookup, which passes over 9999 and finds Recipe through the topic.
  EXPECT_EQ(answer["source"], "brief");
  EXPECT_EQ(answer["template"]["name"], "Recipe");

  // When nothing matches, the whole answer is null, not an object with an empty template.
  EXPECT_EQ(ok("template_for_brief", {{"briefId", make_brief(site, {{"content_intent", ""}})}}),
            nullptr);
  EXPECT_EQ(events(), 0);
}

TEST_F(Templates, SetTemplateData) {
  const auto site = make_site();
  const auto b =
      make_brief(site, {{"brief_content", {{"angle_type", "x"}, {"template_data", {{"a", "1"}}}}}});
  // The new data replaces the old as a whole: key a is gone afterwards, not merged with b. The
  // rest of the brief content, here angle_type, is kept.
  EXPECT_EQ(ok("set_template_data", {{"briefId", b}, {"data", {{"b", "2"}}}}), nullptr);
  auto content =
      json::parse(query("SELECT brief_content FROM briefs WHERE id=?1", {b})[0]["brief_content"]
                      .get<std::string>());
  // Compared as parsed JSON, so the order of keys in the stored text does not matter.
  EXPECT_EQ(content, (json{{"angle_type", "x"}, {"template_data", {{"b", "2"}}}}));
  EXPECT_EQ(events(), 1);
  EXPECT_EQ(fails("set_template_data", {{"briefId", 9999}, {"data", json::object()}}),
            "Brief not found");
  EXPECT_EQ(events(), 1);
}

TEST_F(Templates, ListTemplates) {
  const auto site1 = make_site("Alpha");
  const auto site2 = make_site("Beta");
  site_template(site1, "A own", "[]");
  site_template(site2, "B own", "[]");
  const auto review = builtin("Review");
  make_brief(site1, {{"template_id", review}});
  make_brief(site1, {{"template_id", review}});
  topic(site1, review);

  auto all = ok("list_templates");
  // Five built-in templates plus the two added here. Without a siteId the templates of both sites
  // are listed.
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0]["name"], "A own");
  EXPECT_EQ(all[0]["site_name"], "Alpha");
  for (const auto& row : all) {
    if (row["name"] == "Review") {
      // Uses adds up briefs and topics: two briefs and one topic chose Review.
      EXPECT_EQ(row["uses"], 3);
      // Global templates belong to no site, so the name is null.
      EXPECT_EQ(row["site_name"], nullptr);
    }
  }
  auto one = ok("list_templates", {{"siteId", site2}});
  // The five global templates plus the site's own; only the other site's template is left out.
  ASSERT_EQ(one.size(), 6u);
  for (const auto& row : one) EXPECT_NE(row["name"], "A own");
  EXPECT_EQ(events(), 0);
}

}  // namespace

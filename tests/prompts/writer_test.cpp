// The writer prompt assembled for fixture briefs: which blocks appear, in which order, and what
// each source contributes or leaves out.
#include "prompts/writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "model_services/vectors.h"
#include "platform/regex.h"
#include "prompt_fixture.h"
#include "support/endpoints_env.h"
#include "support/files.h"
#include "support/stub_server.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Prompts are built from stored rows: a test inserts a site, a brief and whatever surrounds them,
// then env_for reads them back. A row changed after env_for has run is not seen by that Env, so
// all inserts that the brief row or site row depends on must come first.
class Writer : public prompttest::PromptStoreTest {
 protected:
  void SetUp() override {
    PromptStoreTest::SetUp();
    // The lesson ranking asks the provider's public address: keep it on the stub.
    endpoints_.emplace(json{{"base", {{"openai", stub_.url()}}}}.dump());
  }
  // Undoes SetUp in reverse, so the endpoint override is gone before the base class tears down its
  // part.
  void TearDown() override {
    endpoints_.reset();
    PromptStoreTest::TearDown();
  }

  // Settings are stored as JSON text, which env_for turns back into JSON with json_col.
  std::int64_t site(const std::string& language, const json& settings) {
    return insert("INSERT INTO sites (name, language, settings) VALUES ('Site', ?1, ?2)",
                  {language, settings.dump()});
  }

  // The environment as the generation driver builds it from the stored rows.
  writer::Env env_for(std::int64_t brief_id, int year = 2026) {
    writer::Env env;
    env.db = db_;
    env.brief_id = brief_id;
    env.year = year;
    // at(0) throws when no such brief exists, so a wrong id fails the test here and not later in
    // the prompt.
    env.brief = query("SELECT * FROM briefs WHERE id=?1", {brief_id}).at(0);
    auto site =
        query("SELECT * FROM sites WHERE id=?1", {db::Param::from_json(env.brief["site_id"])})
            .at(0);
    // A site row without a language counts as Dutch, "nl".
    env.lang = site["language"].is_string() ? site["language"].get<std::string>() : "nl";
    env.site_settings = db::json_col(site, "settings");
    env.content_intent = env.brief["content_intent"].get<std::string>();
    env.title = env.brief["title"].get<std::string>();
    env.focus_keyword = env.brief["focus_keyword"].get<std::string>();
    // The column holds a JSON array as text, such as ["x","y"]; text that is not JSON throws here.
    env.secondary_keywords = json::parse(env.brief["secondary_keywords"].get<std::string>())
                                 .get<std::vector<std::string>>();
    // A brief without a topic leaves env.topic at its initial value.
    if (env.brief["topic_id"].is_number())
      env.topic =
          query("SELECT * FROM topics WHERE id=?1", {db::Param::from_json(env.brief["topic_id"])})
              .at(0);
    // The lock lives only as long as this lambda, so it is free again before any prompt is built;
    // the library search needs that.
    auto key = [&] {
      auto lk = db_->lock();
      return db::setting(lk, "openai_api_key");
    }();
    env.openai_key = key;
    env.is_product = env.brief["article_type"] == "product";
    return env;
  }

  // Keys missing from the JSON get defaults. The status defaults to "published" and the intent to
  // "informational", so a case names only what it is about.
  std::int64_t article(std::int64_t site, std::optional<std::int64_t> cluster, const json& a,
                       std::optional<std::int64_t> brief_id = std::nullopt) {
    return insert(
        "INSERT INTO articles (site_id, brief_id, cluster_id, title, focus_keyword, "
        "secondary_keywords, excerpt, content_intent, status) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)",
        {site, brief_id, cluster, a.value("title", ""), a.value("focus_keyword", ""),
         a.value("secondary_keywords", json::array()).dump(), a.value("excerpt", ""),
         a.value("content_intent", "informational"), a.value("status", "published")});
  }

  // The brief joins the cluster only when the case sets in_cluster; otherwise its cluster_id is
  // null. The secondary keywords are dumped to text because env_for parses them from text. The
  // other keys are read without a default, so each case must supply them.
  std::int64_t brief_from(std::int64_t site_id, const json& b, std::optional<std::int64_t> topic,
                          std::int64_t cluster) {
    return make_brief(site_id,
                      {{"title", b["title"]},
                       {"focus_keyword", b["focus_keyword"]},
                       {"content_intent", b["content_intent"]},
                       {"article_type", b["article_type"]},
                       {"topic_id", topic ? json(*topic) : json(nullptr)},
                       {"cluster_id", b.value("in_cluster", false) ? json(cluster) : json(nullptr)},
                       {"secondary_keywords", b["secondary_keywords"].dump()},
                       {"brief_content", b["content"]}});
  }

  // Declared before endpoints_, so it is destroyed after the override that points at its address.
  testsupport::StubServer stub_;
  // Optional because the override can be built only in SetUp, once the base class is ready, and
  // has to be dropped in TearDown.
  std::optional<testsupport::EndpointsEnv> endpoints_;
};

// Each marker must occur after the previous one.
void expect_in_order(const std::string& text, const json& markers, const std::string& what) {
  // The search resumes behind the last hit, so a marker listed twice must occur twice: in "a b a"
  // the markers "a", "a" are found at 0 and 4.
  std::size_t at = 0;
  for (const auto& m : markers) {
    auto found = text.find(m.get<std::string>(), at);
    // A fatal assertion leaves only this helper. The calling test goes on, so one missing marker
    // does not hide the other checks of a case.
    ASSERT_NE(found, std::string::npos) << what << " lacks, after offset " << at << ": " << m;
    at = found + m.get<std::string>().size();
  }
}

// Each JSON file in the case directory is one scenario: its rows are inserted, the prompts are
// built once, and the "expect" part lists what must and must not appear. A new scenario needs only
// a new file.
TEST_F(Writer, GoldenCases) {
  const fs::path dir = testsupport::case_dir("prompts/cases/writer");
  ASSERT_TRUE(fs::is_directory(dir));
  int cases = 0;
  for (const auto& name : testsupport::case_names(dir, ".json")) {
    // The count also spaces the cluster ids. Case 1 gets 110, with 111 as its other cluster, and
    // case 2 gets 120 and 121, so articles of one case never land in the cluster of the next.
    ++cases;
    SCOPED_TRACE(name + ".json");
    const json c = json::parse(testsupport::read_file(dir / (name + ".json")));

    const auto site_id = site(c["site"]["language"].get<std::string>(), c["site"]["settings"]);
    // Stays empty for a case without a topic, and brief_from then stores null.
    std::optional<std::int64_t> topic;
    if (c.contains("topic"))
      topic =
          this->topic(site_id, std::nullopt, c["topic"]["writing_instructions"].get<std::string>());
    for (const auto& t : c.value("site_templates", json::array()))
      insert(
          "INSERT INTO article_templates (site_id, name, instructions, word_count, "
          "match_intents, fields) VALUES (?1,?2,?3,?4,?5,?6)",
          {site_id, t["name"].get<std::string>(), t["instructions"].get<std::string>(),
           t["word_count"].get<std::int64_t>(), t["match_intents"].get<std::string>(),
           t["fields"].get<std::string>()});
    // The cases share one database: each gets clusters of its own.
    const std::int64_t cluster = 100 + 10 * cases;
    const auto brief_id = brief_from(site_id, c["brief"], topic, cluster);
    // Inserted after the brief, since an article marked same_brief needs its id. Articles marked
    // other_cluster go to the neighbouring cluster id.
    for (const auto& a : c.value("cluster_articles", json::array()))
      article(site_id, a.value("other_cluster", false) ? cluster + 1 : cluster, a,
              a.value("same_brief", false) ? std::optional<std::int64_t>(brief_id) : std::nullopt);

    // The year comes from the case file, so the expected text does not depend on the day the test
    // runs.
    auto env = env_for(brief_id, c["year"].get<int>());
    writer::State state;
    if (c.contains("state")) {
      const auto& s = c["state"];
      if (s.contains("research_notes"))
        state.research_notes = s["research_notes"].get<std::string>();
      if (s.contains("competitor_analysis")) state.competitor_analysis = s["competitor_analysis"];
    }
    // The call also writes to state: the chosen template name ends up in state.vars, which is
    // checked below.
    auto [system, user] = writer::writer_prompts(env, state, c["config"]);

    const auto& e = c["expect"];
    // The system markers are optional, while user_in_order and user_ends_with must be in each case
    // file.
    expect_in_order(system, e.value("system_in_order", json::array()), "system");
    for (const auto& m : e.value("system_lacks", json::array()))
      EXPECT_EQ(system.find(m.get<std::string>()), std::string::npos) << "system has " << m;
    expect_in_order(user, e["user_in_order"], "user");
    for (const auto& m : e.value("user_lacks", json::array()))
      EXPECT_EQ(user.find(m.get<std::string>()), std::string::npos) << "user has " << m;
    const std::string tail = e["user_ends_with"];
    // The min keeps the offset from wrapping below zero. With a prompt of 5 characters and a tail
    // of 8 the offset is 0, and the comparison fails plainly instead of substr throwing.
    EXPECT_EQ(user.substr(user.size() - std::min(user.size(), tail.size())), tail);
    // Matches a single-braced lowercase name such as {focus_keyword}. Braces followed by a quote
    // or a capital are not taken for placeholders.
    static const platform::regex::Regex placeholder("\\{[a-z_]+\\}");
    EXPECT_FALSE(placeholder.search(user)) << "a placeholder was left unfilled";
    // A null template_var means no template was chosen. The check uses count, because operator[]
    // would itself add the key.
    if (e["template_var"].is_null()) {
      EXPECT_EQ(state.vars.count("template"), 0u);
    } else {
      EXPECT_EQ(state.vars["template"], e["template_var"].get<std::string>());
    }
    // The state began without lesson ids, and building the prompts must not have added one.
    EXPECT_TRUE(state.lesson_ids.empty());
    // Nothing is written back to the brief.
    EXPECT_EQ(query("SELECT brief_content FROM briefs WHERE id=?1", {brief_id})[0]["brief_content"]
                  .get<std::string>()
                  .find("internal_linking"),
              std::string::npos);
  }
}

TEST(WriterRules, KeywordBand) {
  // Up to two words, the empty keyword included, give 6-8, three give 4-5, and four or more give
  // 2-3. Runs of spaces count once. The fifth row has four words only if the no-break space and
  // the tab both separate words; otherwise it would land in 4-5.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "6-8"},
      {"tuin", "6-8"},
      {"  gazon   bemesten ", "6-8"},
      {"gazon bemesten voorjaar", "4-5"},
      {"gazon\u00a0bemesten\tin voorjaar", "2-3"},
      {"a b c d e f", "2-3"},
  };
  for (const auto& [keyword, band] : cases)
    EXPECT_EQ(writer::keyword_frequency_rule(keyword),
              "Use the (grammatically adapted) focus keyword maximum " + band +
                  " times in body text. More = keyword stuffing = rejection")
        << keyword;
}

TEST_F(Writer, StepConfigurationAndInstructions) {
  // The site's rule and the step's rule use the same key name at different levels, and both must
  // reach the system prompt.
  const auto site_id =
      site("en", json{{"writing_prompts", {{"extra_instructions", "Site rule."}}}});
  // The topic exists but its instructions are empty, which is the case where the brief's own
  // writing_instructions must step in.
  const auto t = topic(site_id, std::nullopt, "");
  auto b = make_brief(site_id, {{"content_intent", "commercial"},
                                {"topic_id", t},
                                {"cluster_id", 5},
                                {"brief_content", {{"writing_instructions", "Plan rule."}}}});
  // Gives the brief a link target in its cluster 5. Without it the linking block could be missing
  // for lack of articles, and switching it off would prove nothing.
  article(site_id, 5, {{"title", "Target"}, {"focus_keyword", "target"}});
  auto env = env_for(b);

  writer::State state;
  // Both values are planted: the lesson ids must survive a call that finds no lessons, and the
  // template name must be overwritten.
  state.lesson_ids = {7, 8};
  state.vars["template"] = "old";
  auto [system, user] = writer::writer_prompts(env, state,
                                               {{"use_internal_links", false},
                                                {"system_override", "  Own system prompt."},
                                                {"extra_instructions", "Step rule."}});
  // The override replaces the whole standard system prompt and keeps its leading spaces. The
  // additions still follow it, the site's first and the step's after.
  EXPECT_EQ(system,
            "  Own system prompt.\n\nADDITIONAL SITE-SPECIFIC INSTRUCTIONS:\nSite rule.\n\n"
            "ADDITIONAL INSTRUCTIONS FOR THIS STEP:\nStep rule.");
  EXPECT_EQ(user.find("INTERNAL LINKING"), std::string::npos);
  // An empty topic value falls back to the plan's instructions.
  EXPECT_EQ(user.rfind("MANDATORY WRITING INSTRUCTIONS (these override any conflicting "
                       "instructions and apply to the ENTIRE article):\nPlan rule.\n\nWrite a ",
                       0),
            0u);
  EXPECT_EQ(state.lesson_ids, (std::vector<std::int64_t>{7, 8}));
  EXPECT_EQ(state.vars["template"], "Review");

  // Null, a string and a missing key all leave a feature on.
  for (const json& value : {json(nullptr), json("false"), json(0)}) {
    // Only the boolean false above turned the links off. The string "false" and the number 0 are
    // not booleans, so they count as on.
    auto [s2, u2] = writer::writer_prompts(env, state, {{"use_internal_links", value}});
    EXPECT_NE(u2.find("\n\nINTERNAL LINKING — CLUSTER ARTICLES TO LINK TO:"), std::string::npos)
        << value;
    // The override belonged to the config of the earlier call; neither env nor state carries it
    // over.
    EXPECT_EQ(s2.find("Own system prompt"), std::string::npos);
  }
}

// Style and knowledge excerpts come from the library search, with the lock released.
TEST_F(Writer, LibraryExcerpts) {
  set("openai_api_key", "sk-test-1234");
  set("openai_base_url", stub_.url());
  // Answers one vector per input, with its index, so the reply fits a batch of whatever size is
  // asked.
  stub_.on("POST", "/v1/embeddings", [](const testsupport::RecordedRequest& r) {
    json data = json::array();
    for (std::size_t i = 0; i < r.json()["input"].size(); ++i)
      data.push_back({{"index", i}, {"embedding", {1.0, 0.0, 0.0}}});
    return testsupport::StubReply{200, json{{"data", data}}.dump()};
  });
  const auto site_id = site("nl", json::object());
  // Stores a document and its chunks, each with the same vector the stub returns for a query. All
  // chunks match equally well, so the vectors alone cannot make one rank below another.
  auto document = [&](const std::string& name, const std::string& kind,
                      const std::vector<std::string>& chunks) {
    auto doc = insert(
        "INSERT INTO style_documents (site_id, name, kind, chunk_count) VALUES (?1,?2,?3,?4)",
        {site_id, name, kind, static_cast<long long>(chunks.size())});
    for (std::size_t i = 0; i < chunks.size(); ++i)
      insert(
          "INSERT INTO document_chunks (document_id, site_id, chunk_index, content, embedding) "
          "VALUES (?1,?2,?3,?4,?5)",
          {doc, site_id, static_cast<long long>(i), chunks[i],
           db::Blob{vectors::to_blob({1.0f, 0.0f, 0.0f})}});
  };
  document("Stijlgids", "style", {"Schrijf kort."});
  // B goes in before A, yet the log line below names A first: the names do not follow the order of
  // insertion.
  document("B", "knowledge", {"Feit drie."});
  document("A", "knowledge", {"Feit een.", "Feit twee."});

  auto b = make_brief(
      site_id,
      {{"title", "Titel"}, {"focus_keyword", "kw"}, {"secondary_keywords", R"(["x","y"])"}});
  auto env = env_for(b);
  writer::State state;
  auto [system, user] = writer::writer_prompts(env, state, json::object());

  // One unbroken string is searched for, so this also pins the place of the style block directly
  // before the keyword rules.
  EXPECT_NE(user.find("\n\n=== STYLE REFERENCE ===\n--- Excerpt 1 ---\nSchrijf kort.\n"
                      "=== END STYLE REFERENCE ===\n\nCRITICAL KEYWORD RULES"),
            std::string::npos);
  // The knowledge block sits between the reminders and the article template.
  auto knowledge = user.find("\n\nKNOWLEDGE BASE");
  ASSERT_NE(knowledge, std::string::npos);
  EXPECT_LT(knowledge, user.find("\n\nARTICLE TEMPLATE"));
  EXPECT_GT(knowledge, user.find("OTHER CRITICAL REMINDERS"));

  auto logs = query("SELECT brief_id, message FROM logs WHERE message LIKE 'knowledge%'");
  // The three passages come from two documents but make one log line, tied to the brief.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["brief_id"], b);
  EXPECT_EQ(logs[0]["message"], "knowledge library: 3 passage(s) from A, B");

  std::vector<std::string> queries;
  // Keeps the first input of each request, which is the text searched for.
  for (const auto& r : stub_.requests()) queries.push_back(r.json()["input"][0]);
  // Two searches with different texts: the title and focus keyword, then the same with the
  // secondary keywords joined by a comma. One more request to the provider would fail this.
  EXPECT_EQ(queries, (std::vector<std::string>{"Titel - kw", "Titel - kw - x, y"}));

  // Switched off, nothing is asked.
  const auto before = stub_.requests().size();
  auto [s2, u2] = writer::writer_prompts(
      env, state, {{"use_style_library", false}, {"use_knowledge_library", false}});
  EXPECT_EQ(u2.find("STYLE REFERENCE"), std::string::npos);
  EXPECT_EQ(u2.find("KNOWLEDGE BASE"), std::string::npos);
  EXPECT_EQ(stub_.requests().size(), before);

  // A failing search leaves its block out and logs nothing.
  stub_.reply("POST", "/v1/embeddings", 500, R"({"error":{"message":"down"}})");
  // The server error does not reach the caller: the prompts are still built, just without the two
  // blocks.
  auto [s3, u3] = writer::writer_prompts(env, state, json::object());
  EXPECT_EQ(u3.find("STYLE REFERENCE"), std::string::npos);
  EXPECT_EQ(u3.find("KNOWLEDGE BASE"), std::string::npos);
  // The one line left is from the first call.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM logs WHERE message LIKE 'knowledge%'")[0]["n"], 1);
}

// The learned rules come from the installed retrieval: the writer asks it with the brief's facts,
// appends its block after a blank line and keeps the ids, in block order.
TEST_F(Writer, LearnedRulesThroughTheHooks) {
  // The hooks are shared by the whole process, and h refers to them directly, so assigning to h
  // changes what the writer calls. The copy is what puts them back at the end.
  auto& h = writer_hooks::hooks();
  const auto saved = h;
  std::vector<writer_hooks::LessonQuery> asked;
  // The ids are out of numeric order on purpose: sorting them would give 2, 4 and be noticed.
  std::vector<writer_hooks::Lesson> answer = {{4, "First rule."}, {2, "Second rule."}};
  // Captures asked and answer by reference, so clearing answer further down changes what the next
  // call gets.
  h.retrieve_lessons = [&](db::Db&, const writer_hooks::LessonQuery& q) {
    asked.push_back(q);
    return answer;
  };
  h.lessons_block = [](const std::vector<writer_hooks::Lesson>& lessons) {
    std::string out;
    for (const auto& l : lessons) out += "<" + l.rule + ">";
    return out;
  };
  set("openai_api_key", "sk-test-1234");
  const auto site_id = site("en", json::object());
  auto env = env_for(
      make_brief(site_id, {{"title", "T"}, {"focus_keyword", "k"}, {"article_type", "cluster"}}));

  writer::State state;
  // A leftover id, which must be replaced by the new ones and not kept beside them.
  state.lesson_ids = {9};
  auto [system, user] = writer::writer_prompts(env, state, {{"use_internal_links", false}});
  // Fatal, because the lines below index asked[0].
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].openai_key, std::optional<std::string>("sk-test-1234"));
  EXPECT_EQ(asked[0].site_id, site_id);
  EXPECT_EQ(asked[0].language, "en");
  EXPECT_EQ(asked[0].article_type, "cluster");
  EXPECT_EQ(asked[0].text, "T - k");
  // The writer asks for at most six lessons, though this hook returns two.
  EXPECT_EQ(asked[0].k, 6u);
  EXPECT_NE(user.find("\n\n<First rule.><Second rule.>\n\n"), std::string::npos);
  EXPECT_EQ(state.lesson_ids, (std::vector<std::int64_t>{4, 2}));

  // An empty block leaves the prompt and the ids alone; switched off, nothing is asked.
  answer.clear();
  auto [s2, u2] = writer::writer_prompts(env, state, json::object());
  EXPECT_EQ(u2.find("<First"), std::string::npos);
  EXPECT_EQ(state.lesson_ids, (std::vector<std::int64_t>{4, 2}));
  writer::writer_prompts(env, state, {{"use_learned_rules", false}});
  // Two calls asked so far, the first and the one with the empty answer. The third, with the
  // feature off, added none.
  EXPECT_EQ(asked.size(), 2u);
  // Needed before the test returns, since the installed hook refers to local variables that end
  // here.
  h = saved;
}

}  // namespace

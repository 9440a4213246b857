// The brief writer, the keyword register and the planning context.
#include "planning/topics.h"
#include "planning_fixture.h"
#include "platform/secrets.h"

namespace planningtest {
namespace {

class Writer : public PlanningTest {
 protected:
  void SetUp() override {
    PlanningTest::SetUp();
    topic_id_ = make_topic({{"writing_instructions", "Kort en krachtig"}, {"category_id", 7}});
    ctx_ = topics::load_ctx(*db_, topic_id_);
  }
  std::optional<std::int64_t> insert(const json& p, const std::string& type = "cluster",
                                     topics::Refusal refusal = topics::Refusal::off) {
    auto lk = db_->lock();
    return topics::insert_brief(lk, ctx_, 3, p, type, refusal);
  }
  std::vector<json> registry() {
    return query("SELECT keyword, type, brief_id, topic_id FROM keyword_registry ORDER BY id");
  }
  std::int64_t topic_id_ = 0;
  topics::Ctx ctx_;
};

TEST_F(Writer, WritesThePlanDocumentAndRegistersTheKeywords) {
  const auto id = insert(proposal("beste tenten van 2024", "Tenten 2024 ",
                                  {{"secondary_keywords", {"tent kopen 2023", 5, "", "Koepel"}},
                                   {"content_intent", "informational"},
                                   {"target_audience", "gezinnen"},
                                   {"angle_type", 3},
                                   {"outline", {"H2 a", {{"h3", "b"}}}},
                                   {"instructions", "Schrijf."},
                                   {"image_search_terms", "tent"},
                                   {"description", "ignored"}}),
                         "pillar");
  ASSERT_TRUE(id);
  auto b = query("SELECT * FROM briefs WHERE id=?1", {*id}).at(0);
  EXPECT_EQ(b["title"], "Beste tenten");
  EXPECT_EQ(b["focus_keyword"], "Tenten");
  EXPECT_EQ(b["secondary_keywords"], R"(["tent kopen","","Koepel"])");
  EXPECT_EQ(b["status"], "pending");
  EXPECT_EQ(b["cluster_id"], 3);
  EXPECT_EQ(b["topic_id"], topic_id_);
  EXPECT_TRUE(b["scheduled_at"].is_null());
  EXPECT_EQ(json::parse(b["brief_content"].get<std::string>()),
            (json{{"title", "Beste tenten"},
                  {"focus_keyword", "Tenten"},
                  {"secondary_keywords", {"tent kopen", "", "Koepel"}},
                  {"content_intent", "informational"},
                  {"target_audience", "gezinnen"},
                  {"angle_type", ""},
                  {"angle_statement", ""},
                  {"outline", {"H2 a", {{"h3", "b"}}}},
                  {"instructions", "Schrijf."},
                  {"word_count", 2500},
                  {"article_type", "pillar"},
                  {"blog_category_id", 7},
                  {"image_search_terms", "tent"},
                  {"writing_instructions", "Kort en krachtig"}}));
  // The empty secondary keyword is stored but not registered.
  EXPECT_EQ(
      registry(),
      (std::vector<json>{
          {{"keyword", "tenten"}, {"type", "focus"}, {"brief_id", *id}, {"topic_id", topic_id_}},
          {{"keyword", "tent kopen"},
           {"type", "secondary"},
           {"brief_id", *id},
           {"topic_id", topic_id_}},
          {{"keyword", "koepel"},
           {"type", "secondary"},
           {"brief_id", *id},
           {"topic_id", topic_id_}}}));
}

TEST_F(Writer, DefaultsOfThePlanDocument) {
  exec("UPDATE sites SET language='de'");
  exec("UPDATE topics SET writing_instructions='', category_id=NULL");
  struct Case {
    const char* language;
    std::string type;
    json extra;
    const char* instructions;
    int words;
  };
  const Case cases[] = {
      {"de",
       "cluster",
       {{"instructions", "  \n"}, {"image_search_terms", nullptr}},
       "Write a comprehensive, SEO-optimized article in German.",
       1800},
      {"XX", "Pillar", json::object(), "Write a comprehensive, SEO-optimized article in Dutch.",
       1800},
      {"DE", "pillar", json::object(), "Write a comprehensive, SEO-optimized article in Dutch.",
       2500},
  };
  int n = 0;
  for (const auto& c : cases) {
    exec("UPDATE sites SET language=?1", {c.language});
    ctx_ = topics::load_ctx(*db_, topic_id_);
    const std::string kw = "kw " + std::to_string(n++);
    auto id = insert(proposal("Titel", kw, c.extra), c.type);
    ASSERT_TRUE(id);
    auto doc =
        json::parse(query("SELECT brief_content FROM briefs WHERE id=?1", {*id})[0]["brief_content"]
                        .get<std::string>());
    EXPECT_EQ(doc["instructions"], c.instructions) << c.language;
    EXPECT_EQ(doc["word_count"], c.words) << c.type;
    EXPECT_EQ(doc["image_search_terms"], json::array());
    EXPECT_EQ(doc["outline"], json::array());
    EXPECT_EQ(doc["content_intent"], "informational");
    EXPECT_TRUE(doc["blog_category_id"].is_null());
    EXPECT_FALSE(doc.contains("writing_instructions"));
    EXPECT_EQ(doc.size(), 13u);
  }
}

TEST_F(Writer, SkipsUnusableProposalsAndRefusesTakenFocusKeywords) {
  const json unusable[] = {
      proposal("", "kw"),
      proposal("Titel", ""),
      {{"title", "Titel"}},
      {{"focus_keyword", "kw"}},
      proposal("2025", "kw"),
      proposal("Titel", "(2024)"),
      {{"title", 5}, {"focus_keyword", "kw"}},
  };
  for (const auto& p : unusable) EXPECT_FALSE(insert(p)) << p.dump();
  EXPECT_TRUE(registry().empty());

  const auto first = insert(proposal("Eerste", " Koepel Tent "));
  ASSERT_TRUE(first);
  exec(
      "INSERT INTO keyword_registry (site_id, keyword, type, brief_id) VALUES (?1,'alleen "
      "secundair','secondary',99)",
      {site_});
  EXPECT_FALSE(insert(proposal("Tweede", "koepel tent"), "cluster", topics::Refusal::taken_focus));
  EXPECT_TRUE(
      insert(proposal("Derde", "Alleen Secundair"), "cluster", topics::Refusal::taken_focus));
  // Refusal off: written, and the register keeps the first brief's row.
  const auto again = insert(proposal("Vierde", "koepel tent"));
  ASSERT_TRUE(again);
  auto rows =
      query("SELECT brief_id FROM keyword_registry WHERE keyword='koepel tent' AND type='focus'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["brief_id"], *first);
}

TEST_F(Writer, WriteSecondaryReplacesTheListAndKeepsOldRegistrations) {
  const auto id = *insert(proposal("Titel", "kw", {{"secondary_keywords", {"oud"}}}));
  topics::write_secondary(*db_, site_, id, {"Nieuw ", "ander"}, std::nullopt);
  auto b = query("SELECT secondary_keywords, brief_content FROM briefs WHERE id=?1", {id})[0];
  EXPECT_EQ(b["secondary_keywords"], R"(["Nieuw ","ander"])");
  EXPECT_EQ(json::parse(b["brief_content"].get<std::string>())["secondary_keywords"],
            (json{"Nieuw ", "ander"}));
  topics::write_secondary(*db_, site_, id, {}, std::nullopt);
  EXPECT_EQ(
      query("SELECT secondary_keywords FROM briefs WHERE id=?1", {id})[0]["secondary_keywords"],
      "[]");
  auto lk = db_->lock();
  auto lists = topics::registry_lists(lk, site_);
  EXPECT_EQ(lists.focus, Strings{"kw"});
  std::sort(lists.secondary.begin(), lists.secondary.end());
  EXPECT_EQ(lists.secondary, (Strings{"ander", "nieuw", "oud"}));
  EXPECT_TRUE(topics::registry_lists(lk, 999).focus.empty());
}

TEST_F(Writer, UidIsTheClockInHexFollowedByThePosition) {
  using namespace std::chrono;
  clock_->set(platform::time::TimePoint(nanoseconds(0x1a2b3c)));
  EXPECT_EQ(topics::uid(0), "1a2b3c0");
  EXPECT_EQ(topics::uid(12), "1a2b3c12");
}

TEST(ClusterSize, TopicLimitsThenSiteSettingThenKeywordBands) {
  struct Case {
    const char* what;
    json topic, settings;
    std::size_t keywords, ideas;
    std::uint64_t lo, hi;
  };
  const json none = json::object();
  const Case cases[] = {
      {"both topic limits win",
       {{"cluster_min", 6}, {"cluster_max", 30}},
       {{"cluster_size", {{"min_articles", 2}, {"max_articles", 3}}}},
       0,
       0,
       6,
       30},
      {"only max", {{"cluster_max", 30}}, none, 0, 0, 5, 30},
      {"min above the default max", {{"cluster_min", 10}}, none, 0, 0, 10, 8},
      {"site setting, zero counts as absent",
       none,
       {{"cluster_size", {{"min_articles", 0}, {"max_articles", 12}}}},
       0,
       0,
       5,
       12},
      {"site setting min only", none, {{"cluster_size", {{"min_articles", 9}}}}, 0, 0, 9, 8},
      {"fraction and text count as absent",
       none,
       {{"cluster_size", {{"min_articles", 2.5}, {"max_articles", "9"}}}},
       6,
       0,
       4,
       7},
      {"6 keywords", none, none, 6, 0, 4, 7},
      {"7 keywords", none, none, 7, 0, 6, 10},
      {"12 keywords", none, none, 12, 0, 8, 14},
      {"20 keywords", none, none, 20, 0, 12, 18},
      {"ideas raise both ends", none, none, 5, 9, 9, 12},
      {"ideas over topic limits", {{"cluster_min", 3}, {"cluster_max", 5}}, none, 0, 4, 4, 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(topics::cluster_size(c.topic, c.settings, c.keywords, c.ideas),
              std::make_pair(c.lo, c.hi))
        << c.what;
}

TEST_F(Writer, ContextReadsTheTopicTheSiteAndTheRegister) {
  secrets::init_with_key_file(home_.path());
  exec("UPDATE sites SET language='', country='be', settings=?1",
       {json{{"search_intents", {"kopen", 3}}}.dump()});
  exec(
      "UPDATE topics SET keywords='{\"a\":1}', cluster_ideas='[\"idee\", 4]', "
      "strategic_intent='money'");
  exec("INSERT INTO keyword_registry (site_id, keyword, type) VALUES (?1,'tent','focus')", {site_});
  set("serper_api_key", secrets::seal("global-key"));
  auto ctx = topics::load_ctx(*db_, topic_id_);
  EXPECT_EQ(ctx.language, "");
  EXPECT_EQ(ctx.country, "be");
  EXPECT_EQ(ctx.serper_key, std::optional<std::string>("global-key"));
  EXPECT_TRUE(ctx.input.keywords.empty());
  EXPECT_EQ(ctx.input.cluster_ideas, Strings{"idee"});
  EXPECT_EQ(ctx.input.search_intents, Strings{"kopen"});
  EXPECT_EQ(ctx.input.strategic_intent, "money");
  EXPECT_NE(ctx.input.exclusion.find("Focus keywords (vermijd als focus keyword): tent"),
            std::string::npos);
  EXPECT_EQ(ctx.input.min_articles, 4u);

  exec("UPDATE sites SET serper_api_key=?1", {secrets::seal("site-key")});
  EXPECT_EQ(topics::load_ctx(*db_, topic_id_).serper_key, std::optional<std::string>("site-key"));
  exec("UPDATE sites SET serper_api_key=''");
  exec("DELETE FROM settings WHERE key='serper_api_key'");
  EXPECT_FALSE(topics::load_ctx(*db_, topic_id_).serper_key);

  struct Case {
    std::function<void()> arrange;
    const char* error;
  };
  const Case cases[] = {
      {[&] { exec("DELETE FROM settings WHERE key='openai_api_key'"); },
       "OpenAI API key missing (Settings)"},
      {[&] {
         exec("PRAGMA foreign_keys=OFF");
         exec("UPDATE topics SET site_id=?1", {site_ + 100});
       },
       "site not found"},
  };
  for (const auto& c : cases) {
    c.arrange();
    try {
      topics::load_ctx(*db_, topic_id_);
      ADD_FAILURE() << c.error;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  EXPECT_THROW(topics::load_ctx(*db_, 999), Error);
}

}  // namespace
}  // namespace planningtest

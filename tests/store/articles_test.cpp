/*
 * Exercises the article commands end to end: a test calls a command by name through ok or fails,
 * then reads the tables with plain SQL to see what was stored. The fixture puts one site and one
 * article in place first, and the tests rely on that article having id 1. Edits go in as partial
 * objects, so much of the checking is about which columns change and which keep their value. The
 * events count is compared as well: it grows with a successful write and stays put when an edit is
 * refused.
 */
#include "html/sanitize.h"
#include "support/article_shapes.h"
#include "support/fixture.h"

using nlohmann::json;
using testsupport::StoreTest;

class ArticlesTest : public StoreTest {
 protected:
  void SetUp() override {
    // The base set-up goes first, because make_site and exec below work on the fixture it
    // prepares.
    StoreTest::SetUp();
    site_ = make_site("S");
    // The optional columns get real values here, so an update that wrongly clears a field it was
    // not sent shows up as a difference.
    exec(
        "INSERT INTO articles (site_id, brief_id, title, slug, content, secondary_keywords, "
        "faq_items, article_type, featured_image, status, publish_at, category_id) VALUES "
        "(?1, 5, 'T', 'slug', '<p>Body</p>', '[\"a\"]', '[{\"q\":1}]', 'pillar', 'img.png', "
        "'draft', '2026-01-01', 4)",
        {site_});
  }
  // Reads the row afresh from the table, independent of get_article. A copy kept in a variable
  // shows only the state at the time of the call.
  json article() { return query("SELECT * FROM articles WHERE id=1")[0]; }
  std::int64_t site_ = 0;
};

TEST_F(ArticlesTest, ListAndGet) {
  exec("INSERT INTO articles (site_id, title, status) VALUES (?1, 'Second', 'published')", {site_});
  exec(
      "INSERT INTO quality_checks (article_id, check_type, score, passed) VALUES "
      "(2,'seo_score',10,0)");
  auto list = ok("list_articles");
  ASSERT_EQ(list.size(), 2u);
  // The newer article comes first, as the list runs by falling id.
  EXPECT_EQ(list[0]["id"], 2);
  EXPECT_EQ(list[0]["failed_checks"], 1);
  EXPECT_EQ(list[0]["site_name"], "S");
  EXPECT_FALSE(list[0].contains("content"));
  // The exact member count catches a column added to the list by accident, such as the bulky
  // content.
  EXPECT_EQ(list[0].size(), 11u);
  EXPECT_EQ(ok("get_article", {{"id", 1}})["content"], "<p>Body</p>");
  EXPECT_EQ(fails("get_article", {{"id", 9}}), "Article not found");
}

// The list reads its columns and its counts of failed checks from indexes: over varied rows it
// answers exactly what the same query reads from the tables themselves.
TEST_F(ArticlesTest, ListAnswersAsTheTablesDo) {
  const auto other = make_site("Ñandú & Co");
  const char* const statuses[] = {"draft", "published", "scheduled"};
  // No score, whole, fractional, zero and negative scores, so a null turned into 0 or a number
  // changed in type would show in the comparison.
  const db::Param scores[] = {nullptr, 70.0, 72.5, 0, -1.25};
  const char* const checks[] = {"seo", "readability", "structure", "links", "eeat"};
  for (int i = 0; i < 40; ++i) {
    // The moduli differ so that the values combine in many ways. Row i = 4 belongs to site_, has
    // status 'published', score -1.25, publish_at 2026-05-01 and a published_at, while its
    // created_at falls to the current time. Content grows to 15,600 characters in the last row.
    // The month is 1 + i % 9, at most 9, so the "0" before it always gives two digits.
    exec(
        "INSERT INTO articles (site_id, title, content, focus_keyword, status, quality_score, "
        "publish_at, published_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
        "COALESCE(?9, datetime('now')))",
        {i % 3 ? site_ : other, "Título " + std::to_string(i) + (i % 7 ? "" : " \"quoted\""),
         std::string(i * 400, 'x'), i % 5 ? "keyword" : "", statuses[i % 3], scores[i % 5],
         i % 4 ? db::Param(nullptr) : db::Param("2026-0" + std::to_string(1 + i % 9) + "-01"),
         i % 3 == 1 ? db::Param("2025-12-31 10:00:00") : db::Param(nullptr),
         i % 2 ? db::Param("2025-01-01 00:00:00") : db::Param(nullptr)});
    // Ids grow with each insert, so the highest one is the article just added.
    const auto id = query("SELECT max(id) AS id FROM articles")[0]["id"].get<std::int64_t>();
    // A check fails when i + c is divisible by 3. For i = 5 the five checks give 5, 6, 7, 8 and 9,
    // so the second and the fifth fail.
    for (int c = 0; c < i % 6; ++c)  // none to all five, some failed
      exec(
          "INSERT INTO quality_checks (article_id, check_type, score, passed) VALUES (?1, ?2, "
          "?3, ?4)",
          {id, checks[c], 12.5 * c, (i + c) % 3 ? 1 : 0});
  }
  const json listed = ok("list_articles");
  // NOT INDEXED keeps SQLite from using an index on that table, which makes this an independent
  // answer to compare with.
  const json tables = query(
      "SELECT a.id,a.site_id,a.title,a.status,a.publish_at,a.published_at,a.focus_keyword,"
      "a.created_at,a.quality_score,(SELECT COUNT(*) FROM quality_checks q NOT INDEXED WHERE "
      "q.article_id=a.id AND q.passed=0) AS failed_checks,s.name AS site_name FROM articles a "
      "NOT INDEXED JOIN sites s ON s.id=a.site_id ORDER BY a.id DESC");
  // The 40 rows above and the one from the set-up.
  ASSERT_EQ(listed.size(), 41u);
  // Comparing the text is stricter than comparing the values: as json values 70 and 70.0 are
  // equal, but they print differently.
  EXPECT_EQ(listed.dump(), tables.dump());
  // Guards against a comparison that holds only because both sides count nothing. The rows above
  // contain 32 failed checks.
  int failed = 0;
  for (const auto& a : listed) failed += a["failed_checks"].get<int>();
  EXPECT_GT(failed, 10);
}

// A member left out of the edit means "keep", which is different from a member sent as null or
// empty.
TEST_F(ArticlesTest, UpdateWritesOnlyPresentMembers) {
  ok("update_article", {{"article", {{"id", 1}, {"title", "New"}}}});
  auto a = article();
  EXPECT_EQ(a["title"], "New");
  EXPECT_EQ(a["content"], "<p>Body</p>");  // absent: kept
  EXPECT_EQ(a["publish_at"], "2026-01-01");
  EXPECT_EQ(a["category_id"], 4);
  EXPECT_EQ(events(), 1);
}

TEST_F(ArticlesTest, UpdateFieldForms) {
  // One edit of a single member: what is sent, and what the column must then hold.
  struct Case {
    const char* member;
    json value;
    const char* column;
    json stored;
  };
  // The forms are not treated alike. For the two lists, an array is stored as its JSON text, other
  // text goes in unchanged, and empty text keeps the old value; to clear secondary_keywords one
  // sends an empty array, since null keeps it too. For publish_at, null clears and empty text is
  // stored as such. A category_id sent as text becomes null, even "4", and a null title becomes
  // empty text.
  const Case cases[] = {
      {"secondary_keywords", json::array({"x", "y"}), "secondary_keywords", R"(["x","y"])"},
      {"secondary_keywords", "not json", "secondary_keywords", "not json"},
      {"secondary_keywords", "", "secondary_keywords", R"(["a"])"},
      {"secondary_keywords", nullptr, "secondary_keywords", R"(["a"])"},
      {"secondary_keywords", json::array(), "secondary_keywords", "[]"},
      {"faq_items", "", "faq_items", R"([{"q":1}])"},
      {"article_type", "", "article_type", "pillar"},
      {"article_type", "odd", "article_type", "odd"},
      {"publish_at", nullptr, "publish_at", nullptr},
      {"publish_at", "", "publish_at", ""},
      {"category_id", "4", "category_id", nullptr},
      {"category_id", 7, "category_id", 7},
      {"title", nullptr, "title", ""},
  };
  for (const auto& c : cases) {
    // Restores the starting values before each case, so that a "kept" result cannot come from the
    // case before it.
    exec(
        "UPDATE articles SET secondary_keywords='[\"a\"]', faq_items='[{\"q\":1}]', "
        "article_type='pillar', publish_at='2026-01-01', category_id=4, title='T' WHERE id=1");
    ok("update_article", {{"article", {{"id", 1}, {c.member, c.value}}}});
    EXPECT_EQ(article()[c.column], c.stored) << c.member << " = " << c.value.dump();
  }
  // These columns were in none of the edits, so they must have survived all of them.
  auto a = article();
  EXPECT_EQ(a["status"], "draft");
  EXPECT_EQ(a["brief_id"], 5);
  EXPECT_EQ(a["featured_image"], "img.png");
}

TEST_F(ArticlesTest, UpdateErrors) {
  // The id has to be a whole number: text, a fraction, null, no id at all and an edit that is not
  // an object all get the same answer.
  for (json bad : {json{{"id", "1"}}, json{{"id", 1.5}}, json{{"title", "x"}}, json("text"),
                   json{{"id", nullptr}}}) {
    EXPECT_EQ(fails("update_article", {{"article", bad}}), "Missing id") << bad.dump();
  }
  // A well-formed id without a row gets its own message, so the two mistakes can be told apart.
  EXPECT_EQ(fails("update_article", {{"article", {{"id", 77}, {"title", "x"}}}}),
            "Article not found");
  EXPECT_EQ(events(), 0);
}

// A publish date before the year 2000 (a half-emptied date field gives year 2) or no date at all
// is refused with the field and its range, and nothing of that edit is stored.
TEST_F(ArticlesTest, UpdateRefusesPublishDatesOutOfRange) {
  // Besides years outside the range, this covers a month 13 and a time without seconds, which is
  // refused although its year is fine.
  const char* refused[] = {
      "0002-03-04T05:06:00.000Z",    "1999-12-31 23:59:59", "tomorrow",
      "+010000-01-01T00:00:00.000Z", "2026-13-01",          "2099-01-01T10:00Z"};
  for (const char* at : refused) {
    EXPECT_EQ(fails("update_article",
                    {{"article", {{"id", 1}, {"title", "Changed"}, {"publish_at", at}}}}),
              "Publish date must be a date from 2000-01-01 to 9999-12-31")
        << at;
    // The title came in the same edit with a valid value, so finding it unchanged shows that the
    // edit is refused as a whole.
    auto a = article();
    EXPECT_EQ(a["publish_at"], "2026-01-01") << at;
    EXPECT_EQ(a["title"], "T") << at;
  }
  EXPECT_EQ(events(), 0);
  // Both ends of the range are included. A date alone, a space in place of the T and fractions of
  // a second are accepted, and the text is stored exactly as sent, not normalised.
  for (const char* at : {"2000-01-01T00:00:00.000Z", "2026-12-14T13:56:00.000Z", "2027-02-03",
                         "2099-01-01 10:00:00.5", "9999-12-31T23:59:59"}) {
    ok("update_article", {{"article", {{"id", 1}, {"publish_at", at}}}});
    EXPECT_EQ(article()["publish_at"], at);
  }
}

TEST_F(ArticlesTest, UpdateSanitisesContent) {
  ok("update_article",
     {{"article", {{"id", 1}, {"content", "<p onclick=\"x()\">Hi</p><script>alert(1)</script>"}}}});
  // The markup is searched for rather than compared whole, so the test does not depend on how the
  // sanitiser writes out the rest.
  auto content = article()["content"].get<std::string>();
  EXPECT_EQ(content.find("<script"), std::string::npos);
  EXPECT_EQ(content.find("onclick"), std::string::npos);
  EXPECT_NE(content.find("Hi"), std::string::npos);
}

// Valid and sloppy articles are stored and read back whole. Input the sanitiser refuses (500
// distinct formatting elements re-created in every paragraph: some 15,000 times its size; more
// than article HTML may hold, plain or not) is refused with its text, and nothing of that edit is
// stored.
TEST_F(ArticlesTest, UpdateStoresArticlesWholeOrRefusesThem) {
  for (const auto& [name, html] : testsupport::valid_article_shapes()) {
    ok("update_article", {{"article", {{"id", 1}, {"content", html}}}});
    // EXPECT_TRUE with == keeps a failure short: it prints the name of the shape, not two whole
    // articles.
    EXPECT_TRUE(ok("get_article", {{"id", 1}})["content"] == html) << name;
  }
  // The loop left its last shape in the row and raised the events count, so both starting points
  // are set anew for the refusals.
  exec("UPDATE articles SET content='<p>Body</p>' WHERE id=1");
  const int before = events();
  std::string b500 = "<p>";
  // The numbered attribute makes each element different. HTML parsers re-create at most three
  // identical formatting elements, so plain repeated tags would not grow this way.
  for (int i = 0; i < 500; ++i) b500 += "<b a" + std::to_string(i) + ">";
  b500 += "x";
  while (b500.size() < 100'000) b500 += "</p><p>x";
  // Each loop stops at the first size above the limit, so these inputs are too large by a few
  // bytes only. This one leaves its paragraphs open, the next closes them.
  std::string large;
  while (large.size() <= sanitize::kMaxArticleBytes) large += "<p>a";
  std::string plain_large;
  while (plain_large.size() <= sanitize::kMaxArticleBytes) plain_large += "<p>a</p>";
  for (const auto& [html, error] :
       {std::pair{b500, sanitize::kTooComplex}, std::pair{large, sanitize::kTooLarge},
        std::pair{plain_large, sanitize::kTooLarge}}) {
    EXPECT_EQ(fails("update_article",
                    {{"article", {{"id", 1}, {"title", "Changed"}, {"content", html}}}}),
              error);
    EXPECT_EQ(article()["title"], "T");
    EXPECT_EQ(article()["content"], "<p>Body</p>");
  }
  EXPECT_EQ(events(), before);
}

TEST_F(ArticlesTest, DeleteCascades) {
  exec(
      "INSERT INTO quality_checks (article_id, check_type, score, passed) VALUES "
      "(1,'seo_score',10,0)");
  exec("INSERT INTO translations (article_id, language) VALUES (1,'en')");
  ok("delete_article", {{"id", 1}});
  // Deleting an article that is already gone succeeds too, and it still counts as an event, hence
  // the 2 below.
  ok("delete_article", {{"id", 1}});
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM quality_checks")[0]["n"], 0);
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM translations")[0]["n"], 0);
  EXPECT_EQ(events(), 2);
}

TEST_F(ArticlesTest, GetQualityOrderAndLogs) {
  // Deliberately not in alphabetical order, so the sorted answer cannot be mere insertion order.
  const char* types[] = {"tone_of_voice",       "seo_score",           "ai_detection",
                         "readability",         "information_density", "eeat_compliance",
                         "content_completeness"};
  for (const char* t : types)
    exec(
        "INSERT INTO quality_checks (article_id, check_type, score, passed, details) VALUES "
        "(1, ?1, 75.5, 1, '{\"a\":1}')",
        {t});
  auto q = ok("get_quality", {{"id", 1}});
  ASSERT_EQ(q.size(), 7u);
  EXPECT_EQ(q[0]["check_type"], "ai_detection");
  EXPECT_EQ(q[6]["check_type"], "tone_of_voice");
  // The details come back as the stored text, not as a parsed object.
  EXPECT_EQ(q[0]["details"], "{\"a\":1}");
  EXPECT_EQ(q[0]["score"], 75.5);
  // An article without checks, even one that does not exist, gives an empty list and not an error.
  EXPECT_EQ(ok("get_quality", {{"id", 2}}), json::array());

  {
    // The lock lives only in this block, so it is released before list_logs is called.
    auto lk = db_->lock();
    for (int i = 0; i < 250; ++i)
      db::log(lk, i % 2 ? std::optional<std::int64_t>(1) : std::nullopt, "l" + std::to_string(i));
  }
  auto logs = ok("list_logs");
  // Only the latest 100 of the 250 lines are sent, newest first. Even numbers were logged without
  // a brief, so l248 in second place has a null brief_id.
  ASSERT_EQ(logs.size(), 100u);
  EXPECT_EQ(logs[0]["message"], "l249");
  EXPECT_TRUE(logs[1]["brief_id"].is_null());
  EXPECT_EQ(logs[0].size(), 4u);
}

/*
 * Covers briefs from the typed lines they start as to their removal. The parser is tested
 * directly; the remaining tests add briefs through the add_briefs command, adjust rows with SQL
 * where a state is needed, and then check both the answers of the commands and the tables. Keyword
 * registry, logs, articles and quality checks come in wherever a brief is linked to them. Tests
 * name rows by fixed ids, so the order in which briefs are added matters.
 */
#include "store/records.h"
#include "support/fixture.h"

using nlohmann::json;
using testsupport::StoreTest;

TEST(BriefLines, Parsing) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> want;  // keyword, title
  };
  // A line splits at its first bar only, and both halves are trimmed, Unicode spaces included.
  // Without a bar the text serves as keyword and title alike; with one, an empty half stays empty
  // and is not filled from the other. Blank lines give no entry.
  const Case cases[] = {
      {"best dog food", {{"best dog food", "best dog food"}}},
      {"dog toys | The 10 best dog toys", {{"dog toys", "The 10 best dog toys"}}},
      {"a | b | c", {{"a", "b | c"}}},
      {"| Title", {{"", "Title"}}},
      {"kw |", {{"kw", ""}}},
      {"   \t ", {}},
      {"one\r\n\r\ntwo | 2\r\n", {{"one", "one"}, {"two", "2"}}},
      {"\u00a0spaced\u3000", {{"spaced", "spaced"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto got = lib::parse_brief_lines(c.text);
    // Stops the test on a wrong count, because the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].focus_keyword, c.want[i].first) << c.text;
      EXPECT_EQ(got[i].title, c.want[i].second) << c.text;
    }
  }
}

class BriefsTest : public StoreTest {
 protected:
  // Adds one brief for each non-blank line and returns the command's answer, which is the number
  // of briefs made. It goes through ok, so batches expected to fail must call the command
  // themselves.
  json add(std::int64_t site, const std::string& lines, json extra = json::object()) {
    json args = {{"siteId", site},
                 {"lines", lines},
                 {"articleType", "general"},
                 {"contentIntent", "informational"},
                 {"schedule", false}};
    // Members in extra replace the defaults of the same name and add new ones, so a test states
    // only what differs, such as templateId.
    args.update(extra);
    return ok("add_briefs", args);
  }
};

TEST_F(BriefsTest, AddBriefsCreatesAndRegisters) {
  auto site = make_site();
  EXPECT_EQ(add(site, "best dog food\n\nDog Toys | The 10 best dog toys"), 2);
  // One event for the whole batch, not one for each brief.
  EXPECT_EQ(events(), 1);
  auto b = query("SELECT * FROM briefs ORDER BY id");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1]["focus_keyword"], "Dog Toys");
  EXPECT_EQ(b[1]["title"], "The 10 best dog toys");
  EXPECT_EQ(b[1]["status"], "pending");
  EXPECT_EQ(b[1]["brief_content"], "{}");
  EXPECT_TRUE(b[1]["template_id"].is_null());
  auto reg = query("SELECT keyword, type, brief_id FROM keyword_registry ORDER BY id");
  // The registry holds the keyword in lower case, while the brief keeps it as typed. That is why
  // "DOG TOYS" below meets the same entry.
  EXPECT_EQ(reg[1]["keyword"], "dog toys");
  EXPECT_EQ(reg[1]["brief_id"], b[1]["id"]);

  // An already registered keyword keeps its first owner; the brief is still made.
  EXPECT_EQ(add(site, "DOG TOYS", {{"articleType", "pilar"}, {"templateId", 3}}), 1);
  reg = query("SELECT brief_id FROM keyword_registry WHERE keyword='dog toys'");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0]["brief_id"], b[1]["id"]);
  auto last = query("SELECT article_type, template_id FROM briefs ORDER BY id DESC LIMIT 1")[0];
  // The type is stored as sent, without a check against known types.
  EXPECT_EQ(last["article_type"], "pilar");
  EXPECT_EQ(last["template_id"], 3);
}

TEST_F(BriefsTest, AddBriefsEdges) {
  auto site = make_site();
  // Lines with nothing in them are not an error: the answer is 0, and the event is still raised.
  EXPECT_EQ(add(site, " \n\r\n", {{"schedule", true}}), 0);
  EXPECT_EQ(events(), 1);
  // Unknown site: the foreign key refuses and the whole batch is rolled back.
  auto err = fails("add_briefs", {{"siteId", 99},
                                  {"lines", "a\nb"},
                                  {"articleType", "general"},
                                  {"contentIntent", "informational"},
                                  {"schedule", false}});
  EXPECT_EQ(err, "The field site_id refers to an entry that does not exist");
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM briefs")[0]["n"], 0);
  EXPECT_EQ(events(), 1);
}

TEST_F(BriefsTest, ListBriefsFiltersAndOrder) {
  auto s1 = make_site("One");
  auto s2 = make_site("Two");
  add(s1, "alpha | Alpha Title\nbeta | Beta 100%\ngamma_x");
  add(s2, "delta");
  // Briefs 1 to 3 belong to the first site and 4 to the second. Brief 2 is scheduled a day before
  // brief 1, so that order by date and order by id disagree; 3 and 4 have no date.
  exec("UPDATE briefs SET scheduled_at='2026-01-03T09:00:00+00:00' WHERE id=1");
  exec("UPDATE briefs SET scheduled_at='2026-01-02T09:00:00+00:00' WHERE id=2");
  exec("UPDATE briefs SET status='failed' WHERE id=4");

  // Reduces the rows to their ids in the order received, so one comparison checks both the filter
  // and the sorting.
  auto ids = [](const json& rows) {
    std::vector<std::int64_t> out;
    for (auto& r : rows) out.push_back(r["id"].get<std::int64_t>());
    return out;
  };
  // Scheduled briefs come first, earliest date leading, then those without a date, newest id
  // first.
  EXPECT_EQ(ids(ok("list_briefs")), (std::vector<std::int64_t>{2, 1, 4, 3}));
  // A null status and an empty search both mean no filter. An empty status, tried further down,
  // does filter and matches nothing.
  EXPECT_EQ(ids(ok("list_briefs", {{"status", nullptr}, {"search", ""}})),
            (std::vector<std::int64_t>{2, 1, 4, 3}));
  EXPECT_EQ(ids(ok("list_briefs", {{"siteId", s2}})), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(ids(ok("list_briefs", {{"status", "failed"}})), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(ids(ok("list_briefs", {{"status", ""}})), (std::vector<std::int64_t>{}));
  // The search ignores case.
  EXPECT_EQ(ids(ok("list_briefs", {{"search", "ALPHA"}})), (std::vector<std::int64_t>{1}));
  // Taken literally, the sign would match only "Beta 100%"; as a wildcard it matches all four.
  EXPECT_EQ(ids(ok("list_briefs", {{"search", "%"}})).size(), 4u);  // wildcards keep their meaning
  EXPECT_EQ(ids(ok("list_briefs", {{"search", "a_x"}})), (std::vector<std::int64_t>{3}));

  auto row = ok("list_briefs", {{"siteId", s2}})[0];
  EXPECT_EQ(row["site_name"], "Two");
  // A brief without a cluster or an article still appears in the list, with null in the joined
  // columns and a failed count of 0.
  EXPECT_TRUE(row["cluster_name"].is_null());
  EXPECT_TRUE(row["quality_score"].is_null());
  EXPECT_EQ(row["failed_checks"], 0);

  // The work a pass kept is the pipeline's: never sent to the screens.
  exec("UPDATE briefs SET pending_article='{\"html\":\"x\"}', pending_run='{\"done\":1}'");
  // Both ways of reading a brief are checked, as each could leak the columns on its own. The title
  // check shows that the object really is a brief and not an empty answer.
  for (const json& brief : {ok("list_briefs")[0], ok("get_brief", {{"id", 1}})["brief"]}) {
    EXPECT_FALSE(brief.contains("pending_article")) << brief.dump();
    EXPECT_FALSE(brief.contains("pending_run")) << brief.dump();
    EXPECT_TRUE(brief.contains("title"));
  }
}

TEST_F(BriefsTest, ListBriefsJoinsArticleScores) {
  auto site = make_site();
  add(site, "kw");
  // The first article in a fresh database gets id 1, which the statements below use.
  exec("INSERT INTO articles (site_id, title, quality_score) VALUES (?1, 'a', 81.5)", {site});
  exec("UPDATE briefs SET article_id=1");
  // Two of the three checks fail, and only those are counted.
  exec(
      "INSERT INTO quality_checks (article_id, check_type, score, passed) VALUES "
      "(1,'seo_score',50,0),(1,'readability',60,0),(1,'ai_detection',90,1)");
  auto row = ok("list_briefs")[0];
  EXPECT_EQ(row["quality_score"], 81.5);
  EXPECT_EQ(row["failed_checks"], 2);
  ok("delete_article", {{"id", 1}});
  row = ok("list_briefs")[0];
  EXPECT_TRUE(row["quality_score"].is_null());
  EXPECT_EQ(row["failed_checks"], 0);
  // The brief no longer names the removed article, so the queue offers no "Article" button.
  EXPECT_TRUE(row["article_id"].is_null());
}

TEST_F(BriefsTest, ListBriefsLimit) {
  auto site = make_site();
  std::string lines;
  // One more than the list returns, so the limit itself is what is tested.
  for (int i = 0; i < 501; ++i) lines += "kw" + std::to_string(i) + "\n";
  add(site, lines);
  EXPECT_EQ(ok("list_briefs").size(), 500u);
}

TEST_F(BriefsTest, GetBriefWithLogs) {
  auto site = make_site("S");
  add(site, "kw");
  {
    auto lk = db_->lock();
    for (int i = 0; i < 70; ++i) db::log(lk, 1, "line " + std::to_string(i));
    // The newest line of all belongs to another brief, so it would come first if the logs were not
    // filtered.
    db::log(lk, 2, "other brief");
  }
  auto d = ok("get_brief", {{"id", 1}});
  EXPECT_EQ(d["brief"]["site_name"], "S");
  ASSERT_EQ(d["logs"].size(), 50u);
  EXPECT_EQ(d["logs"][0]["message"], "line 69");
  EXPECT_EQ(d["logs"][0].size(), 2u);  // message and created_at only
  EXPECT_EQ(fails("get_brief", {{"id", 5}}), "Brief not found");
}

TEST_F(BriefsTest, UpdateBrief) {
  auto site = make_site();
  add(site, "kw");
  // The outline is not part of the edit, so it shows whether the update merges into the stored
  // object or replaces it. The old title must give way to the new one.
  exec(R"(UPDATE briefs SET brief_content='{"outline":["x"],"title":"old"}')");
  ok("update_brief", {{"id", 1},
                      {"title", "New"},
                      {"focusKeyword", "Focus"},
                      {"secondaryKeywords", json::array()},
                      {"instructions", "Be brief"}});
  auto b = query("SELECT * FROM briefs")[0];
  EXPECT_EQ(b["title"], "New");
  // The keywords are kept twice, as JSON text in their own column and as an array inside
  // brief_content, and an update has to change both. An empty array is stored as such and does not
  // mean "keep".
  EXPECT_EQ(b["secondary_keywords"], "[]");
  auto content = json::parse(b["brief_content"].get<std::string>());
  EXPECT_EQ(content, json::parse(R"({"focus_keyword":"Focus","instructions":"Be brief",
      "outline":["x"],"secondary_keywords":[],"title":"New"})"));
  ok("update_brief", {{"id", 1},
                      {"title", "New"},
                      {"focusKeyword", "Focus"},
                      {"secondaryKeywords", {"a b", "c"}},
                      {"instructions", ""}});
  b = query("SELECT * FROM briefs")[0];
  EXPECT_EQ(b["secondary_keywords"], R"(["a b","c"])");
  EXPECT_EQ(json::parse(b["brief_content"].get<std::string>())["secondary_keywords"],
            json::array({"a b", "c"}));
  // One for the add and one for each of the two updates. The refused update below adds none.
  EXPECT_EQ(events(), 3);
  EXPECT_EQ(fails("update_brief", {{"id", 42},
                                   {"title", ""},
                                   {"focusKeyword", ""},
                                   {"secondaryKeywords", json::array()},
                                   {"instructions", ""}}),
            "Brief not found");
  EXPECT_EQ(events(), 3);
}

TEST_F(BriefsTest, DeleteBriefLeavesLogsAndRegistry) {
  auto site = make_site();
  add(site, "kw");
  {
    auto lk = db_->lock();
    db::log(lk, 1, "made");
  }
  ok("delete_brief", {{"id", 1}});
  // The repeated delete still raises an event, which makes 3 with the add and the first delete.
  ok("delete_brief", {{"id", 1}});  // unknown id: still fine
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM briefs")[0]["n"], 0);
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM logs")[0]["n"], 1);
  // The keyword stays registered after its brief is gone, and the log line stays as well.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM keyword_registry")[0]["n"], 1);
  EXPECT_EQ(events(), 3);
}

// The answers of the reports, the learning dashboard and the quality run over one small stored
// database, compared byte for byte with the answers recorded when the fixture was made. Any
// change of speed, index or connection must leave them as they are.
//
// To record again (only on code whose answers are known good): run this program with
// --gtest_also_run_disabled_tests --gtest_filter='ReportsGolden.DISABLED_Record'; it rewrites
// tests/app/golden/.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/time.h"
#include "store/open.h"
#include "support/files.h"
#include "support/fixture.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Guards the reports, the dashboard and the quality run by replaying fixed commands against stored
// answers. fill() builds the database from literal rows and a seeded generator; the record test
// saves it as reports.db, runs the cases on a copy and writes one JSON line per case. The two
// compare tests work on their own copy of that file, with the clock held at fixture_now(), and
// match line i with case i. A changed case list therefore needs a new recording, while a change in
// fill() has no effect until one is made.
const fs::path kGolden = testsupport::case_dir("app/golden");

// 2024-03-10 01:00:00 UTC: the fixture's metric dates lie around it.
platform::time::TimePoint fixture_now() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1710032400));
}

// One call to replay. Both members also go into the recorded line, so changing an argument changes
// the expected text even where the answer stays the same.
struct Case {
  std::string command;
  json args;
};

// Read-only commands: they run one after the other on one copy of the fixture.
std::vector<Case> report_cases() {
  // Site 99 and id 999 are not in the fixture, so the answers for unknown ids are pinned along
  // with the normal ones.
  std::vector<Case> out;
  // json(nullptr) sends "days" as an explicit null, while the call for site 99 below leaves the
  // key out; the two are separate inputs.
  for (json days : {json(7), json(30), json(90), json(nullptr)})
    out.push_back({"analytics_overview", {{"siteId", 1}, {"days", days}}});
  out.push_back({"analytics_overview", {{"siteId", 2}, {"days", 90}}});
  out.push_back({"analytics_overview", {{"siteId", 99}}});
  // Article 1 is a pillar and 7 a product, 3 and 6 have query lists, and 14 has neither a score
  // nor metric rows.
  for (int id : {1, 3, 6, 7, 14, 999})
    out.push_back({"analytics_article", {{"articleId", id}, {"days", id == 6 ? 30 : 90}}});
  for (json days : {json(7), json(30), json(90)})
    out.push_back({"analytics_cluster_roi", {{"siteId", 1}, {"days", days}}});
  out.push_back({"analytics_cluster_roi", {{"siteId", 2}}});
  out.push_back({"analytics_cluster_roi", {{"siteId", 99}}});
  // Cluster 3 exists but holds no article, and cluster 4 belongs to site 2.
  for (int id : {1, 2, 3, 4, 999})
    out.push_back({"analytics_cluster_detail", {{"clusterId", id}, {"days", 90}}});
  for (int id : {1, 2}) out.push_back({"analytics_status", {{"siteId", id}}});
  for (json site : {json(1), json(2), json(nullptr), json(99)})
    out.push_back({"learning_overview", {{"siteId", site}}});
  return out;
}

// Picks articles that differ in kind: 1 and 3 are pillars, 7 is a product, 13 has an empty body,
// and 15, 16 and 18 are Dutch, the last without a cluster. Id 999 pins the answer for an article
// that does not exist.
std::vector<Case> quality_cases() {
  std::vector<Case> out;
  for (int id : {1, 2, 3, 7, 13, 15, 16, 18}) out.push_back({"check_quality", {{"id", id}}});
  out.push_back({"check_quality", {{"id", 999}}});
  return out;
}

// A small deterministic generator, so a new recording fills the same values.
struct Lcg {
  // The whole state of the generator. The same seed and the same sequence of calls give the same
  // values, so one extra draw shifts what follows it.
  std::uint64_t s;
  int next(int n) {
    // Unsigned arithmetic wraps at 64 bits by definition, which keeps the sequence equal on each
    // platform. The shift drops the weak low bits of such a generator; the result lies in 0 to
    // n-1, and n must be above zero.
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((s >> 33) % static_cast<std::uint64_t>(n));
  }
};

std::string day(int days_before) {
  // Counts from the same date as fixture_now(), so the two must move together. day(10) is
  // 2024-02-29, and a negative count lies ahead: day(-1) is 2024-03-11.
  return *platform::time::add_days_to_date("2024-03-10", -days_before);
}

// Article bodies with headings, lists, links, figures and phrases every check reacts to.
std::string english_body(int i, const std::string& keyword) {
  static const char* sentences[] = {
      "Choosing the right garden chair starts with the space you have and how you use it.",
      "In addition, teak and aluminium frames last for years with very little care.",
      "Furthermore, a cushion in a washable cover keeps the seat comfortable all summer.",
      "Research from the Royal Horticultural Society shows that 62% of gardeners sit outside "
      "daily.",
      "We tested twelve models over three months in rain, sun and frost.",
      "In today's fast-paced world, it is important to note that comfort matters.",
      "The price ranges from 40 to 400 euros, depending on wood and finish.",
      "Cheap chairs often crack after one winter, so check the joints first.",
      "Fold the chair flat and store it in a dry shed when autumn comes.",
      "Our editors have written about outdoor furniture since 2015."};
  std::ostringstream o;
  o << "<p>Looking for " << keyword << "? " << sentences[0] << " " << sentences[i % 10] << "</p>";
  // There are 4 to 6 sections, so h reaches 3 in each body and the list, the subheading and the
  // figure below are present whatever i is.
  for (int h = 0; h < 4 + i % 3; ++h) {
    o << "<h2>" << (h == 0 ? keyword : std::string("Section ") + std::to_string(h + 1)) << "</h2>";
    for (int p = 0; p < 3; ++p) {
      o << "<p>";
      // The sum walks through the ten sentences from a start that depends on section, paragraph
      // and article. With i=1, h=1, p=2 the start is 7+6+1=14, which gives sentences 4, 5, 6 and
      // 7.
      for (int s = 0; s < 4; ++s) o << sentences[(h * 7 + p * 3 + s + i) % 10] << " ";
      // The middle paragraph of a section has one internal and one external link. h+2 runs from 2
      // to at most 7, so the internal links point at slugs that fill() creates.
      if (p == 1)
        o << "Read our <a href=\"https://golden.test/blog/article-" << (h + 2)
          << "/\">guide</a> or the <a href=\"https://www.rhs.org.uk/garden\">RHS advice</a>.";
      o << "</p>";
    }
    if (h == 1) o << "<ul><li>Teak</li><li>Aluminium</li><li>Recycled plastic</li></ul>";
    if (h == 2) o << "<h3>Care and cleaning</h3><p>" << sentences[8] << "</p>";
    if (h == 3)
      o << "<figure><img src=\"https://golden.test/chair.jpg\" alt=\"A teak garden chair\">"
           "</figure>";
  }
  o << "<h2>FAQ</h2><h3>How long does a garden chair last?</h3><p>" << sentences[1] << "</p>";
  return o.str();
}

std::string dutch_body(int i) {
  static const char* paragraphs[] = {
      "<p>Daarnaast is het weer mooi vandaag. De zon schijnt.</p>",
      "<p>Maar liefst 30% van de honden is te zwaar, volgens de Dierenarts Vereniging. Kies voor "
      "voer met de juiste voedingswaarde, bijvoorbeeld met vis.</p>",
      "<h2>Wat is een elektrische fiets</h2><p>Wat is een elektrische fiets? Het is een fiets met "
      "een motor die je helpt bij het trappen.</p>",
      "<p>Steeds meer mensen kiezen een fiets, dat weten we allemaal wel zeker nu hier.</p>",
      "<h3>Accu en bereik</h3><p>De accu gaat lang mee. Het bereik hangt af van de accu, de "
      "ondersteuning en het gewicht: gemiddeld 60 kilometer.</p>",
      "<p>Goedkoop is niet altijd slecht: een goede fiets kopen kan ook voor weinig geld.</p>",
      "<ul><li>Let op de kosten per maand</li><li>Kies kwaliteit</li></ul>",
      "<p>Tot slot: in 2023 verschenen nieuwe richtlijnen van de fietsbond.</p>"};
  std::string out;
  // The step 3 shares no factor with 8, so eight steps in a row visit the eight paragraphs once.
  // Body 0 has six and repeats none; body 1 has nine, so its first paragraph, index 1, returns at
  // the end.
  for (int p = 0; p < 6 + i * 3; ++p) out += paragraphs[(p * 3 + i) % 8];
  return out;
}

void fill(db::Conn& c) {
  // One generator serves the query lists, the metric rows and the embeddings, in that order.
  // Moving one of these blocks changes the values of the others at the next recording.
  Lcg rng{37};
  db::Transaction tx(c);
  // The braces decide the JSON kind: a list made up of pairs that start with a string becomes an
  // object, while a plain list of two or more strings becomes an array.
  const json tone_en = {{"formality", "casual"},
                        {"audience_type", "home owners"},
                        {"writing_style", "practical"},
                        {"tone_descriptors", {"friendly", "expert"}},
                        {"forbidden_words", {"cheap", "In today's fast-paced world"}},
                        {"preferred_vocabulary", {"durable", "comfortable", "teak"}}};
  // cost_per_pillar is a string and cost_per_article a number, so both forms of a cost reach the
  // reports. Site 2 below has neither roi_config nor ga4.
  const json site1 = {{"tone_of_voice", tone_en},
                      {"roi_config",
                       {{"conversion_value", 12.5},
                        {"cost_per_article", 0.5},
                        {"cost_per_pillar", "2"},
                        {"currency", "usd"}}},
                      {"ga4",
                       {{"property_id", "123"},
                        {"search_console_url", "sc-domain:golden.test"},
                        {"sync_status", "ok"},
                        {"last_synced_at", "2024-03-09T03:00:00+00:00"}}}};
  const json site2 = {{"tone_of_voice",
                       {{"formality", "formal"},
                        {"forbidden_words", {"goedkoop", "Cheap"}},
                        {"preferred_vocabulary", {"kwaliteit", "garantie"}}}}};
  c.run("INSERT INTO sites (name, domain, language, settings) VALUES (?1, ?2, ?3, ?4)",
        {"Golden Garden", "golden.test", "en", site1.dump()});
  // ?3 is bound twice: "nl" is both the language and the country.
  c.run("INSERT INTO sites (name, domain, language, country, settings) VALUES (?1,?2,?3,?3,?4)",
        {"Fietsen NL", "fiets.test", "nl", site2.dump()});
  // Later rows refer to clusters by number, so insert order matters: Alpha is 1, beta 2, Gamma 3
  // and Fiets 4.
  for (const char* name : {"Alpha", "beta", "Gamma"})
    c.run("INSERT INTO clusters (site_id, name, slug) VALUES (1, ?1, lower(?1))", {name});
  c.run("INSERT INTO clusters (site_id, name, slug) VALUES (2, 'Fiets', 'fiets')");

  // Site 1: articles 1..14; article 14 is not scored yet.
  const std::vector<json> clusters = {1, 1, 2, 2, 1, nullptr, 2, 1, nullptr, 2, 1, 2, nullptr, 1};
  const char* intents[] = {"informational", "commercial", "transactional"};
  const char* keywords[] = {"garden chairs", "teak garden chair", "folding chair",
                            "best garden bench"};
  for (int i = 1; i <= 14; ++i) {
    const std::string kw = keywords[i % 4];
    const std::string type = i == 1 || i == 3 ? "pillar" : i == 7 ? "product" : "cluster";
    // Article 1 gets 55+7+0.5=62.5 and article 11 gets 55+37+0.5=92.5, so the scores fall on both
    // sides of the quality_threshold of 72 set below.
    const json score = i == 14 ? json(nullptr) : json(55 + (i * 7) % 40 + 0.5 * (i % 2));
    // Articles are about a week apart, oldest first. Article 1 is 7*15+1=106 days back, at
    // 01:11:00, and article 14 is 16 days back. The single digits from the remainders keep hour
    // and minute valid.
    const std::string created = day(7 * (16 - i) + i % 3) + " 0" + std::to_string(i % 10) + ":1" +
                                std::to_string(i % 6) + ":00";
    c.run(
        "INSERT INTO articles (site_id, title, slug, content, excerpt, meta_title, "
        "meta_description, focus_keyword, secondary_keywords, article_type, faq_items, status, "
        "cluster_id, content_intent, quality_score, wordpress_url, created_at, updated_at) "
        "VALUES (1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?16)",
        {"The " + kw + " guide, part " + std::to_string(i), "article-" + std::to_string(i),
         i == 13 ? std::string() : english_body(i, kw), "All about " + kw + ".",
         kw + " compared | Golden Garden",
         "Which " + kw +
             " suits your garden? We compare durable, comfortable models on price "
             "and care.",
         kw, json::array({"outdoor furniture", "teak", "garden bench"}).dump(), type,
         i % 3 == 0 ? json::array({{{"question", "How long?"}, {"answer", "Years."}}}).dump()
                    : "[]",
         i % 5 == 0 ? "draft" : "published", db::Param::from_json(clusters[i - 1]), intents[i % 3],
         db::Param::from_json(score),
         i % 4 == 0 ? "" : "https://golden.test/blog/article-" + std::to_string(i) + "/", created});
  }
  // Site 2: articles 15..18.
  for (int i = 0; i < 4; ++i)
    c.run(
        "INSERT INTO articles (site_id, title, slug, content, meta_title, meta_description, "
        "focus_keyword, secondary_keywords, article_type, cluster_id, quality_score, "
        "created_at) VALUES (2,?1,?2,?3,?1,?4,?5,?6,'cluster',?7,?8,?9)",
        {"Elektrische fiets kopen " + std::to_string(i), "fiets-" + std::to_string(i),
         dutch_body(i), "Een elektrische fiets kopen? Lees waar je op let bij accu en bereik.",
         "elektrische fiets", json::array({"accu", "bereik"}).dump(),
         i < 2 ? db::Param(4) : db::Param(nullptr), 60.0 + i * 4.25,
         day(3 + 11 * i) + " 12:00:00"});

  // Metric rows of site 1: matched pages, the home page and a tag page; every third day over
  // 200 days, one row after today. Pages 3, 6 and 9 carry query lists.
  auto queries_of = [&](int page) {
    // The list is drawn once per page and then stored in each metric row of that page, so its
    // numbers add up over the days in a report.
    json list = json::array();
    for (int q = 0; q < 3; ++q) {
      json e = {{"query", q == 2 ? "Garden chairs" : "garden chairs " + std::to_string(page + q)},
                {"clicks", rng.next(9)},
                {"impressions", 20 + rng.next(80)},
                {"ctr", rng.next(1000) / 100.0}};
      // The second entry has no position key at all, which is a different input from a position of
      // zero.
      if (q != 1) e["position"] = 1 + rng.next(300) / 10.0;
      // Replaces the whole number by a floating one, which is written as 2.0 in the stored text.
      // The draw above has still been used up, so the sequence does not shift.
      if (q == 1 && page == 6) e["clicks"] = 2.0;
      list.push_back(e);
    }
    return list.dump();
  };
  std::vector<std::string> paths;
  for (int i = 1; i <= 12; ++i) paths.push_back("/blog/article-" + std::to_string(i) + "/");
  paths.push_back("/");
  paths.push_back("/tag/garden/");
  std::vector<std::string> lists(paths.size());
  // p counts from 0, so the pages with a list are 3, 6, 9 and 12. "Garden chairs" occurs in each
  // of these lists, while the numbered queries differ from page to page.
  for (std::size_t p = 0; p < paths.size(); ++p)
    if (p % 3 == 2) lists[p] = queries_of(static_cast<int>(p) + 1);
  // Runs over d = -1, 2, 5 and so on up to 200. The first is the day after the fixture's today,
  // and a window of the last 7 days meets just d = 2 and d = 5.
  for (int d = -1; d <= 200; d += 3) {
    for (std::size_t p = 0; p < paths.size(); ++p) {
      // Leaves gaps of about one row in five, so pages do not share the same set of dates.
      if (rng.next(5) == 0) continue;
      // When false, the row has zero clicks and impressions and a null position and ctr, as a day
      // without search data.
      const bool sc = rng.next(4) != 0;
      // 0 stores a null position and 1 stores 0.0; the other values give 1.0 to 40.9.
      const int pos = rng.next(6);
      // Values in a braced list are evaluated from left to right, so the draws happen in the order
      // written. Skipped branches draw nothing, so reordering these values would change the rows
      // that follow.
      c.run(
          "INSERT INTO analytics_metrics (site_id, article_id, date, page_path, pageviews, "
          "sessions, users, avg_session_duration, bounce_rate, conversions, clicks, impressions, "
          "avg_position, ctr, search_queries) VALUES (1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,"
          "?13,?14)",
          {p < 12 ? db::Param(static_cast<int>(p) + 1) : db::Param(nullptr), day(d), paths[p],
           rng.next(120), rng.next(80), rng.next(70), rng.next(30000) / 100.0,
           rng.next(10000) / 100.0, rng.next(4), sc ? rng.next(40) : 0, sc ? rng.next(900) : 0,
           !sc || pos == 0 ? db::Param(nullptr)
                           : db::Param(pos == 1 ? 0.0 : 1 + rng.next(400) / 10.0),
           sc ? db::Param(rng.next(2000) / 100.0) : db::Param(nullptr),
           lists[p].empty() ? db::Param(nullptr) : db::Param(lists[p])});
    }
  }
  c.run(
      "INSERT INTO analytics_metrics (site_id, article_id, date, page_path, pageviews, clicks, "
      "impressions, avg_position) VALUES (2, 15, ?1, '/fiets-0/', 14, 3, 40, 6.25)",
      {day(2)});

  // Lessons of both sites and of no site, with small embeddings that the dashboard never shows.
  struct L {
    // Null stands for a lesson that belongs to no site.
    json site;
    const char* status;
    // used and sum become used_n and score_sum. The first lesson has 164.5 over 2 uses, a mean of
    // 82.25; the candidates have zero uses, so they have no mean.
    int enabled, used;
    double sum;
    const char* note;
  };
  const std::vector<L> lessons = {
      {1, "active", 1, 2, 164.5, ""},       {1, "active", 1, 7, 469.0, ""},
      {1, "candidate", 1, 0, 0, ""},        {1, "active", 0, 9, 540.0, "auto-disabled"},
      {nullptr, "active", 1, 3, 250.5, ""}, {nullptr, "candidate", 0, 0, 0, ""},
      {2, "active", 1, 4, 301.0, ""},       {1, "active", 1, 2, 170.0, ""}};
  for (std::size_t i = 0; i < lessons.size(); ++i) {
    const auto& l = lessons[i];
    std::vector<std::uint8_t> blob(64);
    for (auto& b : blob) b = static_cast<std::uint8_t>(rng.next(256));
    c.run(
        "INSERT INTO lessons (site_id, language, article_type, rule, rationale, check_type, "
        "source, status, enabled, confirmations, embedding, used_n, score_sum, note, "
        "created_at) VALUES (?1,?2,'',?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)",
        {db::Param::from_json(l.site), i % 2 ? "en" : "", "Rule " + std::to_string(i + 1),
         "Because of check " + std::to_string(i), i % 3 ? "seo_score" : "readability",
         i % 4 == 3 ? "feedback" : "quality", l.status, l.enabled, 1 + static_cast<int>(i % 3),
         db::Blob{blob}, l.used, l.sum, l.note, day(40 - static_cast<int>(i) * 4) + " 08:00:00"});
  }
  // These pairs rely on ids given in insert order. They are not tied to used_n: lesson 2 has a
  // count of 7 but two rows here.
  for (auto [article, lesson] :
       std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {4, 2}, {5, 5}, {8, 1}, {9, 8}, {15, 7}})
    c.run("INSERT INTO lesson_usage (article_id, lesson_id) VALUES (?1, ?2)", {article, lesson});
  c.run(
      "INSERT INTO prompt_history (site_id, old_text, new_text, applied_at, rolled_back) VALUES "
      "(1, '', 'Write shorter sentences.', ?1, 1), (1, 'Write shorter sentences.', 'Cite "
      "sources.', ?2, 0), (NULL, '', 'Global rule.', ?3, 0)",
      {day(60) + " 10:00:00", day(20) + " 10:00:00", day(30) + " 09:00:00"});
  c.run(
      "INSERT INTO prompt_suggestions (site_id, current_text, proposed_text, reason, status, "
      "created_at) VALUES (1, '', 'Use the keyword early.', 'Lessons 1 and 2', 'pending', ?1), "
      "(1, 'x', 'y', '', 'dismissed', ?2), (NULL, '', 'Global proposal.', 'r', 'applied', ?3)",
      {day(10) + " 07:00:00", day(5) + " 07:00:00", day(15) + " 07:00:00"});
  c.run("INSERT INTO settings (key, value) VALUES ('quality_threshold', '72')");
  // The commit has to come before the caller's VACUUM, which SQLite refuses inside an open
  // transaction.
  tx.commit();
}

std::string line_of(const Case& k, const command::Answer& a) {
  // Object keys are written in sorted order and line breaks inside strings are escaped, so equal
  // answers give equal text and a case takes exactly one line.
  return json{{"command", k.command}, {"args", k.args}, {"ok", a.ok}, {"value", a.value}}.dump();
}

// A file that cannot be opened gives an empty list, which the size check in expect_recorded() then
// reports.
std::vector<std::string> read_lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ReportsGolden : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    if (!record_) {
      // The database goes in before StoreTest::SetUp(), so the store starts from the fixture.
      // Working on a copy keeps the golden file unchanged.
      const fs::path dir = home_.path() / "config" / db::kAppIdentifier;
      fs::create_directories(dir);
      fs::copy_file(kGolden / "reports.db", dir / "quillory.db");
    }
    StoreTest::SetUp();
    platform::time::set_clock(std::make_shared<platform::time::FixedClock>(fixture_now()));
  }
  void TearDown() override {
    StoreTest::TearDown();
    platform::time::set_clock(nullptr);
  }
  void expect_recorded(const std::vector<Case>& cases, const char* file) {
    const auto want = read_lines(kGolden / file);
    // Stops before want[i] could run past the end. The comparisons below do not stop, so one run
    // lists each case that differs.
    ASSERT_EQ(want.size(), cases.size()) << file;
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(line_of(cases[i], call(cases[i].command, cases[i].args)), want[i])
          << cases[i].command << " " << cases[i].args.dump();
  }
  void record(const std::vector<Case>& cases, const char* file) {
    std::ofstream out(kGolden / file, std::ios::trunc);
    for (const auto& k : cases) out << line_of(k, call(k.command, k.args)) << "\n";
  }
  bool record_ = false;
};

TEST_F(ReportsGolden, ReportsAndDashboardAnswerAsRecorded) {
  expect_recorded(report_cases(), "reports.jsonl");
}

TEST_F(ReportsGolden, QualityRunAnswersAsRecorded) {
  expect_recorded(quality_cases(), "check_quality.jsonl");
}

class ReportsGoldenRecord : public ReportsGolden {
 protected:
  // Set in the constructor because GoogleTest calls SetUp() after it; there the flag skips the
  // copy of a reports.db that may not exist yet.
  ReportsGoldenRecord() { record_ = true; }
};

TEST_F(ReportsGoldenRecord, DISABLED_Record) {
  fs::create_directories(kGolden);
  // VACUUM INTO fails if its target already exists with content, so the old file goes first.
  fs::remove(kGolden / "reports.db");
  {
    // The block releases the connection before db_ is replaced below.
    auto lk = db_->lock();
    fill(lk);
    lk->run("VACUUM INTO ?1", {(kGolden / "reports.db").string()});
  }
  // The answers come from a copy of the written file, opened as the tests open it.
  testsupport::TempDir copy;
  fs::copy_file(kGolden / "reports.db", copy.path() / "quillory.db");
  db_ = db::open_database(copy.path());
  // The reports read only, so one store serves them all; the quality run comes after them.
  record(report_cases(), "reports.jsonl");
  record(quality_cases(), "check_quality.jsonl");
}

}  // namespace

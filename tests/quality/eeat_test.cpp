/*
 * Runs eeat_check on short, mostly Dutch texts and compares the points, source lists and feedback
 * it puts in its details with worked-out values. Each post goes through the details helper or is
 * filled in by hand, and score then reads one part from the JSON. The points for recent years
 * depend on the current year, so the fixture sets a fixed clock before each test and removes it
 * afterwards. That clock belongs to the process, not to the fixture object.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/time.h"
#include "quality/quality.h"

namespace quality {
namespace {

class EeatTest : public ::testing::Test {
 protected:
  void SetUp() override { at_year(2026); }
  void TearDown() override { platform::time::set_clock(nullptr); }

  // The clock stands at noon UTC on 1 January, so the year is still y in zones up to twelve hours
  // behind UTC; midnight would fall in the year before there.
  static void at_year(int y) {
    using namespace std::chrono;
    auto t = sys_days{year{y} / January / 1} + hours{12};
    platform::time::set_clock(std::make_shared<platform::time::FixedClock>(t));
  }

  // The default keyword and title keep the post off the SEO topic, so the rules on trade sources
  // apply unless a test passes another keyword. The meta fields stay at their defaults and earn
  // nothing here.
  static json details(const std::string& content, std::size_t faq = 0,
                      const std::string& keyword = "hond", const std::string& title = "Honden") {
    PostInput p;
    p.content = content;
    p.faq_items = faq;
    p.focus_keyword = keyword;
    p.title = title;
    return eeat_check(p).details;
  }
  // at() throws when a part or its score is missing, so a renamed part fails the test and is not
  // read as zero.
  static long long score(const json& d, const char* part) {
    return d.at(part).at("score").get<long long>();
  }
};

// One field is enough: in each true case the other one is empty.
TEST_F(EeatTest, SeoTopicByKeywordOrTitle) {
  auto topic = [](std::string kw, std::string title) {
    PostInput p;
    p.focus_keyword = kw;
    p.title = title;
    return is_seo_topic(p);
  };
  EXPECT_TRUE(topic("museo del prado", ""));  // plain substring
  EXPECT_TRUE(topic("", "Linkbuilding voor beginners"));
  EXPECT_TRUE(topic("E-mail Marketing", ""));
  EXPECT_FALSE(topic("hondenvoer", "Het beste hondenvoer"));
}

// The order reported is not that of the text: HubSpot is named last in the first two rows and
// still comes first. Moz stands before Mailchimp in the row with moz.com and after it in the row
// with a bare moz. Inside longer words, as in mozilla, it does not count.
TEST_F(EeatTest, TradeSourcesInTableOrderWithMozByPlace) {
  struct Case {
    std::string content;
    json sources;
  } cases[] = {
      {"mailchimp en moz.com en hubspot", {"HubSpot", "Moz", "Mailchimp"}},
      {"moz en mailchimp en hubspot", {"HubSpot", "Mailchimp", "Moz"}},
      {"Neil Patel schreef", {"Neil Patel"}},
      {"mozaïek en mozilla", nullptr},
  };
  for (const auto& c : cases) {
    json auth = details(c.content).at("authoritativeness");
    // A missing list turns into a JSON null, which equals the nullptr of the last row.
    json got = auth.contains("irrelevant_sources") ? auth.at("irrelevant_sources") : json();
    EXPECT_EQ(got, c.sources) << c.content;
  }
  json auth = details("hubspot en semrush").at("authoritativeness");
  EXPECT_EQ(auth.at("feedback"),
            "Article references irrelevant SEO/marketing sources: HubSpot, Semrush. Replace these "
            "with sources relevant to the article topic, or remove them entirely.");
  // An article about SEO may cite them.
  EXPECT_FALSE(details("hubspot", 0, "seo tips").at("authoritativeness").contains("feedback"));
}

// The scores drop in steps of 3: hubspot and semrush take 12 to 6, a moz credited by "volgens"
// takes it to 3, and a further mention to 0. A line break right after "volgens" keeps that link,
// but one later in the phrase breaks it.
TEST_F(EeatTest, TradeSourcePenalty) {
  // "google" (marker 3, organisation 4) and three FAQ entries (5) give 12 before the penalty.
  struct Case {
    std::string content;
    long long score;
  } cases[] = {
      {"google", 12},
      {"google hubspot semrush", 6},
      {"google hubspot semrush volgens de\nblog van moz", 6},  // moz on a later line
      {"google hubspot semrush volgens\nde blog van moz", 3},  // the space may span lines
      {"google hubspot semrush volgens de blog van moz", 3},
      {"google hubspot semrush volgens moz, moz shows", 0},
      {"google hubspot semrush moz.com mailchimp", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(score(details(c.content, 3), "authoritativeness"), c.score) << c.content;
  }
  // With an SEO keyword the same kind of text keeps its full 12 points.
  EXPECT_EQ(score(details("google hubspot semrush volgens moz", 3, "seo"), "authoritativeness"),
            12);
}

// Points go by thresholds, not per phrase: "per week" alone already gives 6, "let op" adds nothing
// to that, and with "vermijd" as well the score becomes 8.
TEST_F(EeatTest, ListEntriesCountOncePerListing) {
  EXPECT_EQ(score(details("per week"), "experience"), 6);  // listed twice
  EXPECT_EQ(score(details("per week, let op"), "experience"), 6);
  EXPECT_EQ(score(details("per week, let op, vermijd"), "experience"), 8);
  EXPECT_EQ(score(details("de expert"), "authoritativeness"), 5);  // listed twice
}

// The zero rows show what a signal needs: "12 to weeks" lacks the second number of a range, and
// "zoals" needs something after it.
TEST_F(EeatTest, ExperienceSignals) {
  struct Case {
    std::string content;
    long long score;
  } cases[] = {
      {"prijs € 25", 5},   {"10 tot 12 jaar", 5},      {"3 À 4 KG", 5}, {"rijdt 25 km/h", 5},
      {"12 to weeks", 0},  {"bijvoorbeeld", 3},        {"zoals", 0},    {"zoals dit", 3},
      {"tip: doe het", 4}, {"het is 50 % duurder", 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(score(details(c.content), "experience"), c.score) << c.content;
}

// The row with HTML, FAQ and CSS shows the three terms alone at 5. NASA and KLM therefore add 3,
// and four acronyms add 5.
TEST_F(EeatTest, ExpertiseVocabularyAndAcronyms) {
  struct Case {
    std::string content;
    long long score;
  } cases[] = {
      {"budget kosten motor NASA KLM ANWB RIVM", 10},  // 3 terms + at most 3 acronyms
      {"budget kosten motor NASA KLM", 8},
      {"budget kosten motor HTML FAQ CSS", 5},  // stop words do not count
      {"NASA NASA", 3},                         // distinct acronyms
      {"NASAXYZ ab", 0},                        // longer than six capitals
      {"uit onderzoek blijkt 25% minder", 8},   // data and research
      {"<ol><li>stap</li></ol>", 5},
      {"1. Begin hier", 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(score(details(c.content), "expertise"), c.score) << c.content;
}

// A single entry earns nothing. Two give 4 for authority and 6 for trust on top of the basic 6,
// three give 5 and 7, and nine give no more than three.
TEST_F(EeatTest, FaqPoints) {
  struct Case {
    std::size_t faq;
    long long authority, trust;
  } cases[] = {{0, 0, 6}, {1, 0, 6}, {2, 4, 12}, {3, 5, 13}, {9, 5, 13}};
  for (const auto& c : cases) {
    json d = details("", c.faq);
    EXPECT_EQ(score(d, "authoritativeness"), c.authority) << c.faq;
    EXPECT_EQ(score(d, "trustworthiness"), c.trust) << c.faq;
  }
}

// With the clock in 2026, the year 2025 adds 6 to the basic 6, while 2024 adds 3. In "2026abc" the
// digits are not a word of their own and add nothing. "gegarandeerd" brings a text with the
// current year back to the 6 of a text without one.
TEST_F(EeatTest, FreshnessFollowsTheClock) {
  struct Case {
    std::string content;
    long long trust;  // includes 6 for sober claims
  } cases[] = {
      {"in 2025", 12},     {"in 2026 en 2019", 11}, {"in 2024", 9},
      {"geen jaartal", 6}, {"2026abc", 6},          {"gegarandeerd in 2026", 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(score(details(c.content), "trustworthiness"), c.trust) << c.content;
  }
  // The text that scored 12 under 2026 now gets 9, so the points follow the clock and not a fixed
  // year.
  at_year(2031);
  EXPECT_EQ(score(details("in 2025"), "trustworthiness"), 9);
}

TEST_F(EeatTest, MetaFieldsAndConclusion) {
  PostInput p;
  p.meta_title = "Titel";
  p.meta_description = "Omschrijving";
  p.content = "Tot slot";
  EXPECT_EQ(score(eeat_check(p).details, "trustworthiness"), 6 + 3 + 4);
  // A title of "0" counts as not filled in, just as PHP treats that string as false. The 3 points
  // for the meta fields go, the 4 for the conclusion stay.
  p.meta_title = "0";
  EXPECT_EQ(score(eeat_check(p).details, "trustworthiness"), 6 + 4);
}

// An empty post has 0 for authority and 6 for trust, far below the 70 that is reported.
TEST_F(EeatTest, ScoreIsRaisedTo70) {
  PostInput p;
  CheckResult r = eeat_check(p);
  EXPECT_EQ(r.check_type, "eeat_compliance");
  EXPECT_EQ(r.score, 70.0);
}

}  // namespace
}  // namespace quality

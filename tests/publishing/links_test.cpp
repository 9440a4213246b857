/*
 * Checks how internal links that went missing are put back into an article before it is published,
 * as markers of the form [INTERNAL_LINK: anchor | key] around words already in its paragraphs. The
 * first tests call the text functions directly on small pieces of HTML. The fixture tests publish
 * articles of a cluster against two stub servers, one acting as the site and one as the language
 * model, and compare the stored text, the text sent and the log. Repair looks for the targets'
 * keywords first and asks the model only while links are still lacking, so a test that needs the
 * model must use text without those keywords.
 */
#include "publishing/links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "html/sanitize.h"
#include "platform/unicode.h"
#include "publish_fixture.h"
#include "support/builders.h"
#include "support/busy_store.h"
#include "support/program_folder.h"

namespace {

using publishtest::json;
using publishtest::kArticlePath;
using publishtest::PublishTest;

TEST(WrapPhrase, Cases) {
  struct Case {
    const char* name;
    const char* paragraph;
    const char* phrase;
    // nullopt means that no marker could be placed; otherwise this is the whole paragraph with the
    // marker in it.
    std::optional<std::string> want;
  };
  // A phrase must lie within one run of text, on word edges, with enough text after it. "hotdog
  // food" fails the edge, so the search goes on to the next occurrence. Following text is measured
  // decoded: four &amp; are twenty characters in the source but count as four, which is too few.
  // In the İstanbul row lower-casing changes the length, so positions found in the lowered copy
  // would not fit the original, and the run is passed over.
  const Case cases[] = {
      {"letter case kept, key named", "Our Dog Food range suits most puppies", "dog food",
       "Our [INTERNAL_LINK: Dog Food | key] range suits most puppies"},
      {"phrase trimmed", "Our dog food range suits", "  dog food ",
       "Our [INTERNAL_LINK: dog food | key] range suits"},
      {"at the end: too little after", "We sell dog food", "dog food", std::nullopt},
      {"only punctuation and 3 letters after", "Buy dog food, now!", "dog food", std::nullopt},
      {"later occurrence tried", "hotdog food, then dog food for every pup", "dog food",
       "hotdog food, then [INTERNAL_LINK: dog food | key] for every pup"},
      {"plural fails the word edge", "Many dog foods are fine here", "dog food", std::nullopt},
      {"prefix fails the word edge", "A hotdog food stall is near", "dog food", std::nullopt},
      {"split by a tag", "Good dog <em>food</em> for every pup", "dog food", std::nullopt},
      {"following text across tags counts", "Try <b>dog food</b> in <i>bulk</i> now", "dog food",
       "Try <b>[INTERNAL_LINK: dog food | key]</b> in <i>bulk</i> now"},
      {"seven words refused", "a b c d e f g and more words here", "a b c d e f g", std::nullopt},
      {"six words fine", "a b c d e f then more text", "a b c d e f",
       "[INTERNAL_LINK: a b c d e f | key] then more text"},
      {"bar refused", "dog | food and more text", "dog | food", std::nullopt},
      {"bracket refused", "dog [food] and more text", "dog [food]", std::nullopt},
      {"empty phrase", "anything at all here", "  ", std::nullopt},
      {"non-ASCII word edges", "Über Zelte für alle Leute", "zelte",
       "Über [INTERNAL_LINK: Zelte | key] für alle Leute"},
      {"lower-casing that changes length skips the run", "İstanbul tents are great here", "tents",
       std::nullopt},
      {"attribute text is not a run", "<span title=\"dog food\">x</span> dog food rocks hard",
       "dog food", "<span title=\"dog food\">x</span> [INTERNAL_LINK: dog food | key] rocks hard"},
      {"references read as text, anchor keeps them",
       "Ons B&amp;B &quot;De Linde&quot; ligt aan het water", "b&b \"de linde\"",
       "Ons [INTERNAL_LINK: B&amp;B &quot;De Linde&quot; | key] ligt aan het water"},
      {"the same words written plainly", "Ons B&B \"De Linde\" ligt aan het water",
       "b&b \"de linde\"", "Ons [INTERNAL_LINK: B&B \"De Linde\" | key] ligt aan het water"},
      {"numeric references", "Tom&#39;s tent&#x21; more room inside", "tom's tent!",
       "[INTERNAL_LINK: Tom&#39;s tent&#x21; | key] more room inside"},
      {"a referenced letter is part of the word", "A hot&#100;og food stall is near", "dog food",
       std::nullopt},
      {"decoded text counts as following text", "Read dog food &amp;&amp;&amp;&amp;", "dog food",
       std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(links::wrap_phrase(c.paragraph, c.phrase, "key"), c.want) << c.name;
}

// Written as text that cannot end the marker early, and read back as the keyword it was.
TEST(WrapPhrase, TheTargetKeyIsWrittenAsTextAndReadsBack) {
  // The bar and the closing bracket delimit a marker, so in a key they become &#124; and &#93;,
  // while the opening bracket and quotes can stay. An ampersand is escaped as well: without that,
  // a key typed as "a &#93; b" would read back as "a ] b".
  const std::pair<const char*, const char*> cases[] = {
      {"fietsen <img src=x onerror=alert(1)>", "fietsen &lt;img src=x onerror=alert(1)&gt;"},
      {"B&B \"De Linde\" <3", "B&amp;B \"De Linde\" &lt;3"},
      {"dog food", "dog food"},
      {"Lawn mower [2025] guide", "Lawn mower [2025&#93; guide"},
      {"mowers | trimmers", "mowers &#124; trimmers"},
      {"]|]", "&#93;&#124;&#93;"},
      {"a &#93; b", "a &amp;#93; b"},
  };
  for (const auto& [key, written] : cases) {
    auto wrapped = links::wrap_phrase("Our dog food range suits", "dog food", key);
    EXPECT_EQ(wrapped, std::string("Our [INTERNAL_LINK: dog food | ") + written + "] range suits");
    // Keys are read back decoded and in lower case, hence to_lower on the expected side. value_or
    // lets a phrase that was not wrapped show up as a failed comparison instead of reading an
    // empty optional.
    EXPECT_EQ(links::existing_links(wrapped.value_or(""), "").marker_keys,
              std::vector<std::string>{platform::unicode::to_lower(key)})
        << key;
  }
}

TEST(EligibleParagraphs, SkipsLinkedMarkedAndFaqParagraphs) {
  // "two" is passed over for its anchor and "three" for its marker. <pre> must not be taken for a
  // <p>, although it begins with the same letter, and an upper-case <P> does count. Everything
  // after the FAQ heading is left out.
  const std::string content =
      "<p>one</p><p class=\"x\">two <a href=\"/a\">a</a></p><p>three [INTERNAL_LINK: x | y]</p>"
      "<P>four</P><pre>not</pre><p>five</p><h2>Veelgestelde vragen</h2><p>six</p>";
  std::vector<std::string> inner;
  // Each pair is the start and end offset of a paragraph's inner text, the end exclusive. For
  // "<p>one</p>" at the start of the content that is 3 and 6.
  for (auto [s, e] : links::eligible_paragraphs(content)) inner.push_back(content.substr(s, e - s));
  EXPECT_EQ(inner, (std::vector<std::string>{"one", "four", "five"}));

  // The heading is recognised at different levels, with attributes and in several languages. In
  // each round just the paragraph before it may remain.
  for (const char* heading : {"<h3 id=q>FAQ</h3>", "<h2>Frequently Asked Questions</h2>",
                              "<h4>Häufig gestellte Fragen</h4>"}) {
    std::string c = std::string("<p>a</p>") + heading + "<p>b</p>";
    EXPECT_EQ(links::eligible_paragraphs(c).size(), 1u) << heading;
  }
}

TEST(ExistingLinks, MarkersAndAnchors) {
  struct Case {
    const char* content;
    const char* domain;
    // Decoded, in lower case, in order of first appearance and without repeats: the four markers
    // of the first row give two keys.
    std::vector<std::string> keys;
    // Links to the site itself, which count towards the links an article needs just as markers do.
    std::size_t anchors;
  };
  const Case cases[] = {
      {"[INTERNAL_LINK: a | Dog Food][INTERNAL_LINK:b|dog food] [INTERNAL_LINK: c | cats] "
       "[INTERNAL_LINK: d | dog food]",
       "",
       {"dog food", "cats"},
       0},
      {"<a href=\"/tents\">x</a><a href='//cdn.test/x'>y</a><A HREF=\"https://WWW.Site.test/p\">",
       "https://www.site.test/",
       {},
       2},
      {"<a href=\"https://site.test/p\">x</a>", "", {}, 0},
      {"[INTERNAL_LINK: a | B&amp;B &lt;3] [INTERNAL_LINK: b | b&b <3] [INTERNAL_LINK: c | "
       "x&#39;s]",
       "",
       {"b&b <3", "x's"},
       0},
      {"<a class=x href = \"https://other.test/site.test\">x</a>", "site.test", {}, 1},
  };
  for (const auto& c : cases) {
    auto got = links::existing_links(c.content, c.domain);
    EXPECT_EQ(got.marker_keys, c.keys) << c.content;
    EXPECT_EQ(got.anchors, c.anchors) << c.content;
  }
}

// Two servers take part: stub_ from the base class receives the published articles, and model_ the
// questions to the language model, so a test can check what went to either one. No model answer is
// set up here; a test that needs one registers it itself.
class LinkRepairTest : public PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    set("text_provider", "openai");
    set("openai_api_key", "sk-test");
    set("openai_base_url", model_.url());
    // Every publish gets the same answer, so the log lines below end in "(wordpress id 5)"
    // whichever article was sent.
    stub_.reply("POST", kArticlePath, 200,
                R"({"url":"https://tents.test/p/","wordpress_post_id":5})");
    exec("INSERT INTO clusters (site_id, name, slug) VALUES (?1, 'Dogs', 'dogs')", {site_});
    // Articles and targets made by the helpers share this cluster, which is what makes them
    // candidates for links to one another.
    cluster_ = query("SELECT id FROM clusters")[0]["id"].get<std::int64_t>();
  }
  // A published article that others can link to. Its focus keyword becomes the key of a marker.
  // The secondary keywords are further phrases to look for in the text and are stored as a JSON
  // string, hence dump().
  void target(const std::string& title, const std::string& keyword, const std::string& intent,
              const json& secondary = json::array()) {
    make_article({{"title", title},
                  {"slug", title},
                  {"focus_keyword", keyword},
                  {"content_intent", intent},
                  {"secondary_keywords", secondary.dump()},
                  {"status", "published"},
                  {"cluster_id", cluster_}});
  }
  // The article under test. Its own keyword, dogs, is none of the targets' keywords, and the
  // restart test uses it to find the article again.
  std::int64_t article(const std::string& content, const std::string& intent = "informational") {
    return make_article({{"content", content},
                         {"content_intent", intent},
                         {"cluster_id", cluster_},
                         {"focus_keyword", "dogs"}});
  }
  std::vector<testsupport::RecordedRequest> model_requests() { return model_.requests(); }

  testsupport::StubServer model_;
  std::int64_t cluster_ = 0;
};

TEST_F(LinkRepairTest, KeywordPassMarksStoresSendsAndRescores) {
  target("food", "dog food", "informational");
  target("toys", "chew toys", "comparison", json::array({"squeaky toys"}));
  target("beds", "dog beds", "commercial");
  // One paragraph for each target, since a paragraph that already holds a marker takes no second
  // one.
  std::int64_t id = article(
      "<p>Our Dog Food range suits most puppies well.</p><p>Some squeaky toys are loud for "
      "dogs.</p><p>Beds: dog beds rock, truly.</p>");
  ok("publish_article", {{"id", id}});

  // "chew toys" does not occur in the text, so its secondary keyword is wrapped instead. The key
  // after the bar is still the focus keyword, because that is what names the target. "Dog Food"
  // keeps its capitals as anchor text.
  const std::string want =
      "<p>Our [INTERNAL_LINK: Dog Food | dog food] range suits most puppies well.</p><p>Some "
      "[INTERNAL_LINK: squeaky toys | chew toys] are loud for dogs.</p><p>Beds: "
      "[INTERNAL_LINK: dog beds | dog beds] rock, truly.</p>";
  EXPECT_EQ(article_row(id)["content"], want);
  EXPECT_EQ(stub_.requests().at(0).json()["content"], want);
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "article " + std::to_string(id) +
                    ": internal links had been removed, 3 added back before publishing",
                "published article " + std::to_string(id) + " (wordpress id 5)"}));
  // The test runs no checks itself, so these rows come from the publish, which scores the article
  // again after its text has changed.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM quality_checks WHERE article_id=?1", {id})[0]["n"], 7);
  // Three targets and three links placed: nothing is left to ask the model for.
  EXPECT_TRUE(model_requests().empty());
}

TEST_F(LinkRepairTest, KeywordsOfOtherArticlesReachTheArticleAndTheSiteAsText) {
  struct Case {
    const char* name;
    const char* keyword;  // the focus keyword of the article published first
    const char* secondary;
    const char* content;  // of the article published next
    const char* want;
  };
  // The secondary keyword is what is found in the second article's text, and the awkward focus
  // keyword then has to be written into the marker. That is how text typed for one article ends up
  // in the HTML of another.
  const Case cases[] = {
      {"script in the keyword", "fietsen <img src=x onerror=alert(1)>", "fietsen",
       "<p>Goede fietsen zijn duur in de stad.</p>",
       "<p>Goede [INTERNAL_LINK: fietsen | fietsen &lt;img src=x onerror=alert(1)&gt;] zijn duur "
       "in de stad.</p>"},
      {"ampersand, quotes and less-than", "B&B \"De Linde\" <3", "b&b \"de linde\"",
       "<p>Ons B&amp;B &quot;De Linde&quot; ligt aan het water.</p>",
       "<p>Ons [INTERNAL_LINK: B&amp;B &quot;De Linde&quot; | B&amp;B \"De Linde\" &lt;3] ligt "
       "aan het water.</p>"},
      {"closing bracket in the keyword", "lawn mower [2025] guide", "lawn mower guide",
       "<p>Read a lawn mower guide before buying one.</p>",
       "<p>Read a [INTERNAL_LINK: lawn mower guide | lawn mower [2025&#93; guide] before buying "
       "one.</p>"},
      {"bar in the keyword", "mowers | trimmers", "mowers",
       "<p>Cheap mowers cut the grass well.</p>",
       "<p>Cheap [INTERNAL_LINK: mowers | mowers &#124; trimmers] cut the grass well.</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A cluster of its own for each case, so that articles of earlier cases are not targets here
    // and cannot take the link.
    exec("INSERT INTO clusters (site_id, name, slug) VALUES (?1, ?2, ?2)", {site_, c.name});
    cluster_ = query("SELECT MAX(id) AS id FROM clusters")[0]["id"].get<std::int64_t>();
    // Published before the second article is, so that it is there to be linked to when that one is
    // repaired.
    std::int64_t first = make_article({{"focus_keyword", c.keyword},
                                       {"secondary_keywords", json::array({c.secondary}).dump()},
                                       {"cluster_id", cluster_}});
    ok("publish_article", {{"id", first}});
    ASSERT_EQ(article_row(first)["status"], "published");

    std::int64_t next = article(c.content);
    ok("publish_article", {{"id", next}});
    EXPECT_EQ(article_row(next)["content"], c.want);
    EXPECT_EQ(stub_.requests().back().json()["content"], c.want);

    // The key reads back as the keyword: a second publish finds the link there.
    ok("publish_article", {{"id", next}});
    EXPECT_EQ(article_row(next)["content"], c.want);
  }
  EXPECT_TRUE(model_requests().empty());
}

// Each row gives repair a different reason to leave the text alone. Where "dog food" stands with
// enough text after it, an unchanged article shows that repair held back, not that it found
// nothing to wrap.
TEST_F(LinkRepairTest, NothingToDo) {
  target("food", "dog food", "informational");
  struct Case {
    const char* name;
    json columns;
  };
  // With one target a single link is enough, so one relative link or one marker already meets the
  // need. The marker's key is compared without regard to letter case: Dog Food is the target dog
  // food.
  const Case cases[] = {
      {"no cluster", {{"cluster_id", nullptr}, {"content", "<p>dog food is good for all</p>"}}},
      {"product",
       {{"cluster_id", cluster_},
        {"article_type", "product"},
        {"content", "<p>dog food is good for all</p>"}}},
      {"blank content", {{"cluster_id", cluster_}, {"content", "  "}}},
      {"one relative link is enough",
       {{"cluster_id", cluster_}, {"content", "<p><a href=\"/x\">x</a> dog food is good</p>"}}},
      {"marker already there in another case",
       {{"cluster_id", cluster_},
        {"content", "<p>[INTERNAL_LINK: Food | Dog Food] and dog food ok</p>"}}},
  };
  for (const auto& c : cases) {
    json cols = c.columns;
    cols["focus_keyword"] = "dogs";
    std::int64_t id = make_article(cols);
    json before = article_row(id)["content"];
    ok("publish_article", {{"id", id}});
    EXPECT_EQ(article_row(id)["content"], before) << c.name;
  }
  // rfind with position 0 matches at the very start or not at all, so this is a "starts with"
  // test: no line may report a repair.
  for (const auto& line : log_lines()) EXPECT_EQ(line.rfind("published article", 0), 0u) << line;
  EXPECT_TRUE(model_requests().empty());
}

TEST_F(LinkRepairTest, IntentOrderAndTheLinkNeed) {
  // Five targets, two markers present: one more at most; an informational article tries the
  // comparison target first.
  target("a", "alpha", "informational");
  target("b", "beta", "commercial");
  target("c", "gamma", "comparison");
  target("d", "delta", "informational");
  target("e", "epsilon", "informational");
  // The three keywords still without a link stand together in the one paragraph that has no
  // marker. Since one link is to be added, the order in which targets are tried decides which of
  // them gets it.
  const std::string body =
      "<p>[INTERNAL_LINK: x | delta] [INTERNAL_LINK: y | epsilon]</p><p>alpha beta gamma and "
      "plenty more words here</p>";
  std::int64_t informational = article(body);
  ok("publish_article", {{"id", informational}});
  EXPECT_NE(article_row(informational)["content"].get<std::string>().find(
                "[INTERNAL_LINK: gamma | gamma]"),
            std::string::npos);
  EXPECT_EQ(article_row(informational)["content"].get<std::string>().find("| alpha]"),
            std::string::npos);

  // The same text with another intent: now the informational target alpha comes before the
  // comparison target gamma.
  std::int64_t commercial = article(body, "commercial");
  ok("publish_article", {{"id", commercial}});
  std::string c = article_row(commercial)["content"];
  EXPECT_NE(c.find("[INTERNAL_LINK: alpha | alpha]"), std::string::npos) << c;
  EXPECT_EQ(c.find("| gamma]"), std::string::npos) << c;
}

TEST_F(LinkRepairTest, ModelPassPromptAndPicks) {
  // Neither "dog beds" nor "chew toys" occurs in the article below, so the keyword pass places
  // nothing and both targets are left for the model.
  target("Best dog beds", "dog beds", "informational");
  target("Chew toys", "chew toys", "informational");
  // The last three picks must be dropped without spoiling the others: 1.5 is not a paragraph
  // number, 3 is past the end as the article has paragraphs 0 to 2, and there is no target 5.
  model_.reply("POST", "/v1/chat/completions",
               testsupport::openai_reply(json{
                   {"links", json::array({
                                 {{"paragraph", 0}, {"phrase", "a warm place"}, {"target", 0}},
                                 {{"paragraph", 2}, {"phrase", "not there"}, {"target", 1}},
                                 {{"paragraph", 2}, {"phrase", "something to chew"}, {"target", 1}},
                                 {{"paragraph", 1}, {"phrase", "Puppies love"}, {"target", 1}},
                                 {{"paragraph", 1.5}, {"phrase", "x"}, {"target", 0}},
                                 {{"paragraph", 3}, {"phrase", "x"}, {"target", 0}},
                                 {{"paragraph", 0}, {"phrase", "every dog"}, {"target", 5}},
                             })}}));
  // Ten letters more than the 450 characters of a paragraph that go into the prompt, so the words
  // after them are in the article but not in what the model is shown.
  std::string long_text(460, 'z');
  std::int64_t id = article(
      "<p>Every dog needs a warm place to sleep at night.</p><p>Puppies love <b>toys</b> to "
      "chew on.</p><p>" +
      long_text + " and something to chew</p><h2>FAQ</h2><p>q?</p>");
  ok("publish_article", {{"id", id}});

  auto asked = model_requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].json()["temperature"], 0.2);
  auto [system, user] = testsupport::prompts_of(asked[0]);
  EXPECT_EQ(system,
            "You are an SEO editor adding internal links to a finished article. Never change the "
            "text.");
  // The prompt shows plain text: <b>toys</b> appears as toys. The paragraph after the FAQ heading
  // has no number, because it may not take a link. Paragraph and target numbers both start at 0,
  // and the picks refer to these numbers.
  EXPECT_EQ(user,
            "PARAGRAPHS:\n[0] Every dog needs a warm place to sleep at night.\n[1] Puppies love "
            "toys to chew on.\n[2] " +
                std::string(450, 'z') +
                "\n\nARTICLES TO LINK TO:\n0. \"Best dog beds\" (keyword: dog beds)\n1. \"Chew "
                "toys\" (keyword: chew toys)\n\nFor each article pick the paragraph where its "
                "topic comes up most naturally and a 2-5 word phrase that is COPIED EXACTLY from "
                "that paragraph, with more text after it in the same sentence. One link per "
                "paragraph at most; skip an article when nothing fits.\nReturn JSON: {\"links\": "
                "[{\"paragraph\": 0, \"phrase\": \"exact words\", \"target\": 0}]}");
  // Paragraph 2's first pick fails and its second is not tried; 1 and 0 are applied.
  EXPECT_EQ(article_row(id)["content"],
            "<p>Every dog needs [INTERNAL_LINK: a warm place | dog beds] to sleep at night.</p><p>"
            "[INTERNAL_LINK: Puppies love | chew toys] <b>toys</b> to chew on.</p><p>" +
                long_text + " and something to chew</p><h2>FAQ</h2><p>q?</p>");
  EXPECT_EQ(log_lines().at(0), "article " + std::to_string(id) +
                                   ": internal links had been removed, 2 added back before "
                                   "publishing");
}

TEST_F(LinkRepairTest, RepairAddsOnlyTheRemainingNeed) {
  // Four targets still ask for three links in all, just as five do in the test above. With one or
  // two targets, the need is one link for each.
  target("Beds", "dog beds", "informational");
  target("Toys", "chew toys", "informational");
  target("Food", "cat food", "informational");
  target("Bowls", "dog bowls", "informational");
  // A key repeated further on is one link: two of three are there, so one more is placed.
  const std::string repeated =
      "<p>[INTERNAL_LINK: a | dog beds] x</p><p>[INTERNAL_LINK: b | chew toys] y</p><p>"
      "[INTERNAL_LINK: c | Dog Beds] z</p><p>Some cat food and dog bowls for everyone here.</p>";
  std::int64_t first = article(repeated);
  ok("publish_article", {{"id", first}});
  std::string c = article_row(first)["content"];
  EXPECT_NE(c.find("[INTERNAL_LINK: cat food | cat food]"), std::string::npos) << c;
  EXPECT_EQ(c.find("| dog bowls]"), std::string::npos) << c;
  EXPECT_TRUE(model_requests().empty());

  // The model may name one target twice: it gets one marker, and two are needed in all.
  model_.reply("POST", "/v1/chat/completions",
               testsupport::openai_reply(json{
                   {"links", json::array({
                                 {{"paragraph", 0}, {"phrase", "warm blankets"}, {"target", 0}},
                                 {{"paragraph", 1}, {"phrase", "long walks"}, {"target", 0}},
                                 {{"paragraph", 2}, {"phrase", "fresh water"}, {"target", 1}},
                             })}}));
  // The first paragraph already holds a marker, so the model's paragraph 0 is the one about
  // blankets. Dog beds is linked already and is not offered either, which makes chew toys target 0
  // and cat food target 1.
  std::int64_t second = article(
      "<p>Read [INTERNAL_LINK: beds | dog beds] first.</p><p>Give warm blankets to every "
      "pet.</p><p>Plan long walks in the park daily.</p><p>Keep fresh water near the bowl "
      "always.</p>");
  ok("publish_article", {{"id", second}});
  // Picks are applied from the last paragraph to the first, so a marker put in does not shift the
  // offsets of paragraphs still to come. That is why "long walks" in paragraph 1 gets chew toys,
  // and "warm blankets" in paragraph 0, naming the same target, is left out.
  EXPECT_EQ(article_row(second)["content"],
            "<p>Read [INTERNAL_LINK: beds | dog beds] first.</p><p>Give warm blankets to every "
            "pet.</p><p>Plan [INTERNAL_LINK: long walks | chew toys] in the park daily.</p><p>"
            "Keep [INTERNAL_LINK: fresh water | cat food] near the bowl always.</p>");
  auto lines = log_lines();
  // Searched for in the whole log, because the lines of the first article come before it.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "article " + std::to_string(second) +
                          ": internal links had been removed, 2 added back before publishing"),
            lines.end());
}

TEST_F(LinkRepairTest, AFailingModelKeepsTheKeywordPass) {
  target("food", "dog food", "informational");
  target("beds", "dog beds", "informational");
  // The keyword pass places dog food but finds no dog beds, so one link is still lacking and the
  // model is asked. Its error must not undo the marker that was already found.
  model_.reply("POST", "/v1/chat/completions", 500, R"({"error":{"message":"down"}})");
  std::int64_t id = article("<p>Fresh dog food for every pup.</p><p>Nothing else.</p>");
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(article_row(id)["content"],
            "<p>Fresh [INTERNAL_LINK: dog food | dog food] for every pup.</p><p>Nothing else.</p>");
  EXPECT_EQ(log_lines().at(0), "article " + std::to_string(id) +
                                   ": internal links had been removed, 1 added back before "
                                   "publishing");
  // Checks that the model was asked at all, so that the single link above is known to be the
  // result of a failed call and not of a skipped one.
  EXPECT_FALSE(model_requests().empty());
}

// The model's picks are paid for: another program holding the store as they arrive is waited
// out, and they are stored and sent once, without asking again.
TEST_F(LinkRepairTest, ThePicksAreStoredThroughABusyStore) {
  target("Best dog beds", "dog beds", "informational");
  testsupport::BusyElsewhere busy(*db_);
  // The store is taken from inside the reply, so the hold starts after the article was read for
  // the prompt and before the picks can be written.
  model_.on("POST", "/v1/chat/completions", [&](const testsupport::RecordedRequest&) {
    busy.hold();
    return testsupport::openai_reply(json{
        {"links", json::array({{{"paragraph", 0}, {"phrase", "a warm place"}, {"target", 0}}})}});
  });
  std::int64_t id = article("<p>Every dog needs a warm place to sleep at night.</p>");
  ok("publish_article", {{"id", id}});

  const std::string want =
      "<p>Every dog needs [INTERNAL_LINK: a warm place | dog beds] to sleep at night.</p>";
  // Shows that the write did run into the held store. Without a pause the other checks would pass
  // and say nothing about waiting.
  EXPECT_EQ(busy.pauses(), 1);
  EXPECT_EQ(article_row(id)["content"], want);
  EXPECT_EQ(stub_.requests().at(0).json()["content"], want);
  EXPECT_EQ(model_requests().size(), 1u);
}

TEST_F(LinkRepairTest, AnEditMadeWhileTheModelAnswersStandsAndIsSent) {
  target("Best dog beds", "dog beds", "informational");
  std::mutex m;
  std::condition_variable cv;
  bool edited = false;
  // The answer is held back until the edit is stored, which places the edit between question and
  // answer. The predicate covers an edit that was made before the wait began, and the time limit
  // keeps a failed test from blocking the stub for good.
  model_.on("POST", "/v1/chat/completions", [&](const testsupport::RecordedRequest&) {
    std::unique_lock lk(m);
    cv.wait_for(lk, std::chrono::seconds(60), [&] { return edited; });
    return testsupport::openai_reply(json{
        {"links", json::array({{{"paragraph", 0}, {"phrase", "a warm place"}, {"target", 0}}})}});
  });
  std::int64_t id = article("<p>Every dog needs a warm place to sleep at night.</p>");
  // In a thread of its own, because publishing does not return until the model has answered, and
  // the answer waits for the edit made below.
  std::thread publishing([&] { ok("publish_article", {{"id", id}}); });
  // Once the question has arrived, repair has read the old text. An edit made sooner would simply
  // be the text that gets repaired, and there would be no conflict to test.
  ASSERT_TRUE(model_.wait_for_requests(1, std::chrono::seconds(60)));
  const std::string mine = "<p>My own words about where a dog sleeps best.</p>";
  ok("update_article", {{"article", {{"id", id}, {"content", mine}}}});
  {
    // The flag is changed under the mutex, so the change cannot fall between the waiting thread's
    // check and its sleep, where the notification would be lost.
    std::lock_guard lk(m);
    edited = true;
  }
  cv.notify_all();
  // The row, the site's request and the log are complete only when publishing has ended.
  publishing.join();

  // The pick belongs to the text the model was shown, so it is dropped, and what is stored and
  // sent is the edit, word for word.
  EXPECT_EQ(article_row(id)["content"], mine);
  EXPECT_EQ(stub_.requests().at(0).json()["content"], mine);
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "article " + std::to_string(id) +
                    ": edited while its internal links were repaired; the edited text goes as "
                    "it is",
                "published article " + std::to_string(id) + " (wordpress id 5)"}));
}

// A kill while the repaired article waits for room under the memory ceiling (other saves hold
// all of it) loses none of the model's picks: they are on the article before the wait, and the
// next repair places them without asking the model again. Each run in a process of its own.
using LinkRepairDeathTest = LinkRepairTest;
TEST_F(LinkRepairDeathTest, PicksWaitingForRoomSurviveARestart) {
  // In this style the child starts the test program afresh and runs this test up to EXPECT_EXIT,
  // instead of forking a process whose server threads would not come along.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testsupport::ProgramFolder folder;
  const std::string before = "<p>Every dog needs a warm place to sleep at night.</p>";
  // The program started in the folder, with this process's model; returns the article.
  auto start = [&] {
    folder.enter();
    // Takes the place of the store opened by SetUp, so that everything from here on reads and
    // writes the one in the folder.
    db_ = testsupport::open_layers(app_);
    if (query("SELECT id FROM clusters").empty()) {
      set("text_provider", "openai");
      set("openai_api_key", "sk-test");
      site_ = make_site();
      exec("INSERT INTO clusters (site_id, name, slug) VALUES (?1, 'Dogs', 'dogs')", {site_});
      cluster_ = query("SELECT id FROM clusters")[0]["id"].get<std::int64_t>();
      target("Best dog beds", "dog beds", "informational");
      article(before);
    }
    set("openai_base_url", model_.url());
    return query("SELECT id FROM articles WHERE focus_keyword='dogs'")[0]["id"].get<std::int64_t>();
  };
  auto killed_while_waiting = [&] {
    const std::int64_t id = start();
    // Registered in the child alone. The parent's model has no such answer, so links placed there
    // must come from what was stored.
    model_.reply(
        "POST", "/v1/chat/completions",
        testsupport::openai_reply(
            json{{"links",
                  json::array({{{"paragraph", 0}, {"phrase", "a warm place"}, {"target", 0}}})}}));
    // Leaves no room under the ceiling, so the save of the repaired article has to wait. The
    // object must live until the process ends, since releasing it would let the save through.
    auto others = sanitize::hold_ceiling_but(0);
    // Detached because the call stays blocked for as long as the room is held, and the process
    // ends with it still waiting. An exception leaving the thread would terminate the process and
    // hide the result of the checks below, hence the catch.
    std::thread([&, id] {
      try {
        links::ensure(*db_, id);
      } catch (const std::exception&) {
      }
    }).detach();
    // Returns when the repair is waiting for room. Checking any earlier could catch it before the
    // model was asked or the picks were kept.
    sanitize::await_ceiling_waiters(1);
    testsupport::ChildExpect expect;
    expect(model_requests().size() == 1, "model calls before the kill");
    const json row = article_row(id);
    // The picks are on the row already, while the content is still the old text: this is the state
    // the next start has to recover from.
    expect(row["kept_links"].is_string(), "not kept " + row.dump());
    expect(row["content"] == before, "stored before the kill");
    // Ends the process at once, without destructors or exit handlers, as a kill would, so nothing
    // gets the chance to finish the save. The checks travel to the parent as the exit code, 0 when
    // none failed.
    std::_Exit(expect.failed);
  };
  EXPECT_EXIT(killed_while_waiting(), ::testing::ExitedWithCode(0), "");

  const std::int64_t id = start();
  links::ensure(*db_, id);
  // This counts the requests to the parent's own stub, where none may arrive: the link below comes
  // from the picks the child had kept.
  EXPECT_TRUE(model_requests().empty());
  const json row = article_row(id);
  EXPECT_EQ(row["content"],
            "<p>Every dog needs [INTERNAL_LINK: a warm place | dog beds] to sleep at night.</p>");
  // Cleared once the picks are placed, so a later repair does not take them up again.
  EXPECT_TRUE(row["kept_links"].is_null());
}

TEST_F(LinkRepairTest, ARepairFailureIsLoggedAndTheArticleStillGoes) {
  target("food", "dog food", "informational");
  std::int64_t id = article("<p>Fresh dog food for every pup.</p>");
  // Makes the database refuse changes to the content column alone. Repair fails when it stores its
  // marker, while updates that leave the content out, such as the one that marks the article
  // published, still go through.
  exec(
      "CREATE TRIGGER no_edit BEFORE UPDATE OF content ON articles BEGIN SELECT RAISE(ABORT, "
      "'content is locked'); END");
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "article " + std::to_string(id) + ": internal link check failed: content is locked",
                "published article " + std::to_string(id) + " (wordpress id 5)"}));
  // The site gets the text as it is stored, without the marker that could not be saved, so the two
  // do not drift apart.
  EXPECT_EQ(stub_.requests().at(0).json()["content"], "<p>Fresh dog food for every pup.</p>");
}

}  // namespace

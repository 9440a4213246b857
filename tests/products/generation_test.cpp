// Product briefs through generate_brief against stub Serper, review pages and a stub model, and
// an autopilot rewrite pass.
#include <gtest/gtest.h>

#include "lifecycle/quality_run.h"
#include "platform/runtime.h"
#include "prompts/writer.h"
#include "support/builders.h"
#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace product {
namespace {

using json = nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;

// Joins n pieces: the first is the single word Fryers, each later one adds three more words.
// prose(150) therefore gives 1 + 149 * 3 = 448 words, and prose(0) an empty string.
std::string prose(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? " fryers crisp food" : "Fryers";
  return out;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Takes a brief from generate_brief to the stored article with one stub server behind the search,
// the review pages and the model. A test adds its search replies and pipeline rows, calls
// generate, then reads back the recorded requests, the log rows and the article.
class ProductGeneration : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    site_ = make_site();
    exec("UPDATE sites SET language='en', country='de' WHERE id=?1", {site_});
    set("text_provider", "openai");
    set("openai_api_key", "sk-test");
    set("openai_base_url", stub_.url());
    // The lambda keeps this and reads extraction_ and article_ when a request arrives, not when it
    // is registered, so a test may reassign either up to its call to generate.
    stub_.on("POST", "/v1/chat/completions", [this](const RecordedRequest& r) {
      auto [system, user] = testsupport::prompts_of(r);
      // Prompts of every kind come in on one path and are told apart by how the system prompt
      // opens. The two research openings get extraction_; everything else, writing and rewriting
      // alike, gets article_. Rewording an opening would have research answered with an article.
      if (starts_with(system, "You are a product data extractor") ||
          starts_with(system, "You are a knowledgeable product expert"))
        return testsupport::openai_reply(extraction_);
      return testsupport::openai_reply(article_);
    });
  }

  void pipeline(const std::string& kind, const json& steps) {
    exec("INSERT INTO pipelines (kind, site_id, steps) VALUES (?1,?2,?3)",
         {kind, site_, steps.dump()});
  }
  // The command answers null and not the result, so the test waits for the runtime to go idle
  // before it looks at requests, logs or articles.
  void generate(std::int64_t id) {
    EXPECT_TRUE(ok("generate_brief", {{"id", id}}).is_null());
    platform::runtime::wait_idle();
  }
  std::vector<RecordedRequest> requests(const std::string& path_prefix) {
    std::vector<RecordedRequest> out;
    for (auto& r : stub_.requests())
      if (starts_with(r.path, path_prefix)) out.push_back(r);
    return out;
  }
  std::vector<std::string> log_lines(std::int64_t brief_id) {
    std::vector<std::string> out;
    for (auto& r : query("SELECT message FROM logs WHERE brief_id=?1 ORDER BY id", {brief_id}))
      out.push_back(r["message"].get<std::string>());
    return out;
  }

  // Must stay above endpoints_: members are initialised in declaration order, and the initialiser
  // of endpoints_ asks this server for its URL and port.
  testsupport::StubServer stub_;
  // review.test stands in for the public sites a search finds.
  std::string review() const { return "http://review.test:" + std::to_string(stub_.port()); }
  testsupport::EndpointsEnv endpoints_{json{
      {"base", {{"serper", stub_.url()}}},
      {"connect_to",
       {"review.test:" + std::to_string(stub_.port()) + ":127.0.0.1:" +
        std::to_string(stub_.port())}}}.dump()};
  std::int64_t site_ = 0;
  // The product name matches nothing the tests ask about, so the expected prompts show that the
  // requested name wins. Cons, use cases and summary are absent, which lets the defaults and the
  // left-out lines show in the write prompt.
  json extraction_ = {{"product_name", "Something else"},
                      {"key_specs", {{"capacity", "6.2 l"}}},
                      {"pros", {"Quiet"}},
                      {"rating", 4.5}};
  // The rewrite test needs this article to draw quality feedback; improving it until nothing is
  // reported would break that test. It holds no product marker, so those found in the stored text
  // were added after the model answered.
  json article_ = {{"title", "Best airfryers"},
                   {"content", "<h2>Airfryers</h2><p>" + prose(150) + "</p>"},
                   {"meta_title", "Best airfryers"},
                   {"meta_description", "Airfryers compared."},
                   {"excerpt", ""}};
};

TEST_F(ProductGeneration, ResearchesAndWritesFromTheProductData) {
  set("serper_api_key", " serper-key ");
  const std::string base = review();
  // Three of the six results may be used. The shop links are dropped without using up a place, so
  // the sources are results 2, 4 and 5, and the sixth comes too late. Every link has the host
  // review.test and the shop's name sits in the path, so the filter has to look beyond the host.
  const json organic = json::array({
      {{"title", "Amazon"}, {"link", base + "/www.amazon.nl/dp/1"}, {"snippet", "shop"}},
      {{"title", "Review One"}, {"link", base + "/review/1"}, {"snippet", "first snippet"}},
      {{"title", "Bol"}, {"link", base + "/www.bol.com/p/1"}, {"snippet", "shop"}},
      {{"title", "Missing page"},
       {"link", base + "/review/404"},
       {"snippet", "Snippet of the missing page"}},
      {{"title", "No link"}, {"snippet", "Snippet without a link"}},
      {{"title", "Fourth"}, {"link", base + "/review/4"}, {"snippet", "never read"}},
  });
  stub_.on("POST", "/search", [&](const RecordedRequest& r) {
    if (r.json()["q"] == "\"Easy Fry\" review OR test OR specifications")
      return StubReply{403, R"({"message":"no credits"})"};
    return StubReply{200, json{{"organic", organic}}.dump()};
  });
  stub_.on("GET", "/review/*", [](const RecordedRequest& r) {
    if (r.path == "/review/404") return StubReply{404, "<p>gone</p>", "text/html"};
    return StubReply{200, "<html><nav>Menu</nav><p>Great &amp; quiet   fryer</p></html>",
                     "text/html; charset=utf-8"};
  });
  stub_.on("GET", "/www.*", [](const RecordedRequest&) { return StubReply{200, "shop"}; });

  pipeline("product",
           json::array({testsupport::pipeline_step("product_research", "Research the products"),
                        testsupport::pipeline_step("write", "Write the article")}));
  // The first product fills every line of the data section; the second has no brand, category or
  // review count, so those lines must vanish for it. The affiliate offer is keyed by EAN 871,
  // which ties it to the first product. Airfryer XL is named twice to exercise the reuse of
  // answers.
  const json content = {
      {"products", json::array({{{"ean", "871"},
                                 {"title", "Airfryer XL"},
                                 {"brand", "Philips"},
                                 {"price", 129.99},
                                 {"currency", "EUR"},
                                 {"rating", 4.5},
                                 {"rating_count", 1200},
                                 {"category", "Keuken"}},
                                {{"ean", "400"},
                                 {"title", "Easy Fry"},
                                 {"price", 59},
                                 {"rating", 4},
                                 {"currency", "EUR"}}})},
      {"product_names", {"Airfryer XL", "Easy Fry", "Airfryer XL"}},
      {"affiliate_links",
       {{"871",
         {{"bolcom",
           {{"currency", "EUR"}, {"price", 124.5}, {"title", "XL"}, {"url", "https://b/1"}}}}}}}};
  auto id = make_brief(site_, {{"article_type", "product"},
                               {"title", "Best airfryers"},
                               {"focus_keyword", "best airfryers"},
                               {"brief_content", content}});
  generate(id);

  // The search: one per product name, the key as stored (trimmed), the language's country. The
  // repeated name asks the same question, answered by what the first search paid for.
  auto searches = requests("/search");
  ASSERT_EQ(searches.size(), 2u);
  // The body is compared as text. nlohmann::json keeps object keys sorted, hence gl, hl, num, q.
  // The name is wrapped in quotes inside the query, and us follows from the language en, not from
  // the site's country de.
  EXPECT_EQ(
      searches[0].body,
      R"({"gl":"us","hl":"en","num":8,"q":"\"Airfryer XL\" review OR test OR specifications"})");
  EXPECT_EQ(searches[0].header("X-API-KEY"), "serper-key");
  EXPECT_EQ(searches[0].header("Content-Type"), "application/json");

  // Shop links and the fourth qualifying result are never fetched; pages carry our headers.
  EXPECT_TRUE(requests("/www.").empty());
  EXPECT_EQ(stub_.count("GET", "/review/4"), 0u);
  auto pages = requests("/review/");
  // Reuse stops at the search and model answers: the repeated name loads its pages again, so two
  // names with results times two links make four. The result without a link causes no request.
  ASSERT_EQ(pages.size(), 4u);  // 1 and 404, for both searches that answered
  EXPECT_EQ(pages[0].path, "/review/1");
  EXPECT_EQ(pages[1].path, "/review/404");
  for (const auto& p : pages) {
    EXPECT_EQ(p.header("User-Agent"), "Mozilla/5.0 (compatible; RevaderOrorivur/1.0)");
    EXPECT_EQ(p.header("Accept"), "text/html");
  }

  // Extraction prompts: sources for the first product, knowledge for the refused search; the
  // repeated name's extraction is the first one's, paid for once.
  auto models = requests("/v1/chat/completions");
  ASSERT_EQ(models.size(), 3u);
  auto [system, user] = testsupport::prompts_of(models[0]);
  EXPECT_EQ(system,
            "You are a product data extractor. Extract factual information from review sources. "
            "Only state facts found in the sources. Always respond in valid JSON. Respond in "
            "English.");
  // Sources are numbered by what was kept, not by rank in the search. Source 1 is the page with
  // the nav gone, the entity decoded and the run of spaces folded into one; source 2 is the
  // snippet because its page answered 404; source 3 never had a page to fetch.
  EXPECT_EQ(user,
            "Product: Airfryer XL\nLanguage: en\n\nSource 1: Review One\nGreat & quiet fryer\n\n"
            "Source 2: Missing page\nSnippet of the missing page\n\nSource 3: No link\nSnippet "
            "without a link\n\nExtract JSON: { \"product_name\": \"Airfryer XL\", \"key_specs\": "
            "{}, \"pros\": [\"max 5\"], \"cons\": [\"max 4\"], \"use_cases\": [\"max 3\"], "
            "\"summary\": \"2-3 sentences\" }");
  EXPECT_EQ(models[0].json()["temperature"], 0.2);
  auto [knowledge_system, knowledge_user] = testsupport::prompts_of(models[1]);
  EXPECT_TRUE(starts_with(knowledge_system, "You are a knowledgeable product expert."));
  EXPECT_TRUE(starts_with(knowledge_user, "Product: Easy Fry\nLanguage: en\n\nProvide product"));

  // The write prompt: the product data section and, after the quality rules, the research.
  auto [write_system, write_user] = testsupport::prompts_of(models[2]);
  EXPECT_EQ(models[2].json()["temperature"], 0.7);
  // The summary is worked out from the two products: 129.99 - 59.00 = 70.99 between the prices,
  // 4.5 and 4 as the rating extremes, and 1200 from the one product with a review count. Prices
  // get two decimals (124.5 becomes 124.50), ratings stay short (4 stays 4).
  const std::string data_section =
      "1. Airfryer XL\n   Brand: Philips\n   Price: EUR 129.99\n   Rating: 4.5/5 (1200 reviews)\n"
      "   Category: Keuken\n   Also available at: bolcom: EUR 124.50\n"
      "   [SHORTCODE: PRODUCT_BLOCK: Airfryer XL]\n\n2. Easy Fry\n   Price: EUR 59.00\n"
      "   Rating: 4/5\n   [SHORTCODE: PRODUCT_BLOCK: Easy Fry]\n\nSUMMARY FOR COMPARISON:\n"
      "- Price range: EUR 59.00 \u2013 EUR 129.99\n"
      "- Price difference between cheapest and most expensive: EUR 70.99\n"
      "- Highest rated: 4.5/5\n- Lowest rated: 4/5\n- Most reviewed: 1200 reviews";
  EXPECT_NE(write_user.find(data_section), std::string::npos) << write_user;
  // One text serves all three items because the stub gives each extraction the same answer. The
  // model sent no cons, so there is no Cons line, and no summary, so the default sentence becomes
  // the consensus.
  const std::string researched =
      "\nKey Specs: capacity: 6.2 l\nPros (from real reviews): Quiet\nReviewer consensus: No "
      "research data available.";
  const std::string research_section =
      "\n\nPRODUCT RESEARCH (use these REAL specs and reviewer opinions \u2014 they take "
      "priority over your training data):\n\n### Airfryer XL" +
      researched + "\n\n### Easy Fry" + researched + "\n\n### Airfryer XL" + researched +
      "\n\nIMPORTANT: Use the real specs and pros/cons from the research above. Do NOT invent "
      "specifications.";
  // research_section opens with a blank line of its own, so four newlines stand between the rules
  // and the heading. Comparing the end of the prompt also proves that nothing follows the
  // research.
  const std::string tail = std::string(writer::quality_rules()) + "\n\n" + research_section;
  ASSERT_GE(write_user.size(), tail.size());
  EXPECT_EQ(write_user.substr(write_user.size() - tail.size()), tail);

  // The step's line lists the research notes; the article ends with one marker per name.
  auto lines = log_lines(id);
  // The notes follow the order of the names, and a refused search leaves its own note before that
  // product's. A snippet counts as a source, hence 3 although only one page could be read.
  const std::string notes =
      " \u2014 Researched \"Airfryer XL\" (3 sources); Serper answered 403 Forbidden for \"Easy "
      "Fry\"; Researched \"Easy Fry\" (0 sources); Researched \"Airfryer XL\" (3 sources)";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return starts_with(l, "\u2713 Research the products (") && l.size() > notes.size() &&
           l.substr(l.size() - notes.size()) == notes;
  })) << testing::PrintToString(lines);
  auto article = query("SELECT content FROM articles WHERE brief_id=?1", {id});
  ASSERT_EQ(article.size(), 1u);
  const std::string stored = article[0]["content"];
  // The research keeps an item per listed name, but the markers are appended once per distinct
  // name: three names, two markers.
  const std::string markers = "</p>\n[PRODUCT_BLOCK: Airfryer XL]\n[PRODUCT_BLOCK: Easy Fry]";
  ASSERT_GE(stored.size(), markers.size());
  EXPECT_EQ(stored.substr(stored.size() - markers.size()), markers);
}

// Review pages come from search results: one on this machine, or one that redirects into it, is
// not read, and its snippet stands in. review.test stands in for a public host.
TEST_F(ProductGeneration, AReviewPageThatLeadsIntoThisMachineIsNotRead) {
  set("serper_api_key", "serper-key");
  testsupport::StubServer inside;
  inside.reply("GET", "*", 200, "<p>internal admin page</p>", "text/html");
  const std::string review = this->review();
  // Two links look public and only turn inward by redirect; the third names a loopback address
  // outright. The check therefore has to hold for the link itself and for where it redirects.
  stub_.reply("POST", "/search", 200,
              json{{"organic",
                    {{{"title", "One"}, {"link", review + "/to-loopback"}, {"snippet", "snip one"}},
                     {{"title", "Two"}, {"link", review + "/to-metadata"}, {"snippet", "snip two"}},
                     {{"title", "Three"},
                      {"link", inside.url() + "/internal-secret"},
                      {"snippet", "snip three"}}}}}
                  .dump());
  stub_.reply("GET", "/to-loopback",
              StubReply{.status = 302, .headers = {{"Location", inside.url() + "/admin"}}});
  stub_.reply("GET", "/to-metadata",
              StubReply{.status = 302,
                        .headers = {{"Location", "http://169.254.169.254/latest/meta-data/"}}});
  pipeline("product",
           json::array({testsupport::pipeline_step("product_research", "Research the products"),
                        testsupport::pipeline_step("write", "Write the article")}));
  generate(make_brief(site_, {{"article_type", "product"},
                              {"brief_content", {{"product_names", {"Airfryer XL"}}}}}));

  EXPECT_TRUE(inside.requests().empty());
  EXPECT_EQ(stub_.count("GET", "/to-loopback"), 1u);
  EXPECT_EQ(stub_.count("GET", "/to-metadata"), 1u);
  auto models = requests("/v1/chat/completions");
  ASSERT_FALSE(models.empty());
  const std::string user = testsupport::prompts_of(models[0]).second;
  EXPECT_NE(user.find("Source 1: One\nsnip one\n\nSource 2: Two\nsnip two\n\nSource 3: "
                      "Three\nsnip three\n\nExtract JSON"),
            std::string::npos)
      << user;
  // The word occurs in the inner page's text and in the path of the third link, so neither may
  // reach the prompt.
  EXPECT_EQ(user.find("internal"), std::string::npos) << user;
}

TEST_F(ProductGeneration, WithoutKeyOrProductsNothingIsSearched) {
  pipeline("product",
           json::array({testsupport::pipeline_step("product_research", "Research the products"),
                        testsupport::pipeline_step("write", "Write the article")}));
  extraction_ = "not an object";  // the client refuses it, the item keeps its defaults
  auto with_names = make_brief(
      site_, {{"article_type", "product"}, {"brief_content", {{"product_names", {" Easy Fry "}}}}});
  // A number and a null are not product names, so this brief counts as having no products at all.
  auto without = make_brief(
      site_, {{"article_type", "product"}, {"brief_content", {{"product_names", {1, nullptr}}}}});
  generate(with_names);
  generate(without);
  EXPECT_TRUE(requests("/search").empty());

  auto with_lines = log_lines(with_names);
  // Both notes must sit in the same line: a failed extraction does not end the product's research,
  // which goes on with the defaults and still reports zero sources.
  EXPECT_TRUE(std::any_of(with_lines.begin(), with_lines.end(), [](const std::string& l) {
    return l.find("Extraction failed for \"Easy Fry\": ") != std::string::npos &&
           l.find("; Researched \"Easy Fry\" (0 sources)") != std::string::npos;
  })) << testing::PrintToString(with_lines);
  auto without_lines = log_lines(without);
  EXPECT_TRUE(std::any_of(without_lines.begin(), without_lines.end(), [](const std::string& l) {
    return starts_with(l, "\u2713 Research the products (") &&
           l.find(" \u2014 skipped (no products)") != std::string::npos;
  })) << testing::PrintToString(without_lines);

  // The knowledge prompt names the trimmed product; the default item reaches the writer.
  auto models = requests("/v1/chat/completions");
  ASSERT_FALSE(models.empty());
  EXPECT_TRUE(starts_with(testsupport::prompts_of(models[0]).second,
                          "Product: Easy Fry\nLanguage: en\n\n"));
  const std::string stored =
      query("SELECT content FROM articles WHERE brief_id=?1", {with_names})[0]["content"];
  // The marker keeps the name as the brief spells it, so two spaces follow the colon and one
  // precedes the bracket, while the knowledge prompt and the log use the trimmed form.
  EXPECT_NE(stored.find("\n[PRODUCT_BLOCK:  Easy Fry ]"), std::string::npos);
}

TEST_F(ProductGeneration, AutopilotRewriteSendsTheRewritePrompts) {
  exec("UPDATE sites SET settings='{\"review_mode\":\"autopilot\"}' WHERE id=?1", {site_});
  pipeline("article", json::array({testsupport::pipeline_step("write", "Write the article")}));
  pipeline("rewrite",
           json::array({testsupport::pipeline_step("rewrite", "Rewrite with feedback")}));
  auto id = make_brief(site_, {{"title", "Best airfryers"}, {"focus_keyword", "best airfryers"}});
  generate(id);

  auto models = requests("/v1/chat/completions");
  // One write and one rewrite. The rewritten text equals the first and so earns the same feedback,
  // yet no third call follows: the rewrite is not repeated until the checks pass.
  ASSERT_EQ(models.size(), 2u);
  auto [write_system, write_user] = testsupport::prompts_of(models[0]);
  auto [system, user] = testsupport::prompts_of(models[1]);
  EXPECT_EQ(models[1].json()["temperature"], 0.7);
  EXPECT_EQ(system, write_system +
                        "\n\nIMPORTANT: You are REWRITING an existing article that failed "
                        "quality checks. You must address ALL the quality feedback issues while "
                        "keeping the good parts of the original article.");

  // The rewritten article equals the first, so its checks and stored content are the first's.
  auto article = query("SELECT id, content FROM articles WHERE brief_id=?1", {id}).at(0);
  // Inside this fixture pipeline is also a method, but a name in front of :: is looked up among
  // namespaces and types only, so the call reaches the namespace.
  const std::string feedback = pipeline::quality_feedback(*db_, article["id"].get<std::int64_t>());
  ASSERT_FALSE(feedback.empty());
  const std::string k = "\"best airfryers\"";
  // The rewrite prompt is the whole write prompt with blocks added behind it: the feedback, the
  // article as stored, then the reply format and the keyword rules. A change to the write prompt
  // alone leaves this check intact.
  EXPECT_EQ(user,
            write_user + "\n\n=== QUALITY FEEDBACK (fix these issues) ===\n" + feedback +
                "\n\n=== ORIGINAL ARTICLE ===\n" + article["content"].get<std::string>() +
                "\n\nPlease rewrite and improve this article addressing ALL the quality issues "
                "above.\n\n=== MANDATORY RESPONSE FORMAT ===\nYou MUST respond with a valid JSON "
                "object with these keys:\n{\"content\": \"<HTML article>\", "
                "\"meta_description\": \"<150-160 chars>\", \"meta_title\": \"<50-60 chars>\", "
                "\"slug\": \"<url-slug>\"}\n\nCRITICAL KEYWORD REQUIREMENTS (your article will be "
                "automatically scored):\n- The focus keyword is: " +
                k + "\n- You MUST use this EXACT phrase " + k +
                " (copy-paste it!) at least 8-15 times in the content\n- The <h1> title MUST "
                "contain " +
                k + "\n- The first paragraph MUST contain " + k +
                "\n- At least 2 <h2> headings MUST contain " + k +
                "\n- The meta_description MUST contain " + k +
                " and be EXACTLY 150-160 characters\n- The meta_title MUST contain " + k +
                " and be 50-60 characters\n- Using individual words separately does NOT count - "
                "use the complete phrase as-is\n\nDo NOT wrap the JSON in markdown code blocks. "
                "Return ONLY the JSON object.");
  auto lines = log_lines(id);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return starts_with(l, "\u2713 Rewrite with feedback (") &&
           l.find(" \u2014 rewritten") != std::string::npos;
  })) << testing::PrintToString(lines);
}

}  // namespace
}  // namespace product

// A pass killed inside a step that pays and then waits loses nothing it paid for: each paid answer
// is on the brief as soon as it is paid for, and the resumed pass asks only what was not answered,
// ending as a pass that was never cut off. Each run of a case in a process of its own.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "lifecycle/generation.h"
#include "platform/crypto.h"
#include "prompts/templates.h"
#include "store/open.h"
#include "support/builders.h"
#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/program_folder.h"
#include "support/stub_server.h"

namespace {

using json = nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;
using testsupport::StubServer;

struct PaidStepCase {
  const char* name;
  std::vector<const char*> steps;
  json brief_content;
  // The pass is killed when the n-th request on this route arrives, a wait after paid answers.
  const char* kill_method;
  std::size_t kill_at;
  std::size_t kept;  // paid answers on the brief at the kill
  // The paid questions of a whole pass, and of the pass resumed after the kill.
  std::vector<std::string> whole, resumed;
};

void PrintTo(const PaidStepCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kProductQuery = " review OR test OR specifications";

const PaidStepCase kPaidStepCases[] = {
    {"research",
     {"research", "write"},
     json::object(),
     "POST",
     2,
     2,
     {"queries", "search tent facts", "search tent study", "write"},
     {"search tent study", "write"}},
    {"competitors",
     {"competitors", "write"},
     json::object(),
     "GET",
     1,
     1,
     {"search best tents", "competitors", "write"},
     {"competitors", "write"}},
    {"product_research",
     {"product_research", "write"},
     {{"product_names", {"Tent A", "Tent B"}}},
     "GET",
     4,  // the first page of the second product
     3,
     {"search \"Tent A\"" + kProductQuery, "extract Tent A", "search \"Tent B\"" + kProductQuery,
      "extract Tent B", "write"},
     {"extract Tent B", "write"}},
    {"resolve_sources",
     {"write", "resolve_sources"},
     json::object(),
     "POST",
     2,
     1,
     {"write", "search CBS tent sales", "search RIVM tent safety"},
     {"search RIVM tent safety"}},
};

// What a request paid for, named by its question; "" for a page read.
std::string paid_question(const RecordedRequest& r) {
  if (r.path == "/search") return "search " + r.json()["q"].get<std::string>();
  if (r.path != "/v1/chat/completions") return "";
  const auto [system, user] = testsupport::prompts_of(r);
  if (user.starts_with("Generate 6-8")) return "queries";
  if (system.starts_with("You are an SEO content analyst")) return "competitors";
  if (user.starts_with("Product: ")) return "extract " + user.substr(9, user.find('\n') - 9);
  if (system.starts_with("You are a professional SEO content writer")) return "write";
  // The optimizer's lessons come after the article is stored, outside the steps.
  if (system.starts_with("You are a senior editor who coaches")) return "";
  return "other: " + system.substr(0, 40);
}

class PaidStepsDeathTest : public testsupport::StoreTest,
                           public ::testing::WithParamInterface<PaidStepCase> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const std::string port = std::to_string(web_.port());
    endpoints_ = std::make_unique<testsupport::EndpointsEnv>(json{
        {"base", {{"serper", web_.url()}}},
        {"connect_to", {"web.test:80:127.0.0.1:" + port}}}.dump());
    model_.on("POST", "/v1/chat/completions", [](const RecordedRequest& r) {
      const std::string asked = paid_question(r);
      if (asked == "queries")
        return testsupport::openai_reply({{"queries", {"tent facts", "tent study"}}});
      if (asked == "competitors") return testsupport::openai_reply({{"summary", "beat them"}});
      if (asked.starts_with("extract "))
        return testsupport::openai_reply({{"pros", {"dry in " + asked.substr(8)}}});
      // The writer's prompt shows in the article, so the steps before it show in the result.
      const auto [system, user] = testsupport::prompts_of(r);
      return testsupport::openai_reply(
          {{"title", "Best tents"},
           {"content", "<h2>Intro</h2><p>" + testsupport::words(150, "tent") +
                           "</p><p>Per <source name=\"CBS\" query=\"tent sales\" /> and <source "
                           "name=\"RIVM\" query=\"tent safety\" /> data.</p><p>Asked " +
                           platform::crypto::sha256_hex(user) + "</p>"}});
    });
    // web.test stands in for the public sites found, under one address in every process, as a
    // kept search answer names them.
    web_.on("POST", "/search", [this](const RecordedRequest& r) {
      kill_on("POST");
      const std::string q = r.json()["q"];
      json organic = json::array();
      for (int i = 1; i <= 3; ++i)
        organic.push_back(
            {{"title", "Result " + std::to_string(i) + " for " + q},
             {"link", "http://web.test/page/" + platform::crypto::sha256_hex(q).substr(0, 8) + "/" +
                          std::to_string(i)},
             {"snippet", "snippet " + q}});
      return StubReply{200, json{{"organic", organic}}.dump()};
    });
    web_.on("GET", "/page/*", [this](const RecordedRequest& r) {
      kill_on("GET");
      return StubReply{200, "<p>A tent review at " + r.path + " that stays dry.</p>", "text/html"};
    });
  }
  void TearDown() override {
    StoreTest::TearDown();
    endpoints_.reset();
  }

  // Ends the process at the case's kill point once armed, after checking what is kept.
  void kill_on(const char* method) {
    const PaidStepCase& c = GetParam();
    if (!armed_ || std::string_view(method) != c.kill_method || ++seen_ != c.kill_at) return;
    testsupport::ChildExpect expect;
    const json kept = query("SELECT COUNT(*) AS n FROM brief_answers");
    expect(kept[0]["n"] == c.kept, "kept " + kept.dump());
    expect(query("SELECT id FROM articles").empty(), "stored before the kill");
    std::_Exit(expect.failed);
  }

  // The store and settings of the program started in the current data directory.
  void configure() {
    set("text_provider", "openai");
    set("openai_api_key", "sk");
    set("openai_base_url", model_.url());
    set("serper_api_key", "serper-key");
  }
  std::int64_t make_pass() {
    const std::int64_t site = make_site();
    json steps = json::array();
    for (const char* type : GetParam().steps)
      steps.push_back(testsupport::pipeline_step(type, type));
    exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, ?2)",
         {site, steps.dump()});
    // A type the store knows: a restart reads any other as "general", which asks anew.
    return make_brief(site,
                      {{"article_type", "general"}, {"brief_content", GetParam().brief_content}});
  }
  // The paid questions asked since the n-th request on each stub.
  std::vector<std::string> asked_since(std::size_t web_from, std::size_t model_from) const {
    std::vector<std::string> out;
    auto add = [&](const StubServer& stub, std::size_t from) {
      const auto all = stub.requests();
      for (std::size_t i = from; i < all.size(); ++i)
        if (std::string q = paid_question(all[i]); !q.empty()) out.push_back(std::move(q));
    };
    add(web_, web_from);
    add(model_, model_from);
    return out;
  }
  std::string stored(std::int64_t brief) {
    const auto rows = query("SELECT content FROM articles WHERE brief_id=?1", {brief});
    return rows.size() == 1 ? rows[0]["content"].get<std::string>() : "rows: " + json(rows).dump();
  }

  StubServer model_, web_;
  std::unique_ptr<testsupport::EndpointsEnv> endpoints_;
  bool armed_ = false;
  std::atomic<std::size_t> seen_ = 0;
};

TEST_P(PaidStepsDeathTest, APassKilledAfterPayingAsksOnlyWhatWasNotAnswered) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const PaidStepCase& c = GetParam();
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };

  // The pass as it goes uncut, in the test's own store.
  configure();
  const std::int64_t whole = make_pass();
  pipeline::generate_with(db_, whole);
  EXPECT_EQ(sorted(asked_since(0, 0)), sorted(c.whole));
  const std::string expected = stored(whole);

  const testsupport::ProgramFolder folder;
  auto start = [&] {
    folder.enter();
    db_ = db::open_store(templates::seed);
    configure();
  };
  auto killed = [&] {
    start();
    const std::int64_t id = make_pass();
    armed_ = true;
    pipeline::generate_with(db_, id);
    std::fprintf(stderr, "the pass went on past the kill\n");
    std::_Exit(1);
  };
  EXPECT_EXIT(killed(), ::testing::ExitedWithCode(0), "");

  start();
  const std::size_t web_from = web_.requests().size(), model_from = model_.requests().size();
  const std::int64_t id = query("SELECT id FROM briefs").at(0)["id"].get<std::int64_t>();
  pipeline::generate_with(db_, id);
  EXPECT_EQ(sorted(asked_since(web_from, model_from)), sorted(c.resumed));
  EXPECT_EQ(stored(id), expected);
  EXPECT_TRUE(query("SELECT brief_id FROM brief_answers").empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, PaidStepsDeathTest, ::testing::ValuesIn(kPaidStepCases),
                         [](const ::testing::TestParamInfo<PaidStepCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

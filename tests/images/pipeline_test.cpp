// The images step of a generation run, with the image work installed.
#include <cstdlib>

#include "images/media.h"
#include "images_fixture.h"
#include "lifecycle/generation.h"
#include "pipelines/operations.h"
#include "platform/runtime.h"
#include "prompts/templates.h"
#include "store/brief_answers.h"
#include "store/open.h"
#include "support/program_folder.h"

namespace imagestest {
namespace {

using testsupport::openai_reply;

// Five sections and a conclusion: room for two of three body pictures, so no safety net.
std::string five_parts() {
  std::string content;
  for (int i = 1; i <= 5; ++i)
    content +=
        "<h2>Part " + std::to_string(i) + "</h2><p>" + testsupport::words(80, "tent") + "</p>";
  return content + "<h2>Conclusion</h2><p>end</p>";
}

// The models of a generation run: the writer answers an article with `content`, the prompt
// writer three body scenes, the alt-text model one alt text.
StubServer::Handler models(std::string content) {
  return [content = std::move(content)](const RecordedRequest& r) {
    if (r.body.find("You write image prompts") != std::string::npos)
      return openai_reply(json{{"body_prompts", {"Tent in rain", "Tent at night", "Packed"}},
                               {"body_captions", {"Rain", "Night", "Packed"}}});
    if (r.body.find("You write short, descriptive image alt texts.") != std::string::npos)
      return openai_reply("\"Tent by a lake\"");
    return openai_reply(json{{"title", "Best tents"},
                             {"content", content},
                             {"meta_title", "Best tents guide"},
                             {"meta_description", "All about tents."},
                             {"excerpt", "Tents for rain."},
                             {"faq_items", json::array()}});
  };
}

TEST_F(ImagesTest, GenerateBriefStoresFeaturedImageAltTextAndFigures) {
  set("text_provider", "openai");
  set("openai_api_key", "sk");
  set("openai_base_url", model_.url());  // the writer and the alt text; never image generation
  set("pixabay_api_key", "pk");
  exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, ?2)",
       {site_, json::array({testsupport::pipeline_step("write", "Write"),
                            testsupport::pipeline_step("images", "Create images")})
                   .dump()});
  const std::string content = five_parts();
  model_.on("POST", "/v1/chat/completions", models(content));
  // A photo the site already shows is not picked again.
  make_article({{"featured_image", "https://cdn.test/old.jpg"}});
  pixabay_.reply("GET", "/api/", 200,
                 hits({"https://cdn.test/old.jpg", "https://cdn.test/new.jpg"}));
  int n = 0;
  openai_.on("POST", "/v1/images/generations", [&n](const RecordedRequest&) {
    return url_image("https://img.test/" + std::to_string(++n) + ".jpg");
  });
  auto brief = make_brief(
      site_, {{"brief_content",
               {{"image_search_terms",
                 {{"pixabay_query", "tent"},
                  {"body_prompts", json::array({"Tent in rain", "Tent at night", "Packed tent"})},
                  {"body_captions", json::array({"Rain", "Night", "Packed"})}}}}}});

  EXPECT_TRUE(ok("generate_brief", {{"id", brief}}).is_null());
  platform::runtime::wait_idle();

  auto rows = query("SELECT * FROM articles WHERE brief_id=?1", {brief});
  ASSERT_EQ(rows.size(), 1u);
  json a = rows[0];
  EXPECT_EQ(a["featured_image"], "https://cdn.test/new.jpg");
  EXPECT_EQ(a["featured_image_alt"], "Tent by a lake");
  std::string expected =
      with_figures(content, {{4, media::figure_html("https://img.test/2.jpg", "Night", "Night")},
                             {2, media::figure_html("https://img.test/1.jpg", "Rain", "Rain")}});
  EXPECT_EQ(a["content"], expected);
  EXPECT_EQ(openai_.count("POST", "/v1/images/generations"), 3u);
  EXPECT_EQ(pixabay_.requests().at(0).param("key"), "pk");

  bool noted = false;
  for (const auto& r : query("SELECT message FROM logs WHERE brief_id=?1", {brief}))
    noted = noted || r["message"].get<std::string>().find("Create images (") != std::string::npos &&
                         r["message"].get<std::string>().find(
                             "featured pixabay 'tent': https://cdn.test/new.jpg; body ") !=
                             std::string::npos;
  EXPECT_TRUE(noted);
  EXPECT_TRUE(query("SELECT brief_id FROM brief_answers").empty());
}

// A kill in the images step after some pictures were paid for loses none of them: each is on
// the brief as soon as it is paid for, and the next pass uses them, paying only for the rest.
// The kill comes as the third picture is asked for. Each run in a process of its own.
using ImagesRestartDeathTest = ImagesTest;
TEST_F(ImagesRestartDeathTest, PicturesPaidForBeforeARestartAreNotPaidForAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testsupport::ProgramFolder folder;
  const std::string content = five_parts();
  // The program started in the folder, its models answering at this process's stub.
  auto start = [&] {
    folder.enter();
    db_ = db::open_store(templates::seed);
    set("text_provider", "openai");
    set("openai_api_key", "sk");
    set("openai_base_url", model_.url());
    model_.on("POST", "/v1/chat/completions", models(content));
  };
  auto pictures = [&](const std::string& name, std::size_t kill_at) {
    openai_.on("POST", "/v1/images/generations", [&, name, kill_at](const RecordedRequest&) {
      const std::size_t n = openai_.count("POST", "/v1/images/generations");
      if (n == kill_at) {
        testsupport::ChildExpect expect;
        const json kept = query("SELECT COUNT(*) AS n FROM brief_answers");
        expect(kept[0]["n"] == 3, "kept (the prompts and two pictures) " + kept.dump());
        expect(query("SELECT id FROM articles").empty(), "stored before the kill");
        std::_Exit(expect.failed);
      }
      return b64_image(name + std::to_string(n));
    });
  };

  auto killed_at_the_third_picture = [&] {
    start();
    site_ = make_site();
    exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, ?2)",
         {site_, json::array({testsupport::pipeline_step("write", "Write"),
                              testsupport::pipeline_step("images", "Create images")})
                     .dump()});
    const std::int64_t id = make_brief(
        site_,
        {{"brief_content", {{"image_search_terms", {{"featured_prompt", "Tent at dawn"}}}}}});
    pictures("paid", 3);
    pipeline::generate_with(db_, id);
    std::fprintf(stderr, "the pass went on past the kill\n");
    std::_Exit(1);
  };
  EXPECT_EXIT(killed_at_the_third_picture(), ::testing::ExitedWithCode(0), "");

  start();
  pictures("again", 0);
  const std::int64_t id = query("SELECT id FROM briefs").at(0)["id"].get<std::int64_t>();
  pipeline::generate_with(db_, id);

  EXPECT_EQ(openai_.count("POST", "/v1/images/generations"), 2u);
  // Only the alt text: the writer's step was kept, and so was the model's choice of prompts.
  EXPECT_EQ(model_.count("POST", "/v1/chat/completions"), 1u);
  const std::string uri = "data:image/jpeg;base64,";
  const json stored = query(
      "SELECT featured_image, featured_image_alt, content FROM articles WHERE brief_id=?1", {id});
  EXPECT_EQ(
      stored,
      json::array(
          {{{"featured_image", uri + "paid1"},
            {"featured_image_alt", "Tent by a lake"},
            {"content",
             with_figures(content, {{4, media::figure_html(uri + "again1", "Night", "Night")},
                                    {2, media::figure_html(uri + "paid2", "Rain", "Rain")}})}}}));
  EXPECT_TRUE(query("SELECT brief_id FROM brief_answers").empty());
}

// A kept picture serves only the question it answered: another prompt, or any setting that
// shapes the picture, is paid for again; the same question in the same slot is not.
TEST_F(ImagesTest, AKeptPictureServesItsOwnQuestionOnly) {
  struct Case {
    const char* name;
    json terms;
    std::pair<const char*, const char*> setting;  // changed before the second pass
    std::size_t paid_again;
  };
  const json terms = {{"featured_prompt", "Tent at dawn"},
                      {"body_prompts", {"Tent in rain", "Tent at night", "Packed"}},
                      {"body_captions", {"Rain", "Night", "Packed"}}};
  json one_prompt = terms;
  one_prompt["body_prompts"][0] = "Tent in snow";
  const Case cases[] = {
      {"the same question", terms, {"image_quality", "medium"}, 0},
      {"another prompt", one_prompt, {"image_quality", "medium"}, 1},
      {"another quality", terms, {"image_quality", "high"}, 4},
      {"another size", terms, {"image_size", "1024x1024"}, 4},
      {"another model", terms, {"image_model", "gpt-image-1"}, 4},
  };
  set("openai_api_key", "sk");
  int n = 0;
  openai_.on("POST", "/v1/images/generations",
             [&n](const RecordedRequest&) { return b64_image("pic" + std::to_string(++n)); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM settings WHERE key LIKE 'image_%'");
    const std::int64_t brief = make_brief(site_);
    auto pass = [&](const json& with) {
      flow::ImageRequest request{"Best tents", "best tents", five_parts(), {}, {}, {}};
      request.terms = flow::operations().image_terms(with);
      request.paid = db::brief_answers(db_, brief);
      return flow::operations().generate_images(*db_, request);
    };
    const auto first = pass(terms);
    const std::size_t paid = openai_.count("POST", "/v1/images/generations");
    set(c.setting.first, c.setting.second);
    const auto second = pass(c.terms);
    EXPECT_EQ(openai_.count("POST", "/v1/images/generations") - paid, c.paid_again);
    if (c.paid_again == 0) {
      EXPECT_EQ(second.html, first.html);
      ASSERT_TRUE(first.featured && second.featured);
      EXPECT_EQ(second.featured->source, first.featured->source);
    }
  }
  // The kept answers go with their brief.
  exec("DELETE FROM briefs");
  EXPECT_TRUE(query("SELECT brief_id FROM brief_answers").empty());
}

// The alt text's reply is kept the same way on either road to it: the same question asked again
// costs nothing, another summary pays.
TEST_F(ImagesTest, AKeptAltTextServesItsOwnQuestionOnly) {
  struct Road {
    const char* name;
    const char* provider;
    const char* key;  // with the provider, picks the road
    StubServer& model;
  };
  const Road roads[] = {{"the alt-text model", "openai", "openai_api_key", model_},
                        {"OpenAI with the image key", "anthropic", "image_api_key", openai_}};
  model_.reply("POST", "/v1/chat/completions", openai_reply("Tent by a lake"));
  openai_.reply("POST", "/v1/chat/completions", {200, testsupport::openai_body("Tent by a lake")});
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    exec("DELETE FROM settings WHERE key IN ('openai_api_key', 'image_api_key')");
    set("text_provider", road.provider);
    set("openai_base_url", model_.url());
    set(road.key, "sk");
    const db::PaidAnswers paid = db::brief_answers(db_, make_brief(site_));
    auto alt = [&](const std::string& excerpt) {
      return flow::operations().image_alt_text(*db_, excerpt, "Best tents", "best tents", "en",
                                               paid);
    };
    const std::size_t before = road.model.count("POST", "/v1/chat/completions");
    EXPECT_EQ(alt("Tents for rain"), "Tent by a lake");
    EXPECT_EQ(alt("Tents for rain"), "Tent by a lake");
    EXPECT_EQ(road.model.count("POST", "/v1/chat/completions") - before, 1u);
    EXPECT_EQ(alt("Tents for snow"), "Tent by a lake");
    EXPECT_EQ(road.model.count("POST", "/v1/chat/completions") - before, 2u);
  }
}

}  // namespace
}  // namespace imagestest

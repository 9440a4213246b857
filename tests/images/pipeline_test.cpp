// The images step of a generation run, with the image work installed.
#include "images/media.h"
#include "images_fixture.h"
#include "platform/runtime.h"

namespace imagestest {
namespace {

using testsupport::openai_reply;

TEST_F(ImagesTest, GenerateBriefStoresFeaturedImageAltTextAndFigures) {
  set("text_provider", "openai");
  set("openai_api_key", "sk");
  set("openai_base_url", model_.url());  // the writer and the alt text; never image generation
  set("pixabay_api_key", "pk");
  exec("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article', ?1, ?2)",
       {site_, json::array({testsupport::pipeline_step("write", "Write"),
                            testsupport::pipeline_step("images", "Create images")})
                   .dump()});
  std::string content;
  for (int i = 1; i <= 5; ++i)
    content +=
        "<h2>Part " + std::to_string(i) + "</h2><p>" + testsupport::words(80, "tent") + "</p>";
  content += "<h2>Conclusion</h2><p>end</p>";
  model_.on("POST", "/v1/chat/completions", [&](const RecordedRequest& r) {
    if (r.body.find("You write short, descriptive image alt texts.") != std::string::npos)
      return openai_reply("\"Tent by a lake\"");
    return openai_reply(json{{"title", "Best tents"},
                             {"content", content},
                             {"meta_title", "Best tents guide"},
                             {"meta_description", "All about tents."},
                             {"excerpt", "Tents for rain."},
                             {"faq_items", json::array()}});
  });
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
}

}  // namespace
}  // namespace imagestest

// regenerate_images through the dispatcher, one road of the article pictures at a time.
#include <atomic>
#include <cstdlib>

#include "images/media.h"
#include "images_fixture.h"
#include "platform/time.h"
#include "prompts/templates.h"
#include "store/open.h"
#include "support/busy_store.h"
#include "support/program_folder.h"

namespace imagestest {
namespace {

// The tail of a request target after the query. The tests compare whole targets, so the order of
// the parameters counts, and a category comes after this tail.
constexpr const char* kFeaturedSearch =
    "&image_type=photo&orientation=horizontal&min_width=1024&per_page=10&safesearch=true";
// The same without min_width, which is how a stub can tell the safety net's search from the
// featured one.
constexpr const char* kSafetySearch =
    "&image_type=photo&orientation=horizontal&per_page=10&safesearch=true";

class Regenerate : public ImagesTest {
 protected:
  // The command answers with its notes in the order of the steps, joined by "; ", so one string
  // comparison checks both what was tried and in which order.
  std::string regenerate(std::int64_t id) {
    return ok("regenerate_images", {{"articleId", id}}).get<std::string>();
  }
};

// With only a stock key set, one search settles the featured image and nothing is generated.
TEST_F(Regenerate, StockHitBecomesTheFeaturedImage) {
  set("pixabay_api_key", "pk 1");
  pixabay_.reply("GET", "/api/", 200, hits({"https://cdn.test/tent.jpg"}));
  const std::string html = "<h2>A</h2><p>x</p>";
  auto id = article_with_terms({{"pixabay_query", "camping tent"}, {"pixabay_category", "nature"}},
                               {{"content", html}, {"featured_image_alt", "old alt"}});
  int before = events();

  EXPECT_EQ(regenerate(id), "featured pixabay 'camping tent': https://cdn.test/tent.jpg");
  // Comparing the whole list also proves that there was a single request. The space in the key is
  // percent-encoded just like the one in the query.
  EXPECT_EQ(stock_targets(),
            std::vector<std::string>{"/api/?key=pk%201&q=camping%20tent" +
                                     std::string(kFeaturedSearch) + "&category=nature"});
  json a = article(id);
  EXPECT_EQ(a["featured_image"], "https://cdn.test/tent.jpg");
  EXPECT_EQ(a["featured_image_alt"], "old alt");  // the command leaves the alt text alone
  EXPECT_EQ(a["content"], html);
  EXPECT_EQ(events(), before + 1);
  EXPECT_TRUE(generations().empty());
}

// The pick varies with the time but must stay within the first three of the five hits, so the
// clock is fixed to make it predictable.
TEST_F(Regenerate, PicksAmongTheFirstThreeHitsByTheClock) {
  set("pixabay_api_key", "pk");
  pixabay_.reply("GET", "/api/", 200,
                 hits({"https://cdn.test/1.jpg", "https://cdn.test/2.jpg", "https://cdn.test/3.jpg",
                       "https://cdn.test/4.jpg", "https://cdn.test/5.jpg"}));
  // Terms may be a bare string, which then serves as the main query.
  auto id = article_with_terms("tent");
  auto clock = std::make_shared<platform::time::FixedClock>();
  platform::time::set_clock(clock);
  // x = t ^ (t >> 17) over the nanoseconds since 1970, taken modulo three.
  struct Case {
    // For 5 the shift gives 0, and 5 % 3 = 2 picks the third hit. For 1 << 17 = 131072 the shift
    // gives 1, so x = 131073, which divides by three and picks the first; without the shift it
    // would be the third. For 4, 4 % 3 = 1 picks the second.
    std::chrono::nanoseconds t;
    const char* picked;
  } cases[] = {{std::chrono::nanoseconds(5), "https://cdn.test/3.jpg"},
               {std::chrono::nanoseconds(1 << 17), "https://cdn.test/1.jpg"},
               {std::chrono::nanoseconds(4), "https://cdn.test/2.jpg"}};
  // The article is the same in each round, so in the last one 1.jpg is already its featured image.
  // It still counts among the three; if it were left out, index 1 would be 3.jpg.
  for (const auto& c : cases) {
    clock->set(platform::time::TimePoint{} +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(c.t));
    EXPECT_EQ(regenerate(id), std::string("featured pixabay 'tent': ") + c.picked);
  }
  // Drops the fixed clock, so that it does not outlive this test.
  platform::time::set_clock(nullptr);
}

TEST_F(Regenerate, FallbackQueryThenWithoutCategory) {
  set("pixabay_api_key", "pk");
  // Only the fallback query without a category finds a photo, which forces the search through all
  // three of its stages.
  pixabay_.on("GET", "/api/", [](const RecordedRequest& r) {
    bool found = r.param("q") == "tent rain" && r.param("category").empty();
    return StubReply{200, hits(found ? std::vector<std::string>{"https://cdn.test/rain.jpg"}
                                     : std::vector<std::string>{})};
  });
  auto id = article_with_terms({{"pixabay_query", "tent"},
                                {"pixabay_fallback_query", "tent rain"},
                                {"pixabay_category", "travel"}});

  // The closing note names the main query 'tent' even though the photo came from the fallback
  // search.
  EXPECT_EQ(regenerate(id),
            "featured pixabay 'tent': no results, trying fallback query; "
            "featured pixabay fallback 'tent rain': no results with category, trying without "
            "category; featured pixabay 'tent': https://cdn.test/rain.jpg");
  // The category is dropped for the fallback query only; the main query is not repeated without
  // it.
  EXPECT_EQ(stock_targets(),
            (std::vector<std::string>{
                "/api/?key=pk&q=tent" + std::string(kFeaturedSearch) + "&category=travel",
                "/api/?key=pk&q=tent%20rain" + std::string(kFeaturedSearch) + "&category=travel",
                "/api/?key=pk&q=tent%20rain" + std::string(kFeaturedSearch)}));
  EXPECT_EQ(article(id)["featured_image"], "https://cdn.test/rain.jpg");
}

TEST_F(Regenerate, FallbackWithoutCategoryEndsWithNoResultsAndKeepsTheStoredImage) {
  set("pixabay_api_key", "pk");
  pixabay_.reply("GET", "/api/", 200, hits({}));
  // In a list of queries the first is the main one and the second the fallback. As there is no
  // category, there is no third search to make.
  auto id = article_with_terms({{"query", json::array({"tent", "tarp"})}},
                               {{"featured_image", "https://old.test/a.jpg"}});

  EXPECT_EQ(regenerate(id),
            "featured pixabay 'tent': no results, trying fallback query; "
            "featured pixabay: no results found (tried main + fallback)");
  EXPECT_EQ(stock_targets(),
            (std::vector<std::string>{"/api/?key=pk&q=tent" + std::string(kFeaturedSearch),
                                      "/api/?key=pk&q=tarp" + std::string(kFeaturedSearch)}));
  // Finding nothing leaves the stored featured image in place instead of clearing it.
  EXPECT_EQ(article(id)["featured_image"], "https://old.test/a.jpg");
}

TEST_F(Regenerate, StockErrorStopsTheChainAndAGeneratedImageFollows) {
  set("pixabay_api_key", "pk");
  set("image_api_key", "ik");
  set("image_quality", "high");
  // An error differs from an empty answer: it ends the stock search at once, so the fallback query
  // 'tarp' is never sent, and the featured prompt is used instead.
  pixabay_.reply("GET", "/api/", 429, "{\"error\":\"rate limit\"}");
  openai_.reply("POST", "/v1/images/generations", b64_image("QUJD"));
  auto id = article_with_terms({{"pixabay_query", "tent"},
                                {"pixabay_fallback_query", "tarp"},
                                {"featured_prompt", " A green tent at dawn "}});

  // The note shows the prompt trimmed of its outer spaces and writes (base64) in place of the
  // picture's data.
  EXPECT_EQ(regenerate(id),
            "featured pixabay 'tent' error: Pixabay HTTP 429; "
            "featured openai_fallback 'A green tent at dawn': (base64)");
  EXPECT_EQ(pixabay_.requests().size(), 1u);
  auto gen = generations();
  ASSERT_EQ(gen.size(), 1u);
  EXPECT_EQ(gen[0].header("Authorization"), "Bearer ik");
  // The body is compared as text. The json type sorts its keys, so the expected text has them in
  // alphabetical order, whatever order they are written in here.
  EXPECT_EQ(gen[0].body, json({{"model", "gpt-image-1-mini"},
                               {"n", 1},
                               {"output_compression", 80},
                               {"output_format", "jpeg"},
                               {"prompt", "A green tent at dawn" + kNoText},
                               {"quality", "high"},
                               {"size", "1536x1024"}})
                             .dump());
  EXPECT_EQ(gen[0].body.substr(0, 9), "{\"model\":");
  EXPECT_EQ(article(id)["featured_image"], "data:image/jpeg;base64,QUJD");
}

// A generated picture is paid for: another program holding the store as it arrives is waited
// out, and the one picture is stored.
TEST_F(Regenerate, AGeneratedImageIsStoredThroughABusyStore) {
  set("image_api_key", "ik");
  testsupport::BusyElsewhere busy(*db_);
  // The store is taken while the picture is being answered, so the command first meets the busy
  // store when it already has a picture to keep.
  openai_.on("POST", "/v1/images/generations", [&](const testsupport::RecordedRequest&) {
    busy.hold();
    return b64_image("QUJD");
  });
  auto id = article_with_terms({{"featured_prompt", "A green tent at dawn"}});

  EXPECT_EQ(regenerate(id), "featured openai_fallback 'A green tent at dawn': (base64)");
  // One pause with one generation shows that only the work on the store waited; the picture was
  // not asked for a second time.
  EXPECT_EQ(busy.pauses(), 1);
  EXPECT_EQ(generations().size(), 1u);
  EXPECT_EQ(article(id)["featured_image"], "data:image/jpeg;base64,QUJD");
}

TEST_F(Regenerate, BodyImagesGoUnderTheSecondAndFourthOfFiveQualifyingHeadings) {
  set("image_api_key", "ik");
  int n = 0;
  openai_.on("POST", "/v1/images/generations", [&n](const RecordedRequest&) {
    return url_image("https://img.test/" + std::to_string(++n) + ".jpg");
  });
  // The FAQ heading does not qualify, which leaves five. For three pictures the step is max(2, 5 /
  // 3) = 2, giving places under headings 2 and 4 and none for the third picture.
  const std::string html = h2s(5) + "<h2>Veelgestelde vragen</h2><p>q</p>";
  auto id = article_with_terms(
      {{"body_prompts", json::array({"Prompt one", "Prompt two", "Prompt three"})},
       {"body_captions", json::array({"Caption & one", ""})}},
      {{"content", html}});

  // All three prompts are generated, and so paid for, although only two pictures find a place.
  EXPECT_EQ(regenerate(id),
            "body openai 'Prompt one': https://img.test/1.jpg; "
            "body openai 'Prompt two': https://img.test/2.jpg; "
            "body openai 'Prompt three': https://img.test/3.jpg");
  // A caption serves as the alt text too. Where it is empty the prompt becomes the alt text and
  // the figcaption is left out.
  std::string expected = with_figures(
      html, {{4, media::figure_html("https://img.test/2.jpg", "Prompt two", "")},
             {2, media::figure_html("https://img.test/1.jpg", "Caption & one", "Caption & one")}});
  json a = article(id);
  EXPECT_EQ(a["content"], expected);
  EXPECT_TRUE(a["featured_image"].is_null());
  EXPECT_EQ(generations().size(), 3u);
}

TEST_F(Regenerate, SafetyNetAddsStockPhotosThatSkipUsedAddresses) {
  set("pixabay_api_key", "pk");
  // Without an image key the body prompts give no pictures, so the article reaches the safety net
  // with no img tag and gets its two from stock photos.
  pixabay_.on("GET", "/api/", [](const RecordedRequest& r) {
    // The featured search (min_width) finds one photo; the safety net's finds three.
    if (!r.param("min_width").empty()) return StubReply{200, hits({"https://cdn.test/1.jpg"})};
    return StubReply{
        200, hits({"https://cdn.test/1.jpg", "https://cdn.test/2.jpg", "https://cdn.test/3.jpg"})};
  });
  const std::string html = h2s(4);
  auto id = article_with_terms(
      {{"pixabay_query", "tent"}, {"body_prompts", json::array({"p1", "p2", "p3"})}},
      {{"content", html}});

  EXPECT_EQ(regenerate(id),
            "featured pixabay 'tent': https://cdn.test/1.jpg; "
            "safety net: 0 <img> in article, adding 2; "
            "safety net body image 1: https://cdn.test/2.jpg; "
            "safety net body image 2: https://cdn.test/3.jpg; "
            "safety net done: 2 <img> in article");
  // The net makes one search for each picture it adds. The first skips 1.jpg, already the featured
  // image, and takes 2.jpg; the second must skip both and takes 3.jpg.
  EXPECT_EQ(stock_targets(),
            (std::vector<std::string>{"/api/?key=pk&q=tent" + std::string(kFeaturedSearch),
                                      "/api/?key=pk&q=tent" + std::string(kSafetySearch),
                                      "/api/?key=pk&q=tent" + std::string(kSafetySearch)}));
  // Stock photos from the net have no caption, and their alt text is the article's focus keyword.
  std::string expected =
      with_figures(html, {{4, media::figure_html("https://cdn.test/3.jpg", "best tents", "")},
                          {2, media::figure_html("https://cdn.test/2.jpg", "best tents", "")}});
  json a = article(id);
  EXPECT_EQ(a["content"], expected);
  EXPECT_EQ(a["featured_image"], "https://cdn.test/1.jpg");
}

TEST_F(Regenerate, SafetyNetGeneratesWhenBodyImagesFindNoPlace) {
  set("image_api_key", "ik");
  // The replies are used in order: the first two answer the body prompts, the last two the safety
  // net. The plain-text 500 has no message to quote, so its note says "request failed", while the
  // 400 passes on the message from its json.
  openai_.replies("POST", "/v1/images/generations",
                  {b64_image("AAAA"), StubReply{500, "upstream broke", "text/plain"},
                   StubReply{400, R"({"error":{"message":"Prompt refused"}})"}, b64_image("BBBB")});
  // Neither heading qualifies for a body picture, so even the one that was generated for 'p1'
  // finds no place. The net counts FAQ headings as well and can still use the first.
  const std::string html = "<h2>FAQ</h2><p>a</p><h2>Conclusion</h2><p>b</p>";
  auto id = article_with_terms({{"body_prompts", json::array({"p1", "p2"})},
                                {"body_captions", json::array({"", "Cap two"})}},
                               {{"content", html}});

  EXPECT_EQ(regenerate(id),
            "body openai 'p1': (base64); "
            "body openai 'p2' error: OpenAI image HTTP 500: request failed; "
            "safety net: 0 <img> in article, adding 2; "
            "safety net openai error: OpenAI image HTTP 400: Prompt refused; "
            "safety net body image 1: (base64); "
            "safety net done: 1 <img> in article");
  // The second prompt's picture goes under the first heading, with its caption.
  json a = article(id);
  EXPECT_EQ(a["content"],
            "<h2>FAQ</h2>" +
                media::figure_html("data:image/jpeg;base64,BBBB", "Cap two", "Cap two") +
                "<p>a</p><h2>Conclusion</h2><p>b</p>");
  // The net does not reuse the picture already made for a body prompt: two calls for the body and
  // two for the net.
  EXPECT_EQ(generations().size(), 4u);
}

TEST_F(Regenerate, UnsafeSourcesAreNotPlaced) {
  set("pixabay_api_key", "pk");
  set("image_api_key", "ik");
  // Both addresses of the only hit are refused, the large one for its quote and the smaller one
  // for its scheme, so the search counts as having found nothing.
  pixabay_.reply(
      "GET", "/api/", 200,
      json{{"hits", json::array({{{"largeImageURL", "https://cdn.test/a.jpg\" onload=\"x"},
                                  {"webformatURL", "javascript:alert(1)"}}})}}
          .dump());
  // Base64 data is screened as well: characters outside its alphabet make the reply count as
  // having no image data, just like a refused address.
  openai_.replies("POST", "/v1/images/generations",
                  {b64_image("QUJD\"><script>x</script>"), url_image("https://img.test/<b>.jpg")});
  // The empty first body prompt is passed over without a request or a note.
  auto id = article_with_terms({{"pixabay_query", "tent"},
                                {"featured_prompt", "A tent"},
                                {"body_prompts", json::array({"", "p2"})}},
                               {{"content", "<p>x</p>"}});

  EXPECT_EQ(regenerate(id),
            "featured pixabay: no results found (tried main + fallback); "
            "featured openai_fallback: no image data in response; "
            "body openai 'p2': no image data in response; "
            "safety net: 0 <img> in article, adding 2; "
            "safety net done: 0 <img> in article");
  // A refused source leaves the article as it was, even after the safety net has had its turn.
  json a = article(id);
  EXPECT_EQ(a["content"], "<p>x</p>");
  EXPECT_TRUE(a["featured_image"].is_null());
}

TEST_F(Regenerate, WithoutTermsOrBriefTheContentIsRewrittenUnchanged) {
  set("image_api_key", "ik");
  auto no_brief = make_article({{"content", "<p>keep</p>"}, {"featured_image", "https://a/b.jpg"}});
  // An old time is set first so that the rewrite shows: the text stays the same, and only
  // updated_at can tell that the article was written.
  exec("UPDATE articles SET updated_at='2000-01-01 00:00:00'");
  EXPECT_EQ(regenerate(no_brief), "");
  json a = article(no_brief);
  EXPECT_EQ(a["content"], "<p>keep</p>");
  EXPECT_EQ(a["featured_image"], "https://a/b.jpg");
  EXPECT_NE(a["updated_at"], "2000-01-01 00:00:00");
  EXPECT_TRUE(openai_.requests().empty());
}

TEST_F(Regenerate, AnEditMadeWhileThePicturesAreFetchedIsKept) {
  set("pixabay_api_key", "pk");
  auto id = article_with_terms("tent", {{"content", "<p>old</p>"}});
  // datetime('now') counts whole seconds, so an edit in the same second as the insert would leave
  // updated_at unchanged. The older time makes sure that the edit alters it.
  exec("UPDATE articles SET updated_at='2026-01-01 10:00:00'");
  // Atomic because the stub's handler reads it while answering a request and the test clears it
  // between the two presses.
  std::atomic<bool> edit = true;
  pixabay_.on("GET", "/api/", [&](const RecordedRequest&) {
    // The user saves the article while the stock search is on its way, as the editor does.
    if (edit)
      exec("UPDATE articles SET content='<p>mine</p>', updated_at=datetime('now') WHERE id=?1",
           {id});
    return StubReply{200, hits({"https://cdn.test/tent.jpg"})};
  });
  int before = events();

  // The command refuses as a whole: it neither overwrites the edit nor stores the featured image
  // alone, and it sends no event.
  EXPECT_EQ(fails("regenerate_images", {{"articleId", id}}),
            "The article changed meanwhile; try again");
  json a = article(id);
  EXPECT_EQ(a["content"], "<p>mine</p>");
  EXPECT_TRUE(a["featured_image"].is_null());
  EXPECT_EQ(events(), before);

  edit = false;  // tried again, nothing in between: the pictures are stored
  EXPECT_EQ(regenerate(id), "featured pixabay 'tent': https://cdn.test/tent.jpg");
  EXPECT_EQ(article(id)["featured_image"], "https://cdn.test/tent.jpg");
  EXPECT_EQ(article(id)["content"], "<p>mine</p>");
}

// A picture paid for and not stored, because the article was edited meanwhile, is not paid for
// again on the next press; once the pictures are stored nothing stays kept.
TEST_F(Regenerate, PicturesPaidForBeforeAnEditAreNotPaidForAgain) {
  set("image_api_key", "ik");
  auto id = article_with_terms({{"featured_prompt", "A green tent at dawn"}},
                               {{"content", "<p>old</p>"}});
  exec("UPDATE articles SET updated_at='2026-01-01 10:00:00'");
  std::atomic<bool> edit = true;
  int n = 0;
  // The edit comes before the reply, so by the time the picture arrives the article is no longer
  // the one the command read.
  openai_.on("POST", "/v1/images/generations", [&](const RecordedRequest&) {
    if (edit)
      exec("UPDATE articles SET content='<p>mine</p>', updated_at=datetime('now') WHERE id=?1",
           {id});
    return b64_image("pic" + std::to_string(++n));
  });

  EXPECT_EQ(fails("regenerate_images", {{"articleId", id}}),
            "The article changed meanwhile; try again");
  // The paid picture is kept in a row of its own, apart from the article, so it survives the
  // refusal.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM article_answers")[0]["n"], 1);

  edit = false;
  EXPECT_EQ(regenerate(id), "featured openai_fallback 'A green tent at dawn': (base64)");
  // The count is still one, so the second press used the kept picture. That the content had
  // changed in between did not matter, since the prompt was the same.
  EXPECT_EQ(generations().size(), 1u);
  EXPECT_EQ(article(id)["featured_image"], "data:image/jpeg;base64,pic1");
  EXPECT_EQ(article(id)["content"], "<p>mine</p>");
  // Storing the pictures clears the kept answers; otherwise a later press could never get new
  // ones.
  EXPECT_TRUE(query("SELECT article_id FROM article_answers").empty());

  // Made again on purpose: new pictures.
  EXPECT_EQ(regenerate(id), "featured openai_fallback 'A green tent at dawn': (base64)");
  // The handler's counter is at 2 here, so this press really asked for a new picture.
  EXPECT_EQ(article(id)["featured_image"], "data:image/jpeg;base64,pic2");
}

// A kill after some pictures were paid for loses none of them: each is on the article as soon as
// it is paid for, and the next press pays only for the rest. The kill comes as the third picture
// is asked for. Each run in a process of its own.
class RegenerateRestartDeathTest : public Regenerate {};
TEST_F(RegenerateRestartDeathTest, PicturesPaidForBeforeARestartAreNotPaidForAgain) {
  // In this style the child starts the test program afresh and runs this test up to the
  // EXPECT_EXIT, instead of forking a process in which the stub servers' threads would be missing.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testsupport::ProgramFolder folder;
  const std::string html = h2s(5) + "<h2>Veelgestelde vragen</h2><p>q</p>";
  // Runs in the child and later in the parent. Both must enter the same folder, since the parent
  // goes on with the store that the child left behind.
  auto start = [&] {
    folder.enter();
    db_ = db::open_store(templates::seed);
    set("image_api_key", "ik");
  };
  auto pictures = [&](const std::string& name, std::size_t kill_at) {
    // name and kill_at are copied because the handler is called after this lambda has returned and
    // its parameters are gone.
    openai_.on("POST", "/v1/images/generations", [&, name, kill_at](const RecordedRequest&) {
      // The count includes the request being answered, so pictures are numbered from 1 and a
      // kill_at of 0 never matches.
      const std::size_t n = openai_.count("POST", "/v1/images/generations");
      if (n == kill_at) {
        // A failed check in the child would not reach the parent's test result, so it is carried
        // out as the exit code.
        testsupport::ChildExpect expect;
        const json kept = query("SELECT COUNT(*) AS n FROM article_answers");
        expect(kept[0]["n"] == 2, "kept (two pictures) " + kept.dump());
        // Leaves without running destructors or exit handlers, as a kill would, so only what is
        // already in the store's file can survive.
        std::_Exit(expect.failed);
      }
      return b64_image(name + std::to_string(n));
    });
  };
  auto killed_at_the_third_picture = [&] {
    start();
    // The site made in SetUp belongs to the store opened there; the one in the folder needs its
    // own.
    site_ = make_site();
    const std::int64_t id = article_with_terms(
        {{"featured_prompt", "Tent at dawn"},
         {"body_prompts", json::array({"Tent in rain", "Tent at night", "Packed"})},
         {"body_captions", json::array({"Rain", "Night", "Packed"})}},
        {{"content", html}});
    pictures("paid", 3);
    regenerate(id);
    // Reached only if no third picture was asked for; the exit code 1 then fails the EXPECT_EXIT.
    std::fprintf(stderr, "the pictures went on past the kill\n");
    std::_Exit(1);
  };
  EXPECT_EXIT(killed_at_the_third_picture(), ::testing::ExitedWithCode(0), "");

  start();
  pictures("again", 0);
  // The article was made in the child, so its id has to be read from the store.
  const std::int64_t id = query("SELECT id FROM articles").at(0)["id"].get<std::int64_t>();
  regenerate(id);

  // The child counted its requests in its own process, so this count holds the parent's alone. Of
  // four pictures, the featured one and the first body picture were kept, which leaves two to pay
  // for.
  EXPECT_EQ(openai_.count("POST", "/v1/images/generations"), 2u);
  const std::string uri = "data:image/jpeg;base64,";
  EXPECT_EQ(article(id)["featured_image"], uri + "paid1");
  // Kept and new pictures end up in the places of an uninterrupted run: paid2 under heading 2,
  // again1 under heading 4, and again2 finds no place.
  EXPECT_EQ(article(id)["content"],
            with_figures(html, {{4, media::figure_html(uri + "again1", "Night", "Night")},
                                {2, media::figure_html(uri + "paid2", "Rain", "Rain")}}));
  EXPECT_TRUE(query("SELECT article_id FROM article_answers").empty());
}

// The article is looked up before the keys are checked: no key is set for either call, yet the
// unknown id gets its own message.
TEST_F(Regenerate, RefusalsComeInTheirOrder) {
  EXPECT_EQ(fails("regenerate_images", {{"articleId", 999}}), "Article not found");
  auto id = make_article({});
  int before = events();
  EXPECT_EQ(fails("regenerate_images", {{"articleId", id}}),
            "Add an OpenAI or Pixabay key in Settings");
  // A refusal sends no event, as nothing has changed.
  EXPECT_EQ(events(), before);
}

}  // namespace
}  // namespace imagestest

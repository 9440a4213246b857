/*
 * Runs the publishing commands against an HTTP stub that plays the WordPress site, then checks
 * both what was sent and what was stored. A typical test makes an article, calls `ok` or `fails`
 * with a command, reads the stub's last request, and queries the article, its brief and the logs.
 * The expected results hold for a clock standing at 2026-06-01 12:00:00 UTC, so dates a second or
 * a minute from noon decide between live and scheduled. The stub keeps its requests for the length
 * of a test, which is why loops count from a number taken beforehand or look at the last one. The
 * closing tests hold the site's answer or the store to fix the order of overlapping work.
 */
#include "publishing/driver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "html/sanitize.h"
#include "publish_fixture.h"
#include "support/builders.h"
#include "support/busy_store.h"
#include "support/receivers.h"

namespace {

using publishtest::json;
using publishtest::kArticlePath;
using publishtest::PublishTest;
using testsupport::RecordedRequest;
using testsupport::StubReply;

// Gives the tests a site that accepts a post by default; a test needing another answer registers
// its own for the same path, which takes over from this one. The default answer carries the id 881
// that the outcome table expects.
class DriverTest : public PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    stub_.reply("POST", kArticlePath, 201, testsupport::kPluginPost);
  }
};

// Pins down how the draft flag, the two settings and the date combine into the status sent, and
// what article, brief and log hold afterwards. The sent and stored statuses differ on purpose:
// "pending" is sent but kept as `wp_draft`, and a private article with a future date is sent as
// "publish" yet kept as `scheduled`.
TEST_F(DriverTest, OutcomeTable) {
  struct Case {
    const char* name;
    bool as_draft;
    json site_status;    // the site's wordpress_status, or null
    json global_status;  // the global setting, or null
    json publish_at;
    const char* sent;
    const char* article_status;
    const char* brief_status;
    const char* log;  // with {id}; "" for none
  };
  // Order of precedence: `asDraft` wins over everything, then a site status that is accepted, then
  // the global one, then the date. "Draft" with a capital and "future" are not accepted for a
  // site, so the lookup moves on: the first falls to the global "draft", the second finds nothing
  // set and goes live.
  const Case cases[] = {
      {"as draft", true, nullptr, nullptr, nullptr, "draft", "wp_draft", "approved",
       "sent article {id} to WordPress as draft (wordpress id 881)"},
      {"site pending", false, "pending", "publish", nullptr, "pending", "wp_draft", "approved",
       "sent article {id} to WordPress as pending (wordpress id 881)"},
      {"site Draft is ignored", false, "Draft", "draft", nullptr, "draft", "wp_draft", "approved",
       "sent article {id} to WordPress as draft (wordpress id 881)"},
      {"site future ignored, nothing set", false, "future", nullptr, nullptr, "publish",
       "published", "published", "published article {id} (wordpress id 881)"},
      {"global private passes on", false, nullptr, "private", nullptr, "publish", "published",
       "published", "published article {id} (wordpress id 881)"},
      {"future publish_at", false, nullptr, nullptr, "2026-06-01T12:01:00Z", "future", "scheduled",
       "approved", ""},
      {"private with future publish_at", false, nullptr, "private", "2026-06-01T12:01:00Z",
       "publish", "scheduled", "approved", ""},
      {"past publish_at", false, nullptr, nullptr, "2026-05-01T12:00:00Z", "publish", "published",
       "published", "published article {id} (wordpress id 881)"},
      {"unparseable publish_at", false, nullptr, nullptr, "tomorrow", "publish", "published",
       "published", "published article {id} (wordpress id 881)"},
      {"draft beats a future date", true, nullptr, nullptr, "2026-06-01T12:01:00Z", "draft",
       "wp_draft", "approved", "sent article {id} to WordPress as draft (wordpress id 881)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so logs and the global setting are cleared; otherwise a case
    // with a null setting would run with the value of the case before it.
    exec("DELETE FROM logs");
    exec("DELETE FROM settings WHERE key='wordpress_status'");
    if (c.global_status.is_string()) set("wordpress_status", c.global_status);
    json settings = json::object();
    if (c.site_status.is_string()) settings["wordpress_status"] = c.site_status;
    configure_site("wordpress", stub_.url() + kArticlePath, publishtest::kSecret, settings);
    std::int64_t id = make_article({{"publish_at", c.publish_at}});
    const std::size_t before = stub_.requests().size();

    json args = {{"id", id}};
    if (c.as_draft) args["asDraft"] = true;
    EXPECT_TRUE(ok("publish_article", args).is_null());

    auto reqs = stub_.requests();
    // An assertion that stops the test, because `back()` on an empty list would be undefined.
    ASSERT_EQ(reqs.size(), before + 1);
    EXPECT_EQ(reqs.back().json()["status"], c.sent);
    json a = article_row(id);
    EXPECT_EQ(a["status"], c.article_status);
    // The site's numeric id is stored as text.
    EXPECT_EQ(a["wordpress_post_id"], "881");
    // The article gets a `published_at` even when sent as a draft or scheduled, whereas the brief
    // gets one only when it becomes published.
    EXPECT_TRUE(a["published_at"].is_string());
    json b = query("SELECT status, published_at FROM briefs WHERE id=?1", {brief_})[0];
    EXPECT_EQ(b["status"], c.brief_status);
    EXPECT_EQ(b["published_at"].is_string(), std::string(c.brief_status) == "published");
    std::string log = c.log;
    // Replaces the four characters of the placeholder with the row id. An empty expectation means
    // no log line at all, as for the scheduled cases.
    if (auto at = log.find("{id}"); at != std::string::npos) log.replace(at, 4, std::to_string(id));
    EXPECT_EQ(log_lines(), log.empty() ? std::vector<std::string>{} : std::vector{log});
  }
}

// Dates past 2262 once overflowed a count of nanoseconds and went live at once.
TEST_F(DriverTest, FarPublishDatesAreScheduled) {
  // The last date is the hardest: 23:30 at an offset of -01:00 is 00:30 UTC on 1 January of the
  // year 10000, so converting it to UTC leaves the four-digit years.
  for (const char* at : {"2200-01-01T00:00:00Z", "2300-01-01T00:00:00Z", "3025-06-01T09:00:00Z",
                         "9999-12-31T23:59:59Z", "9999-12-31T23:30:00-01:00"}) {
    SCOPED_TRACE(at);
    std::int64_t id = make_article();
    // The date goes in through the save command, so the test covers the value as an editor's save
    // leaves it.
    ok("update_article", {{"article", {{"id", id}, {"publish_at", at}}}});
    EXPECT_TRUE(ok("publish_article", {{"id", id}}).is_null());

    json sent = stub_.requests().back().json();
    EXPECT_EQ(sent["status"], "future");
    // The date travels as the saved text, not in a normalised form.
    EXPECT_EQ(sent["publish_date"], at);
    EXPECT_EQ(article_row(id)["status"], "scheduled");
    EXPECT_EQ(query("SELECT status FROM briefs WHERE id=?1", {brief_})[0]["status"], "approved");
  }
}

// Every date the editor saves is read by publishing as the same instant: without an offset it
// is UTC. These forms once went live at once however far ahead they lay.
TEST_F(DriverTest, SavedPublishDatesWithoutAnOffsetAreScheduledInUtc) {
  struct Case {
    const char* at;
    bool future;
  };
  // Offsets are applied before comparing: 13:30+01:00 is 12:30 UTC and lies ahead, while
  // 12:30+01:00 is 11:30 UTC and has passed. The comparison is strict, so 12:00:00 itself is
  // published at once and 12:00:01 is scheduled.
  const Case cases[] = {
      {"2099-01-01 00:00:00", true},
      {"2099-01-01", true},
      {"2099-01-01T10:00", true},
      {"2099-01-01T10:00:00", true},
      {"2099-01-01 10:00:00.5", true},
      {"2026-06-01 12:00:01", true},
      {"2026-06-01T12:01", true},
      {"2026-06-01T12:01:00+00:00", true},
      {"2026-06-01T13:30:00+01:00", true},
      {"2026-06-01 11:59:59", false},
      {"2026-05-31", false},
      {"2026-06-01T11:59", false},
      {"2026-06-01T11:59:59", false},
      {"2026-06-01 11:59:59.5", false},
      {"2026-06-01 12:00:00", false},
      {"2026-06-01T12:30:00+01:00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    std::int64_t id = make_article();
    ok("update_article", {{"article", {{"id", id}, {"publish_at", c.at}}}});
    EXPECT_EQ(article_row(id)["publish_at"], c.at);
    EXPECT_TRUE(ok("publish_article", {{"id", id}}).is_null());

    json sent = stub_.requests().back().json();
    EXPECT_EQ(sent["status"], c.future ? "future" : "publish");
    // A date that has passed is not sent at all: the field is null, and the post goes out as a
    // plain publish.
    EXPECT_EQ(sent["publish_date"], c.future ? json(c.at) : json(nullptr));
    EXPECT_EQ(article_row(id)["status"], c.future ? "scheduled" : "published");
    EXPECT_EQ(query("SELECT status FROM briefs WHERE id=?1", {brief_})[0]["status"],
              c.future ? "approved" : "published");
  }
}

// A reply that names no post is not the plug-in's: the article stays as it was, so it is not
// shown as published on a site that has no such post.
TEST_F(DriverTest, AReplyWithoutAnIdIsNoSendAndOneWithAnIdIsUpdatedLater) {
  // The status is a success, so only the body can show that no post was made.
  stub_.reply("POST", kArticlePath, 200, "ok, not json", "text/plain");
  std::int64_t id = make_article();
  EXPECT_EQ(fails("publish_article", {{"id", id}}),
            testsupport::not_our_receiver(stub_.url() + kArticlePath));
  EXPECT_EQ(article_row(id)["status"], "approved");
  EXPECT_TRUE(article_row(id)["wordpress_post_id"].is_null());
  EXPECT_TRUE(log_lines().empty());

  stub_.reply("POST", kArticlePath, 200,
              R"({"url":"https://tents.test/best-tents/","wordpress_post_id":77})");
  // The first call stores 77 from the reply and the second must send it back, as text, so that the
  // site updates its post.
  ok("publish_article", {{"id", id}});
  ok("publish_article", {{"id", id}});
  EXPECT_EQ(stub_.requests().back().json()["wordpress_post_id"], "77");
}

TEST_F(DriverTest, ApproveWithPublishNowSendsTheBriefsArticle) {
  std::int64_t id = make_article();
  exec("UPDATE briefs SET status='pending_approval' WHERE id=?1", {brief_});
  EXPECT_TRUE(ok("approve_brief", {{"id", brief_}, {"publishNow", true}}).is_null());
  ASSERT_EQ(stub_.requests().size(), 1u);
  // `post_id` is the local article id, distinct from `wordpress_post_id`, which names the post on
  // the site.
  EXPECT_EQ(stub_.requests()[0].json()["post_id"], std::to_string(id));
  EXPECT_EQ(article_row(id)["status"], "published");
  EXPECT_EQ(query("SELECT status FROM briefs WHERE id=?1", {brief_})[0]["status"], "published");

  // A failing send is the command's answer; the approval stands.
  stub_.reply("POST", kArticlePath, 500, "down", "text/plain");
  std::int64_t other = make_article();
  exec("UPDATE briefs SET status='pending_approval' WHERE id=?1", {brief_});
  EXPECT_EQ(fails("approve_brief", {{"id", brief_}, {"publishNow", true}}),
            "Site answered 500 Internal Server Error: down");
  // The failed send leaves the article approved, not published.
  EXPECT_EQ(article_row(other)["status"], "approved");
}

TEST_F(DriverTest, OnlyALiveArticleIsTranslated) {
  set("text_provider", "openai");
  set("openai_api_key", "sk-test");
  set("openai_base_url", stub_.url());
  // One stub plays both the model provider and the two site addresses, told apart by path. The
  // translated text is posted to `/de`.
  stub_.reply("POST", "/v1/chat/completions",
              testsupport::openai_reply(json{{"title", "Zelte"}, {"content", "<p>Zelte</p>"}}));
  stub_.reply("POST", "/de", 201, R"({"id":1})");
  struct Case {
    const char* name;
    bool as_draft;
    json publish_at;
    // Only the exact text "0" switches translation off. "00" still translates, so the value must
    // not be compared as a number.
    const char* auto_translate;  // nullptr: not set
    bool translated;
  };
  const Case cases[] = {
      {"live", false, nullptr, nullptr, true},
      {"live, switch any other text", false, nullptr, "00", true},
      {"live, switched off", false, nullptr, "0", false},
      {"draft", true, nullptr, nullptr, false},
      {"scheduled", false, "2026-06-01T12:01:00Z", nullptr, false},
  };
  for (const auto& c : cases) {
    // Unset is a case of its own and counts as on, so the row is removed rather than given a
    // default.
    exec("DELETE FROM settings WHERE key='auto_translate'");
    if (c.auto_translate) set("auto_translate", c.auto_translate);
    configure_site(
        "wordpress", stub_.url() + kArticlePath, publishtest::kSecret,
        {{"language_versions", json::array({{{"language", "de"}, {"url", stub_.url() + "/de"}}})}});
    std::int64_t id = make_article({{"publish_at", c.publish_at}});
    json args = {{"id", id}};
    if (c.as_draft) args["asDraft"] = true;
    ok("publish_article", args);
    auto rows = query("SELECT status FROM translations WHERE article_id=?1", {id});
    EXPECT_EQ(!rows.empty(), c.translated) << c.name;
    // The check above does not stop the test, so the row is read only if there is one.
    if (c.translated && !rows.empty()) {
      EXPECT_EQ(rows[0]["status"], "done") << c.name;
    }
  }
}

TEST_F(DriverTest, MissingArticleAndSite) {
  EXPECT_EQ(fails("publish_article", {{"id", 999}}), "Article not found");
  std::int64_t id = make_article();
  // With foreign keys enforced, SQLite would refuse a `site_id` that has no matching site.
  exec("PRAGMA foreign_keys=OFF");
  exec("UPDATE articles SET site_id=4242 WHERE id=?1", {id});
  EXPECT_EQ(fails("publish_article", {{"id", id}}), "Site not found");
  EXPECT_TRUE(stub_.requests().empty());
}

// Stored HTML whose check would cost far more than its length (written by no save, which would
// have refused it) is sent nowhere: the publish fails with the sanitiser's error and the article
// stays as it was.
TEST_F(DriverTest, HtmlTooComplexToCheckIsNotSent) {
  std::int64_t id = make_article();
  std::string b500 = "<p>";
  // Each tag has its own attribute, so the parser cannot treat the 500 open `<b>` elements as
  // repeats. HTML parsing reopens unclosed formatting in every new paragraph, so each
  // eight-character `</p><p>x` costs 500 elements: about 12,000 paragraphs in 100,000 characters
  // make some six million.
  for (int i = 0; i < 500; ++i) b500 += "<b a" + std::to_string(i) + ">";
  b500 += "x";
  while (b500.size() < 100'000) b500 += "</p><p>x";
  exec("UPDATE articles SET content=?1 WHERE id=?2", {b500, id});
  const auto before = query("SELECT * FROM articles WHERE id=?1", {id});
  EXPECT_EQ(fails("publish_article", {{"id", id}}), sanitize::kTooComplex);
  EXPECT_TRUE(stub_.requests().empty());
  // Compares the whole row, so a change to any column fails the test, not just one to the status.
  EXPECT_EQ(query("SELECT * FROM articles WHERE id=?1", {id}), before);
}

// Every road to a send takes the article's turn: a second send started while the first one's
// create is on its way waits for it and updates the post it made.
TEST_F(DriverTest, OverlappingPublishesOfOneArticleRunInTurn) {
  struct Road {
    const char* name;
    std::function<void(std::int64_t article_id)> send;
    // Approval checks the brief before it takes the article's turn, and the first send's end
    // marks that brief published: the first may end only once the approval has been announced.
    bool checks_first = false;
  };
  const Road roads[] = {
      {"the publishing service (scheduled and automatic publishes)",
       [&](std::int64_t id) { publish::do_publish(*db_, id, std::nullopt); }},
      {"publish_article",
       [&](std::int64_t id) {
         ok("publish_article", {{"id", id}});
       }},
      {"approve_brief with publishNow",
       [&](std::int64_t) {
         exec("UPDATE briefs SET status='pending_approval' WHERE id=?1", {brief_});
         ok("approve_brief", {{"id", brief_}, {"publishNow", true}});
       },
       true},
  };
  // Guards `announced`, `seen`, `open` and `second_started`, which are shared by the test, the two
  // senders, the stub's handler and the listener.
  std::mutex m;
  std::condition_variable cv;
  int announced = 0;
  // The callback refers to the locals above. Being declared after them, this object is destroyed
  // first and stops listening while they still exist, even when an assertion leaves the test
  // early.
  struct Listening {
    command::App& app;
    std::uint64_t id;
    ~Listening() { app.unlisten(id); }
  } listening{app_, app_.listen([&](const std::string& event, const json&) {
                if (event != "data-changed") return;
                std::lock_guard lk(m);
                ++announced;
                cv.notify_all();
              })};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    bool open = false;
    int seen = 0;
    // Holds the first create at the site until `open` is set. The second request finds it already
    // set and is answered at once.
    stub_.on("POST", kArticlePath, [&](const RecordedRequest&) {
      std::unique_lock lk(m);
      ++seen;
      cv.notify_all();
      cv.wait(lk, [&] { return open; });
      return StubReply{200, R"({"url":"https://tents.test/p/","wordpress_post_id":501})"};
    });
    const std::size_t before = stub_.requests().size();
    std::int64_t id = make_article();
    std::thread first([&] { publish::do_publish(*db_, id, std::nullopt); });
    {
      std::unique_lock lk(m);
      // Once the handler has been entered, the first send has passed the point where it read the
      // article's remote id, which was still null.
      cv.wait(lk, [&] { return seen == 1; });
    }
    bool second_started = false;
    // Read while the first send is held and before the second starts, so a later rise comes from
    // the second.
    const int announced_before = [&] {
      std::lock_guard lk(m);
      return announced;
    }();
    std::thread second([&] {
      {
        std::lock_guard lk(m);
        // Set under the lock so that the waiting test cannot check the flag and then miss the
        // notification.
        second_started = true;
      }
      cv.notify_all();
      road.send(id);
    });
    {
      // Unserialised, the second send would now race the first one with no remote id yet.
      std::unique_lock lk(m);
      cv.wait(lk, [&] {
        return second_started && (!road.checks_first || announced > announced_before);
      });
      open = true;
    }
    cv.notify_all();
    // Both threads use locals of this pass, so they must end before it does.
    first.join();
    second.join();
    auto reqs = stub_.requests();
    ASSERT_EQ(reqs.size(), before + 2);
    EXPECT_TRUE(reqs[before].json()["wordpress_post_id"].is_null());
    EXPECT_EQ(reqs[before + 1].json()["wordpress_post_id"], "501");  // found the first's post
  }
}

// Another program holding the store as the site answers says nothing of the post the site made:
// its id is stored once the store is free, so the next press updates that post.
TEST_F(DriverTest, APostTheSiteMadeIsStoredThroughABusyStore) {
  struct Case {
    const char* command;
  };
  for (const Case& c : {Case{"publish_article"}, Case{"publish_as_new_post"}}) {
    SCOPED_TRACE(c.command);
    testsupport::BusyElsewhere busy(*db_);
    int made = 0;
    // An id in the body marks an update, which is answered with the same id. Without one it is a
    // create, numbered from 881, so a duplicate post would show up as 882 and as `made` reaching
    // 2.
    stub_.on("POST", kArticlePath, [&](const RecordedRequest& r) {
      const json body = r.json();
      if (body["wordpress_post_id"].is_string())
        return StubReply{200, json{{"url", "https://tents.test/p/"},
                                   {"wordpress_post_id",
                                    std::stoll(body["wordpress_post_id"].get<std::string>())}}
                                  .dump()};
      // Taken after the request has arrived and before the answer leaves, so the store is busy
      // just when the new id has to be written.
      busy.hold();
      return StubReply{
          201, json{{"url", "https://tents.test/p/"}, {"wordpress_post_id", 880 + ++made}}.dump()};
    });
    const std::int64_t id = make_article();
    ok(c.command, {{"id", id}});
    EXPECT_EQ(busy.pauses(), 1);
    EXPECT_EQ(article_row(id)["wordpress_post_id"], "881");
    // The second press is `publish_article` for both commands, since `publish_as_new_post` differs
    // in how the first post is made.
    ok("publish_article", {{"id", id}});
    EXPECT_EQ(made, 1);
    EXPECT_EQ(stub_.requests().back().json()["wordpress_post_id"], "881");
    // Empties the tables so that the second command starts without the first one's article and
    // brief.
    exec("DELETE FROM articles");
    exec("DELETE FROM briefs");
  }
}

}  // namespace

/*
 * Sets up the state that publishing tests start from and lets them read back what a command left
 * behind. SetUp points the site in site_ at the stub server; a test may call configure_site again
 * for another receiver, inserts a row with make_article, runs a command, then compares through
 * article_row and log_lines. The helpers that write use site_, so SetUp must have run first.
 */
#pragma once
// A site whose receiver is a stub server, articles built column by column, and a fixed clock.
#include <chrono>
#include <memory>
#include <string>

#include "platform/time.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace publishtest {

using json = nlohmann::json;

inline constexpr const char* kSecret = "site-secret-1234";
inline constexpr const char* kArticlePath = "/wp-json/quillory/v1/article";

class PublishTest : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_ = std::make_shared<platform::time::FixedClock>(
        platform::time::parse_rfc3339("2026-06-01T12:00:00Z")->time_point());
    platform::time::set_clock(clock_);
    site_ = make_site();
    configure_site("wordpress", stub_.url() + kArticlePath, kSecret);
    exec("UPDATE sites SET domain='tents.test' WHERE id=?1", {site_});
  }
  void TearDown() override {
    // The clock is set through a free function and does not end with the fixture, so later tests
    // would keep the frozen time without this.
    platform::time::set_clock(nullptr);
    StoreTest::TearDown();
  }

  void configure_site(const std::string& platform, const std::string& url, const std::string& key,
                      json settings = json::object()) {
    settings["platform"] = platform;
    exec("UPDATE sites SET webhook_url=?1, api_key=?2, settings=?3 WHERE id=?4",
         {url, key, settings.dump(), site_});
  }

  // An article of the site with its brief in "approved" (none when `columns` names a
  // brief_id); `columns` override the defaults.
  std::int64_t make_article(const json& columns = json::object()) {
    json row = {{"title", "Best tents"},     {"slug", "best-tents"},
                {"content", "<p>Tents</p>"}, {"focus_keyword", "best tents"},
                {"article_type", "cluster"}, {"status", "approved"}};
    for (const auto& [k, v] : columns.items()) row[k] = v;
    std::string names = "site_id", marks = "?1";
    db::Params params{site_};
    for (const auto& [k, v] : row.items()) {
      names += ", " + k;
      params.push_back(db::Param::from_json(v));
      // The site id holds ?1, so the first column gets ?2: the size after the push is the number
      // of the value just added.
      marks += ",?" + std::to_string(params.size());
    }
    std::int64_t id = 0;
    {
      // Insert and id are read under one lock, so no other insert can come between them and change
      // the last id.
      auto lk = db_->lock();
      lk->run("INSERT INTO articles (" + names + ") VALUES (" + marks + ")", params);
      id = lk->last_insert_id();
    }
    if (!row.contains("brief_id")) {
      // Article and brief name each other, so the article goes in first and is linked afterwards.
      // brief_ keeps only the latest brief made here.
      brief_ = make_brief(site_, {{"status", "approved"}, {"article_id", id}});
      exec("UPDATE articles SET brief_id=?1 WHERE id=?2", {brief_, id});
    }
    return id;
  }

  json article_row(std::int64_t id) {
    return query("SELECT * FROM articles WHERE id=?1", {id}).at(0);
  }
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    for (auto& r : query("SELECT message, brief_id FROM logs ORDER BY id")) {
      EXPECT_TRUE(r["brief_id"].is_null()) << r["message"];
      out.push_back(r["message"].get<std::string>());
    }
    return out;
  }

  testsupport::StubServer stub_;
  std::shared_ptr<platform::time::FixedClock> clock_;
  std::int64_t site_ = 0, brief_ = 0;
};

}  // namespace publishtest

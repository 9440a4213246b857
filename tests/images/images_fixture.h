#pragma once
// A store with stub servers standing in for the stock-photo service, OpenAI (image generation
// and the direct alt-text request), a language model for alt texts, and an image host.
#include <memory>
#include <string>
#include <vector>

#include "images/media.h"
#include "support/builders.h"
#include "support/endpoints_env.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace imagestest {

using json = nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::StubReply;
using testsupport::StubServer;

// A stock-photo answer whose hits carry these large-image addresses.
inline std::string hits(const std::vector<std::string>& urls) {
  json h = json::array();
  for (const auto& u : urls) h.push_back({{"largeImageURL", u}, {"webformatURL", ""}});
  return json{{"total", h.size()}, {"hits", h}}.dump();
}

// An image-generation answer.
inline StubReply b64_image(const std::string& data) {
  return {200, json{{"data", json::array({{{"b64_json", data}}})}}.dump()};
}
inline StubReply url_image(const std::string& url) {
  return {200, json{{"data", json::array({{{"url", url}}})}}.dump()};
}

inline std::string h2s(int n) {
  std::string html;
  for (int i = 1; i <= n; ++i) html += "<h2>Part " + std::to_string(i) + "</h2><p>text</p>";
  return html;
}

// The html with each figure right after the closing tag of "<h2>Part N</h2>".
inline std::string with_figures(std::string html,
                                const std::vector<std::pair<int, std::string>>& figures) {
  for (const auto& [n, figure] : figures) {
    const std::string heading = "<h2>Part " + std::to_string(n) + "</h2>";
    html.insert(html.find(heading) + heading.size(), figure);
  }
  return html;
}

inline const std::string kNoText =
    " CRITICAL: The image must contain absolutely NO text, NO words, NO letters, NO numbers, NO "
    "labels, NO signs, NO writing of any kind. Pure visual imagery only.";

class ImagesTest : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const std::string port = std::to_string(host_.port());
    env_ = std::make_unique<testsupport::EndpointsEnv>(json{
        {"base", {{"pixabay", pixabay_.url()}, {"openai", openai_.url()}}},
        {"connect_to",
         {"cdn.test:" + port + ":127.0.0.1:" + port}}}.dump());
    site_ = make_site();
  }
  void TearDown() override {
    StoreTest::TearDown();
    env_.reset();
  }

  std::int64_t make_article(const json& columns) {
    json c = {{"title", "Best tents"}, {"focus_keyword", "best tents"}, {"content", ""}};
    if (columns.is_object()) c.update(columns);
    exec(
        "INSERT INTO articles (site_id, brief_id, title, focus_keyword, content, excerpt, "
        "featured_image, featured_image_alt) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)",
        {site_, c.contains("brief_id") ? db::Param(c["brief_id"].get<std::int64_t>()) : nullptr,
         c["title"].get<std::string>(), c["focus_keyword"].get<std::string>(),
         c["content"].get<std::string>(), c.value("excerpt", ""),
         c.contains("featured_image") ? db::Param(c["featured_image"].get<std::string>()) : nullptr,
         c.value("featured_image_alt", "")});
    return query("SELECT max(id) AS id FROM articles")[0]["id"].get<std::int64_t>();
  }
  // An article whose brief carries these image terms.
  std::int64_t article_with_terms(const json& terms, const json& columns = json::object()) {
    auto brief = make_brief(site_, {{"brief_content", {{"image_search_terms", terms}}}});
    json c = columns;
    c["brief_id"] = brief;
    return make_article(c);
  }
  // The image host under a name that stands in for a public one.
  std::string cdn() const { return "http://cdn.test:" + std::to_string(host_.port()); }
  json article(std::int64_t id) { return query("SELECT * FROM articles WHERE id=?1", {id}).at(0); }
  // Request targets (path and query as sent) that reached the stock-photo stub.
  std::vector<std::string> stock_targets() const {
    std::vector<std::string> out;
    for (const auto& r : pixabay_.requests()) out.push_back(r.target);
    return out;
  }
  std::vector<RecordedRequest> generations() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : openai_.requests())
      if (r.path == "/v1/images/generations") out.push_back(r);
    return out;
  }

  StubServer pixabay_, openai_, model_, host_;
  std::unique_ptr<testsupport::EndpointsEnv> env_;
  std::int64_t site_ = 0;
};

}  // namespace imagestest

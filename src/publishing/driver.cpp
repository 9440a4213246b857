#include "publishing/driver.h"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "lifecycle/services.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/time.h"
#include "publishing/links.h"
#include "publishing/send.h"
#include "publishing/translate.h"

namespace publish {
namespace {

using json = nlohmann::json;

// Two overlapping first sends would both create a post, since neither has a remote id yet.
class ArticleTurns {
 public:
  class Turn {
   public:
    Turn(ArticleTurns& owner, std::int64_t id) : owner_(owner), id_(id) {}
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { owner_.release(id_); }

   private:
    ArticleTurns& owner_;
    std::int64_t id_;
  };

  std::int64_t acquire(std::int64_t id) {
    std::unique_lock lk(m_);
    freed_.wait(lk, [&] { return !busy_.count(id); });
    busy_.insert(id);
    return id;
  }

 private:
  void release(std::int64_t id) {
    {
      std::lock_guard lk(m_);
      busy_.erase(id);
    }
    freed_.notify_all();
  }

  std::mutex m_;
  std::condition_variable freed_;
  std::set<std::int64_t> busy_;
};

ArticleTurns& turns() {
  static ArticleTurns t;
  return t;
}

// The site no longer had the post: the user should know the address changed.
constexpr std::string_view kRemade =
    "article {}: post {} was not found on the site, so it was made again as post {}";

bool is_site_status(const std::string& s) {
  return s == "draft" || s == "publish" || s == "pending";
}

std::string settle_status(db::Db& db, const json& site,
                          const std::optional<std::string>& requested) {
  if (requested) return *requested;
  auto lk = db.lock();
  const std::string own = platform::text_member(db::json_col(site, "settings"), "wordpress_status");
  if (is_site_status(own)) return own;
  return db::setting(lk, "wordpress_status").value_or("publish");
}

}  // namespace

void do_publish(db::Db& db, std::int64_t article_id,
                const std::optional<std::string>& requested_status) {
  ArticleTurns::Turn turn(turns(), turns().acquire(article_id));

  // A failed repair never stops the send: the stored content goes as it is.
  try {
    links::ensure(db, article_id);
  } catch (const std::exception& e) {
    auto lk = db.lock();
    db::log(lk, std::nullopt,
            fmt::format("article {}: internal link check failed: {}", article_id, e.what()));
  }

  json article;
  {
    auto lk = db.lock();
    auto row = db::row(lk,
                       "SELECT a.*, (SELECT name FROM clusters WHERE id=a.cluster_id) AS "
                       "cluster_name, (SELECT name FROM categories WHERE id=a.category_id) AS "
                       "category_name FROM articles a WHERE a.id=?1",
                       {article_id});
    if (!row) throw Error("Article not found");
    article = std::move(*row);
  }
  const std::int64_t site_id = db::int_member(article, "site_id").value_or(0);
  json site = get_site(db, site_id);

  const std::string status = settle_status(db, site, requested_status);
  const bool draft = status == "draft" || status == "pending";
  const Published sent = publish(site, article, status);
  const std::string& remote_id = sent.remote_id;
  const bool scheduled = !draft && is_future(article, "publish");
  const char* article_status = draft ? "wp_draft" : scheduled ? "scheduled" : "published";

  {
    auto lk = db.lock();
    lk->run(
        "UPDATE articles SET status=?1, wordpress_post_id=?2, published_at=datetime('now'), "
        "remade_post_id=?4 WHERE id=?3",
        {article_status, remote_id, article_id,
         sent.replaced ? db::Param(remote_id) : db::Param(nullptr)});
    if (sent.replaced)
      db::log(lk, std::nullopt, fmt::format(kRemade, article_id, *sent.replaced, remote_id));
    if (ingest_leaves_out_image(site, article))
      db::log(lk, std::nullopt,
              fmt::format("article {}: featured image not sent: it is stored as a data URL and "
                          "the ingest request carries only http(s) image addresses",
                          article_id));
    if (draft) {
      db::log(lk, std::nullopt,
              fmt::format("sent article {} to WordPress as {} (wordpress id {})", article_id,
                          status, remote_id));
    } else if (!scheduled) {
      try {
        lk->run(
            "UPDATE briefs SET status='published', published_at=datetime('now') WHERE "
            "article_id=?1",
            {article_id});
      } catch (const std::exception&) {
        platform::log::ignored("the brief of a published article kept its status");
      }
      db::log(lk, std::nullopt,
              fmt::format("published article {} (wordpress id {})", article_id, remote_id));
    }
  }
  if (draft || scheduled) return;

  if (!translate::has_language_versions(db, site_id)) return;
  try {
    translate::translate_all(db, article_id, std::nullopt);
  } catch (const std::exception&) {
    platform::log::ignored("the translation run after a publish did not start");
  }
}

}  // namespace publish

namespace publishing {

void install_services() {
  lifecycle::services().do_publish = publish::do_publish;
}

}  // namespace publishing

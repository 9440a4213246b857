#include "publishing/driver.h"

#include <fmt/format.h>

#include "lifecycle/services.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/time.h"
#include "publishing/links.h"
#include "publishing/send.h"
#include "publishing/translate.h"
#include "publishing/turns.h"

namespace publish {
namespace {

using json = nlohmann::json;

Turns<std::int64_t>& turns() {
  static Turns<std::int64_t> t;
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

// Publishes the article; `anew`: as a new post, whatever post it names now.
void publish_article(db::Db& db, std::int64_t article_id,
                     const std::optional<std::string>& requested_status, bool anew) {
  Turns<std::int64_t>::Turn turn(turns(), article_id);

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
  if (anew) {
    article["wordpress_post_id"] = nullptr;
    article["remade_post_id"] = nullptr;
  } else if (!platform::text_member(article, "create_unanswered").empty()) {
    throw Error(std::string(kCreateUnanswered));
  }
  // A create to your own API is marked before it goes, so that neither a lost answer nor a
  // restart during the send lets the next press make a second post; an answer clears the mark.
  bool create_sent = false;
  auto creating = [&] {
    db::write_paid(db, [&](db::Conn& c) {
      c.run("UPDATE articles SET create_unanswered=datetime('now') WHERE id=?1", {article_id});
    });
    create_sent = true;
  };
  auto answered = [&](db::Conn& c) {
    if (create_sent) c.run("UPDATE articles SET create_unanswered=NULL WHERE id=?1", {article_id});
  };
  Published sent;
  try {
    sent = publish(site, article, status, creating);
  } catch (const platform::http::MaybeDelivered&) {
    throw;
  } catch (const RemadeUnnamed& e) {
    // The create may have made a post: the next send must not make another for the gone one.
    db::write_paid(db, [&](db::Conn& c) {
      answered(c);
      c.run("UPDATE articles SET remade_post_id=wordpress_post_id WHERE id=?1", {article_id});
      db::log(c, std::nullopt,
              fmt::format("article {}: post {} was not found on the site; the create sent for it "
                          "named no post",
                          article_id, e.gone));
    });
    throw;
  } catch (const std::exception&) {
    // Answered, or never sent: the next press may send the create again.
    try {
      db::write_paid(db, answered);
    } catch (const std::exception&) {
      platform::log::ignored("a create's mark stayed after its failure was answered");
    }
    throw;
  }
  const std::string& remote_id = sent.remote_id;
  const bool scheduled = !draft && is_future(article, "publish");
  const char* article_status = draft ? "wp_draft" : scheduled ? "scheduled" : "published";

  // The site holds the post now: without its id stored, the next send would make another.
  db::write_paid(db, [&](db::Conn& c) {
    c.run(
        "UPDATE articles SET status=?1, wordpress_post_id=?2, published_at=datetime('now'), "
        "remade_post_id=?4, create_unanswered=NULL WHERE id=?3",
        {article_status, remote_id, article_id,
         sent.replaced ? db::Param(remote_id) : db::Param(nullptr)});
    if (sent.update_answered)
      c.run("UPDATE sites SET update_answered=?1 WHERE id=?2", {*sent.update_answered, site_id});
    if (sent.replaced)
      db::log(c, std::nullopt, fmt::format(kRemade, article_id, *sent.replaced, remote_id));
    if (ingest_leaves_out_image(site, article))
      db::log(c, std::nullopt,
              fmt::format("article {}: featured image not sent: it is stored as a data URL and "
                          "the ingest request carries only http(s) image addresses",
                          article_id));
    if (draft) {
      db::log(c, std::nullopt,
              fmt::format("sent article {} to WordPress as {} (wordpress id {})", article_id,
                          status, remote_id));
    } else if (!scheduled) {
      try {
        c.run(
            "UPDATE briefs SET status='published', published_at=datetime('now') WHERE "
            "article_id=?1",
            {article_id});
      } catch (const std::exception&) {
        platform::log::ignored("the brief of a published article kept its status");
      }
      db::log(c, std::nullopt,
              fmt::format("published article {} (wordpress id {})", article_id, remote_id));
    }
  });
  if (draft || scheduled) return;

  if (!translate::has_language_versions(db, site_id)) return;
  try {
    translate::translate_all(db, article_id, std::nullopt);
  } catch (const std::exception&) {
    platform::log::ignored("the translation run after a publish did not start");
  }
}

}  // namespace

void do_publish(db::Db& db, std::int64_t article_id,
                const std::optional<std::string>& requested_status) {
  publish_article(db, article_id, requested_status, false);
}

void do_publish_as_new(db::Db& db, std::int64_t article_id,
                       const std::optional<std::string>& requested_status) {
  publish_article(db, article_id, requested_status, true);
}

}  // namespace publish

namespace publishing {

void install_services() {
  lifecycle::services().do_publish = publish::do_publish;
}

}  // namespace publishing

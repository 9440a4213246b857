#pragma once
// The one road by which a stored article reaches its site: send, then record the outcome on
// the article and its brief, then translate what went live.
#include <cstdint>
#include <optional>
#include <string>

#include "store/db.h"

namespace publish {

// Publishes the article with the requested status, or the site's / global `wordpress_status`
// ("publish" when neither is set). Throws Error with the reason; a failed send records nothing.
// Publishes of one article run one after another.
void do_publish(db::Db& db, std::int64_t article_id,
                const std::optional<std::string>& requested_status);

// As do_publish, but creates a new post whatever post the article names: the user's way out when
// a send will not guess whether the stored post is gone.
void do_publish_as_new(db::Db& db, std::int64_t article_id,
                       const std::optional<std::string>& requested_status);

}  // namespace publish

namespace publishing {

// Fills the lifecycle's publishing service. Idempotent.
void install_services();

}  // namespace publishing

#pragma once
// Translation of a published article into the site's language versions: one model call and
// one signed request per version, one status row per article and language in `translations`.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model_services/llm.h"
#include "platform/error.h"
#include "publishing/sign.h"
#include "store/db.h"

namespace translate {

using publish::sign;

// Everything one attempt needs, copied out of the rows so no lock is held while it runs.
struct TranslationJob {
  std::int64_t article_id = 0;
  std::string source_language, target_language;
  std::string url, token;  // of the version entry; empty when missing
  std::string title, content, excerpt, meta_title, meta_description, focus_keyword, slug;
  std::string featured_image;  // an http(s) address or ""
  std::string article_type = "cluster";
  nlohmann::json faq_items;
  std::optional<std::string> remote_id;  // the post an earlier attempt made on the target
  std::string remote_url;                // its address as stored then; "" when none
  std::string kept_reply;  // the model's reply an earlier attempt kept (db::kept_reply), or ""
  // The target is the user's own API, which finds no post by its slug: a create whose answer is
  // lost may have made a post that the next create would make again.
  bool own_api = false;
  // An earlier create to it got no answer, and the user has not said that it made no post.
  bool create_unanswered = false;
};

// The model's reply is not usable content: the attempt fails and the reply is not kept.
struct RefusedReply : Error {
  using Error::Error;
};

// The target made the post but its answer gave only the address: without an id an update
// would make a second post, so the attempt does not count, and the address is kept.
struct UnnamedPost : Error {
  UnnamedPost(const std::string& message, std::string address)
      : Error(message), url(std::move(address)) {}
  std::string url;
};

struct TranslationResult {
  std::optional<std::string> remote_id;
  std::optional<std::string> url;
  nlohmann::json body;
};

struct PromptPair {
  std::string system;
  std::string user;
};

// The English name of a two-letter code; any other code comes back unchanged.
std::string language_name(const std::string& code);

PromptPair build_translation_prompt(const TranslationJob& job);

// The 11-key body sent to the version's address, plus `wordpress_post_id` when the target
// already holds the post, so the receiver updates it.
nlohmann::json build_payload(const TranslationJob& job, const nlohmann::json& reply);

struct RemotePost {
  std::optional<std::string> remote_id;
  std::optional<std::string> url;
  nlohmann::json id;  // the value remote_id was read from, as the reply wrote it
};
// The post a target's reply names: the first id that is a number or a non-empty text, and the
// first address that is http(s), each under the keys the known receivers write.
RemotePost parse_publish_response(const nlohmann::json& reply);

// One attempt for one version: prompt, model call, body, request, reply. Throws Error with the
// text stored on the failed row: UnnamedPost for a new post named by its address only,
// RefusedReply for a reply that is not usable content. A post known only by its address is not
// sent again, nor is anything sent while a create's answer is missing. The job's kept reply to
// the same prompt is used instead of the model; a new reply goes to `keep` (as
// db::kept_reply_text) before anything waits. `creating` runs before a create to the user's own
// API leaves, and a throw from it sends nothing.
TranslationResult translate_and_publish(const Llm& llm, const TranslationJob& job,
                                        const std::function<void(const std::string&)>& keep = {},
                                        const std::function<void()>& creating = {});

// Translates the article into every version of its site (or only into `languages`), one after
// another, and records each attempt. `gone_address`: the address of a post the target named only
// by it, which the user says is no longer there: a version whose post is known by that address
// alone is sent as a new post. A post known by its id, or by another address (one made since the
// user looked), is left as it is. A version whose target is one of the user's sites on its own
// API (the version's address is that site's webhook address) is marked before a create leaves
// (`create_unanswered` on its row) until an answer, or a failure that sent nothing, clears it;
// while it stands nothing is sent, unless `unanswered` is that mark, which the user says made no
// post. Returns the number that reached "done". Throws Error when the article, its site or the
// model client cannot be had, after a log line; without a model client the chosen versions are
// marked failed with its error.
std::int64_t translate_all(db::Db& db, std::int64_t article_id,
                           const std::optional<std::vector<std::string>>& languages,
                           const std::optional<std::string>& gone_address = std::nullopt,
                           const std::optional<std::string>& unanswered = std::nullopt);

// Whether the site has language versions and the automatic translation is not switched off.
// Never throws.
bool has_language_versions(db::Db& db, std::int64_t site_id);

}  // namespace translate

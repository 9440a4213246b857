#pragma once
// Sending one article to the site it belongs to: the receiver is chosen by the site's platform
// (our WordPress plug-in, the ingest route of the Laravel package and the Shopify app).
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "publishing/receiver.h"
#include "publishing/sign.h"

namespace publish {

inline constexpr std::string_view kNoWebhook = "This site has no webhook URL";
inline constexpr std::chrono::seconds kSendTimeout{120};
// A send our receiver refused on the secret (401, 403): what to check, and where.
inline constexpr std::string_view kSecretRefused =
    "The site refused the secret. Check it under Sites → Edit → Connect: it must match the one "
    "set on the site, and this computer's clock must be right.";

// The row's value under key as stored; null when the row lacks it.
nlohmann::json stored(const nlohmann::json& row, const char* key);
// A JSON list column: an empty array when it is not text or the text is not JSON.
nlohmann::json list_column(const nlohmann::json& row, const char* key);

// "custom", "laravel", "shopify" or "wordpress" (anything else, or unreadable settings).
std::string platform(const nlohmann::json& site);

// null: "", booleans and numbers as JSON, a text without quotes, arrays and objects compact.
std::string as_text(const nlohmann::json& value);

// Whether the article is sent as scheduled: the requested status is "publish" and its
// `publish_at` reads as a publish date (offset-less forms are UTC) later than now.
bool is_future(const nlohmann::json& article, const std::string& requested_status);

// "future", "pending", "draft" or "publish".
std::string sent_status(const nlohmann::json& article, const std::string& requested_status);

// The flag the ingest and custom bodies carry: a live, unscheduled "publish".
bool published_flag(const nlohmann::json& article, const std::string& requested_status);

// The 20-key body of our WordPress plug-in.
nlohmann::json wordpress_body(const nlohmann::json& site, const nlohmann::json& article,
                              const std::string& requested_status);

// Posts the WordPress body to the site's address, signed when the site has a key; the
// plug-in's answer, which names the post. Throws Error with the reason.
Answer post(const nlohmann::json& site, const nlohmann::json& body);

// The remote id in a WordPress reply: `wordpress_post_id` (text or integer), else an integer
// `post_id`, else "".
std::string wordpress_remote_id(const nlohmann::json& reply);

// "cluster", "product", "pillar", or the content intent's type.
std::string ingest_article_type(const nlohmann::json& article);

// The body of the ingest route of our Laravel package and the Shopify app.
nlohmann::json build_ingest_payload(const nlohmann::json& article, bool published);

// Whether the ingest body leaves out the article's featured image: the ingest route receives
// only http(s) image addresses, and this image is stored as a data URL.
bool ingest_leaves_out_image(const nlohmann::json& site, const nlohmann::json& article);

// Adds the bearer, "X-Quillory-Secret", the timestamp and the signature of `body`; nothing for
// an empty secret.
void ingest_headers(platform::http::Request& req, const std::string& secret,
                    const std::string& body);

// A signed POST of `body` to the site's ingest address. Throws Error before anything is sent
// when the site has no address or its secret would travel in clear.
platform::http::Request ingest_request(const nlohmann::json& site, const std::string& body,
                                       std::chrono::seconds timeout);

// The remote id in an ingest reply: an integer or text `post_id`, else "".
std::string ingest_remote_id(const nlohmann::json& reply);

struct Published {
  std::string remote_id;  // possibly ""
  // The stored post the site no longer had, when this send made the article again.
  std::optional<std::string> replaced;
  // Your API's update address, when it answered this send's update.
  std::optional<std::string> update_answered;
};

// The post the article names was gone and a create was sent for it, whose answer named no post:
// the site may hold a new post no one knows. `gone` is kept so that no later send makes another.
struct RemadeUnnamed : Error {
  RemadeUnnamed(const std::string& message, std::string gone_id)
      : Error(message), gone(std::move(gone_id)) {}
  std::string gone;
};

// A create sent to your own API got no answer (`create_unanswered` on the article): it may have
// made the post, so nothing is sent until the user chooses to make it anew.
inline constexpr std::string_view kCreateUnanswered =
    "The last create sent to your API got no answer, so it may have made the post: check your "
    "site. Nothing was sent again. If no post was made, press \"Publish as new post\" in the "
    "article.";

// How the user makes the post once more when the app will not guess that it is gone.
inline constexpr std::string_view kPublishAsNew =
    "If the post is gone, press \"Publish as new post\" in the article to make it once more.";

// Sends the ingest body; the post the receiver named.
Published ingest_send(const nlohmann::json& site, const nlohmann::json& article, bool published);

// Sends the article, its content sanitised, to its site's receiver. A post gone on the site is
// made once again: the plug-in does so itself; the package and the user's own API are sent a
// create after they answered the update that its post is gone. Your API's 404 or 410 says so
// only from an update address that has answered an update before (the site's
// `update_answered`), and never for the post such a create made (the article's
// `remade_post_id`): then the update address is what is wrong. Throws Error; RemadeUnnamed.
// `creating` runs before each create sent to your own API (the only receiver that finds no post
// by its slug), and a throw from it sends nothing.
Published publish(
    const nlohmann::json& site, const nlohmann::json& article, const std::string& requested_status,
    const std::function<void()>& creating = [] {});

// The site's secret only travels over https or to a loopback host. Throws Error before
// anything is sent.
void require_secure_transport(const std::string& url);

// A key with CR, LF or NUL would inject headers (libcurl sends them as they are). Throws Error.
void require_header_safe(const std::string& key);

// The site's `api_key` when it is text; "" otherwise.
std::string site_secret(const nlohmann::json& site);
// The site's `webhook_url`; throws kNoWebhook when it is missing, not text or empty.
std::string webhook_url(const nlohmann::json& site);

// A JSON POST of `text` to `url`, with the bearer, the timestamp and the signature when `key` is
// set. Throws Error before anything is sent when the key could inject headers or travel in
// clear; redirects are not followed, so the key stays with this address.
platform::http::Request signed_post(const std::string& url, const std::string& key,
                                    const std::string& text, std::chrono::seconds timeout);

}  // namespace publish

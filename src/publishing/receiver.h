#pragma once
// What each receiver answers when it is the one we expect: our WordPress plug-in, the ingest
// route of the Laravel package and the Shopify app, the user's own API and a language version's
// site. One table decides, for the connection test, its probe and every send, whether an answer
// confirms the request; a static host or a front-end's catch-all route answers 200 as well.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/http.h"

namespace publish {

enum class Exchange {
  wordpress_health,  // GET of the plug-in's public health route
  wordpress_probe,   // the signed empty body to the plug-in's article route
  wordpress_send,    // an article to the plug-in
  wordpress_prices,  // a post's affiliate links to the plug-in's price route
  ingest_probe,      // the signed empty body to the ingest route
  ingest_send,       // an article to the ingest route
  custom_send,       // the user's own API: whatever 2xx it answers
  translation_send,  // a translation to a language version's site
};

// An address that answers, but not as our receiver does: the address, then the receiver the
// site's platform sends to ("the Quillory plugin", "the Quillory Laravel package", ...).
inline constexpr std::string_view kNotOurReceiver =
    "{} does not answer as {} does. Check the address articles are sent to (Sites → Edit).";
// A receiver's address that sends the request on: the key stays here, so the answer is not ours.
inline constexpr std::string_view kSentOn =
    "The site sent this request on to {}. Check the address articles are sent to (Sites → Edit).";

struct Answer {
  long status = 0;
  // The body as JSON. Not JSON: an empty object, or for the user's own API {"raw": its start}.
  nlohmann::json reply;
  // The receiver's create answer to an update: the post sent was gone on the site, and the
  // answer names the new post it made for the article in its place.
  bool remade = false;
};

// The post an update names is gone on the site: the receiver said so (the user's own API
// answers 404 or 410 to an update). what() is the failure text of the answer.
struct PostGone : Error {
  using Error::Error;
};

// Whether a remote id names a post: a positive integer, or non-empty text that, where it reads
// as an integer, is a positive one ("0" and "-1" name nothing).
bool names_a_post(const nlohmann::json& id);

// An http(s) address with a host: the only kind of address a receiver's answer may give a post.
bool is_web_address(std::string_view text);

// Sends the request without following any redirect and checks the answer against the
// exchange's row. Throws Error with the text to show: a refusal, a failing status (a 3xx
// included), where a redirect leads, or that the address does not answer as our receiver of the
// site's `platform` (the ingest route serves "laravel" and "shopify"). `updating`: the remote id
// of the post the request updates, which the answer must name; none for a create, which the
// answer names with a positive id. `updated_address`: the address stored for that post, which a
// translation's answer may name instead of its id.
Answer receive(platform::http::Request req, Exchange exchange,
               std::string_view platform = "wordpress",
               const std::optional<std::string>& updating = std::nullopt,
               std::string_view updated_address = {});

}  // namespace publish

/*
 * Turns a stored article into a request for the receiver of its site's platform, sends it and
 * returns the id the post has there. publish sanitises the HTML, then takes one of three paths: a
 * WordPress body, the ingest payload for laravel and shopify, or the user's own API. On all three
 * the article's wordpress_post_id, whatever the platform, decides between create and update. The
 * WordPress and ingest requests go through receive, which throws unless the answer passes the
 * checks of its exchange, so code after it can read the reply as accepted. PostGone is the one
 * failure handled here, by making the post anew.
 */
#include "publishing/send.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "html/sanitize.h"
#include "lifecycle/text_helpers.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/time.h"
#include "platform/unicode.h"
#include "publishing/custom.h"
#include "publishing/receiver.h"
#include "store/db.h"

namespace publish {
namespace {

using json = nlohmann::json;
namespace http = platform::http;

// Both offsets feed the one brief_id field of wordpress_body: a brief's id is raised by the first,
// and the id of an article without a brief by both. The two ranges stay apart as long as brief ids
// are below 1000000.
constexpr std::int64_t kBriefOffset = 1000000000;
constexpr std::int64_t kArticleOffset = 1000000;

// An integer in the signed 64-bit range (never a real number).
std::optional<std::int64_t> whole(const json& v) {
  // Unsigned values come first because is_number_integer is true for them too, and reading one
  // above the signed maximum as int64 would turn it negative. 9223372036854775808 therefore gives
  // nothing.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// Wraps instead of overflowing, as a 64-bit sum on the receiving side would.
std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
  // Signed overflow is undefined in C++, while unsigned addition wraps, so the sum is made
  // unsigned and cast back.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// With a start position of 0, rfind can match only at the beginning, so it does not search the
// rest of a long data: image.
bool starts_with(const std::string& s, std::string_view prefix) {
  return s.rfind(prefix, 0) == 0;
}

// The post a re-publish names, which the receiver must answer for.
std::optional<std::string> updating(const json& article);

}  // namespace

namespace {

// Null, a missing member and empty text all mean a create. An integer 42 becomes "42", the form in
// which the receiver checks compare ids. It also works on a finished WordPress body, which holds
// the id under the same key.
std::optional<std::string> updating(const json& article) {
  std::string id = as_text(stored(article, "wordpress_post_id"));
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace

// Returns null both for a missing key and for a row that is not an object, so callers can copy a
// member into a payload without testing for it first.
json stored(const json& row, const char* key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  return it == row.end() ? json(nullptr) : *it;
}

// The column holds its list as JSON text. A missing column, a value that is not text and text that
// does not parse all give an empty list, so the payload field is present in each case.
json list_column(const json& row, const char* key) {
  json v = stored(row, key);
  if (!v.is_string()) return json::array();
  json parsed = platform::read_json(v.get_ref<const std::string&>());
  return parsed.is_discarded() ? json::array() : parsed;
}

// A missing or unknown platform setting falls back to WordPress, so a new platform must be added
// here before publish can branch on it.
std::string platform(const json& site) {
  json settings = db::json_col(site, "settings");
  const std::string p = platform::text_member(settings, "platform");
  if (p == "custom" || p == "laravel" || p == "shopify") return p;
  return "wordpress";
}

// Strings are returned without the quotes dump() would add: "a1" stays a1, and the number 42
// becomes 42.
std::string as_text(const json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// A date that is missing, empty or unreadable counts as not in the future, so a "publish" request
// with such a date goes live at once. Drafts and pending articles are never scheduled, whatever
// their date.
bool is_future(const json& article, const std::string& requested_status) {
  if (requested_status != "publish") return false;
  json at = stored(article, "publish_at");
  if (!at.is_string() || at.get_ref<const std::string&>().empty()) return false;
  auto when = platform::time::parse_publish_date(at.get_ref<const std::string&>());
  return when && *when > platform::time::now();
}

// Any requested status other than "pending" and "draft" ends as "publish", or as "future" when
// "publish" was asked with a later date.
std::string sent_status(const json& article, const std::string& requested_status) {
  if (is_future(article, requested_status)) return "future";
  if (requested_status == "pending" || requested_status == "draft") return requested_status;
  return "publish";
}

// The yes-or-no form of the same decision, for receivers without a "future" status: a scheduled
// article is sent as not published.
bool published_flag(const json& article, const std::string& requested_status) {
  return requested_status == "publish" && !is_future(article, requested_status);
}

json wordpress_body(const json& site, const json& article, const std::string& requested_status) {
  std::int64_t brief_id = kBriefOffset;
  if (auto b = db::int_member(article, "brief_id")) {
    // Brief 5 gives 1000000005; without a brief, article 5 gives 1001000005.
    brief_id = wrapping_add(*b, kBriefOffset);
  } else {
    std::int64_t id = db::int_member(article, "id").value_or(0);
    brief_id = wrapping_add(wrapping_add(id, kArticleOffset), kBriefOffset);
  }
  const std::string image = platform::text_member(article, "featured_image");
  const std::string status = sent_status(article, requested_status);

  json body = json::object();
  body["article_type"] = stored(article, "article_type");
  body["brief_id"] = brief_id;
  body["content"] = stored(article, "content");
  body["domain"] = stored(site, "domain");
  body["excerpt"] = stored(article, "excerpt");
  body["faq_items"] = list_column(article, "faq_items");
  body["featured_image_alt"] = stored(article, "featured_image_alt");
  // At most one of the two image fields is filled: embedded data goes in the first, a web address
  // in the second. An image of another form leaves both empty.
  body["featured_image_base64"] = starts_with(image, "data:") ? image : "";
  body["featured_image_url"] = starts_with(image, "http") ? image : "";
  body["focus_keyword"] = stored(article, "focus_keyword");
  body["meta_description"] = stored(article, "meta_description");
  body["meta_title"] = stored(article, "meta_title");
  // dump() makes text of the numeric id, 42 becoming "42". This is the article's id in the app;
  // the post's id on the site travels in wordpress_post_id.
  body["post_id"] = stored(article, "id").dump();
  // Reads the status computed above instead of asking is_future again, since the clock may pass
  // the date between two calls and leave date and status at odds.
  body["publish_date"] = status == "future" ? stored(article, "publish_at") : json(nullptr);
  body["secondary_keywords"] = list_column(article, "secondary_keywords");
  body["site_id"] = stored(site, "id").dump();
  body["slug"] = stored(article, "slug");
  body["status"] = status;
  body["title"] = stored(article, "title");
  body["wordpress_post_id"] = stored(article, "wordpress_post_id");
  return body;
}

std::string site_secret(const json& site) {
  return platform::text_member(site, "api_key");
}

std::string webhook_url(const json& site) {
  std::string url = platform::text_member(site, "webhook_url");
  if (url.empty()) throw Error(std::string(kNoWebhook));
  return url;
}

// An address that does not parse is refused as well. Plain http passes only for a loopback host,
// where the secret does not leave the machine.
void require_secure_transport(const std::string& url) {
  auto parsed = http::parse_url(url);
  if (parsed && (parsed->scheme == "https" || http::is_loopback_host(parsed->host))) return;
  throw Error("The receiving address must use https to carry the site's secret");
}

void require_header_safe(const std::string& key) {
  // The explicit length of 3 keeps the NUL in the set; a view made from the bare literal would end
  // before it.
  if (key.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw Error("The site's key holds a line break or NUL and cannot be sent in a header");
}

namespace {

// A POST to the site's receiver that may carry its key: refused before sending when the key
// could inject headers or travel in clear.
http::Request keyed_post(const std::string& url, const std::string& key,
                         std::chrono::seconds timeout) {
  // Without a key there is no secret to protect, so a plain http address is accepted then.
  if (!key.empty()) {
    require_header_safe(key);
    require_secure_transport(url);
  }
  http::Request req;
  req.method = "POST";
  req.url = url;
  req.timeout = timeout;
  req.reach = http::Reach::service;  // the receiver the user configured
  return req;
}

}  // namespace

// The signature and the body must come from the same text. Serialising the JSON a second time for
// either could give other bytes than those signed, so callers dump once and pass the result.
http::Request signed_post(const std::string& url, const std::string& key, const std::string& text,
                          std::chrono::seconds timeout) {
  http::Request req = keyed_post(url, key, timeout);
  req.header("Content-Type", "application/json");
  if (!key.empty()) {
    req.sensitive_header("Authorization", "Bearer " + key);
    sign_request(req, key, text);
  }
  req.bytes(text, "application/json");
  return req;
}

namespace {

// On a remade post, remote_id is the new post and replaced the id the article still holds, so the
// caller learns both.
Published published(std::string remote_id, const Answer& answer, const json& article) {
  Published out{std::move(remote_id), std::nullopt, std::nullopt};
  if (answer.remade) out.replaced = updating(article);
  return out;
}

}  // namespace

// The body doubles as the source of the id to check, because wordpress_body copies
// wordpress_post_id into it; dropping that member would make an update look like a create.
Answer post(const json& site, const json& body) {
  return receive(signed_post(webhook_url(site), site_secret(site), body.dump(), kSendTimeout),
                 Exchange::wordpress_send, "wordpress", updating(body));
}

// The post_id fallback serves replies whose wordpress_post_id is neither text nor a 64-bit
// integer. The receiver checks use this same reading to compare the answer with the id sent, so a
// change here also changes which answers are accepted.
std::string wordpress_remote_id(const json& reply) {
  json wp = stored(reply, "wordpress_post_id");
  if (wp.is_string()) return wp.get<std::string>();
  if (auto n = whole(wp)) return std::to_string(*n);
  if (auto n = db::int_member(reply, "post_id")) return std::to_string(*n);
  return "";
}

// The article's own type wins when it is one of the three passed on; otherwise the intent decides.
// Another type with the intent "comparison" gives "comparison", and with no known intent
// "informational".
std::string ingest_article_type(const json& article) {
  const json type = stored(article, "article_type");
  if (type == "cluster" || type == "product" || type == "pillar") return type.get<std::string>();
  const json intent = stored(article, "content_intent");
  if (intent == "commercial_hard") return "transactional";
  if (intent == "commercial" || intent == "comparison") return intent.get<std::string>();
  return "informational";
}

// Image, cluster, blog and post_id are left out when there is no value, while the other fields are
// sent even when null. An embedded data: image is not sent at all, which ingest_leaves_out_image
// lets a caller find out.
json build_ingest_payload(const json& article, bool published) {
  json body = json::object();
  body["title"] = stored(article, "title");
  body["body"] = stored(article, "content");
  body["handle"] = stored(article, "slug");
  body["author"] = "Quillory";
  body["published"] = published;
  body["article_type"] = ingest_article_type(article);
  body["meta_title"] = stored(article, "meta_title");
  body["meta_description"] = stored(article, "meta_description");
  body["focus_keyword"] = stored(article, "focus_keyword");
  body["secondary_keywords"] = list_column(article, "secondary_keywords");
  body["faq_items"] = list_column(article, "faq_items");
  const std::string image = platform::text_member(article, "featured_image");
  if (starts_with(image, "http")) body["featured_image_url"] = image;
  const std::string cluster = platform::text_member(article, "cluster_name");
  if (!cluster.empty()) body["cluster"] = cluster;
  const std::string category = platform::text_member(article, "category_name");
  if (!category.empty()) {
    body["blog_title"] = category;
    body["blog_handle"] = pipeline::slugify(category);
  }
  // The receiver updates the post the app stored, whatever its slug or title became.
  if (auto id = updating(article)) body["post_id"] = *id;
  return body;
}

// Must match the image condition in build_ingest_payload: it tells of an image that the payload
// drops.
bool ingest_leaves_out_image(const json& site, const json& article) {
  const std::string p = platform(site);
  return (p == "laravel" || p == "shopify") &&
         starts_with(platform::text_member(article, "featured_image"), "data:");
}

void ingest_headers(http::Request& req, const std::string& secret, const std::string& body) {
  if (secret.empty()) return;
  req.sensitive_header("Authorization", "Bearer " + secret);
  req.sensitive_header("X-Quillory-Secret", secret);
  sign_request(req, secret, body);
}

// keyed_post runs first, so an unfit key or address throws before the secret is put in a header.
http::Request ingest_request(const json& site, const std::string& body,
                             std::chrono::seconds timeout) {
  http::Request req = keyed_post(webhook_url(site), site_secret(site), timeout);
  req.header("Accept", "application/json");
  req.header("Content-Type", "application/json");
  ingest_headers(req, site_secret(site), body);
  req.bytes(body, "application/json");
  return req;
}

// Gives empty text for anything but text or a 64-bit integer, which for_sent_post then refuses.
std::string ingest_remote_id(const json& reply) {
  json id = stored(reply, "post_id");
  if (auto n = whole(id)) return std::to_string(*n);
  if (id.is_string()) return id.get<std::string>();
  return "";
}

// The lambda builds the payload and the id to check from the same article, so the two cannot
// disagree between the first send and the retry.
Published ingest_send(const json& site, const json& article, bool published) {
  auto send = [&](const json& a) {
    return receive(ingest_request(site, build_ingest_payload(a, published).dump(), kSendTimeout),
                   Exchange::ingest_send, platform(site), updating(a));
  };
  const std::optional<std::string> sent = updating(article);
  try {
    return {ingest_remote_id(send(article).reply), std::nullopt, std::nullopt};
  } catch (const PostGone&) {
    // The package said it has no such post: the article is made again, once.
    json fresh = article;
    // Clearing the id leaves post_id out of the payload and makes updating return nothing. receive
    // raises PostGone only for an update, so the second send cannot land here again.
    fresh["wordpress_post_id"] = nullptr;
    std::string id = ingest_remote_id(send(fresh).reply);
    std::optional<std::string> replaced;
    // PostGone implies an id was sent, so sent holds a value. If the receiver gives the new post
    // the same id, nothing was replaced.
    if (id != *sent) replaced = sent;
    return {std::move(id), std::move(replaced), std::nullopt};
  }
}

namespace {

// Your API answered the update of the post it made when the one before was gone as it
// answered then: the update address, not the post, is what is wrong.
constexpr std::string_view kGoneAgain =
    "{} It made post {} on the last publish, when the post before was not found: check the "
    "address of updates (Sites → Edit). Nothing was sent again. {}";
// A 404 from an address that never answered an update may be a wrong address as well.
constexpr std::string_view kNeverAnswered =
    "{} This update address has never answered an update, so post {} may still be on the site: "
    "check the address of updates (Sites → Edit). Nothing was sent. {}";
constexpr std::string_view kNoNewId =
    "{} Post {} was not found on the site, and the create sent for it answered no post id, so "
    "the new post is not known here. Nothing will be sent again on a guess. {}";

// A gone post is made again only after two checks, because a 404 may come from a wrong update
// address and a needless create would leave a duplicate. creating is called right before each
// create, and not before an update.
Published custom_publish(const json& site, json article, const std::string& requested_status,
                         const std::function<void()>& creating) {
  const std::string status = sent_status(article, requested_status);
  const bool live = published_flag(article, requested_status);
  const std::string update_url =
      platform::unicode::trim(platform::text_member(custom_settings(site), "update_url"));
  const std::string id_path = platform::text_member(custom_settings(site), "id_path");
  const std::optional<std::string> sent = updating(article);
  Published out;
  CustomReply r;
  try {
    if (!sent) creating();
    r = custom_send(site, article, status, live);
    // Reached only when the update did not throw, so the address is reported as one that has
    // answered an update.
    if (sent && !update_url.empty()) out.update_answered = update_url;
  } catch (const PostGone& gone) {
    const std::string id = *sent;
    // Example: a remake stored post 57 and the update of 57 is answered as gone too. Another
    // create would repeat on each publish, so it stops here.
    if (id == platform::text_member(article, "remade_post_id"))
      throw Error(fmt::format(kGoneAgain, gone.what(), id, kPublishAsNew));
    // The proof belongs to one address: after the user changes it, the stored value no longer
    // matches and no create is sent. With no update address and none recorded, both are empty and
    // the create goes ahead.
    if (platform::text_member(site, "update_answered") != update_url)
      throw Error(fmt::format(kNeverAnswered, gone.what(), id, kPublishAsNew));
    article["wordpress_post_id"] = nullptr;
    creating();
    r = custom_send(site, article, status, live);
    std::string made = extract_remote_id(r.reply, id_path);
    // Without the new post's id the next send would update the gone one again and make a
    // post per press.
    if (!names_a_post(json(made)))
      throw RemadeUnnamed(fmt::format(kNoNewId, gone.what(), id, kPublishAsNew), id);
    // The new id and the one it replaces are returned together; update_answered stays unset, as
    // the update did not succeed.
    out.remote_id = std::move(made);
    out.replaced = id;
    return out;
  }
  out.remote_id = extract_remote_id(r.reply, id_path);
  // An answer that names no post leaves the one stored: without it the next send would make
  // the post again.
  if (out.remote_id.empty()) out.remote_id = sent.value_or("");
  return out;
}

}  // namespace

// Works on a copy, so the caller's article keeps its HTML and its post id. creating is used only
// on the custom path.
Published publish(const json& site, const json& stored_article, const std::string& requested_status,
                  const std::function<void()>& creating) {
  // Whatever last wrote the stored HTML, only sanitised HTML goes to the site.
  json article = stored_article;
  if (auto c = article.find("content"); c != article.end() && c->is_string())
    *c = sanitize::article_html(c->get_ref<const std::string&>());
  const std::string p = platform(site);
  if (p == "custom") return custom_publish(site, std::move(article), requested_status, creating);
  if (p == "laravel" || p == "shopify")
    return ingest_send(site, article, published_flag(article, requested_status));
  // No retry is needed here: the plug-in itself makes a lost post again and answers 201, which
  // receive reports as remade.
  const Answer answer = post(site, wordpress_body(site, article, requested_status));
  return published(wordpress_remote_id(answer.reply), answer, article);
}

}  // namespace publish

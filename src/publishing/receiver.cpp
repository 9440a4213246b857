#include "publishing/receiver.h"

#include <fmt/format.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/json.h"
#include "platform/unicode.h"
#include "publishing/send.h"
#include "publishing/translate.h"

namespace publish {
namespace {

using json = nlohmann::json;
namespace http = platform::http;

struct Refusal {
  long status;
  std::string_view message;
};

constexpr std::string_view kWordPressSecretRefused =
    "WordPress refused the secret. Enter the same secret as in WordPress under Settings → "
    "Quillory, and check that this computer's clock is right.";
constexpr std::string_view kWordPressNoArticleRoute =
    "The plugin answers, but not at this address (404). Articles go to "
    "…/wp-json/quillory/v1/article.";

constexpr Refusal kWordPressProbeRefusals[] = {
    {401, kWordPressSecretRefused},
    {403, kWordPressSecretRefused},
    {404, kWordPressNoArticleRoute},
};
constexpr Refusal kIngestProbeRefusals[] = {
    {401, "The server rejected the secret (401). Check QUILLORY_INGEST_SECRET."},
    {404, "Endpoint not found (404). The URL should end in /quillory/ingest."},
    {503, "Ingest is disabled on the server: set QUILLORY_INGEST_SECRET in its .env."},
};
constexpr Refusal kSendRefusals[] = {{401, kSecretRefused}, {403, kSecretRefused}};

// The statuses that may carry the receiver's answer.
enum class Passing {
  any_2xx,
  probe,  // 200, 201, and 422 for an empty article refused after the secret passed
};

// How a status outside them reads.
enum class Failing {
  address_status,   // "{address} answered 404 Not Found"
  bare_number,      // "The server answered 500"
  who_status_body,  // "Site answered 502 Bad Gateway: {start of the body}"
  who_number_body,  // "Your API answered 500: {start of the body}"
};

enum class Reading {
  object,       // a reply that is not a JSON object reads as {}
  json_or_raw,  // any JSON value; else {"raw": the start of the body}
};

// What was sent, for the answer to be checked against.
struct Sent {
  const http::Request& request;
  const std::optional<std::string>& updating;  // the post an update names
  std::string_view updated_address;            // where that post is, as stored here
};

enum class Verdict {
  refused,    // not the receiver's answer to this request
  confirmed,  // its answer for the post sent, or for a new post on a first send
  remade,     // its create answer to an update: the post sent is gone and a new one stands
};

Verdict verdict(bool ours) {
  return ours ? Verdict::confirmed : Verdict::refused;
}

// Whether a passing status and its body parsed as JSON (discarded when it is not) are the
// receiver's own answer to this request.
using Confirms = Verdict (*)(long status, const json& body, const Sent& sent);

bool is_plugin(const json& body) {
  return body.is_object() && platform::text_member(body, "plugin") == "quillory";
}

// {"plugin":"quillory","version":…,"status":"ok"}
Verdict plugin_health(long, const json& body, const Sent&) {
  return verdict(is_plugin(body));
}

// The article route answers the signed empty body as the health route does; a plug-in before
// that refused it as an incomplete article, once the secret had passed.
Verdict plugin_probe(long status, const json& body, const Sent&) {
  if (status == 422)
    return verdict(body.is_object() &&
                   platform::text_member(body, "code") == "quillory_incomplete");
  return verdict(is_plugin(body));
}

// The JSON type of a member our receiver writes.
enum class Kind {
  integer,
  text,
  address,  // an http(s) address
  id,       // an integer or a non-empty text
  yes,      // true
};

struct Member {
  std::string_view key;
  Kind kind;
  bool always = true;  // else written only at times
};

// Each answer our receivers write, member by member. Whatever else a server adds, or a member
// written with another type, is not theirs: a server that sends the request back, with or without
// more, writes no such answer.
constexpr Member kPluginArticle[] = {
    {"wordpress_post_id", Kind::integer},
    {"url", Kind::address},
    {"image_error", Kind::text, false},
};
constexpr Member kPluginUpdate[] = {{"wordpress_post_id", Kind::integer}, {"updated", Kind::yes}};
constexpr Member kIngestPost[] = {{"post_id", Kind::id}};
// The package's answer to an update whose post it does not have.
constexpr Member kIngestMissing[] = {{"message", Kind::text}, {"missing_post_id", Kind::id}};

bool has_kind(const json& value, Kind kind) {
  switch (kind) {
    case Kind::integer:
      return value.is_number_integer();
    case Kind::text:
      return value.is_string();
    case Kind::address:
      return value.is_string() && is_web_address(value.get_ref<const std::string&>());
    case Kind::id:
      return value.is_number_integer() ||
             (value.is_string() && !value.get_ref<const std::string&>().empty());
    case Kind::yes:
      return value == true;
  }
  return false;
}

// Whether the body holds every member of the answer, each with its type, and nothing else.
bool answers_as(const json& body, std::span<const Member> answer) {
  if (!body.is_object()) return false;
  std::size_t found = 0;
  for (const Member& m : answer) {
    auto it = body.find(m.key);
    if (it == body.end()) {
      if (m.always) return false;
      continue;
    }
    if (!has_kind(*it, m.kind)) return false;
    ++found;
  }
  return found == body.size();
}

// Whether a create answer may stand in for an update: our receivers make the post again when
// the one an update names is gone on the site, and answer that with 201 and the new post.
enum class Remakes { on_create, never };

// Whether a remote id (the text a reply reader made of it) names the post of this request: the
// one an update sent, else a new post. Another post's answer, or 0 and -1 (nothing stored),
// confirm nothing.
Verdict for_sent_post(long status, const std::string& remote_id, const json& id,
                      const std::optional<std::string>& updating, Remakes remakes) {
  if (remote_id.empty() || !names_a_post(id)) return Verdict::refused;
  if (!updating || remote_id == *updating) return Verdict::confirmed;
  return remakes == Remakes::on_create && status == 201 ? Verdict::remade : Verdict::refused;
}

// The plug-in's article answer; its update answer only for the post a re-publish names, since
// the plug-in writes it for a post that already exists.
Verdict plugin_post(long status, const json& body, const Sent& sent) {
  const std::string id = wordpress_remote_id(body);
  const json value = stored(body, "wordpress_post_id");
  if (answers_as(body, kPluginArticle))
    return for_sent_post(status, id, value, sent.updating, Remakes::on_create);
  if (sent.updating && answers_as(body, kPluginUpdate))
    return for_sent_post(status, id, value, sent.updating, Remakes::never);
  return Verdict::refused;
}

// The price route answers only with the update answer, for the post in its address.
Verdict plugin_update(long status, const json& body, const Sent& sent) {
  if (!answers_as(body, kPluginUpdate)) return Verdict::refused;
  return for_sent_post(status, wordpress_remote_id(body), stored(body, "wordpress_post_id"),
                       sent.updating, Remakes::never);
}

// The package's and the app's answer. A create answer to an update says nothing of the post
// the update named: the receiver may have found the article by its slug and left that post.
Verdict ingest_post(long status, const json& body, const Sent& sent) {
  if (!answers_as(body, kIngestPost)) return Verdict::refused;
  return for_sent_post(status, ingest_remote_id(body), stored(body, "post_id"), sent.updating,
                       Remakes::never);
}

// Only the package's own answer naming the post sent says that post is gone: a 404 alone may
// come from a wrong address.
bool ingest_missing(const json& body, const std::string& updating) {
  return answers_as(body, kIngestMissing) && as_text(body["missing_post_id"]) == updating;
}

// The empty article is refused with the framework's validation object, or stored and named.
Verdict ingest_probe(long status, const json& body, const Sent& sent) {
  if (status == 422) return verdict(body.is_object());
  return ingest_post(status, body, sent);
}

// Whether the answer holds every member of the request's JSON body as sent: a server that sends
// the request back, with or without more, has stored nothing.
bool repeats(const json& body, const http::Request& request) {
  const json sent = platform::read_json(request.body.data);
  if (!body.is_object() || !sent.is_object() || sent.empty()) return false;
  for (const auto& [key, value] : sent.items()) {
    auto it = body.find(key);
    if (it == body.end() || *it != value) return false;
  }
  return true;
}

// A language version's site is any receiver: its answer names the post, read as translations
// read it. A named id must be the one an update sent, or a new post's; an answer without one
// names a new post by an http(s) address, or the updated post by the address stored for it.
// The plug-in's create answer stands in for an update whose post is gone there.
Verdict translation_post(long status, const json& body, const Sent& sent) {
  if (repeats(body, sent.request)) return Verdict::refused;
  const translate::RemotePost post = translate::parse_publish_response(body);
  if (post.remote_id)
    return for_sent_post(status, *post.remote_id, post.id, sent.updating,
                         answers_as(body, kPluginArticle) ? Remakes::on_create : Remakes::never);
  if (!post.url) return Verdict::refused;
  return verdict(!sent.updating ||
                 (!sent.updated_address.empty() && *post.url == sent.updated_address));
}

struct Row {
  Exchange exchange;
  Passing passing;
  std::span<const Refusal> refusals;
  Failing failing;
  std::string_view who;
  std::size_t cut;      // characters of the body a failure quotes
  bool names_redirect;  // a 3xx says where it leads; else it fails as its status
  Reading reading;
  Confirms confirms;           // nullptr: every passing answer is the receiver's
  std::span<const long> gone;  // statuses that, to an update, say its post is gone
  // Whether the body of such a status says so; nullptr: the status alone does.
  bool (*gone_says)(const json& body, const std::string& updating) = nullptr;
};

constexpr std::span<const Refusal> kNoRefusals{};
constexpr long kGoneStatuses[] = {404, 410};
constexpr long kMissingStatuses[] = {404};

// One row per exchange. The user's own API answers as it pleases: its status decides.
constexpr Row kRows[] = {
    {Exchange::wordpress_health, Passing::any_2xx, kNoRefusals, Failing::address_status, "", 0,
     true, Reading::object, plugin_health},
    {Exchange::wordpress_probe, Passing::probe, kWordPressProbeRefusals, Failing::bare_number, "",
     0, true, Reading::object, plugin_probe},
    {Exchange::wordpress_send, Passing::any_2xx, kSendRefusals, Failing::who_status_body, "Site",
     200, true, Reading::object, plugin_post},
    {Exchange::wordpress_prices, Passing::any_2xx, kNoRefusals, Failing::who_status_body,
     "WordPress", 200, true, Reading::object, plugin_update},
    {Exchange::ingest_probe, Passing::probe, kIngestProbeRefusals, Failing::bare_number, "", 0,
     true, Reading::object, ingest_probe},
    {Exchange::ingest_send, Passing::any_2xx, kSendRefusals, Failing::who_status_body, "Site", 300,
     true, Reading::object, ingest_post, kMissingStatuses, ingest_missing},
    {Exchange::custom_send, Passing::any_2xx, kNoRefusals, Failing::who_number_body, "Your API",
     300, false, Reading::json_or_raw, nullptr, kGoneStatuses},
    {Exchange::translation_send, Passing::any_2xx, kNoRefusals, Failing::who_status_body,
     "Target site", 200, false, Reading::object, translation_post},
};

// The receiver each platform sends to, as the texts name it.
constexpr std::pair<std::string_view, std::string_view> kReceiverNames[] = {
    {"wordpress", "the Quillory plugin"},
    {"laravel", "the Quillory Laravel package"},
    {"shopify", "the Quillory Shopify app"},
};

std::string_view receiver_name(std::string_view platform) {
  for (const auto& [name, receiver] : kReceiverNames)
    if (name == platform) return receiver;
  return kReceiverNames[0].second;
}

const Row& row_of(Exchange exchange) {
  for (const Row& row : kRows)
    if (row.exchange == exchange) return row;
  throw Error("Unknown receiver exchange");
}

bool passes(Passing passing, long status) {
  if (passing == Passing::probe) return status == 200 || status == 201 || status == 422;
  return status >= 200 && status < 300;
}

std::string failure(const Row& row, const http::Response& res, const std::string& url) {
  const std::string text = http::status_text(res.status, http::UnknownPhrase::placeholder);
  auto start = [&] { return platform::unicode::substr(res.decoded_text(), 0, row.cut); };
  switch (row.failing) {
    case Failing::address_status:
      return fmt::format("{} answered {}", http::redact_url(url), text);
    case Failing::bare_number:
      return fmt::format("The server answered {}", res.status);
    case Failing::who_status_body:
      return fmt::format("{} answered {}: {}", row.who, text, start());
    case Failing::who_number_body:
      return fmt::format("{} answered {}: {}", row.who, res.status, start());
  }
  return text;
}

}  // namespace

bool names_a_post(const json& id) {
  if (id.is_number_unsigned()) return id.get<std::uint64_t>() > 0;
  if (id.is_number()) return id.get<double>() > 0;
  if (!id.is_string()) return false;
  std::string_view text = id.get_ref<const std::string&>();
  if (text.empty()) return false;
  std::string_view digits = text;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return true;  // not an integer: a receiver's own kind of id
  return digits.size() == text.size() && digits.find_first_not_of('0') != std::string_view::npos;
}

bool is_web_address(std::string_view text) {
  auto url = http::parse_url(text);
  return url && (url->scheme == "http" || url->scheme == "https") && !url->host.empty();
}

Answer receive(http::Request req, Exchange exchange, std::string_view platform,
               const std::optional<std::string>& updating, std::string_view updated_address) {
  const Row& row = row_of(exchange);
  // A followed redirect would carry the key and the article to wherever it leads, and a 303
  // turns the send into a GET whose answer confirms nothing.
  req.follow_redirects = false;
  http::Response res = http::send(req);
  const long status = res.status;
  if (row.names_redirect && status >= 300 && status < 400) {
    const std::string location = res.header("Location");
    if (!location.empty())
      throw Error(fmt::format(
          kSentOn, http::redact_url(http::resolve_location(req.url, location).value_or(location))));
  }
  for (const Refusal& r : row.refusals)
    if (r.status == status) throw Error(std::string(r.message));
  if (updating)
    for (long g : row.gone)
      if (g == status &&
          (!row.gone_says || row.gone_says(platform::read_json(res.body), *updating)))
        throw PostGone(failure(row, res, req.url));
  if (!passes(row.passing, status)) throw Error(failure(row, res, req.url));

  json body = platform::read_json(res.body);
  const Verdict v = row.confirms ? row.confirms(status, body, Sent{req, updating, updated_address})
                                 : Verdict::confirmed;
  if (v == Verdict::refused)
    throw Error(fmt::format(kNotOurReceiver, http::redact_url(req.url), receiver_name(platform)));
  if (row.reading == Reading::json_or_raw) {
    if (body.is_discarded())
      body = json{{"raw", platform::unicode::substr(res.decoded_text(), 0, row.cut)}};
  } else if (!body.is_object()) {
    body = json::object();
  }
  return {status, std::move(body), v == Verdict::remade};
}

}  // namespace publish

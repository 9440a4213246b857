// The stock-photo and image-generation clients, the direct alt-text request and the image
// download.
#include <fmt/format.h>

#include <algorithm>

#include "images/media.h"
#include "model_services/provider.h"
#include "platform/crypto.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/secrets.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace http = platform::http;
namespace uc = platform::unicode;
using namespace std::chrono_literals;

namespace media {
namespace {

constexpr std::string_view kPixabayApi = "https://pixabay.com";

// The Pixabay search address; the key travels in the query string, so this URL goes into no
// text the user or the log sees.
std::string pixabay_url(const std::string& key, const std::string& query, std::string_view options,
                        const std::string& category) {
  // Key, query and category are encoded so that an "&" or a space in them cannot start another
  // parameter. The options go in as they are, so they must begin with "&" and already be valid
  // query text.
  std::string url =
      fmt::format("{}/api/?key={}&q={}{}", kPixabayApi, pct(key), pct(query), options);
  if (!category.empty()) url += "&category=" + pct(category);
  return http::rebase(url, "pixabay");
}

// The status is left to the callers: pixabay_n8n throws on a bad one, quiet_json turns it into
// none.
http::Response get(const std::string& url, std::chrono::milliseconds timeout) {
  http::Request req;
  req.url = url;
  req.timeout = timeout;
  req.reach = http::Reach::service;  // Pixabay's own address
  return http::send(req);
}

// The hit addresses of a Pixabay answer in order, without `skip`.
std::vector<std::string> hit_urls(const json& answer, const std::vector<std::string>& skip) {
  std::vector<std::string> out;
  auto hits = answer.is_object() ? answer.find("hits") : answer.end();
  // The object test comes first, so the placeholder iterator of a non-object answer is never used.
  if (!answer.is_object() || hits == answer.end() || !hits->is_array()) return out;
  for (const auto& hit : *hits) {
    auto url = hit_url(hit);
    // Addresses are compared as whole strings, so `skip` must hold them in the form hit_url
    // returns. Repeats within one answer are not removed.
    if (url && std::find(skip.begin(), skip.end(), *url) == skip.end()) out.push_back(*url);
  }
  return out;
}

// Whether the bytes open like a JPEG, PNG, GIF or WebP file: a page or an error text served
// with status 200 must not become the featured image.
bool image_signature(std::string_view bytes) {
  static constexpr std::string_view kLeads[] = {"\xFF\xD8\xFF", "\x89PNG\r\n\x1a\n", "GIF87a",
                                                "GIF89a"};
  for (auto lead : kLeads)
    if (bytes.starts_with(lead)) return true;
  // A RIFF file carries its own length in bytes 4 to 7, so only the marks on either side are
  // compared. The size test keeps substr within range.
  return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
}

// A 2xx JSON answer, or nothing.
std::optional<json> quiet_json(const std::string& url, std::chrono::milliseconds timeout) {
  // Transport failures, bad statuses and invalid JSON all look alike to the caller, which lets a
  // search go on to its next query or give an empty list.
  try {
    auto res = get(url, timeout);
    if (!res.ok()) return std::nullopt;
    json body = platform::read_json(res.body);
    if (body.is_discarded()) return std::nullopt;
    return body;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Checks the alphabet only, not the length or where the padding stands. That is enough to keep
// quotes and angle brackets out of a data URI, which figure_html writes into src unescaped. The
// bytes are taken as unsigned because isalnum is undefined for negative values.
bool base64_text(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '/' || c == '=';
  });
}

// The string at a JSON pointer, or nothing.
std::optional<std::string> text_at(const json& answer, const char* pointer) {
  // at() throws when a member or array index is missing or the value is no container, so the catch
  // is the normal way to say "not there". A value of another type than string gives none too.
  try {
    const json& v = answer.at(json::json_pointer(pointer));
    if (v.is_string()) return v.get<std::string>();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// An empty text counts as absent, so callers can go on to their next field.
std::optional<std::string> nonempty_text(const json& answer, const char* pointer) {
  auto v = text_at(answer, pointer);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// "image/<subtype>" from a Content-Type value, when it is one with a plain token subtype.
std::optional<std::string> image_media_type(const std::string& content_type) {
  for (unsigned char c : content_type)
    if (!((c >= 0x20 && c < 0x7f) || c == '\t')) return std::nullopt;
  // Parameters are dropped: "image/png; charset=binary" gives "image/png". Without a semicolon
  // find gives npos and the whole value is kept.
  std::string type = uc::trim(content_type.substr(0, content_type.find(';')));
  constexpr std::string_view prefix = "image/";
  // The size test also turns away a bare "image/" with no subtype.
  if (type.size() <= prefix.size() || type.compare(0, prefix.size(), prefix) != 0)
    return std::nullopt;
  // The type becomes part of a data URI, where a comma or semicolon would end it early and a quote
  // would end the src attribute. "svg+xml" passes, since "+" is allowed.
  for (unsigned char c : std::string_view(type).substr(prefix.size()))
    if (!std::isalnum(c) && std::string_view("!#$&^_.+-").find(c) == std::string_view::npos)
      return std::nullopt;
  return type;
}

}  // namespace

bool safe_image_address(std::string_view address) {
  auto lower = uc::to_lower(address.substr(0, 8));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return false;
  // The bytes are read as unsigned; as negative chars, all non-ASCII ones would fall below 0x20
  // and be refused.
  return std::none_of(address.begin(), address.end(), [](unsigned char c) {
    return c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>';
  });
}

std::optional<std::string> hit_url(const json& hit) {
  // An unsafe large address is passed over just like a missing one, so the smaller picture can
  // still serve.
  for (const char* name : {"largeImageURL", "webformatURL"}) {
    auto url = nonempty_text(hit, (std::string("/") + name).c_str());
    if (url && safe_image_address(*url)) return url;
  }
  return std::nullopt;
}

std::vector<std::string> pixabay_n8n(const std::string& key, const std::string& query,
                                     const std::string& category,
                                     const std::vector<std::string>& exclude) {
  // Exclusion happens after the answer arrives and no second page is requested, so fewer than ten
  // addresses, or none, may come back.
  auto res = get(pixabay_url(key, query,
                             "&image_type=photo&orientation=horizontal&min_width=1024&per_page=10"
                             "&safesearch=true",
                             category),
                 15s);
  // The message names the status alone, because the request URL contains the key.
  if (!res.ok()) throw Error(fmt::format("Pixabay HTTP {}", res.status));
  json answer = platform::read_json(res.body);
  if (answer.is_discarded()) throw Error("Pixabay answered with invalid JSON");
  return hit_urls(answer, exclude);
}

std::optional<std::string> pixabay_first(const std::string& key, const ImageTerms& terms,
                                         const std::vector<std::string>& used) {
  if (key.empty()) return std::nullopt;
  // The fallback query gets its turn when the first is blank, its request fails, or `used` already
  // holds all its hits. Each request has its own timeout of 10 seconds.
  for (const std::string* text : {&terms.query, &terms.fallback_query}) {
    if (text->empty()) continue;
    auto answer = quiet_json(
        pixabay_url(key, *text,
                    "&image_type=photo&orientation=horizontal&per_page=10&safesearch=true",
                    terms.category),
        10s);
    if (!answer) continue;
    auto urls = hit_urls(*answer, used);
    if (!urls.empty()) return urls.front();
  }
  return std::nullopt;
}

std::vector<std::string> search_pixabay(const std::string& key, const std::string& query) {
  // Unlike the searches for an article, this one sets no orientation and leaves no address out.
  auto answer =
      quiet_json(pixabay_url(key, query, "&image_type=photo&per_page=12&safesearch=true", ""), 15s);
  return answer ? hit_urls(*answer, {}) : std::vector<std::string>{};
}

std::optional<std::string> openai_image(const std::string& key, const std::string& prompt,
                                        const images::ImageSettings& settings) {
  static constexpr std::string_view kNoText =
      " CRITICAL: The image must contain absolutely NO text, NO words, NO letters, NO numbers, NO "
      "labels, NO signs, NO writing of any kind. Pure visual imagery only.";
  http::Request req;
  req.method = "POST";
  req.url = model_services::base_url("openai", std::nullopt) + "/v1/images/generations";
  req.bearer = key;
  req.timeout = 60s;
  req.reach = http::Reach::service;
  // nlohmann::json keeps the keys sorted, which is the order the service is sent them in.
  req.json({{"model", settings.model},
            {"n", 1},
            {"output_compression", settings.output_compression ? settings.output_compression : 80},
            {"output_format", settings.output_format},
            {"prompt", prompt + std::string(kNoText)},
            {"quality", settings.quality},
            {"size", settings.size}});
  auto res = http::send(req);
  // The body is parsed before the status is judged, because a refusal carries its reason there. An
  // unreadable body becomes null, in which the lookups below find nothing, so the error then reads
  // "request failed".
  json answer = platform::read_json(res.body);
  if (answer.is_discarded()) answer = nullptr;
  if (!res.ok()) {
    auto message = text_at(answer, "/error/message");
    // The service's own words go through redact first, since a complaint about the key can quote
    // it.
    throw Error(fmt::format("OpenAI image HTTP {}: {}", res.status,
                            message ? secrets::redact(*message) : "request failed"));
  }
  // The media type comes from the format that was requested, not from the bytes: "jpeg" gives
  // "data:image/jpeg;base64,". Data that fails the alphabet check falls through to the address.
  if (auto b64 = nonempty_text(answer, "/data/0/b64_json"); b64 && base64_text(*b64))
    return "data:image/" + settings.output_format + ";base64," + *b64;
  if (auto url = nonempty_text(answer, "/data/0/url"); url && safe_image_address(*url)) return url;
  return std::nullopt;
}

std::string unquote(std::string_view reply) {
  // The first trim brings outer quotes to the ends, where the searches can find them; the last
  // removes blanks that stood inside them. A reply of  " Red bike "  becomes Red bike.
  std::string s = uc::trim(reply);
  std::size_t a = s.find_first_not_of('"');
  // A blank reply, or one made of quotes only, has no text left; going on with npos as the start
  // would make substr throw.
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of('"');
  return uc::trim(std::string_view(s).substr(a, b - a + 1));
}

std::optional<std::string> generate_alt_text(const std::string& key, const std::string& title,
                                             const std::string& topic, const std::string& summary,
                                             const std::string& language,
                                             const db::PaidAnswers& paid) {
  std::string user = fmt::format(
      "Write a concise SEO-friendly alt text (max 125 characters) for the featured image of this "
      "article. Title: {}. Topic: {}. Summary: {}. Return only the alt text, nothing else.",
      title, topic, summary);
  // The language is written as given, and a blank one leaves the sentence out, so the model
  // chooses.
  if (std::string lang = uc::trim(language); !lang.empty())
    user += " Write the alt text in " + lang + ".";
  try {
    // The reply is kept under the user prompt, which contains the title, topic, summary and
    // language. A bad status, invalid JSON or missing text returns none from the lambda, so there
    // is no reply to keep.
    auto content = paid.once({user}, [&]() -> std::optional<json> {
      http::Request req;
      req.method = "POST";
      req.url = model_services::base_url("openai", std::nullopt) + "/v1/chat/completions";
      req.bearer = key;
      req.timeout = 60s;
      req.reach = http::Reach::service;
      req.json({{"max_tokens", 60},
                {"messages", json::array({{{"content", user}, {"role", "user"}}})},
                {"model", "gpt-4o-mini"}});
      auto res = http::send(req);
      if (!res.ok()) return std::nullopt;
      json answer = platform::read_json(res.body);
      if (answer.is_discarded()) return std::nullopt;
      return text_at(answer, "/choices/0/message/content");
    });
    if (!content || !content->is_string()) return std::nullopt;
    std::string cleaned = unquote(content->get_ref<const std::string&>());
    if (cleaned.empty()) return std::nullopt;
    // The prompt only asks for the limit, so it is enforced here: a reply of 130 code points loses
    // its last five.
    return uc::substr(cleaned, 0, 125);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> fetch_image_as_data_uri(const std::string& url) {
  http::Response res;
  try {
    http::Request req;
    req.url = url;
    req.user_agent = "Quillory/1.0";
    req.timeout = 30s;
    // Bounds the memory one download can take; a larger picture ends as none.
    req.max_body = kMaxImageBytes;
    req.reach = http::Reach::public_only;  // a stock photo's address from the search answer
    res = http::send(req);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!res.ok() || res.body.empty()) return std::nullopt;
  // This stands outside the try block on purpose: a failed download gives none, but a wrong kind
  // of content must reach the caller as an error.
  if (!image_signature(res.body)) throw Error(kNotAnImage);
  // The signature has already settled that this is an image; the header only names its type, and a
  // missing or unfit one counts as JPEG.
  std::string type = image_media_type(res.header("content-type")).value_or("image/jpeg");

  // Encoded in slices straight into the result, so a large image is held about twice, not
  // three times.
  std::string out = "data:" + type + ";base64,";
  // Base64 writes four characters for every three bytes begun, so 10 bytes take 12 / 3 * 4 = 16.
  // Reserving the total avoids regrowth, which would briefly hold a second copy of the text.
  out.reserve(out.size() + (res.body.size() + 2) / 3 * 4);
  // The slice size must stay a multiple of three. Otherwise a slice before the last would end in
  // "=" padding and break the joined text.
  constexpr std::size_t kSlice = 3 * 256 * 1024;
  std::string_view body = res.body;
  // A body of 2,000,000 bytes goes in slices of 786,432, 786,432 and 427,136; substr shortens the
  // last one by itself.
  for (std::size_t at = 0; at < body.size(); at += kSlice)
    out += platform::crypto::base64_encode(body.substr(at, kSlice));
  return out;
}

}  // namespace media

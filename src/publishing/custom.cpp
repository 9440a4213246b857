/*
 * Sends one article to an API described by the site's `custom` settings and reads the answer.
 * custom_send chooses between create and update, has build_custom_payload make the body, and lets
 * apply_custom_auth add the key once the address and the body are settled. The template,
 * WordPress-style and standard bodies draw on one set of variables, so renaming a variable changes
 * them together. extract_remote_id finds the post's id in a reply; an article that carries such an
 * id can be updated by a later send.
 */
#include "publishing/custom.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "platform/error.h"
#include "platform/json.h"
#include "platform/strings.h"
#include "platform/unicode.h"
#include "publishing/receiver.h"
#include "publishing/send.h"

namespace publish {
namespace {

using json = nlohmann::json;
namespace http = platform::http;

constexpr std::size_t kTestCut = 160;

std::string setting_text(const json& settings, const char* key, const char* fallback) {
  return platform::text_member(settings, key, fallback);
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name inside "{{ name }}" when the whole (trimmed) text is one placeholder.
std::optional<std::string> whole_placeholder(const std::string& text) {
  std::string t = platform::unicode::trim(text);
  // Four is the length of "{{}}". With less text the size arithmetic here and in the next substr
  // could wrap below zero.
  if (t.size() < 4 || t.rfind("{{", 0) != 0 || t.compare(t.size() - 2, 2, "}}") != 0)
    return std::nullopt;
  std::string name = platform::unicode::trim(std::string_view(t).substr(2, t.size() - 4));
  // "{{a}} and {{b}}" also begins and ends with braces; the braces and spaces inside fail this
  // test, so it is rendered as mixed text. "{{}}" passes with an empty name.
  for (char c : name)
    if (!is_name_char(c)) return std::nullopt;
  return name;
}

// RFC 7230 token characters.
bool is_token(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c >= 0x80 || c <= 0x20 || c == 0x7f) return false;
    if (std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) !=
        std::string_view::npos)
      return false;
  }
  return true;
}

// The remote id as one path segment: it comes from the remote API and must not reshape the
// address that carries the key.
std::string remote_id_segment(const std::string& id) {
  return http::url_encode(id);
}

// Walks a dotted path one object at a time: "data.id" steps into `data`, then takes `id`. An empty
// part as in "a..b", a missing key, or a value on the way that is not an object (arrays included)
// gives nullopt, and so does an empty text at the end.
std::optional<std::string> lookup(const json& reply, const std::string& path) {
  const json* at = &reply;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = path.find('.', start);
    std::string part =
        path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || !at->is_object()) return std::nullopt;
    auto it = at->find(part);
    if (it == at->end()) return std::nullopt;
    at = &*it;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  std::string text = as_text(*at);
  if (text.empty()) return std::nullopt;
  return text;
}

// Has no wordpress_post_id, so custom_send takes the create branch for it and a test does not use
// the update address.
json test_article() {
  return {{"id", 0},
          {"title", "Quillory connection test (you can delete this)"},
          {"slug", "quillory-connection-test"},
          {"content",
           "<p>This is a test article sent by Quillory Desktop to check the connection.</p>"},
          {"excerpt", "Connection test"},
          {"meta_title", "Quillory connection test"},
          {"meta_description", "Connection test"},
          {"focus_keyword", "test"},
          {"secondary_keywords", "[]"},
          {"faq_items", "[]"},
          {"article_type", "cluster"},
          {"content_intent", "informational"}};
}

}  // namespace

// Settings of the wrong shape become an empty object, so callers read their defaults without
// checking for a missing `custom` section.
json custom_settings(const json& site) {
  json settings = db::json_col(site, "settings");
  if (!settings.is_object()) return json::object();
  auto it = settings.find("custom");
  return it != settings.end() && it->is_object() ? *it : json::object();
}

json custom_vars(const json& article, const json& site, bool published,
                 const std::string& sent_status) {
  const std::string image = platform::text_member(article, "featured_image");
  json v = json::object();
  v["article_type"] = ingest_article_type(article);
  v["author"] = "Quillory";
  v["category"] = stored(article, "category_name");
  v["cluster"] = stored(article, "cluster_name");
  v["content"] = stored(article, "content");
  v["content_intent"] = stored(article, "content_intent");
  v["domain"] = stored(site, "domain");
  v["excerpt"] = stored(article, "excerpt");
  v["faq_items"] = list_column(article, "faq_items");
  v["featured_image_alt"] = stored(article, "featured_image_alt");
  // The stored image is either a data URL or a web address, told apart by its first letters, so at
  // most one of these two variables is filled. The base64 one holds the whole data URL, its
  // "data:" prefix included.
  v["featured_image_base64"] = image.rfind("data:", 0) == 0 ? image : "";
  v["featured_image_url"] = image.rfind("http", 0) == 0 ? image : "";
  v["focus_keyword"] = stored(article, "focus_keyword");
  v["id"] = stored(article, "id");
  v["language"] = stored(site, "language");
  v["meta_description"] = stored(article, "meta_description");
  v["meta_title"] = stored(article, "meta_title");
  v["publish_date"] = stored(article, "publish_at");
  v["published"] = published;
  v["remote_id"] = stored(article, "wordpress_post_id");
  v["secondary_keywords"] = list_column(article, "secondary_keywords");
  v["slug"] = stored(article, "slug");
  v["status"] = sent_status;
  v["title"] = stored(article, "title");
  return v;
}

// Rebuilds the template from the leaves up. Only string values are rendered: object keys, numbers,
// booleans and nulls come out as they went in.
json render_template(const json& tpl, const json& vars) {
  if (tpl.is_array()) {
    json out = json::array();
    for (const auto& e : tpl) out.push_back(render_template(e, vars));
    return out;
  }
  if (tpl.is_object()) {
    json out = json::object();
    for (const auto& [k, v] : tpl.items()) out[k] = render_template(v, vars);
    return out;
  }
  if (!tpl.is_string()) return tpl;
  const std::string& text = tpl.get_ref<const std::string&>();
  // "{{published}}" alone yields a JSON boolean, while "live: {{published}}" goes on below and
  // yields text. An unknown name standing alone becomes null.
  if (auto name = whole_placeholder(text)) {
    auto it = vars.find(*name);
    return it == vars.end() ? json(nullptr) : *it;
  }
  std::string out = text;
  // In mixed text only the tight form "{{title}}" is filled; a name that is no variable stays in
  // the text as written.
  for (const auto& [name, value] : vars.items())  // nlohmann::json keeps names sorted
    out = platform::strings::replace_all(out, "{{" + name + "}}", as_text(value));
  return out;
}

json build_custom_payload(const json& article, const json& site, bool published,
                          const std::string& sent_status) {
  const json settings = custom_settings(site);
  json vars = custom_vars(article, site, published, sent_status);
  const std::string format = setting_text(settings, "format", "standard");
  if (format == "template") {
    std::string text = platform::unicode::trim(setting_text(settings, "payload_template", ""));
    if (text.empty()) throw Error("The request body template is empty");
    json tpl;
    try {
      tpl = platform::read_json_or_throw(text);
    } catch (const json::exception& e) {
      throw Error(fmt::format("The request body template is not valid JSON: {}", e.what()));
    }
    return render_template(tpl, vars);
  }
  if (format == "wordpress") {
    json body = json::object();
    // Each name here must be a key of custom_vars: on this non-const object, [] would add a
    // missing one as null instead of failing.
    for (const char* key :
         {"title", "content", "slug", "excerpt", "meta_title", "meta_description", "focus_keyword",
          "secondary_keywords", "faq_items", "featured_image_url", "status"})
      body[key] = vars[key];
    return body;
  }
  if (format == "ingest") return build_ingest_payload(article, published);
  // The standard body, also used for a format name not matched above: every variable except
  // remote_id, which is there for templates.
  vars.erase("remote_id");
  return vars;
}

void apply_custom_auth(http::Request& req, const json& settings, const std::string& key,
                       const std::string& body) {
  if (key.empty()) return;
  const std::string type = setting_text(settings, "auth_type", "bearer");
  if (type == "none") return;
  // Only a signature over the body travels, not the key, so this returns before the checks on a
  // key sent in a header. `body` must be the exact bytes of the request.
  if (type == "hmac") {
    req.header("X-Webhook-Signature", sign(key, body));
    return;
  }
  // Both remaining ways put the key itself in a header, so the key and the address are checked
  // first; req.url must be set by now.
  require_header_safe(key);
  require_secure_transport(req.url);
  if (type == "header") {
    std::string name = platform::unicode::trim(setting_text(settings, "header_name", ""));
    if (name.empty()) name = "X-API-Key";
    if (!is_token(name))
      throw Error(fmt::format("The header name \"{}\" is not a valid HTTP header name", name));
    req.sensitive_header(name, key);
    return;
  }
  // The default, also reached by an auth_type that is not recognised.
  req.sensitive_header("Authorization", "Bearer " + key);
}

CustomReply custom_send(const json& site, const json& article, const std::string& sent_status,
                        bool published) {
  const json settings = custom_settings(site);
  const std::string remote_id = platform::text_member(article, "wordpress_post_id");
  const std::string update_url = setting_text(settings, "update_url", "");

  std::string url, method;
  std::optional<std::string> updating;
  // An update needs both a known remote id and an update address. With only one of them the
  // article goes to webhook_url as a create.
  if (!remote_id.empty() && !platform::unicode::trim(update_url).empty()) {
    updating = remote_id;
    url = update_url;
    url = platform::strings::replace_all(url, "{id}", remote_id_segment(remote_id));
    method = setting_text(settings, "update_method", "PUT");
  } else {
    url = platform::text_member(site, "webhook_url");
    method = setting_text(settings, "method", "POST");
  }
  method = platform::unicode::to_upper(method);
  // Anything but PATCH and PUT becomes POST, so an update_method of "patch" is kept as PATCH but
  // "GET" is sent as POST.
  if (method != "PATCH" && method != "PUT") method = "POST";
  if (url.empty()) throw Error("This site has no address to send articles to");

  // Serialised once, because the hmac signature and the request must cover the same bytes. dump()
  // throws if a string is not valid UTF-8.
  const std::string text = build_custom_payload(article, site, published, sent_status).dump();
  http::Request req;
  req.method = method;
  req.url = url;
  req.timeout = kSendTimeout;
  req.reach = http::Reach::service;  // the receiver the user configured
  req.header("Content-Type", "application/json");
  req.header("Accept", "application/json");
  apply_custom_auth(req, settings, site_secret(site), text);
  req.bytes(text, "application/json");

  Answer answer = receive(std::move(req), Exchange::custom_send, "custom", updating);
  return {answer.status, std::move(answer.reply)};
}

// The user's own path goes first, but when it finds nothing the usual ones are still tried. Their
// order decides between candidates: {"id": 9, "post_id": 5} gives 5, and `data` is looked into
// only when the top level has no id.
std::string extract_remote_id(const json& reply, const std::string& id_path) {
  const std::string own = platform::unicode::trim(id_path);
  if (!own.empty())
    if (auto id = lookup(reply, own)) return *id;
  for (const char* path : {"wordpress_post_id", "post_id", "id", "data.id", "data.post_id"})
    if (auto id = lookup(reply, path)) return *id;
  return "";
}

// Goes through the same send as a real article, so it is a full create request with status
// "draft". Failures arrive as exceptions from custom_send; test_connection relies on that and
// drops the returned text.
std::string test_custom(const json& site) {
  CustomReply r = custom_send(site, test_article(), "draft", false);
  return fmt::format("HTTP {} — {}", r.status,
                     platform::unicode::substr(r.reply.dump(), 0, kTestCut));
}

}  // namespace publish

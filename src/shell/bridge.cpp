#include "shell/bridge.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <optional>

#include "platform/json.h"
#include "shell/invoke.h"

using json = nlohmann::json;

namespace shell::bridge {

namespace {

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Serialises for a script: invalid UTF-8 is replaced rather than thrown on.
std::string js(const json& v) {
  return platform::json_text(v);
}

}  // namespace

std::string page_url(const WindowConfig& window) {
  return std::string(kOrigin) + "/" + window.url;
}

bool is_app_url(std::string_view uri) {
  if (!starts_with_ci(uri, kOrigin)) return false;
  std::string_view rest = uri.substr(kOrigin.size());
  // "quillory://localhost.evil/" or "quillory://localhost:1/" are other origins.
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

Navigation navigation(std::string_view uri) {
  if (is_app_url(uri)) return Navigation::allow;
  if (starts_with_ci(uri, "https://") || starts_with_ci(uri, "http://"))
    return Navigation::open_external;
  return Navigation::refuse;
}

std::string resolve_script(const json& id, const command::Answer& answer) {
  return "window.__quillory.resolve(" + js(id) + "," + (answer.ok ? "true" : "false") + "," +
         js(answer.value) + ")";
}

std::string event_script(const std::string& event, const json& payload) {
  return "window.__quillory&&window.__quillory.event(" + js(event) + "," + js(payload) + ")";
}

namespace {

// `id` receives the call's id as soon as it is read, for an answer to a failure after that.
void run_message(command::App& app, db::DbPtr db, const command::CommandTable& table,
                 const std::string& label, std::string_view page_uri, std::string_view message,
                 const std::function<void(std::string)>& reply, std::optional<json>& id) {
  // The arguments sit one level down in the message.
  platform::JsonRead read = platform::read_json_checked(message, platform::kMaxJsonDepth + 1);
  json msg = std::move(read.value);
  if (read.too_deep) {
    // The deep members were dropped unbuilt: what is left still names the call to answer.
    if (!msg.is_object() || !msg.contains("id")) return;
    reply(resolve_script(msg["id"], command::Answer{false, json(command::kTooDeepArgs)}));
    return;
  }
  if (!msg.is_object() || !msg.contains("id")) return;
  id = msg["id"];
  auto fail = [&](const std::string& text) {
    reply(resolve_script(*id, command::Answer{false, json(text)}));
  };
  if (!msg.contains("cmd") || !msg["cmd"].is_string()) return fail("The message names no command");
  // Moved out, not copied: it may hold a whole article.
  auto given = msg.find("args");
  json args = given == msg.end() ? json::object() : std::move(*given);
  if (args.is_null()) args = json::object();
  if (!args.is_object()) return fail("The command's arguments must be an object");
  acl::Caller caller{label, is_app_url(page_uri)};
  invoke(
      command::Ctx{app, std::move(db),
                   std::make_shared<command::RequestText>(std::string(message), "args")},
      caller, msg["cmd"].get<std::string>(), std::move(args),
      [id = *id, reply](command::Answer a) { reply(resolve_script(id, a)); }, table);
}

}  // namespace

void handle_message(command::App& app, db::DbPtr db, const command::CommandTable& table,
                    const std::string& label, std::string_view page_uri, std::string_view message,
                    std::function<void(std::string)> reply) {
  // Exactly one answer, and no exception into the toolkit's callback: a call that fails before
  // the dispatcher answers it answers its error text here.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto once = [answered, reply = std::move(reply)](std::string script) {
    if (!answered->exchange(true)) reply(std::move(script));
  };
  std::optional<json> id;
  try {
    run_message(app, std::move(db), table, label, page_uri, message, once, id);
  } catch (const std::exception& e) {
    try {
      if (!id) {
        // The reading itself failed: read again for the id.
        json msg = platform::read_json(message, platform::kMaxJsonDepth + 1);
        if (msg.is_object() && msg.contains("id")) id = msg["id"];
      }
      if (id) once(resolve_script(*id, command::Answer{false, json(command::error_text(e))}));
    } catch (...) {
    }
  } catch (...) {
  }
}

}  // namespace shell::bridge

#pragma once
// The window's side of the command channel, free of any toolkit: which addresses belong to the
// application, how a posted message becomes a call, and the scripts that answer the page.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "command/events.h"
#include "command/table.h"
#include "shell/context.h"

namespace shell::bridge {

// The window's pages come from this scheme and host: "quillory://localhost/index.html".
inline constexpr std::string_view kScheme = "quillory";
inline constexpr std::string_view kOrigin = "quillory://localhost";

std::string page_url(const WindowConfig& window);

// True for addresses of the application's own origin.
bool is_app_url(std::string_view uri);

enum class Navigation { allow, open_external, refuse };
// Own pages load; http(s) addresses elsewhere go to the system's opener; anything else stays.
Navigation navigation(std::string_view uri);

// window.__quillory.resolve(id, ok, value)
std::string resolve_script(const nlohmann::json& id, const command::Answer& answer);
// window.__quillory.event(name, payload)
std::string event_script(const std::string& event, const nlohmann::json& payload);

// Runs one message {id, cmd, args} posted by the window `label`, with the application's
// commands from `table`, while it shows page_uri. reply
// receives the script that answers it, exactly once, possibly on another thread. A message
// without an id cannot be answered and is dropped.
void handle_message(command::App& app, db::DbPtr db, const command::CommandTable& table,
                    const std::string& label, std::string_view page_uri, std::string_view message,
                    std::function<void(std::string script)> reply);

}  // namespace shell::bridge

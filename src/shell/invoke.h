#pragma once
// The one way both front doors run a call: the permission check, then the plug-in commands or
// the application's own dispatcher.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command/table.h"
#include "shell/acl.h"

namespace shell {

// The plug-in commands the front-end may call ("plugin:event|listen", "plugin:updater|check",
// "plugin:resources|close", "plugin:process|restart", ...).
const command::CommandTable& plugin_table();

// How a call of that name runs; nullopt when neither table has it.
std::optional<command::Mode> invoke_mode(const std::string& name, const command::CommandTable& own);

// Checks the call against the permission tables of the context and runs it: plug-in commands
// from plugin_table(), the rest from `own`. Refusals answer "Command {name} not allowed by ACL",
// unknown names "Command {name} not found".
void invoke(command::Ctx ctx, const acl::Caller& caller, const std::string& name,
            nlohmann::json args, std::function<void(command::Answer)> answer,
            const command::CommandTable& own);

// invoke() and wait for the answer (serve mode's request threads, tests).
command::Answer invoke_wait(command::Ctx ctx, const acl::Caller& caller, const std::string& name,
                            nlohmann::json args, const command::CommandTable& own);

}  // namespace shell

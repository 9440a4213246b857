#pragma once
// Permission tables for plug-in commands ("plugin:{plugin}|{command}"), resolved once from the
// compiled-in manifests and capabilities, and the check every front door makes before a call.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace shell::acl {

struct Grant {
  bool local = true;                 // only pages of the application's own origin
  std::vector<std::string> windows;  // window label glob patterns
};

struct Tables {
  std::map<std::string, std::vector<Grant>> allowed;  // full plug-in command name -> grants
  std::map<std::string, std::vector<Grant>> denied;
};

// Expands the capabilities' permission references ("core:default", "updater:default",
// "process:allow-restart") against the manifests. Throws Error on an unknown reference.
Tables resolve(const nlohmann::json& permissions);

// Who sends a call: the window's label and whether its page is of the application's origin.
struct Caller {
  std::string window = "main";
  bool local = true;
};

// nullopt when the call may go ahead; else the refusal text ("Command {name} not allowed by ACL").
// Plug-in commands need a grant matching the caller; own commands are taken only from the window
// "main" showing the application's own page.
std::optional<std::string> refusal(const Tables& tables, const std::string& command,
                                   const Caller& caller);

}  // namespace shell::acl

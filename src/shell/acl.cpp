#include "shell/acl.h"

#include <fnmatch.h>

#include <set>

#include "platform/error.h"

using json = nlohmann::json;

namespace shell::acl {

namespace {

// "core:event" serves the plug-in "event"; other manifests are named after their plug-in.
std::string plugin_of(const std::string& manifest) {
  return manifest.starts_with("core:") ? manifest.substr(5) : manifest;
}

std::string permission_name(std::string command) {
  for (char& c : command)
    if (c == '_') c = '-';
  return command;
}

struct Resolver {
  const json& manifests;
  std::set<std::string> seen;  // set references being expanded, against cycles

  // Adds the commands a permission or set reference stands for.
  void expand(const std::string& ref, std::vector<std::pair<std::string, bool>>& out) {
    // The manifest name is everything before the last ':'.
    auto colon = ref.rfind(':');
    if (colon == std::string::npos) throw Error("Unknown permission " + ref);
    std::string manifest = ref.substr(0, colon);
    std::string item = ref.substr(colon + 1);
    // "core:default" names the set of manifest "core", "core:event:default" that of "core:event".
    auto mit = manifests.find(manifest);
    if (mit == manifests.end()) throw Error("Unknown permission " + ref);
    const json& m = *mit;
    if (item == "default") {
      if (!seen.insert(ref).second) throw Error("Permission set " + ref + " refers to itself");
      for (const auto& sub : m.value("default", json::array())) {
        std::string name = sub.get<std::string>();
        // Inside a manifest, bare names refer to its own permissions.
        expand(name.find(':') == std::string::npos ? manifest + ":" + name : name, out);
      }
      seen.erase(ref);
      return;
    }
    bool allow = item.starts_with("allow-");
    if (!allow && !item.starts_with("deny-")) throw Error("Unknown permission " + ref);
    std::string wanted = item.substr(allow ? 6 : 5);
    for (const auto& c : m.value("commands", json::array())) {
      std::string command = c.get<std::string>();
      if (permission_name(command) == wanted) {
        out.emplace_back("plugin:" + plugin_of(manifest) + "|" + command, allow);
        return;
      }
    }
    throw Error("Unknown permission " + ref);
  }
};

bool matches(const std::vector<std::string>& patterns, const std::string& label) {
  for (const auto& p : patterns)
    if (::fnmatch(p.c_str(), label.c_str(), 0) == 0) return true;
  return false;
}

bool granted(const std::vector<Grant>& grants, const Caller& caller) {
  for (const auto& g : grants)
    if ((!g.local || caller.local) && matches(g.windows, caller.window)) return true;
  return false;
}

}  // namespace

Tables resolve(const json& permissions) {
  Tables t;
  const json& manifests = permissions.at("manifests");
  Resolver r{manifests, {}};
  for (const auto& cap : permissions.at("capabilities")) {
    Grant g;
    g.local = cap.value("context", std::string("local")) == "local";
    g.windows = cap.at("windows").get<std::vector<std::string>>();
    for (const auto& ref : cap.at("permissions")) {
      std::vector<std::pair<std::string, bool>> commands;
      r.expand(ref.get<std::string>(), commands);
      for (auto& [name, allow] : commands) (allow ? t.allowed : t.denied)[name].push_back(g);
    }
  }
  return t;
}

std::optional<std::string> refusal(const Tables& tables, const std::string& command,
                                   const Caller& caller) {
  std::string refused = "Command " + command + " not allowed by ACL";
  if (!command.starts_with("plugin:")) {
    // Own commands carry no manifest: they are open to the main window's own pages only.
    if (caller.window == "main" && caller.local) return std::nullopt;
    return refused;
  }
  if (auto d = tables.denied.find(command); d != tables.denied.end() && granted(d->second, caller))
    return refused;
  auto a = tables.allowed.find(command);
  if (a == tables.allowed.end() || !granted(a->second, caller)) return refused;
  return std::nullopt;
}

}  // namespace shell::acl

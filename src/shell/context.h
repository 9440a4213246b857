#pragma once
// The application context: identity, window list, updater settings, permission tables and the
// embedded front-end, all compiled in. Built once before either front door opens.
#include <string>
#include <vector>

#include "shell/acl.h"
#include "shell/assets.h"
#include "shell/semver.h"

namespace shell {

struct WindowConfig {
  std::string label;
  std::string url;  // the page within the front-end, "index.html"
  std::string title;
  double width = 0, height = 0;
  double min_width = 0, min_height = 0;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // with {{target}}, {{arch}}, {{current_version}} ...
  std::string pubkey;                  // Base64 of a minisign public-key file
};

struct Icon {
  int width = 0, height = 0;
  const unsigned char* rgba = nullptr;  // width x height x 4 bytes
};

struct AppContext {
  std::string product_name;
  std::string version;
  Semver semver;
  std::string identifier;
  std::string package_name;
  std::string dev_url;
  std::vector<WindowConfig> windows;
  UpdaterConfig updater;
  acl::Tables permissions;
  const assets::Table* assets = nullptr;
  Icon icon;

  const WindowConfig& window(const std::string& label) const;  // throws Error when absent
};

// The context of this process, built on first use (run builds it on its large-stack thread).
const AppContext& app_context();

}  // namespace shell

namespace shell {

// Builds the complete application context around the given front-end table. Throws when the
// compiled-in configuration does not parse.
AppContext build_app_context(const assets::Table& assets);

}  // namespace shell

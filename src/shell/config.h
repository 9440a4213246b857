#pragma once
// The compiled-in configuration texts (generated at build time from config/).
#include <string_view>

namespace shell::config {

extern const std::string_view app_json;          // identity, window list, updater settings
extern const std::string_view permissions_json;  // plug-in manifests and capabilities
extern const unsigned char window_icon_rgba[32 * 32 * 4];

}  // namespace shell::config

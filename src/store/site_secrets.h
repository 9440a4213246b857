#pragma once
// Secrets kept inside a site's settings document: sealed at rest, masked when shown. Each
// secret is one row of a table in site_secrets.cpp.
#include <nlohmann/json.hpp>
#include <string>

namespace lib {

// The settings with every secret inside shown as secrets::mask of its opened value (an
// unreadable one as ""). Anything that is not an object comes back as it is.
nlohmann::json mask_settings_secrets(nlohmann::json settings);

// The settings text to store for an incoming one: each secret is sealed, an empty one stays
// empty, and one equal to the stored value or to its mask keeps the stored (sealed) value.
// Incoming text that is not a JSON object is returned as it is.
std::string seal_settings_secrets(const std::string& incoming, const std::string& stored);

// The settings with every secret inside opened to its plain value (an unreadable one as "").
nlohmann::json open_settings_secrets(nlohmann::json settings);

}  // namespace lib

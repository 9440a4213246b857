#pragma once
// Secrets kept inside a site's settings document: sealed at rest, masked when shown.
#include <nlohmann/json.hpp>
#include <string>

namespace lib {

// The settings object with every secret in it replaced by the mask of its opened value.
nlohmann::json mask_settings_secrets(nlohmann::json settings);

// The settings text to store: each secret of `incoming` sealed, except a value equal to the
// stored one or to the stored value's mask, which keeps the stored value. Text that is not a
// JSON object is returned as it is.
std::string seal_settings_secrets(const std::string& incoming, const std::string& stored);

}  // namespace lib

#pragma once
// The secrets the store keeps, one table per scope: sealed at rest, masked when shown. Every
// path that seals or masks reads these, so a name added here is covered everywhere.
#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lib {

// Columns of a `sites` row.
inline constexpr std::array<const char*, 2> kSiteColumnSecrets = {"api_key", "serper_api_key"};

// Fields of an affiliate network's credentials (settings `affiliate_apis`.<network>); the
// credential forms enter exactly these masked.
inline constexpr std::array<std::string_view, 8> kAffiliateSecretFields = {
    "client_secret",         "passphrase", "password",     "api_key",
    "personal_access_token", "api_token",  "access_token", "auth_token"};
bool is_affiliate_secret_field(std::string_view field);

// Keys of the global `settings` table.
bool is_secret_setting(std::string_view key);

// Inside a site's settings document: the language versions' tokens, the analytics key file and
// the affiliate credentials above (the rows are in site_secrets.cpp).

// The settings with every secret inside shown as secrets::mask of its opened value (an
// unreadable one as ""). Anything that is not an object comes back as it is.
nlohmann::json mask_settings_secrets(nlohmann::json settings);

// The settings text to store for an incoming one: each secret is sealed, an empty one stays
// empty, and one equal to the stored value or to its mask keeps the stored (sealed) value.
// Incoming text that is not a JSON object is returned as it is.
std::string seal_settings_secrets(const std::string& incoming, const std::string& stored);
// The same over parsed documents: `incoming` with its secrets sealed against `stored`.
nlohmann::json sealed_settings(nlohmann::json incoming, const nlohmann::json& stored);

// The settings with every secret inside opened to its plain value (an unreadable one as "").
nlohmann::json open_settings_secrets(nlohmann::json settings);

}  // namespace lib

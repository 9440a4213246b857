#pragma once
// A site's analytics connection: the `ga4` object of the site settings, the settings document
// itself, and the Search Console property candidates.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command/table.h"
#include "store/db.h"

namespace analytics {

struct Ga4Cfg {
  std::string credentials;  // the key file, opened
  std::string property_id;
  std::string domain;
  std::optional<std::string> search_console_url;
};

// The site's settings object ({} for text that is no JSON object); Error "site not found".
nlohmann::json load_settings(db::Conn& c, std::int64_t site_id);
void save_settings(db::Conn& c, std::int64_t site_id, const nlohmann::json& settings);
// Load, change, save on a connection the caller holds locked.
void edit_settings(db::Conn& c, std::int64_t site_id,
                   const std::function<void(nlohmann::json&)>& change);
// The connection, or nothing when the key file or the property id is missing.
std::optional<Ga4Cfg> load_cfg(db::Conn& c, std::int64_t site_id);

// "sc-domain:{host}" of a stored domain, or nothing when it is empty.
std::optional<std::string> domain_to_sc(const std::string& domain);
// The 2 or 3 property strings to try, in order.
std::vector<std::string> sc_url_variants(const std::string& property);

inline constexpr const char* kNotConnected = "GA4 is not connected for this site.";

nlohmann::json analytics_connect(command::Ctx& ctx, const command::Args& a);
nlohmann::json analytics_test(command::Ctx& ctx, const command::Args& a);

}  // namespace analytics

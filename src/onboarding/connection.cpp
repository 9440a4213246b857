#include "publishing/connection.h"

#include "onboarding/site_setup.h"
#include "publishing/custom.h"

namespace site_setup {

json connection_record(const std::string& platform, const std::string& webhook_url,
                       const std::string& api_key, const json& custom) {
  // nlohmann's object keeps its keys sorted, so "custom" comes before "platform" as stored rows do.
  json settings = {{"custom", custom.is_null() ? json::object() : custom}, {"platform", platform}};
  return {{"api_key", api_key}, {"settings", settings.dump()}, {"webhook_url", webhook_url}};
}

std::string test_connection_values(const std::string& platform, const std::string& webhook_url,
                                   const std::string& api_key, const json& custom) {
  const json record = connection_record(platform, webhook_url, api_key, custom);
  // Exactly "custom": other spellings fall through to the probe's own platform rule.
  if (platform == "custom") return publish::test_custom(record);
  publish::test_connection(record);
  return "";
}

}  // namespace site_setup

#pragma once
// Whether a site's receiver answers and accepts its secret, without publishing anything.
#include <nlohmann/json.hpp>

namespace publish {

// Probes the receiver the site's platform selects. Throws Error with the message to show.
void test_connection(const nlohmann::json& site);

// The health address of our WordPress plug-in: the address up to its last "/", then "/health".
std::string health_url(const std::string& webhook_url);

}  // namespace publish

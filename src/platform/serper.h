#pragma once
// The one web-search request (Serper). Each flow keeps its own rule for the country (`gl`) and
// the language (`hl`) and hands the outcome in.
#include <chrono>
#include <string>

#include "platform/http.h"

namespace platform::serper {

inline constexpr std::chrono::seconds kTimeout{30};

// POST {"gl", "hl", "num", "q"} to the search address (rebased on the "serper" endpoint), the
// key in "X-API-KEY", with kTimeout.
http::Request search_request(const std::string& key, const std::string& query,
                             const std::string& gl, const std::string& hl, int num);

}  // namespace platform::serper

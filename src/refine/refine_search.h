#pragma once
// The web search (Serper) that research and source resolution share.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "refine/refine.h"

namespace refine {

// The request's country: the context's country trimmed and lower-cased, else one taken from a
// two-letter language code ("pt" searches Brazil), else "us".
std::string serper_gl(const RefineCtx& ctx);

// The organic results of one search, in the API's order (none when the reply has no
// "organic" array). Throws Error on a transport failure, a non-2xx status or a non-JSON body.
std::vector<nlohmann::json> serper_search(const RefineCtx& ctx, const std::string& key,
                                          const std::string& query, int count);

}  // namespace refine

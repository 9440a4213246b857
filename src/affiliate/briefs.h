#pragma once
// Product briefs imported from products picked in a network's catalogue.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace affiliate {

// Checks every import brief (first failing check's message, naming the brief's position from
// 1), then writes all of them with their keyword rows in one transaction. The caller holds the
// lock. Returns the new ids in input order.
std::vector<std::int64_t> insert_briefs(db::Conn& c, std::int64_t site_id,
                                        const std::string& provider,
                                        const std::vector<nlohmann::json>& briefs);

// affiliate_create_briefs: the provider (argument, else the site's masterfeed, else bolcom)
// must be configured for the site; then insert_briefs and the publish schedule.
// Answers {created, ids}.
nlohmann::json create_briefs(db::Db& db, std::int64_t site_id,
                             const std::optional<std::string>& provider,
                             const std::vector<nlohmann::json>& briefs);

// A product URL as imports take it: http(s), more than 8 and at most 2000 bytes, no white space.
bool valid_product_url(std::string_view url);

}  // namespace affiliate

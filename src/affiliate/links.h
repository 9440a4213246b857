#pragma once
// The offers of one EAN on the site's other configured networks.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/db.h"

namespace affiliate {

// Asks every configured network but `exclude` (exact key) at once and answers provider key →
// {currency, price, title, url} for each that knows a product with a link. A network that
// fails is left out; only an unreadable site is an error.
nlohmann::json find_links(const db::DbPtr& db, std::int64_t site_id, const std::string& ean,
                          const std::optional<std::string>& exclude);

}  // namespace affiliate

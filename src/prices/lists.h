#pragma once
// The products screen's reads and the product page brief.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace prices {

struct ProductPage {
  std::int64_t site_id = 0;
  std::string title;
  std::string focus_keyword;
  std::vector<std::string> secondary_keywords;
  std::vector<std::string> product_names;
  std::optional<std::int64_t> category_id;
};

// A product brief typed by the user; answers its id. Registers only the focus keyword.
nlohmann::json product_page_create(db::Db& db, const ProductPage& page);
// The newest 100 product briefs without an article, of one site or all.
nlohmann::json product_briefs_list(db::Db& db, std::optional<std::int64_t> site_id);
// Every product article with its check time, history count and tracked offers (the offers in
// its brief's affiliate_links: EAN → provider → offer).
nlohmann::json product_articles_list(db::Db& db, std::optional<std::int64_t> site_id);
// The article's observed prices, newest first.
nlohmann::json product_price_history(db::Db& db, std::int64_t article_id);

}  // namespace prices

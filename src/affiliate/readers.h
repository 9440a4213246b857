#pragma once
// The network answers that are read without the network: pure functions over a received text,
// so that fuzz targets and benchmarks can use them alone.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "affiliate/feed.h"
#include "affiliate/records.h"
#include "affiliate/xml.h"

namespace affiliate {

// An answer the XML reader finds malformed is no products and total 0; one nested too deeply
// to be read throws XmlTooDeep. Items past `max_items` (the number asked for) are not built.
SearchResult rakuten_parse(std::string_view xml, std::size_t max_items = std::size_t(-1));
Product rakuten_item(const Node& item);

// The items of a SOAP answer; the XML reader's error texts and "TradeTracker: ..." for a fault.
std::vector<nlohmann::json> tt_items(std::string_view body);
std::optional<std::string> tt_additional(const nlohmann::json& item, std::string_view name);
Product tt_normalize(const nlohmann::json& item);

// A CSV product feed; never fails and stops reading after the 1000th product.
std::vector<Product> awin_parse_csv(std::string_view text);
// The same reading over a feed that arrives in pieces.
class AwinFeedReader {
 public:
  AwinFeedReader();
  AwinFeedReader(const AwinFeedReader&) = delete;
  AwinFeedReader& operator=(const AwinFeedReader&) = delete;
  // False once the feed holds enough products: the rest need not be read.
  bool feed(std::string_view piece);
  std::vector<Product> finish();

 private:
  bool take(CsvRow& row);

  std::vector<Product> out_{};
  std::size_t width_ = 0;
  bool first_ = true;
  std::vector<std::vector<std::size_t>> columns_;
  CsvReader csv_;
};
// The publisher's feed list, a JSON array or a CSV file; anything else is no feeds.
std::vector<Category> awin_feed_list(std::string_view body);

}  // namespace affiliate

#pragma once
// CSV files of the feed networks and the keyword search over a downloaded product feed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "affiliate/records.h"

namespace affiliate {

using CsvRow = std::vector<std::string>;

// Quoted fields with doubled quotes, CR, LF and CR LF line ends, a leading byte order mark
// skipped; never fails (an open quote runs to the end). Fields are not trimmed.
std::vector<CsvRow> parse_csv(std::string_view text, char delimiter);
// The same reading one row at a time; stops as soon as `on_row` answers false. The row may be
// moved from.
void for_each_csv_row(std::string_view text, char delimiter,
                      const std::function<bool(CsvRow&)>& on_row);

// The products whose title, description, brand and EAN contain the query (case-insensitive),
// paged; `total` counts every match. A page past the end is empty.
SearchResult feed_search(std::vector<Product> feed, std::string_view query, std::uint32_t page,
                         std::uint32_t page_size);

}  // namespace affiliate

#pragma once
// CSV files of the feed networks and the keyword search over a downloaded product feed.
#include <cstddef>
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

// The same reading over a text that arrives in pieces (a feed read as it downloads): a row,
// quote or line end split between pieces reads as if the text were whole. A row holding more
// than max_row_bytes (its text plus a string's size per field) is skipped whole, so a file
// without line ends does not pile up in memory.
class CsvReader {
 public:
  CsvReader(char delimiter, std::function<bool(CsvRow&)> on_row,
            std::size_t max_row_bytes = SIZE_MAX);
  // Reads the next piece; false once `on_row` has answered false (later pieces are ignored).
  bool feed(std::string_view piece);
  // The text has ended: a last row without a line end is handed over.
  void finish();

 private:
  void read(std::string_view text);
  void end_field();
  void end_row();
  void append(std::string_view text);
  void count(std::size_t bytes);

  char delimiter_;
  std::function<bool(CsvRow&)> on_row_;
  std::size_t max_row_bytes_;
  std::size_t row_bytes_ = 0;
  bool overlong_ = false;  // the row went past max_row_bytes: its text is dropped
  std::string head_{};     // the first bytes, until a byte order mark is ruled out
  bool started_ = false;
  bool stopped_ = false;
  bool in_quotes_ = false;
  bool quote_pending_ = false;  // a piece ended on a quote inside a quoted field
  bool cr_pending_ = false;     // a piece ended on CR: a LF opening the next belongs to it
  bool row_started_ = false;    // a field of this row has ended
  CsvRow row_{};
  std::string field_{};
  std::size_t field_size_ = 0;  // bytes read into this field, dropped or not
};

// The products whose title, description, brand and EAN contain the query (case-insensitive),
// paged; `total` counts every match. A page past the end is empty.
SearchResult feed_search(std::vector<Product> feed, std::string_view query, std::uint32_t page,
                         std::uint32_t page_size);

}  // namespace affiliate

/*
 * Reads delimited text into rows with a state machine that can pause at any byte, and filters and
 * pages a product list by keyword. Both whole-text functions run on CsvReader, so split and
 * unsplit input follow the same rules. Pieces go to feed, which settles the byte order mark and
 * passes the text to read; read builds fields and rows and hands each finished row to the
 * callback. After the last piece, finish must be called once, or an unterminated last row is lost.
 */
#include "affiliate/feed.h"

#include <algorithm>
#include <cstring>

#include "platform/unicode.h"

namespace affiliate {

std::vector<CsvRow> parse_csv(std::string_view text, char delimiter) {
  std::vector<CsvRow> rows;
  for_each_csv_row(text, delimiter, [&](CsvRow& row) {
    rows.push_back(std::move(row));
    return true;
  });
  return rows;
}

void for_each_csv_row(std::string_view text, char delimiter,
                      const std::function<bool(CsvRow&)>& on_row) {
  CsvReader reader(delimiter, on_row);
  reader.feed(text);
  reader.finish();
}

CsvReader::CsvReader(char delimiter, std::function<bool(CsvRow&)> on_row, std::size_t max_row_bytes)
    : delimiter_(delimiter), on_row_(std::move(on_row)), max_row_bytes_(max_row_bytes) {}

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";
}

bool CsvReader::feed(std::string_view piece) {
  if (stopped_) return false;
  if (!started_) {
    // Bytes are gathered until a mark can be told from data. The loop removes repeated marks as
    // well.
    head_.append(piece);
    while (head_.compare(0, kBom.size(), kBom) == 0) head_.erase(0, kBom.size());
    // What is left may still be the start of a mark, for example a lone EF byte, so the decision
    // waits for the next piece. An empty head waits too.
    if (head_.size() < kBom.size() && kBom.substr(0, head_.size()) == head_) return true;
    started_ = true;
    std::string head = std::move(head_);
    head_.clear();
    read(head);
    return !stopped_;
  }
  read(piece);
  return !stopped_;
}

void CsvReader::finish() {
  // A text shorter than a mark can still be held in head_ and has to be read now.
  if (!started_) {
    started_ = true;
    read(head_);
  }
  if (stopped_) return;
  in_quotes_ = in_quotes_ && !quote_pending_;
  // The text "a," still owes an empty second field, which row_started_ reveals. After "a\n" both
  // conditions are false, so no extra row appears.
  if (row_started_ || field_size_ > 0) end_row();
}

void CsvReader::count(std::size_t bytes) {
  row_bytes_ += bytes;
  if (row_bytes_ <= max_row_bytes_ || overlong_) return;
  overlong_ = true;
  // Assigning fresh objects, unlike clear(), lets go of the memory already collected. A row of
  // exactly max_row_bytes_ is still accepted.
  field_ = std::string();
  row_ = CsvRow();
}

void CsvReader::append(std::string_view text) {
  // Counts dropped text too, because read uses field_size_ to decide whether a quote stands at the
  // start of a field.
  field_size_ += text.size();
  count(text.size());
  if (!overlong_) field_.append(text);
}

void CsvReader::end_field() {
  // Charging for the string object bounds a row made only of delimiters, whose text would count as
  // nothing.
  count(sizeof(std::string));
  if (!overlong_) row_.push_back(std::move(field_));
  field_.clear();
  field_size_ = 0;
  row_started_ = true;
}

void CsvReader::end_row() {
  // Closing the last field can itself push the row over the limit, so overlong_ is tested only
  // afterwards. A blank line arrives as a row with one empty field.
  end_field();
  // Taken before the callback, which may move the row away.
  const std::size_t width = row_.size();
  if (!overlong_) stopped_ = !on_row_(row_);
  row_ = CsvRow();
  row_.reserve(width);  // rows of a feed are mostly as wide as the one before
  row_started_ = false;
  overlong_ = false;
  row_bytes_ = 0;
}

void CsvReader::read(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  // With "a\r" and then "\nb", this LF completes the earlier line end and must not produce a blank
  // row.
  if (n && cr_pending_ && text[0] == '\n') ++i;
  if (n) cr_pending_ = false;
  // The previous piece ended on a quote inside a quoted field. Another quote here makes one
  // literal quote and the field stays open; anything else means that quote closed it.
  if (n && quote_pending_) {
    quote_pending_ = false;
    if (text[0] == '"') {
      append("\"");
      ++i;
    } else {
      in_quotes_ = false;
    }
  }
  // Where each special character next occurs (n: nowhere), found with memchr and kept until
  // passed, so that a long unquoted run is not read byte by byte.
  constexpr std::size_t unknown = std::string_view::npos;
  std::size_t next_delimiter = unknown, next_lf = unknown, next_cr = unknown;
  auto next = [&](char c, std::size_t& at) {
    // A remembered position stays valid until i passes it, so each search resumes only when
    // needed.
    if (at == unknown || at < i) {
      const void* hit = std::memchr(text.data() + i, c, n - i);
      at = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : n;
    }
    return at;
  };
  while (i < n && !stopped_) {
    if (in_quotes_) {
      // Copy the run up to the next quote in one go.
      auto q = text.find('"', i);
      if (q == std::string_view::npos) {
        append(text.substr(i));
        break;
      }
      append(text.substr(i, q - i));
      i = q + 1;
      if (i == n) {
        quote_pending_ = true;  // a doubled quote or the field's end: the next piece tells
      } else if (text[i] == '"') {
        append("\"");
        ++i;
      } else {
        in_quotes_ = false;  // the next character goes by the outside rules
      }
      continue;
    }
    char c = text[i];
    // A quote opens a quoted field only before any bytes of the field; in ab"c it is ordinary
    // text.
    if (c == '"' && field_size_ == 0) {
      in_quotes_ = true;
      ++i;
    } else if (c == delimiter_) {
      end_field();
      ++i;
    } else if (c == '\n') {
      end_row();
      ++i;
    } else if (c == '\r') {
      end_row();
      ++i;
      if (i < n && text[i] == '\n')
        ++i;
      else if (i == n)
        cr_pending_ = true;
    } else {
      // The character at i is none of the three searched for, so j lies beyond i and the loop
      // moves on.
      std::size_t j =
          std::min({next(delimiter_, next_delimiter), next('\n', next_lf), next('\r', next_cr)});
      append(text.substr(i, j - i));
      i = j;
    }
  }
}

SearchResult feed_search(std::vector<Product> feed, std::string_view query, std::uint32_t page,
                         std::uint32_t page_size) {
  const std::string needle = platform::unicode::to_lower(query);
  std::size_t kept = 0;
  for (auto& p : feed) {
    if (!needle.empty()) {
      std::string hay =
          p.title + " " + p.description + " " + p.brand.value_or("") + " " + p.ean.value_or("");
      if (platform::unicode::to_lower(hay).find(needle) == std::string::npos) continue;
    }
    // Matches are shifted to the front of the same vector. The test avoids moving a product onto
    // itself while nothing has been dropped yet.
    if (&feed[kept] != &p) feed[kept] = std::move(p);
    ++kept;
  }
  feed.resize(kept);
  SearchResult out;
  out.total = kept;
  // 64-bit: a large page number must not wrap round to another page.
  const std::uint64_t skip = (static_cast<std::uint64_t>(page == 0 ? 1 : page) - 1) *
                             static_cast<std::uint64_t>(page_size);
  // With 45 matches, page 3 of 20 skips 40 and takes the last 5, since the end is cut to `kept`.
  if (skip < kept) {
    auto from = feed.begin() + static_cast<std::ptrdiff_t>(skip);
    auto to =
        feed.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(kept, skip + page_size));
    out.products.assign(std::make_move_iterator(from), std::make_move_iterator(to));
  }
  return out;
}

}  // namespace affiliate

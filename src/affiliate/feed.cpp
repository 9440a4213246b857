#include "affiliate/feed.h"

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
  static constexpr std::string_view bom = "\xEF\xBB\xBF";
  while (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());

  bool stopped = false;
  CsvRow row;
  std::string field;
  bool in_quotes = false;
  bool row_started = false;  // a field of this row has ended
  auto end_field = [&] {
    row.push_back(std::move(field));
    field.clear();
    row_started = true;
  };
  auto end_row = [&] {
    end_field();
    const std::size_t width = row.size();
    stopped = !on_row(row);
    row = CsvRow();
    row.reserve(width);  // rows of a feed are mostly as wide as the one before
    row_started = false;
  };
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && !stopped) {
    if (in_quotes) {
      // Copy the run up to the next quote in one go.
      auto q = text.find('"', i);
      if (q == std::string_view::npos) {
        field.append(text.substr(i));
        break;
      }
      field.append(text.substr(i, q - i));
      i = q + 1;
      if (i < n && text[i] == '"') {
        field += '"';
        ++i;
      } else {
        in_quotes = false;  // the next character, if any, goes by the outside rules
      }
      continue;
    }
    char c = text[i];
    if (c == '"' && field.empty()) {
      in_quotes = true;
      ++i;
    } else if (c == delimiter) {
      end_field();
      ++i;
    } else if (c == '\n') {
      end_row();
      ++i;
    } else if (c == '\r') {
      end_row();
      ++i;
      if (i < n && text[i] == '\n') ++i;
    } else {
      std::size_t j = i + 1;
      while (j < n && text[j] != delimiter && text[j] != '\n' && text[j] != '\r') ++j;
      field.append(text.substr(i, j - i));
      i = j;
    }
  }
  if (!stopped && (row_started || !field.empty())) end_row();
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
    if (&feed[kept] != &p) feed[kept] = std::move(p);
    ++kept;
  }
  feed.resize(kept);
  SearchResult out;
  out.total = kept;
  // 64-bit: a large page number must not wrap round to another page.
  const std::uint64_t skip = (static_cast<std::uint64_t>(page == 0 ? 1 : page) - 1) *
                             static_cast<std::uint64_t>(page_size);
  if (skip < kept) {
    auto from = feed.begin() + static_cast<std::ptrdiff_t>(skip);
    auto to =
        feed.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(kept, skip + page_size));
    out.products.assign(std::make_move_iterator(from), std::make_move_iterator(to));
  }
  return out;
}

}  // namespace affiliate

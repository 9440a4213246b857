#include <fmt/format.h>

#include "publishing/extras.h"

// Apart from the export itself so the fuzz target of entry names builds from this file alone.
namespace extras {
namespace {

// Letters, digits and "-_." stand in an entry name; every other run becomes one "-".
std::string safe_name(std::string_view text, std::size_t max_bytes) {
  std::string out;
  bool replaced = false;
  for (char c : text) {
    if (out.size() >= max_bytes) break;
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (safe)
      out += c;
    else if (!replaced)
      out += '-';
    replaced = !safe;
  }
  return out;
}

}  // namespace

std::string page_entry_name(std::string_view slug, std::int64_t id) {
  constexpr std::size_t kMaxSlugBytes = 120;
  return fmt::format("articles/{}-{}.html", safe_name(slug, kMaxSlugBytes), id);
}

}  // namespace extras

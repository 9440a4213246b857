// libFuzzer target for the export's entry names: whatever the slug and id, the name is
// "articles/{name}-{id}.html" with a name of at most 120 bytes of letters, digits and "-_.", so
// the entry unpacks inside "articles/" on any file system.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "publishing/extras.h"

using fuzz_check::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first 8 bytes are the id (when there are that many), the rest the slug.
  std::int64_t id = 0;
  if (size >= sizeof id) {
    std::memcpy(&id, data, sizeof id);
    data += sizeof id;
    size -= sizeof id;
  }
  std::string_view slug(reinterpret_cast<const char*>(data), size);
  const std::string entry = extras::page_entry_name(slug, id);

  constexpr std::string_view kDir = "articles/", kExt = ".html";
  check(entry.size() > kDir.size() + kExt.size(), "entry name too short");
  check(std::string_view(entry).substr(0, kDir.size()) == kDir, "entry outside articles/");
  check(std::string_view(entry).substr(entry.size() - kExt.size()) == kExt, "entry not .html");
  const std::string tail = "-" + std::to_string(id) + std::string(kExt);
  check(entry.size() >= kDir.size() + tail.size() &&
            entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0,
        "entry does not end in its id");
  const std::string_view name(entry.data() + kDir.size(), entry.size() - kDir.size() - tail.size());
  check(name.size() <= 120, "name over 120 bytes");
  for (char c : name)
    check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.',
          "character outside the safe set");
  const bool all_safe =
      slug.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") ==
      std::string_view::npos;
  if (all_safe) check(name == slug.substr(0, 120), "a safe slug is not kept as it is");
  return 0;
}

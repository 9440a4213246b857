#pragma once
// The site export (every article of a site as standalone pages plus an index) and the
// receiving packages, both written to the user's Downloads folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time.h"
#include "store/db.h"

namespace extras {

// Writes the archive of the site's articles at `path`, read from one consistent view, so no
// other database user waits for it; pages are made one at a time as they are written. Throws
// Error with the database's, libzip's or the system's text, or naming the article whose HTML is
// too complex to check; a failed export leaves no archive behind.
void build_export_zip(db::Db::Read& view, std::int64_t site_id, const std::filesystem::path& path);

// "quillory-{slug of the site name}-{UTC %Y%m%d-%H%M}.zip".
std::string export_file_name(const std::string& site_name, platform::time::TimePoint now);

// An internal-link marker shows as its anchor phrase in bold.
std::string render_markers(std::string_view content);

// The entry name of an article's page: the slug's letters, digits and "-_." with every other
// run as one "-", at most 120 bytes of it, so every page unpacks inside "articles/" on any
// file system.
std::string page_entry_name(std::string_view slug, std::int64_t id);

// Writes the bytes to a new file beside `path`, created exclusively (nothing planted there is
// followed), and renames it over `path`. Throws Error with the system's text; a failed write
// leaves `path` as it was.
void write_file(const std::filesystem::path& path, std::string_view bytes);

struct Package {
  std::string_view kind;
  std::string_view file_name;
  std::string_view bytes;
};
// The embedded package for "wordpress", "laravel" or "shopify" (exact); none otherwise.
std::optional<Package> package(std::string_view kind);

}  // namespace extras

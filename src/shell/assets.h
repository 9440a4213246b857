#pragma once
// The embedded front-end: the files of the front-end build, Brotli-compressed and keyed by path,
// as one read-only table compiled into the program.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell::assets {

struct Entry {
  std::string_view path;  // absolute within the front-end: "/index.html"
  const unsigned char* data;
  std::size_t size;  // compressed bytes
  std::size_t original_size;
};

// Entries sorted by path (byte order), so look-ups need no index built at start.
struct Table {
  const Entry* entries = nullptr;
  std::size_t count = 0;
};

// The table generated from the front-end build; empty when the build had no front-end.
const Table& embedded();

// One Brotli stream in full; nullopt when it does not decompress.
std::optional<std::string> decompress(std::string_view compressed);

// The entry whose key equals path exactly (case and all), decompressed; a damaged entry gives
// nothing, as a missing one does.
std::optional<std::string> get(const Table& table, std::string_view path);

// The content type by extension, else by the bytes' signature.
std::string content_type(std::string_view path, std::string_view bytes);

struct Asset {
  std::string path;  // the key that answered
  std::string bytes;
  std::string content_type;
  bool is_html() const;
  // Files under /assets/ carry a hash of their content in their name, so a web view may keep them
  // for good; the page, the logo and every fall-back are asked for again.
  std::string_view cache_control() const;
};

// Answers a request path of the application's origin: one trailing "/" removed, percent-decoded,
// one leading "/" removed ("" means "index.html"); then the path, path + ".html",
// path + "/index.html" and finally "index.html". nullopt when even the page is missing.
std::optional<Asset> serve(const Table& table, std::string_view request_path);

// The policy every served HTML page carries.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; object-src 'none'; frame-src 'none'; "
    "base-uri 'none'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; connect-src 'self'";

}  // namespace shell::assets

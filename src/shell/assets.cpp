/*
 * Turns a request path into a front-end file: serve cleans the path, tries a short list of keys
 * with get, and fills an Asset with the bytes and the content type for the key that answered. get
 * finds a key by binary search in the sorted table and passes its compressed bytes to decompress.
 * No state is kept between calls, so a file is decompressed anew for each request, and a missing
 * or damaged entry comes back as nullopt.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "platform/unicode.h"

namespace shell::assets {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit; percent_decode tells the two apart by
// the sign.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes; byte sequences that are not UTF-8 become U+FFFD.
std::string percent_decode(std::string_view s) {
  std::string raw;
  raw.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    int hi = 0, lo = 0;
    // Both digits must lie inside the string: "%2F" gives 2 * 16 + 15 = 47, a "/", while "%2" and
    // "%zz" take the else branch and stay as typed.
    if (s[i] == '%' && i + 2 < s.size() && (hi = hex_value(s[i + 1])) >= 0 &&
        (lo = hex_value(s[i + 2])) >= 0) {
      raw += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      raw += s[i];
    }
  }
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    auto [cp, len] = platform::unicode::decode(raw, i);
    // A U+FFFD really present in the input takes three bytes, so a length of 1 marks a byte that
    // could not be decoded.
    if (cp == 0xFFFD && len == 1)
      out += "\xEF\xBF\xBD";  // not UTF-8
    else
      out.append(raw, i, len);
    i += len;
  }
  return out;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ends_with_ci(s.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<std::string> decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> st(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!st) return std::nullopt;
  std::string out;
  out.reserve(compressed.size());
  std::array<std::uint8_t, 4096> buf;
  std::size_t avail_in = compressed.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  for (;;) {
    std::size_t avail_out = buf.size();
    std::uint8_t* next_out = buf.data();
    auto rc = BrotliDecoderDecompressStream(st.get(), &avail_in, &next_in, &avail_out, &next_out,
                                            nullptr);
    // avail_out is now the unused part of the buffer: with 1000 of 4096 bytes left, 3096 are
    // appended.
    out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - avail_out);
    // Bytes left over after the end of the stream count as damage too.
    if (rc == BROTLI_DECODER_RESULT_SUCCESS)
      return avail_in == 0 ? std::optional(out) : std::nullopt;
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // Needs more input than there is, or the stream is damaged.
    return std::nullopt;
  }
}

std::optional<std::string> get(const Table& table, std::string_view path) {
  const Entry* begin = table.entries;
  const Entry* end = table.entries + table.count;
  // Needs the entries in byte order of path. The search stops at the first path not less than the
  // one sought, so equality is still to be checked.
  const Entry* it = std::lower_bound(begin, end, path,
                                     [](const Entry& e, std::string_view p) { return e.path < p; });
  if (it == end || it->path != path) return std::nullopt;
  return decompress(std::string_view(reinterpret_cast<const char*>(it->data), it->size));
}

std::string content_type(std::string_view path, std::string_view bytes) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".webp", "image/webp"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
  };
  for (const auto& k : kinds)
    if (ends_with_ci(path, k.ext)) return std::string(k.type);
  // No known extension: go by the bytes.
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("wOF2")) return "font/woff2";
  if (bytes.starts_with("wOFF")) return "font/woff";
  std::string_view head = bytes.substr(0, 512);
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front())))
    head.remove_prefix(1);
  if (starts_with_ci(head, "<!doctype html") || starts_with_ci(head, "<html"))
    return "text/html; charset=utf-8";
  return "application/octet-stream";
}

bool Asset::is_html() const {
  return content_type.starts_with("text/html");
}

std::string_view Asset::cache_control() const {
  // Goes by the key that answered, not the address asked for: a missing "/assets/x.js" answered by
  // "/index.html" gets "no-cache".
  return path.starts_with("/assets/") ? "public, max-age=31536000, immutable" : "no-cache";
}

std::optional<Asset> serve(const Table& table, std::string_view request_path) {
  std::string_view p = request_path;
  // Cut before decoding, so that an encoded "%3F" stays part of the file name.
  if (auto q = p.find_first_of("?#"); q != std::string_view::npos) p = p.substr(0, q);
  if (p.ends_with('/')) p.remove_suffix(1);
  std::string path = percent_decode(p);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";

  // For "/docs/" these are "/docs", "/docs.html", "/docs/index.html" and "/index.html"; an entry
  // that does not decompress is passed over like a missing one.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const auto& key : candidates) {
    if (auto bytes = get(table, key)) {
      Asset a{key, std::move(*bytes), {}};
      a.content_type = content_type(a.path, a.bytes);
      return a;
    }
  }
  return std::nullopt;
}

}  // namespace shell::assets

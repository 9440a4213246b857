#include "publishing/extras.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "html/escape.h"
#include "html/sanitize.h"
#include "lifecycle/text_helpers.h"
#include "platform/crypto.h"
#include "platform/json.h"
#include "platform/regex.h"
#include "platform/strings.h"
#include "platform/zip.h"
#include "publishing/packages.h"

namespace extras {
namespace {

using json = nlohmann::json;

constexpr std::string_view kCsvHeader =
    "\xEF\xBB\xBF"
    "id,file,title,slug,meta_title,meta_description,focus_keyword,secondary_keywords,status,"
    "rating,cluster,category,article_type,content_intent,published_at,wordpress_url\n";

struct Kind {
  std::string_view kind;
  std::string_view file_name;
};
constexpr std::array<Kind, 3> kKinds = {{
    {"wordpress", "quillory-wordpress-plugin-2.4.0.zip"},
    {"laravel", "quillory-laravel-package-1.1.0.zip"},
    {"shopify", "quillory-shopify-bundle-1.0.0.zip"},
}};

std::string text_of(const json& row, const char* key) {
  return platform::text_member(row, key);
}

// A spreadsheet reads a cell that begins with one of these as a formula.
bool opens_formula(std::string_view value) {
  return !value.empty() && std::string_view("=+-@").find(value.front()) != std::string_view::npos;
}

std::string csv_quoted(std::string_view value) {
  std::string out = opens_formula(value) ? "\"'" : "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string keyword_list(const json& row) {
  auto words = platform::string_array(db::json_col(row, "secondary_keywords"));
  return words ? platform::strings::join(*words, ", ") : "";
}

std::string rating(const json& row) {
  auto it = row.find("quality_score");
  if (it == row.end() || !it->is_number()) return "";
  if (it->is_number_float()) return fmt::format("{}", it->get<double>());
  return it->dump();
}

std::string csv_line(const json& row, std::int64_t id, const std::string& entry) {
  std::string line = std::to_string(id) + "," + csv_quoted(entry);
  for (const char* key : {"title", "slug", "meta_title", "meta_description", "focus_keyword"})
    line += "," + csv_quoted(text_of(row, key));
  line += "," + csv_quoted(keyword_list(row));
  line += "," + csv_quoted(text_of(row, "status"));
  line += "," + rating(row);
  for (const char* key : {"cluster_name", "category_name", "article_type", "content_intent",
                          "published_at", "wordpress_url"})
    line += "," + csv_quoted(text_of(row, key));
  return line + "\n";
}

// Escaped, and without "--", so the value can neither end the comment nor break its rules.
std::string comment_text(std::string_view value) {
  std::string out;
  for (char c : html::escape_all(value)) {
    if (c == '-' && !out.empty() && out.back() == '-')
      out += "&#45;";
    else
      out += c;
  }
  return out;
}

std::string page(const json& row) {
  std::string title = text_of(row, "meta_title");
  if (title.empty()) title = text_of(row, "title");
  // Rendering a marker that spans markup can open an attribute; the sanitiser closes that again
  // and leaves clean content as it was.
  return fmt::format(
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>{}</title>\n"
      "<meta name=\"description\" content=\"{}\">\n<!-- focus keyword: {} | status: {} -->\n"
      "</head><body>\n{}\n</body></html>\n",
      html::escape_all(title), html::escape_all(text_of(row, "meta_description")),
      comment_text(text_of(row, "focus_keyword")), comment_text(text_of(row, "status")),
      sanitize::article_html(render_markers(text_of(row, "content"))));
}

}  // namespace

std::string render_markers(std::string_view content) {
  static const platform::regex::Regex marker(R"(\[INTERNAL_LINK:\s*([^|\]]+?)\s*\|[^\]]*\])");
  // Most pages hold no marker; the search would still read the whole text twice.
  if (content.find("[INTERNAL_LINK:") == std::string_view::npos) return std::string(content);
  return marker.replace_all(content, "<strong>$1</strong>");
}

std::string export_file_name(const std::string& site_name, platform::time::TimePoint now) {
  return fmt::format("quillory-{}-{}.zip", pipeline::slugify(site_name),
                     platform::time::format_utc(now, "%Y%m%d-%H%M"));
}

void build_export_zip(db::Db::Read& view, std::int64_t site_id, const std::filesystem::path& path) {
  // The entry names go in first; each page is made only while the archive is written, from a
  // second walk over the same rows of the same view, so one page at a time is in memory.
  db::Cursor names(view, "SELECT id, slug FROM articles WHERE site_id=?1 ORDER BY id", {site_id});
  db::Cursor rows(view,
                  "SELECT a.*, cl.name AS cluster_name, cat.name AS category_name FROM articles a "
                  "LEFT JOIN clusters cl ON cl.id=a.cluster_id LEFT JOIN categories cat ON "
                  "cat.id=a.category_id WHERE a.site_id=?1 ORDER BY a.id",
                  {site_id});
  std::string csv(kCsvHeader);
  platform::zip::Writer zip(path);
  while (names.next()) {
    const std::int64_t id = names.integer(0);
    const json slug = names.value(1);
    std::string entry = page_entry_name(slug.is_string() ? slug.get<std::string>() : "", id);
    zip.add(entry, [&rows, &csv, id, entry] {
      json row = json::object();
      if (rows.next())
        for (int c = 0; c < rows.columns(); ++c) row[rows.name(c)] = rows.value(c);
      if (db::int_member(row, "id") != id) throw Error("The articles changed during the export");
      csv += csv_line(row, id, entry);
      return page(row);
    });
  }
  zip.add("articles.csv", [&csv] { return std::move(csv); });
  zip.finish();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path part = path;
  part += ".part-" + platform::crypto::hex(platform::crypto::random_bytes(8));
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(std::generic_category().message(errno));
  int failed = 0;
  for (std::size_t done = 0; done < bytes.size() && !failed;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      failed = n < 0 ? errno : EIO;
    else
      done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !failed) failed = errno;
  if (!failed && ::rename(part.c_str(), path.c_str()) != 0) failed = errno;
  if (failed) {
    ::unlink(part.c_str());
    throw Error(std::generic_category().message(failed));
  }
}

std::optional<Package> package(std::string_view kind) {
  for (const Kind& k : kKinds) {
    if (k.kind != kind) continue;
    for (std::size_t i = 0; i < kEmbeddedPackageCount; ++i)
      if (kEmbeddedPackages[i].name == k.file_name)
        return Package{k.kind, k.file_name, kEmbeddedPackages[i].bytes};
  }
  return std::nullopt;
}

}  // namespace extras

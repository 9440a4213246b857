#include "publishing/extras.h"

#include <fmt/format.h>

#include <array>

#include "lifecycle/text_helpers.h"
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

std::string csv_quoted(std::string_view value) {
  std::string out = "\"";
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

std::string page(const json& row) {
  std::string title = text_of(row, "meta_title");
  if (title.empty()) title = text_of(row, "title");
  std::string description = text_of(row, "meta_description");
  std::string escaped;
  for (char c : description) {
    if (c == '"')
      escaped += "&quot;";
    else
      escaped += c;
  }
  return fmt::format(
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>{}</title>\n"
      "<meta name=\"description\" content=\"{}\">\n<!-- focus keyword: {} | status: {} -->\n"
      "</head><body>\n{}\n</body></html>\n",
      title, escaped, text_of(row, "focus_keyword"), text_of(row, "status"),
      render_markers(text_of(row, "content")));
}

}  // namespace

std::string render_markers(std::string_view content) {
  static const platform::regex::Regex marker(R"(\[INTERNAL_LINK:\s*([^|\]]+?)\s*\|[^\]]*\])");
  return marker.replace_all(content, "<strong>$1</strong>");
}

std::string page_entry_name(const std::string& slug, std::int64_t id) {
  std::string safe = slug;
  for (char& c : safe)
    if (c == '/' || c == '\\') c = '-';
  return fmt::format("articles/{}-{}.html", safe, id);
}

std::string export_file_name(const std::string& site_name, platform::time::TimePoint now) {
  return fmt::format("quillory-{}-{}.zip", pipeline::slugify(site_name),
                     platform::time::format_utc(now, "%Y%m%d-%H%M"));
}

void build_export_zip(db::Db& db, std::int64_t site_id, const std::filesystem::path& path) {
  auto lk = db.lock();
  db::Cursor rows(lk,
                  "SELECT a.*, cl.name AS cluster_name, cat.name AS category_name FROM articles a "
                  "LEFT JOIN clusters cl ON cl.id=a.cluster_id LEFT JOIN categories cat ON "
                  "cat.id=a.category_id WHERE a.site_id=?1 ORDER BY a.id",
                  {site_id});
  platform::zip::Writer zip(path);
  std::string csv(kCsvHeader);
  while (rows.next()) {
    json row = json::object();
    for (int c = 0; c < rows.columns(); ++c) row[rows.name(c)] = rows.value(c);
    const std::int64_t id = db::int_member(row, "id").value_or(0);
    const std::string entry = page_entry_name(text_of(row, "slug"), id);
    csv += csv_line(row, id, entry);
    zip.add(entry, page(row));
  }
  zip.add("articles.csv", std::move(csv));
  zip.finish();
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

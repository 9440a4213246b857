/*
 * Makes the files a user can download: a zip of a site's articles with a CSV index, and the
 * integration packages built into the program. For the zip, build_export_zip walks the articles in
 * id order, and each one gives an HTML page and a CSV line from the same row. A page's content has
 * its link markers turned into bold text and is then sanitised; a refusal there ends the export.
 * For a package, the caller looks up the bytes with package and stores them with write_file.
 */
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
#include "platform/error.h"
#include "platform/json.h"
#include "platform/strings.h"
#include "platform/unicode.h"
#include "platform/zip.h"
#include "publishing/packages.h"

namespace extras {
namespace {

using json = nlohmann::json;

// Starts with the UTF-8 byte order mark, which lets spreadsheet programs recognise the encoding.
// The columns must stay in the order in which csv_line writes them.
constexpr std::string_view kCsvHeader =
    "\xEF\xBB\xBF"
    "id,file,title,slug,meta_title,meta_description,focus_keyword,secondary_keywords,status,"
    "rating,cluster,category,article_type,content_intent,published_at,wordpress_url\n";

struct Kind {
  std::string_view kind;
  std::string_view file_name;
};
// The file name is also the key into the embedded packages. If it no longer matches an embedded
// name after a version change, package() finds nothing for that kind.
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

// Commas and line breaks may stand as they are inside the quotes; a quote is doubled. So =1+1
// becomes "'=1+1" and say "hi" becomes "say ""hi""".
std::string csv_quoted(std::string_view value) {
  std::string out = opens_formula(value) ? "\"'" : "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// The column holds JSON text; a value that is not a list of strings gives an empty cell.
std::string keyword_list(const json& row) {
  auto words = platform::string_array(db::json_col(row, "secondary_keywords"));
  return words ? platform::strings::join(*words, ", ") : "";
}

// Written to the line without quotes, which works because the result is a plain number or nothing.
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
    // The test looks at the output, not the input: "a--b" becomes "a-&#45;b", and in "---" the
    // third hyphen follows a semicolon and can stay.
    if (c == '-' && !out.empty() && out.back() == '-')
      out += "&#45;";
    else
      out += c;
  }
  return out;
}

// The sanitiser's refusals of the article itself name it, so the user knows which one to change.
constexpr std::string_view kArticleTooComplex =
    "The HTML of the article \"{}\" (id {}) is too complex to check safely, so the site was not "
    "exported. Simplify its deeply nested or repeated formatting and export again.";
constexpr std::string_view kArticleTooLarge =
    "The HTML of the article \"{}\" (id {}) is larger than 6 MB, the most that can be checked "
    "safely at once, so the site was not exported. Shorten it and export again.";

std::string page_content(const json& row) {
  try {
    return sanitize::article_html(render_markers(text_of(row, "content")));
  } catch (const Error& e) {
    const std::string_view why = e.what();
    // The cause is recognised by comparing the whole message with the sanitiser's constants, so
    // these refusals must be thrown with exactly those texts.
    const std::string_view* named = why == sanitize::kTooComplex ? &kArticleTooComplex
                                    : why == sanitize::kTooLarge ? &kArticleTooLarge
                                                                 : nullptr;
    if (!named) throw;  // a busy moment, not the article: said as it is
    throw Error(fmt::format(fmt::runtime(*named), text_of(row, "title"),
                            db::int_member(row, "id").value_or(0)));
  }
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
      page_content(row));
}

// The white space of the pattern engine's \s in Unicode mode.
bool is_marker_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// decode_before returns a character without its length, so a backward step works it out here: 2
// bytes for U+00A0, 3 for U+3000. This holds only for valid UTF-8.
std::size_t utf8_length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

}  // namespace

// Replaces each marker by its name in bold and drops the part after the bar. In "See
// [INTERNAL_LINK: Tax rules |tax] now" the marker starts at 4, the name runs from 20 to 29 after
// trimming, and the result is "See <strong>Tax rules</strong> now".
std::string render_markers(std::string_view content) {
  // A plain scan for what "\[INTERNAL_LINK:\s*([^|\]]+?)\s*\|[^\]]*\]" (UTF-8, Unicode \s)
  // would match: the pattern engine cost more than anything else on a page but deflate.
  constexpr std::string_view kOpen = "[INTERNAL_LINK:";
  std::size_t at = content.find(kOpen);
  // Content that is not valid UTF-8 is returned unchanged, since the trimming below decodes
  // characters in both directions.
  if (at == std::string_view::npos || !platform::unicode::is_valid_utf8(content))
    return std::string(content);
  std::string out;
  out.reserve(content.size());
  // Everything before `done` has been dealt with. A marker that is passed over leaves it alone, so
  // its text is copied with the next stretch.
  std::size_t done = 0;
  while (at != std::string_view::npos) {
    const std::size_t inner = at + kOpen.size();
    const std::size_t bar = content.find_first_of("|]", inner);
    if (bar == std::string_view::npos) break;  // nor has any later marker a bar
    // When "]" comes before any bar, close is set equal to bar, which marks the case as no match.
    const std::size_t close = content[bar] == '|' ? content.find(']', bar + 1) : bar;
    if (close == std::string_view::npos) break;
    // Without a bar, or with nothing before it, the text stays as written and the search goes on
    // behind this opening.
    if (close == bar || bar == inner) {
      at = content.find(kOpen, at + 1);
      continue;
    }
    namespace u = platform::unicode;
    std::size_t from = inner, to = bar;
    while (from < bar && is_marker_space(u::decode(content, from).cp))
      from += u::decode(content, from).len;
    if (from == bar) {  // only white space: the name is its last character
      from = bar - utf8_length(u::decode_before(content, bar));
    } else {
      // Needs no lower bound: the character at `from` is not white space, so the loop stops there
      // at the latest.
      while (is_marker_space(u::decode_before(content, to)))
        to -= utf8_length(u::decode_before(content, to));
    }
    out.append(content.substr(done, at - done)).append("<strong>");
    out.append(content.substr(from, to - from)).append("</strong>");
    done = close + 1;
    at = content.find(kOpen, done);
  }
  out.append(content.substr(done));
  return out;
}

std::string export_file_name(const std::string& site_name, platform::time::TimePoint now) {
  return fmt::format("quillory-{}-{}.zip", pipeline::slugify(site_name),
                     platform::time::format_utc(now, "%Y%m%d-%H%M"));
}

void build_export_zip(db::Db::Read& view, std::int64_t site_id, const std::filesystem::path& path) {
  // The entry names go in first; each page is made only while the archive is written, from a
  // second walk over the same rows of the same view, so one page at a time is in memory.
  db::Cursor names(view, "SELECT id, slug FROM articles WHERE site_id=?1 ORDER BY id", {site_id});
  // Must give the same articles in the same order as the first query. The joins are LEFT so that
  // an article without a cluster or category keeps its row.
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
    // id and entry are copied because the loop has moved on when this runs; rows and csv are
    // shared and live until finish() returns. The callbacks must run in the order they were added,
    // as each takes the next row.
    zip.add(entry, [&rows, &csv, id, entry] {
      json row = json::object();
      if (rows.next())
        for (int c = 0; c < rows.columns(); ++c) row[rows.name(c)] = rows.value(c);
      // Also catches a second walk that ends early: the row is then empty and has no id to match.
      if (db::int_member(row, "id") != id) throw Error("The articles changed during the export");
      csv += csv_line(row, id, entry);
      return page(row);
    });
  }
  // Added last, so the index is taken after every page has appended its line. The text is moved
  // out, so this can run only once.
  zip.add("articles.csv", [&csv] { return std::move(csv); });
  zip.finish();
}

// Writes a temporary file and renames it into place, so `path` never shows a half-written file and
// an older one survives a failure.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path part = path;
  // Kept in the target's directory because rename cannot cross file systems. The random suffix
  // keeps two writers apart, and O_EXCL refuses a name that already exists.
  part += ".part-" + platform::crypto::hex(platform::crypto::random_bytes(8));
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(std::generic_category().message(errno));
  int failed = 0;
  // write may take fewer bytes than offered: if 60 of 100 are taken, the next round starts at 60.
  // An interrupted call is repeated, and a result of 0 counts as EIO so that the loop ends.
  for (std::size_t done = 0; done < bytes.size() && !failed;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      failed = n < 0 ? errno : EIO;
    else
      done += static_cast<std::size_t>(n);
  }
  // close can report a write error that came late, so it is checked before the rename; an earlier
  // error is kept as the reason.
  if (::close(fd) != 0 && !failed) failed = errno;
  if (!failed && ::rename(part.c_str(), path.c_str()) != 0) failed = errno;
  if (failed) {
    ::unlink(part.c_str());
    throw Error(std::generic_category().message(failed));
  }
}

// Gives nullopt for an unknown kind, and also for a known one whose file is not among the embedded
// packages.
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

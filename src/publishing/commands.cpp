#include "publishing/commands.h"

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/unicode.h"
#include "publishing/connection.h"
#include "publishing/driver.h"
#include "publishing/extras.h"
#include "publishing/translate.h"
#include "store/open.h"

namespace publishing {
namespace {

using command::Args;
using command::Ctx;
using json = nlohmann::json;
namespace fs = std::filesystem;

std::string path_text(const fs::path& p) {
  return platform::unicode::to_utf8(platform::unicode::to_u32(p.string()));
}

json translate_article(Ctx& ctx, const Args& a) {
  const std::int64_t article_id = a.integer("articleId");
  std::optional<std::vector<std::string>> languages;
  if (!a.raw("languages").is_null()) languages = a.texts("languages");
  // The way out of a post the target named only by its address, once the user says it is gone.
  std::optional<std::string> gone;
  if (!a.raw("goneUrl").is_null()) gone = a.text("goneUrl");
  // And of a create that got no answer, once the user says it made no post: the mark shown.
  std::optional<std::string> unanswered;
  if (!a.raw("createUnanswered").is_null()) unanswered = a.text("createUnanswered");
  command::App& app = ctx.app;
  platform::runtime::spawn([&app, db = ctx.db, article_id, languages, gone, unanswered] {
    try {
      translate::translate_all(*db, article_id, languages, gone, unanswered);
    } catch (const std::exception&) {
      platform::log::ignored("a translation run ended before its first version");
    }
    command::changed(app);
  });
  return nullptr;
}

// The way out when a send will not guess that the post it names is gone: one new post.
json publish_as_new_post(Ctx& ctx, const Args& a) {
  const std::int64_t id = a.integer("id");
  std::optional<std::string> status;
  if (a.opt_boolean("asDraft").value_or(false)) status = "draft";
  try {
    publish::do_publish_as_new(*ctx.db, id, status);
  } catch (const std::exception&) {
    command::changed(ctx.app);
    throw;
  }
  command::changed(ctx.app);
  return nullptr;
}

json list_translations(Ctx& ctx, const Args& a) {
  const std::int64_t article_id = a.integer("articleId");
  auto lk = ctx.db->lock();
  return db::rows(lk,
                  "SELECT language, status, url, error, updated_at, create_unanswered, "
                  "COALESCE(wordpress_post_id,'')='' AND COALESCE(url,'')<>'' AS unnamed_post "
                  "FROM translations WHERE article_id=?1 ORDER BY language",
                  {article_id});
}

json export_site_zip(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  // The site and its articles come from one view beside the writer: the export holds up no one.
  auto view = ctx.db->read();
  auto site = db::row(view, "SELECT name FROM sites WHERE id=?1", {site_id});
  if (!site) throw Error("Site not found");
  const std::string name = db::str_member(*site, "name").value_or("");
  fs::path path = db::downloads_dir() / extras::export_file_name(name, platform::time::now());
  extras::build_export_zip(view, site_id, path);
  return path_text(path);
}

json integration_download(Ctx&, const Args& a) {
  auto package = extras::package(a.text("kind"));
  if (!package) throw Error("Unknown integration");
  fs::path path = db::downloads_dir() / std::string(package->file_name);
  extras::write_file(path, package->bytes);
  return path_text(path);
}

json test_site(Ctx& ctx, const Args& a) {
  json site = get_site(*ctx.db, a.integer("id"));
  publish::test_connection(site);
  return nullptr;
}

}  // namespace

void register_commands(command::CommandTable& t) {
  using command::Mode;
  static const command::Entry entries[] = {
      {"translate_article", Mode::sync, translate_article},
      {"publish_as_new_post", Mode::async, publish_as_new_post},
      {"list_translations", Mode::sync, list_translations},
      {"export_site_zip", Mode::sync, export_site_zip},
      {"integration_download", Mode::sync, integration_download},
      {"test_site", Mode::async, test_site},
  };
  t.add(entries);
}

}  // namespace publishing

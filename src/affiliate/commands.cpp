/*
 * Exposes the affiliate features as named commands. Each handler reads its arguments, calls the
 * module that does the work and returns JSON; register_commands ties the handlers to their names.
 * The catalogue handlers get their client from make_api, which settles the network and its
 * credentials, whereas validate builds its own. Results that are missing, or commands with nothing
 * to report, answer null.
 */
#include "affiliate/commands.h"

#include <limits>

#include "affiliate/briefs.h"
#include "affiliate/links.h"
#include "affiliate/operations.h"
#include "affiliate/site_settings.h"
#include "affiliate/values.h"
#include "platform/unicode.h"

using json = nlohmann::json;

namespace affiliate {
namespace {

using command::Args;
using command::Ctx;

std::optional<std::uint32_t> opt_u32(const Args& a, const std::string& key) {
  auto v = a.opt_integer(key);
  if (!v) return std::nullopt;
  // Checked before the cast, which would wrap: 4294967296 would become 0 and -1 would become
  // 4294967295.
  if (*v < 0 || *v > std::numeric_limits<std::uint32_t>::max())
    a.fail(key, "expected u32, found integer `" + std::to_string(*v) + "`");
  return static_cast<std::uint32_t>(*v);
}

json search(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::string query = a.text("query");
  auto provider = a.opt_text("provider");
  auto category = a.opt_text("categoryId");
  auto page = opt_u32(a, "page");
  auto page_size = opt_u32(a, "pageSize");
  // Both tests come before make_api, so a bad term is reported whatever the state of the
  // credentials. Trimming serves the test only; the query is passed on as typed. The longest
  // accepted term has 255 characters.
  if (platform::unicode::trim(query).empty()) throw Error("Enter a search term.");
  if (platform::unicode::length(query) >= 256) throw Error("Search term too long.");
  Api api = make_api(ctx.db, site_id, provider);
  // Page size defaults to 20 and is capped there: 50 becomes 20, 5 stays 5.
  return to_value(search_products(api, query, category, page.value_or(1),
                                  std::min<std::uint32_t>(page_size.value_or(20), 20)));
}

json product(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::string ean = a.text("ean");
  Api api = make_api(ctx.db, site_id, a.opt_text("provider"));
  // The cache belongs to the client's credentials, so sites with equal ones share hits and a
  // change of credentials starts afresh.
  if (auto hit = api.cache_get<Product>("product", ean)) return to_value(*hit);
  auto found = details_inner(api, ean);
  // A miss is not cached, so a product that appears later is found at the next call; a found one
  // is kept for an hour.
  if (!found) return nullptr;
  api.cache_put("product", ean, *found, 3600);
  return to_value(*found);
}

json categories(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  auto parent = a.opt_text("parentId");
  Api api = make_api(ctx.db, site_id, a.opt_text("provider"));
  return to_value(get_categories(api, parent));
}

// An unknown provider is an error, but missing credentials are a normal answer with valid set to
// false. make_api would throw for those, hence the separate path through load_site and
// Api::create. The client has no database, so anything it caches stays in memory.
json validate(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::string key = a.text("provider");
  json site = load_site(*ctx.db, site_id);
  auto provider = Provider::parse(key);
  if (!provider) throw Error("Unsupported affiliate provider: " + key);
  const json missing = {{"message", "No credentials saved for this provider."}, {"valid", false}};
  auto creds = credentials(site, key);
  if (!creds || provider->missing_required(*creds)) return missing;
  Api api = Api::create(key, *creds);
  // A false result gets one message for both causes, as validate_inner returns no reason. The
  // message is null when valid.
  if (validate_inner(api)) return {{"message", nullptr}, {"valid", true}};
  return {{"message", "The provider rejected these credentials or could not be reached."},
          {"valid", false}};
}

json providers(Ctx&, const Args&) {
  return providers_meta();
}

json save_creds(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::string provider = a.text("provider");
  save_credentials(*ctx.db, site_id, provider, a.value("creds"));
  return nullptr;
}

json masterfeed(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  // The provider is optional here, and its absence is passed on as none.
  set_masterfeed(*ctx.db, site_id, a.opt_text("provider"));
  return nullptr;
}

json state(Ctx& ctx, const Args& a) {
  return site_state(*ctx.db, a.integer("siteId"));
}

json create(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  auto provider = a.opt_text("provider");
  return create_briefs(*ctx.db, site_id, provider, a.values("briefs"));
}

json links(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::string ean = a.text("ean");
  // Passes the shared database handle itself, as make_api takes it, where the settings commands
  // pass the database it points to.
  return find_links(ctx.db, site_id, ean, a.opt_text("excludeProvider"));
}

}  // namespace

void register_commands(command::CommandTable& t) {
  using command::Mode;
  // The three commands that save settings or briefs carry Emits::changed; a new command that
  // alters such data needs it too. The handlers that send requests to a network are async.
  static const command::Entry entries[] = {
      {"affiliate_search", Mode::async, search},
      {"affiliate_product", Mode::async, product},
      {"affiliate_categories", Mode::async, categories},
      {"affiliate_validate", Mode::async, validate},
      {"affiliate_providers", Mode::sync, providers},
      {"affiliate_save_credentials", Mode::sync, save_creds, command::Emits::changed},
      {"affiliate_set_masterfeed", Mode::sync, masterfeed, command::Emits::changed},
      {"affiliate_site_state", Mode::sync, state},
      {"affiliate_create_briefs", Mode::sync, create, command::Emits::changed},
      {"affiliate_find_links", Mode::async, links},
  };
  t.add(entries);
}

}  // namespace affiliate

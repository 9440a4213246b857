#include "affiliate/commands.h"

#include <limits>

#include "affiliate/operations.h"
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
  if (platform::unicode::trim(query).empty()) throw Error("Enter a search term.");
  if (platform::unicode::length(query) >= 256) throw Error("Search term too long.");
  Api api = make_api(ctx.db, site_id, provider);
  return to_value(search_products(api, query, category, page.value_or(1),
                                  std::min<std::uint32_t>(page_size.value_or(20), 20)));
}

json product(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::string ean = a.text("ean");
  Api api = make_api(ctx.db, site_id, a.opt_text("provider"));
  if (auto hit = api.cache_get<Product>("product", ean)) return to_value(*hit);
  auto found = details_inner(api, ean);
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

json validate(Ctx& ctx, const Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  const std::string key = a.text("provider");
  json site = load_site(*ctx.db, site_id);
  auto provider = Provider::parse(key);
  if (!provider) throw Error("Unsupported affiliate provider: " + key);
  const json missing = {{"message", "No credentials saved for this provider."}, {"valid", false}};
  auto creds = credentials(site, key);
  if (!creds) return missing;
  for (const auto& field : provider->required())
    if (!fs(*creds, field)) return missing;
  Api api = Api::create(key, *creds);
  if (validate_inner(api)) return {{"message", nullptr}, {"valid", true}};
  return {{"message", "The provider rejected these credentials or could not be reached."},
          {"valid", false}};
}

}  // namespace

void register_commands(command::CommandTable& t) {
  using command::Mode;
  static const command::Entry entries[] = {
      {"affiliate_search", Mode::async, search},
      {"affiliate_product", Mode::async, product},
      {"affiliate_categories", Mode::async, categories},
      {"affiliate_validate", Mode::async, validate},
  };
  t.add(entries);
}

}  // namespace affiliate

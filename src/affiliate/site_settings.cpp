#include "affiliate/site_settings.h"

#include <fmt/format.h>

#include <functional>

#include "affiliate/provider.h"
#include "affiliate/values.h"
#include "platform/secrets.h"
#include "store/site_secrets.h"

using json = nlohmann::json;

namespace affiliate {
namespace {

// Runs change() on the site's settings object (an empty one when the stored text is no JSON
// object) and writes the result back, all under one hold of the lock.
void change_settings(db::Db& db, std::int64_t site_id, const std::function<void(json&)>& change) {
  auto lk = db.lock();
  auto row = db::row(lk, "SELECT settings FROM sites WHERE id=?1", {site_id});
  if (!row) throw Error("Site not found.");
  json settings = settings_of(*row);
  if (!settings.is_object()) settings = json::object();
  change(settings);
  lk->run("UPDATE sites SET settings=?1 WHERE id=?2", {settings.dump(), site_id});
}

}  // namespace

void save_credentials(db::Db& db, std::int64_t site_id, const std::string& provider_key,
                      const json& creds) {
  auto provider = Provider::parse(provider_key);
  if (!provider) throw Error("Unsupported affiliate provider: " + provider_key);
  const json form = provider->fields();
  json cleaned = json::object();
  if (creds.is_object()) {
    for (const json& field : form) {
      const std::string& key = field["key"].get_ref<const std::string&>();
      if (auto text = fs(creds, key)) cleaned[key] = *text;
    }
  }
  // Nothing at all removes the network; anything less than a working set is a mistake to show,
  // not a network to drop silently.
  if (!cleaned.empty())
    if (auto label = provider->missing_required(cleaned))
      throw Error(fmt::format("{} is required.", *label));
  change_settings(db, site_id, [&](json& settings) {
    const json stored = settings;
    json& apis = settings["affiliate_apis"];
    if (!apis.is_object()) apis = json::object();
    if (cleaned.empty()) {
      apis.erase(provider_key);
    } else {
      apis[provider_key] = std::move(cleaned);
    }
    auto mf = settings.find("masterfeed_provider");
    const bool has_masterfeed = mf != settings.end() && mf->is_string();
    const bool has_entry = apis.contains(provider_key);
    if (!has_entry && has_masterfeed && mf->get_ref<const std::string&>() == provider_key)
      settings.erase("masterfeed_provider");
    else if (has_entry && !has_masterfeed)
      settings["masterfeed_provider"] = provider_key;
    // Sealed like every other secret of the document; a mask sent back keeps the stored value.
    settings = lib::sealed_settings(std::move(settings), stored);
  });
}

void set_masterfeed(db::Db& db, std::int64_t site_id, const std::optional<std::string>& provider) {
  change_settings(db, site_id, [&](json& settings) {
    if (provider && Provider::parse(*provider))
      settings["masterfeed_provider"] = *provider;
    else
      settings.erase("masterfeed_provider");
  });
}

json site_state(db::Db& db, std::int64_t site_id) {
  const json site = load_site(db, site_id);
  json creds = json::object();
  for (const Provider& p : Provider::ALL) {
    auto c = credentials(site, p.key());
    if (!c) continue;
    for (auto& [key, value] : c->items())
      if (p.is_secret(key)) value = secrets::mask(value.get<std::string>());
    creds[std::string(p.key())] = std::move(*c);
  }
  auto masterfeed = fs(settings_of(site), "masterfeed_provider");
  return {{"credentials", std::move(creds)},
          {"language", site.contains("language") ? site["language"] : json(nullptr)},
          {"masterfeed_provider", masterfeed ? json(*masterfeed) : json(nullptr)},
          {"providers", configured_providers(site)}};
}

}  // namespace affiliate

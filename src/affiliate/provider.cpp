#include "affiliate/provider.h"

#include <algorithm>

#include "affiliate/values.h"
#include "platform/json.h"
#include "platform/secrets.h"
#include "platform/unicode.h"

using json = nlohmann::json;

namespace affiliate {
namespace {

struct Row {
  std::string_view key;
  std::string_view label;
  std::vector<std::string> required;
};

const std::array<Row, 10>& rows() {
  static const std::array<Row, 10> table{{
      {"bolcom", "Bol.com", {"client_id", "client_secret"}},
      {"amazon", "Amazon", {"client_id", "client_secret", "partner_tag"}},
      {"tradetracker", "TradeTracker", {"customer_id", "passphrase"}},
      {"daisycon", "Daisycon", {"username", "password", "publisher_id"}},
      {"awin", "Awin", {"api_key", "publisher_id"}},
      {"cj", "CJ Affiliate", {"personal_access_token", "company_id"}},
      {"ebay", "eBay Partner Network", {"client_id", "client_secret"}},
      {"rakuten", "Rakuten Advertising", {"sid", "api_token"}},
      {"webgains", "Webgains", {"access_token", "publisher_id", "campaign_id"}},
      {"impact", "Impact", {"account_sid", "auth_token"}},
  }};
  return table;
}

}  // namespace

const std::array<Provider, 10> Provider::ALL{{{bolcom},
                                              {amazon},
                                              {tradetracker},
                                              {daisycon},
                                              {awin},
                                              {cj},
                                              {ebay},
                                              {rakuten},
                                              {webgains},
                                              {impact}}};

std::optional<Provider> Provider::parse(std::string_view key) {
  for (const auto& p : ALL)
    if (p.key() == key) return p;
  return std::nullopt;
}

std::string_view Provider::key() const {
  return rows()[id].key;
}
std::string_view Provider::label() const {
  return rows()[id].label;
}
const std::vector<std::string>& Provider::required() const {
  return rows()[id].required;
}

bool is_secret_field(std::string_view field) {
  static constexpr std::string_view secret[] = {
      "client_secret",         "passphrase", "password",     "api_key",
      "personal_access_token", "api_token",  "access_token", "auth_token"};
  return std::find(std::begin(secret), std::end(secret), field) != std::end(secret);
}

json load_site(db::Db& db, std::int64_t site_id) {
  std::optional<json> row;
  {
    auto lk = db.lock();
    row = db::row(lk, "SELECT * FROM sites WHERE id=?1", {site_id});
  }
  if (!row) throw Error("Site not found.");
  return std::move(*row);
}

json settings_of(const json& site) {
  if (!site.is_object()) return nullptr;
  auto it = site.find("settings");
  if (it == site.end()) return nullptr;
  if (it->is_string()) {
    auto parsed = platform::read_json(it->get_ref<const std::string&>());
    return parsed.is_discarded() ? json(nullptr) : parsed;
  }
  if (it->is_object()) return *it;
  return nullptr;
}

std::optional<json> credentials(const json& site, std::string_view key) {
  json settings = settings_of(site);
  if (!settings.is_object()) return std::nullopt;
  auto apis = settings.find("affiliate_apis");
  if (apis == settings.end() || !apis->is_object()) return std::nullopt;
  auto entry = apis->find(key);
  if (entry == apis->end() || !entry->is_object()) return std::nullopt;
  json out = json::object();
  for (const auto& [name, value] : entry->items()) {
    auto text = vs(value);
    if (!text) continue;
    std::string plain;
    try {
      plain = text->rfind("enc:v1:", 0) == 0 ? secrets::open(*text) : *text;
    } catch (const std::exception&) {
      continue;  // a sealed value this key cannot open counts as missing
    }
    std::string trimmed = platform::unicode::trim(plain);
    if (!trimmed.empty()) out[name] = trimmed;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace affiliate

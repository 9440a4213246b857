/*
 * Describes the ten networks in one static table and reads their credentials out of a site's
 * settings. The Provider methods look up their row by id, so the enum, the table and Provider::ALL
 * must keep the same order. For credentials, the settings are parsed if they are text, the
 * network's object is picked out, sealed values are opened and trimmed, and the required fields
 * then decide whether the network counts as configured. Results that are views or references point
 * into the static table and stay valid for the whole run.
 */
#include "affiliate/provider.h"

#include <algorithm>

#include "affiliate/values.h"
#include "platform/json.h"
#include "platform/secrets.h"
#include "platform/unicode.h"
#include "store/site_secrets.h"

using json = nlohmann::json;

namespace affiliate {
namespace {

// Whether a text field is entered masked is the store's table of secret fields.
enum class FieldType { text, select };

struct Field {
  std::string_view key;
  FieldType type;
  std::string_view label;
};

using Options = std::vector<std::pair<std::string_view, std::string_view>>;

// The views refer to string literals. Each key in required should also appear in fields, since
// missing_required takes the label from there.
struct Row {
  std::string_view key;
  std::string_view label;
  std::string_view signup_url;
  std::vector<Field> fields;  // form order; a select field is always the marketplace
  std::vector<std::string> required;
  Options marketplaces;  // the options of the select field, value to label
};

// The storefront domains are the texts the Amazon and eBay clients take as marketplace.
const Options& amazon_marketplaces() {
  // Built on first call, which lets rows() copy it while its own table is being initialised,
  // whatever the order of static initialisation.
  static const Options o = {
      {"amazon.nl", "Amazon.nl"},         {"amazon.de", "Amazon.de"},
      {"amazon.co.uk", "Amazon.co.uk"},   {"amazon.com", "Amazon.com"},
      {"amazon.es", "Amazon.es"},         {"amazon.fr", "Amazon.fr"},
      {"amazon.it", "Amazon.it"},         {"amazon.com.mx", "Amazon.com.mx"},
      {"amazon.com.br", "Amazon.com.br"},
  };
  return o;
}

const Options& ebay_marketplaces() {
  static const Options o = {
      {"ebay.nl", "eBay.nl"},   {"ebay.de", "eBay.de"}, {"ebay.co.uk", "eBay.co.uk"},
      {"ebay.com", "eBay.com"}, {"ebay.es", "eBay.es"}, {"ebay.fr", "eBay.fr"},
  };
  return o;
}

// Rows stand in the order of Provider::Id, because the methods below index by it. The array type
// refuses an eleventh row, but a missing one would compile and leave an empty row at the end.
const std::array<Row, 10>& rows() {
  using enum FieldType;
  static const std::array<Row, 10> table{{
      {"bolcom",
       "Bol.com",
       "https://partner.bol.com/",
       {{"client_id", text, "Client ID"}, {"client_secret", text, "Client Secret"}},
       {"client_id", "client_secret"},
       {}},
      {"amazon",
       "Amazon",
       "https://affiliate-program.amazon.com/",
       {{"client_id", text, "Credential ID (Creators API)"},
        {"client_secret", text, "Credential Secret"},
        {"partner_tag", text, "Partner Tag"},
        {"credential_version", text,
         "Credential version (e.g. 2.2 — optional, derived from marketplace)"},
        {"marketplace", select, "Marketplace"}},
       {"client_id", "client_secret", "partner_tag"},
       amazon_marketplaces()},
      {"tradetracker",
       "TradeTracker",
       "https://tradetracker.com/",
       {{"customer_id", text, "Customer ID"},
        {"passphrase", text, "Passphrase"},
        {"affiliate_site_id", text, "Affiliate Site ID"}},
       {"customer_id", "passphrase"},
       {}},
      {"daisycon",
       "Daisycon",
       "https://www.daisycon.com/",
       {{"username", text, "Username"},
        {"password", text, "Password"},
        {"publisher_id", text, "Publisher ID"},
        {"media_id", text, "Media ID"}},
       {"username", "password", "publisher_id"},
       {}},
      {"awin",
       "Awin",
       "https://www.awin.com/gb/publishers",
       {{"api_key", text, "API Key"}, {"publisher_id", text, "Publisher ID"}},
       {"api_key", "publisher_id"},
       {}},
      {"cj",
       "CJ Affiliate",
       "https://signup.cj.com/member/signup/publisher/",
       {{"personal_access_token", text, "Personal Access Token"},
        {"company_id", text, "Company ID (CID)"}},
       {"personal_access_token", "company_id"},
       {}},
      {"ebay",
       "eBay Partner Network",
       "https://partnernetwork.ebay.com/",
       {{"client_id", text, "Client ID (App ID)"},
        {"client_secret", text, "Client Secret (Cert ID)"},
        {"marketplace", select, "Marketplace"},
        {"campaign_id", text, "Campaign ID (for affiliate links)"}},
       {"client_id", "client_secret"},
       ebay_marketplaces()},
      {"rakuten",
       "Rakuten Advertising",
       "https://rakutenadvertising.com/",
       {{"sid", text, "SID"}, {"api_token", text, "API Token"}},
       {"sid", "api_token"},
       {}},
      {"webgains",
       "Webgains",
       "https://www.webgains.com/public/en/publishers/",
       {{"access_token", text, "Access Token"},
        {"publisher_id", text, "Publisher ID"},
        {"campaign_id", text, "Campaign ID"}},
       {"access_token", "publisher_id", "campaign_id"},
       {}},
      {"impact",
       "Impact",
       "https://impact.com/",
       {{"account_sid", text, "Account SID"}, {"auth_token", text, "Auth Token"}},
       {"account_sid", "auth_token"},
       {}},
  }};
  return table;
}

}  // namespace

// This order is also the order of providers_meta and configured_providers, and the size is checked
// against the network table at compile time.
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

// Scans the keys in registry order, so "awin" gives the provider with id 4; "Awin" or an empty
// text gives none.
std::optional<Provider> Provider::parse(std::string_view key) {
  for (const auto& p : ALL)
    if (p.key() == key) return p;
  return std::nullopt;
}

// The index is not checked, here or in the methods below: id must be one of the enumerators.
std::string_view Provider::key() const {
  return rows()[id].key;
}
std::string_view Provider::label() const {
  return rows()[id].label;
}
const std::vector<std::string>& Provider::required() const {
  return rows()[id].required;
}

// Goes by the order of required, not of the form. Amazon credentials holding client_id and
// partner_tag give "Credential Secret", the label of client_secret; a missing marketplace is not
// reported, as it is not required.
std::optional<std::string_view> Provider::missing_required(const json& creds) const {
  const Row& row = rows()[id];
  for (const std::string& key : row.required) {
    if (fs(creds, key)) continue;
    auto field = std::ranges::find(row.fields, std::string_view(key), &Field::key);
    // A required key with no form field is reported by its key, so the message still names
    // something. Both views point into the static row, not into creds.
    return field == row.fields.end() ? std::string_view(key) : field->label;
  }
  return std::nullopt;
}

std::string_view Provider::signup_url() const {
  return rows()[id].signup_url;
}

json Provider::fields() const {
  const Row& row = rows()[id];
  json out = json::array();
  for (const Field& f : row.fields) {
    // The select type is tested first, so a select is never shown as a password whatever the
    // secret table says about its key.
    const char* type = f.type == FieldType::select             ? "select"
                       : lib::is_affiliate_secret_field(f.key) ? "password"
                                                               : "text";
    json field = {{"key", f.key}, {"label", f.label}, {"type", type}};
    if (f.type == FieldType::select) {
      // A JSON object of this library keeps its keys sorted, so the table's order is lost:
      // "amazon.co.uk" comes first here, though the table starts with "amazon.nl".
      json options = json::object();
      for (const auto& [value, label] : row.marketplaces) options[std::string(value)] = label;
      field["options"] = std::move(options);
    }
    out.push_back(std::move(field));
  }
  return out;
}

// Follows the same rule as fields(), so both agree on what is masked. A key that is not in this
// network's form gives false, even if the store lists it as secret for another network.
bool Provider::is_secret(std::string_view field) const {
  for (const Field& f : rows()[id].fields)
    if (f.key == field) return f.type == FieldType::text && lib::is_affiliate_secret_field(field);
  return false;
}

// Built from the static table alone; no site and no stored credential enters it.
json providers_meta() {
  json out = json::array();
  for (const Provider& p : Provider::ALL)
    out.push_back({{"id", p.key()},
                   {"label", p.label()},
                   {"signup_url", p.signup_url()},
                   {"fields", p.fields()},
                   {"required", p.required()}});
  return out;
}

std::optional<json> configured_credentials(const json& site, const Provider& provider) {
  auto creds = credentials(site, provider.key());
  // Rejects both a network with nothing readable and one that lacks a required field. Optional
  // members, such as TradeTracker's affiliate_site_id, stay in the returned object.
  if (!creds || provider.missing_required(*creds)) return std::nullopt;
  return creds;
}

std::string chosen_provider(const json& site, const std::optional<std::string>& provider) {
  // An empty name counts as none given. Since no name is checked here, the result may be one that
  // Provider::parse does not know.
  if (provider && !provider->empty()) return *provider;
  return fs(settings_of(site), "masterfeed_provider").value_or("bolcom");
}

// Each network reads the settings anew, so settings stored as text are parsed ten times per call;
// keep the result rather than calling this in a loop.
std::vector<std::string> configured_providers(const json& site) {
  std::vector<std::string> out;
  for (const Provider& p : Provider::ALL)
    if (configured_credentials(site, p)) out.emplace_back(p.key());
  return out;
}

json load_site(db::Db& db, std::int64_t site_id) {
  std::optional<json> row;
  {
    // The lock is held for the query alone and released at the end of this block, before the error
    // is thrown or the row returned.
    auto lk = db.lock();
    row = db::row(lk, "SELECT * FROM sites WHERE id=?1", {site_id});
  }
  if (!row) throw Error("Site not found.");
  // Without the move the row would be copied, because the optional and the return value have
  // different types.
  return std::move(*row);
}

json settings_of(const json& site) {
  if (!site.is_object()) return nullptr;
  auto it = site.find("settings");
  if (it == site.end()) return nullptr;
  if (it->is_string()) {
    // Text that is valid JSON but not an object, such as "[]", is returned as it is, so callers
    // have to test for an object themselves.
    auto parsed = platform::read_json(it->get_ref<const std::string&>());
    return parsed.is_discarded() ? json(nullptr) : parsed;
  }
  if (it->is_object()) return *it;
  return nullptr;
}

std::optional<json> credentials(const json& site, std::string_view key) {
  // A local copy that must outlive the loop, since the iterators below point into it.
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
      // The prefix marks a sealed value; text without it is taken as stored in plain form.
      plain = text->rfind("enc:v1:", 0) == 0 ? secrets::open(*text) : *text;
    } catch (const std::exception&) {
      continue;  // a sealed value this key cannot open counts as missing
    }
    // Trimmed after opening, because blanks inside a sealed value show only then. A value of
    // blanks alone is left out and so counts as missing.
    std::string trimmed = platform::unicode::trim(plain);
    if (!trimmed.empty()) out[name] = trimmed;
  }
  // An entry such as {"client_id": "  "} ends up empty and is reported as no credentials at all.
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace affiliate

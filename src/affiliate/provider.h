#pragma once
// The ten affiliate networks and how a site's settings hold their credentials.
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/db.h"

namespace affiliate {

struct Provider {
  enum Id : std::uint8_t {
    bolcom,
    amazon,
    tradetracker,
    daisycon,
    awin,
    cj,
    ebay,
    rakuten,
    webgains,
    impact
  };
  Id id;

  static const std::array<Provider, 10> ALL;
  // Exact key only: no trimming, no case folding.
  static std::optional<Provider> parse(std::string_view key);

  std::string_view key() const;
  // The name the network goes by in messages.
  std::string_view label() const;
  // The credential fields a client cannot work without, in check order.
  const std::vector<std::string>& required() const;
  // The label, as the form shows it, of the first required field that `creds` leaves out or
  // blank; none when every one holds text.
  std::optional<std::string_view> missing_required(const nlohmann::json& creds) const;
  // The network's publisher sign-up page.
  std::string_view signup_url() const;
  // The credential form: {key, label, type} objects in form order, a select with its options.
  nlohmann::json fields() const;
  // Whether the network's form enters this field masked ("password").
  bool is_secret(std::string_view field) const;

  bool operator==(const Provider&) const = default;
};

// The ten provider descriptors of the credential forms, in registry order.
nlohmann::json providers_meta();

// The site row; "Site not found." or the database's text otherwise. Takes the lock itself.
nlohmann::json load_site(db::Db& db, std::int64_t site_id);
// The row's settings as JSON: parsed text (null when invalid), a copy of an object, else null.
nlohmann::json settings_of(const nlohmann::json& site);
// One network's credentials: each member that reads as non-blank text, opened when sealed and
// trimmed; none when nothing counts.
std::optional<nlohmann::json> credentials(const nlohmann::json& site, std::string_view key);
// The network's credentials when they hold every required field (the network is configured);
// none otherwise.
std::optional<nlohmann::json> configured_credentials(const nlohmann::json& site,
                                                     const Provider& provider);
// The network a call names, else the site's masterfeed, else Bol.com; not checked.
std::string chosen_provider(const nlohmann::json& site, const std::optional<std::string>& provider);
// The configured networks, in registry order.
std::vector<std::string> configured_providers(const nlohmann::json& site);

}  // namespace affiliate

#include "store/site_secrets.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/secrets.h"

namespace lib {
namespace {

using json = nlohmann::json;

// One secret inside the settings: at `where` (a JSON pointer), either an object holding the
// secret under `field`, an array of such objects whose entries are paired with the stored
// ones by `match` (else by position), or (`match` kEachMember) an object whose every member is
// such an object, paired with the stored one of the same name.
struct SecretRow {
  const char* where;
  std::span<const std::string_view> fields;
  const char* match;  // nullptr: `where` is one object
};

constexpr const char* kEachMember = "*";
constexpr std::array<std::string_view, 1> kToken = {"token"};
constexpr std::array<std::string_view, 1> kKeyFile = {"credentials"};

constexpr std::array<SecretRow, 3> kSecrets = {{
    {"/language_versions", kToken, "language"},
    {"/ga4", kKeyFile, nullptr},  // the analytics service account's key file
    {"/affiliate_apis", kAffiliateSecretFields, kEachMember},
}};

// Calls fn(secret, counterpart-or-null) for every text secret of `settings`, where the
// counterpart is the same secret of `other`.
void each_secret(json& settings, const json& other,
                 const std::function<void(json& secret, const json* before)>& fn) {
  if (!settings.is_object()) return;
  for (const SecretRow& row : kSecrets) {
    const json::json_pointer at(row.where);
    if (!settings.contains(at)) continue;
    json& place = settings[at];
    const json* old_place = other.is_object() && other.contains(at) ? &other[at] : nullptr;
    auto visit = [&](json& holder, const json* old_holder) {
      if (!holder.is_object()) return;
      for (std::string_view field : row.fields) {
        auto it = holder.find(field);
        if (it == holder.end() || !it->is_string()) continue;
        const json* before = nullptr;
        if (old_holder && old_holder->is_object()) {
          auto o = old_holder->find(field);
          if (o != old_holder->end() && o->is_string()) before = &*o;
        }
        fn(*it, before);
      }
    };
    if (!row.match) {
      visit(place, old_place);
      continue;
    }
    if (row.match == kEachMember) {
      if (!place.is_object()) continue;
      for (auto& [name, entry] : place.items()) {
        const json* counterpart = old_place && old_place->is_object() && old_place->contains(name)
                                      ? &(*old_place)[name]
                                      : nullptr;
        visit(entry, counterpart);
      }
      continue;
    }
    if (!place.is_array()) continue;
    const bool old_is_array = old_place && old_place->is_array();
    for (std::size_t i = 0; i < place.size(); ++i) {
      json& entry = place[i];
      const json* counterpart = nullptr;
      if (old_is_array) {
        if (entry.is_object() && entry.contains(row.match)) {
          for (const json& o : *old_place)
            if (o.is_object() && o.contains(row.match) && o[row.match] == entry[row.match]) {
              counterpart = &o;
              break;
            }
        }
        if (!counterpart && i < old_place->size()) counterpart = &(*old_place)[i];
      }
      visit(entry, counterpart);
    }
  }
}

std::string opened(const std::string& stored) {
  try {
    return secrets::open(stored);
  } catch (const std::exception&) {
    platform::log::ignored("a secret in the site settings could not be opened; it reads as empty");
    return "";
  }
}

}  // namespace

bool is_affiliate_secret_field(std::string_view field) {
  return std::ranges::find(kAffiliateSecretFields, field) != kAffiliateSecretFields.end();
}

bool is_secret_setting(std::string_view key) {
  return key.ends_with("_api_key");
}

json mask_settings_secrets(json settings) {
  each_secret(settings, json(), [](json& secret, const json*) {
    secret = secrets::mask(opened(secret.get<std::string>()));
  });
  return settings;
}

json open_settings_secrets(json settings) {
  each_secret(settings, json(),
              [](json& secret, const json*) { secret = opened(secret.get<std::string>()); });
  return settings;
}

namespace {

// Seals every secret of `in` against `old`; true when one changed.
bool seal_each(json& in, const json& old) {
  bool touched = false;
  each_secret(in, old, [&](json& secret, const json* before) {
    const std::string value = secret.get<std::string>();
    const std::string was = before ? before->get<std::string>() : "";
    // The stored value, or the mask of the secret it holds, coming back keeps it; a mask of
    // anything else is a new value like any other.
    std::string keep;
    if (!was.empty() && (value == was || value == secrets::mask(opened(was))))
      keep = was;
    else
      keep = value.empty() ? std::string() : secrets::seal(value);
    if (keep != value) touched = true;
    secret = keep;
  });
  return touched;
}

}  // namespace

std::string seal_settings_secrets(const std::string& incoming, const std::string& stored) {
  json in = platform::read_json(incoming);
  if (!in.is_object()) return incoming;
  return seal_each(in, platform::read_json(stored)) ? in.dump() : incoming;
}

json sealed_settings(json incoming, const json& stored) {
  seal_each(incoming, stored);
  return incoming;
}

}  // namespace lib

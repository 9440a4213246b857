#include "store/site_secrets.h"

#include <array>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/secrets.h"

namespace lib {
namespace {

using json = nlohmann::json;

// One row per secret: where it sits in the settings document.
constexpr std::array<const char*, 1> kSettingsSecrets = {"/ga4/credentials"};

// The string at the pointer, or nothing.
const json* text_at(const json& doc, const json::json_pointer& ptr) {
  if (!doc.is_object() || !doc.contains(ptr)) return nullptr;
  const json& v = doc.at(ptr);
  return v.is_string() ? &v : nullptr;
}

std::string opened(const std::string& stored) {
  try {
    return secrets::open(stored);
  } catch (const std::exception&) {
    platform::log::ignored("a settings secret could not be opened; it reads as empty");
    return "";
  }
}

}  // namespace

json mask_settings_secrets(json settings) {
  for (const char* path : kSettingsSecrets) {
    json::json_pointer ptr(path);
    if (const json* v = text_at(settings, ptr))
      settings[ptr] = secrets::mask(opened(v->get<std::string>()));
  }
  return settings;
}

std::string seal_settings_secrets(const std::string& incoming, const std::string& stored) {
  json in = platform::read_json(incoming);
  if (!in.is_object()) return incoming;
  json old = platform::read_json(stored);
  bool touched = false;
  for (const char* path : kSettingsSecrets) {
    json::json_pointer ptr(path);
    const json* v = text_at(in, ptr);
    if (!v) continue;
    const std::string value = v->get<std::string>();
    const json* was = text_at(old, ptr);
    const std::string before = was ? was->get<std::string>() : "";
    std::string keep;
    if (value == before || (!before.empty() && value == secrets::mask(opened(before))))
      keep = before;
    else
      keep = secrets::seal(value);
    if (keep != value) {
      in[ptr] = keep;
      touched = true;
    }
  }
  return touched ? in.dump() : incoming;
}

}  // namespace lib

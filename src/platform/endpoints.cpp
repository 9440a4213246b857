/*
 * Loads the endpoint overrides from the environment on first use and keeps them in one
 * mutex-guarded object that the accessors read through config(). Unusable settings lead to a
 * warning and the defaults, so callers need no error handling. Only reload_for_tests() replaces
 * the object afterwards.
 */
#include "platform/endpoints.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/json.h"

namespace platform::endpoints {
namespace {

// The default values mean no overrides. The transparent comparator lets base() search by
// string_view without building a string.
struct Config {
  std::map<std::string, std::string, std::less<>> base;
  std::vector<std::string> connect_to;
  std::optional<std::string> ca_file;
  std::chrono::milliseconds least_timeout{0};
};

// One line on stderr: there is no log file, and a broken seam must not stop the program.
void warn(const std::string& what) {
  std::fprintf(stderr, "QUILLORY_ENDPOINTS ignored: %s\n", what.c_str());
}

// Never returns null. Members or entries of the wrong type are skipped silently, so a negative or
// fractional least_timeout_ms leaves zero.
std::unique_ptr<Config> load() {
  auto config = std::make_unique<Config>();
  const char* env = std::getenv("QUILLORY_ENDPOINTS");
  if (!env) return config;
  std::string text = env;
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return config;
  // A leading brace marks inline JSON; anything else is taken as a file path.
  if (text[first] != '{') {
    std::ifstream in(text, std::ios::binary);
    if (!in) {
      warn("cannot read " + text);
      return config;
    }
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
  }
  auto doc = platform::read_json(text);
  // A parse failure is not an object either, so this one test catches both cases.
  if (!doc.is_object()) {
    warn(doc.is_discarded() ? "invalid JSON" : "not a JSON object");
    return config;
  }
  if (auto it = doc.find("base"); it != doc.end() && it->is_object()) {
    for (const auto& [key, value] : it->items())
      if (value.is_string()) config->base[key] = value.get<std::string>();
  }
  if (auto it = doc.find("connect_to"); it != doc.end() && it->is_array()) {
    for (const auto& entry : *it)
      if (entry.is_string()) config->connect_to.push_back(entry.get<std::string>());
  }
  if (auto it = doc.find("ca_file"); it != doc.end() && it->is_string() && !it->empty())
    config->ca_file = it->get<std::string>();
  // Past the range of milliseconds it means "no end", not a negative wrap.
  if (auto it = doc.find("least_timeout_ms"); it != doc.end() && it->is_number_unsigned())
    config->least_timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::min<std::uint64_t>(
        it->get<std::uint64_t>(), std::chrono::milliseconds::max().count())));
  return config;
}

std::mutex mutex;
std::unique_ptr<Config> current;

// Loading under the lock makes simultaneous first callers wait for a single load. The reference
// outlives the lock, which works because a loaded Config is not modified, only replaced by a
// reload.
const Config& config() {
  std::lock_guard lock(mutex);
  if (!current) current = load();
  return *current;
}

}  // namespace

std::optional<std::string> base(std::string_view service_key) {
  const auto& map = config().base;
  if (auto it = map.find(service_key); it != map.end()) return it->second;
  return std::nullopt;
}

const std::vector<std::string>& connect_to() {
  return config().connect_to;
}

std::optional<std::string> ca_file() {
  return config().ca_file;
}

std::chrono::milliseconds least_timeout() {
  return config().least_timeout;
}

// Calls load() directly, since config() would lock the same non-recursive mutex again. The old
// Config is destroyed here, so no other thread may still be reading it.
void reload_for_tests() {
  std::lock_guard lock(mutex);
  current = load();
}

}  // namespace platform::endpoints

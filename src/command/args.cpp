/*
 * Turns one call's JSON arguments into typed C++ values and words the errors for those that do not
 * fit. A typed getter finds its key through member() and hands the value to a read helper, both
 * inside guarded(). The helpers see only the value, so they throw a TypeError without a key;
 * guarded() then has fail() throw an Error that names the key and the command. Text is not parsed
 * as a number: "1" is refused where an integer is asked for.
 */
#include "command/args.h"

#include <fmt/format.h>

#include <limits>

#include "platform/error.h"

using json = nlohmann::json;

namespace command {
namespace {

// Not derived from std::exception, so handlers for that type miss it; guarded() has to catch it
// and turn it into an Error.
struct TypeError {
  std::string message;
};

// For a value of the wrong JSON kind; value_error is for the right kind outside its range.
[[noreturn]] void type_error(const json& v, const char* expected) {
  throw TypeError{fmt::format("invalid type: {}, expected {}", describe_json(v), expected)};
}

[[noreturn]] void value_error(const json& v, const char* expected) {
  throw TypeError{fmt::format("invalid value: {}, expected {}", describe_json(v), expected)};
}

std::int64_t read_i64(const json& v) {
  // is_number_integer() is also true for unsigned values: test those first.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // 9223372036854775807 is the largest value that fits; one more is reported as an invalid
    // value, not wrapped to a negative number.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      value_error(v, "i64");
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  type_error(v, "i64");
}

std::uint64_t read_u64(const json& v, const char* name, std::uint64_t max) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > max) value_error(v, name);
    return u;
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615 and let it
    // pass a 64-bit max.
    if (i < 0 || static_cast<std::uint64_t>(i) > max) value_error(v, name);
    return static_cast<std::uint64_t>(i);
  }
  type_error(v, name);
}

double read_f64(const json& v) {
  // Integers pass too, so 2 reads as 2.0; beyond 2^53 such a value may be rounded to a nearby
  // double.
  if (v.is_number()) return v.get<double>();
  type_error(v, "f64");
}

bool read_bool(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  type_error(v, "a boolean");
}

std::string read_string(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  type_error(v, "a string");
}

const json& read_array(const json& v) {
  if (!v.is_array()) type_error(v, "a sequence");
  return v;
}

}  // namespace

std::string describe_json(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case json::value_t::string:
      // By default dump() throws on invalid UTF-8; with replace, such a string can still be quoted
      // in the error text.
      return fmt::format("string {}", v.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Args::Args(std::string command, json args) : command_(std::move(command)), args_(std::move(args)) {}

void Args::fail(const std::string& key, const std::string& reason) const {
  throw Error(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason));
}

const json* Args::member(const std::string& key, bool required) const {
  const json* m = nullptr;
  if (args_.is_object()) {
    auto it = args_.find(key);
    if (it != args_.end()) m = &*it;
  }
  // Null counts as absent only for an optional key. A required key that holds null is returned,
  // and its reader then reports, for example, "invalid type: null, expected i64".
  if (!m || (!required && m->is_null())) {
    // fail() does not return, so a required lookup never yields nullptr and the getters can
    // dereference the result directly.
    if (required) fail(key, fmt::format("command {} missing required key {}", command_, key));
    return nullptr;
  }
  return m;
}

namespace {
// Only TypeError is caught, so the Error that member() throws for a missing key passes through
// unchanged. Nothing is returned after the catch because fail() always throws.
template <class F>
auto guarded(const Args& a, const std::string& key, F&& f) {
  try {
    return f();
  } catch (const TypeError& e) {
    a.fail(key, e.message);
  }
}
}  // namespace

std::int64_t Args::integer(const std::string& key) const {
  return guarded(*this, key, [&] { return read_i64(*member(key, true)); });
}
std::optional<std::int64_t> Args::opt_integer(const std::string& key) const {
  return guarded(*this, key, [&]() -> std::optional<std::int64_t> {
    auto m = member(key, false);
    if (!m) return std::nullopt;
    return read_i64(*m);
  });
}
std::uint64_t Args::count(const std::string& key) const {
  return guarded(*this, key, [&] {
    return read_u64(*member(key, true), "u64", std::numeric_limits<std::uint64_t>::max());
  });
}
double Args::number(const std::string& key) const {
  return guarded(*this, key, [&] { return read_f64(*member(key, true)); });
}
bool Args::boolean(const std::string& key) const {
  return guarded(*this, key, [&] { return read_bool(*member(key, true)); });
}
std::optional<bool> Args::opt_boolean(const std::string& key) const {
  return guarded(*this, key, [&]() -> std::optional<bool> {
    auto m = member(key, false);
    if (!m) return std::nullopt;
    return read_bool(*m);
  });
}
std::string Args::text(const std::string& key) const {
  return guarded(*this, key, [&] { return read_string(*member(key, true)); });
}
std::optional<std::string> Args::opt_text(const std::string& key) const {
  return guarded(*this, key, [&]() -> std::optional<std::string> {
    auto m = member(key, false);
    if (!m) return std::nullopt;
    return read_string(*m);
  });
}
std::vector<std::int64_t> Args::integers(const std::string& key) const {
  return guarded(*this, key, [&] {
    std::vector<std::int64_t> out;
    // One bad element fails the whole list: [1, "x"] gives an error for the key, not a list of
    // one.
    for (auto& v : read_array(*member(key, true))) out.push_back(read_i64(v));
    return out;
  });
}
std::vector<std::string> Args::texts(const std::string& key) const {
  return guarded(*this, key, [&] {
    std::vector<std::string> out;
    for (auto& v : read_array(*member(key, true))) out.push_back(read_string(v));
    return out;
  });
}
std::map<std::string, std::string> Args::text_map(const std::string& key) const {
  return guarded(*this, key, [&] {
    const json& m = *member(key, true);
    if (!m.is_object()) type_error(m, "a map");
    std::map<std::string, std::string> out;
    for (auto it = m.begin(); it != m.end(); ++it) out[it.key()] = read_string(it.value());
    return out;
  });
}
const json& Args::value(const std::string& key) const {
  // Nothing is converted here, so guarded() is not needed: the missing key is the one error. The
  // reference points into this Args and must not outlive it.
  return *member(key, true);
}
std::vector<json> Args::values(const std::string& key) const {
  return guarded(*this, key, [&] {
    const json& a = read_array(*member(key, true));
    return std::vector<json>(a.begin(), a.end());
  });
}
const json& Args::raw(const std::string& key) const {
  // Static, so the returned reference stays valid after the call; arguments that are not an object
  // also get this null.
  static const json null_value;
  if (args_.is_object()) {
    auto it = args_.find(key);
    if (it != args_.end()) return *it;
  }
  return null_value;
}

}  // namespace command

/*
 * Parses JSON text under a nesting limit and reads loosely shaped values without throwing on an
 * unexpected type. read_json_checked does the guarded parse and reports trouble through flags and
 * a discarded value; read_json and read_json_or_throw turn that result into a discarded value or
 * an exception. The remaining helpers work on values already parsed.
 */
#include "platform/json.h"

namespace platform {

JsonRead read_json_checked(std::string_view text, int max_depth) {
  JsonRead out;
  // Containers past the limit are dropped as they open, so nothing deep is ever built, copied
  // or destroyed (each of those recurses). The parser itself keeps its own stack.
  auto limit = [&out, max_depth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    using E = nlohmann::json::parse_event_t;
    // The outermost container opens at depth 0, so with max_depth 2 "[[1]]" passes and the third
    // bracket of "[[[1]]]" is dropped.
    if ((event == E::object_start || event == E::array_start) && depth >= max_depth) {
      out.too_deep = true;
      return false;
    }
    return true;
  };
  try {
    out.value = nlohmann::json::parse(text, limit, /*allow_exceptions=*/true);
  } catch (const nlohmann::json::out_of_range&) {
    // Set explicitly, since the untouched value would be null and look like the valid text "null".
    out.value = nlohmann::json(nlohmann::json::value_t::discarded);
    out.number_overflow = true;
  } catch (const nlohmann::json::exception&) {
    out.value = nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return out;
}

nlohmann::json read_json(std::string_view text, int max_depth) {
  JsonRead r = read_json_checked(text, max_depth);
  if (r.too_deep) return nlohmann::json(nlohmann::json::value_t::discarded);
  // A member is not moved implicitly on return; without the move the whole tree would be copied.
  return std::move(r.value);
}

nlohmann::json read_json_or_throw(std::string_view text, int max_depth) {
  JsonRead r = read_json_checked(text, max_depth);
  // Must come before the second parse below, which has no depth limit.
  if (r.too_deep)
    throw nlohmann::json::parse_error::create(
        101, 0, "nested deeper than " + std::to_string(max_depth) + " levels", nullptr);
  if (r.value.is_discarded()) return nlohmann::json::parse(text);  // throws the parser's error
  return std::move(r.value);
}

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> string_elements(const nlohmann::json& value) {
  std::vector<std::string> out;
  // Needed because iterating an object would visit its member values.
  if (!value.is_array()) return out;
  for (const auto& e : value)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

std::optional<std::vector<std::string>> string_array(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : value) {
    // One stray element voids the result: ["a", 1] gives nothing, while [] gives an empty list.
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

const nlohmann::json& member(const nlohmann::json& obj, std::string_view key) {
  // Static, so the reference returned for a missing member stays valid; a found one lives only as
  // long as obj.
  static const nlohmann::json null;
  if (!obj.is_object()) return null;
  auto it = obj.find(key);
  return it == obj.end() ? null : *it;
}

bool truthy(const nlohmann::json& value) {
  using kind = nlohmann::json::value_t;
  switch (value.type()) {
    case kind::boolean:
      return value.get<bool>();
    case kind::number_integer:
      return value.get<std::int64_t>() != 0;
    case kind::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case kind::number_float:
      return value.get<double>() != 0.0;
    case kind::string: {
      const auto& s = value.get_ref<const std::string&>();
      // Only these two texts are false; "false" and "0.0" count as true.
      return !s.empty() && s != "0";
    }
    case kind::array:
    case kind::object:
      return !value.empty();
    default:
      return false;
  }
}

}  // namespace platform

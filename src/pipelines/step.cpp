/*
 * Converts step lists between JSON and Step records, strict when reading and in a fixed layout
 * when writing. `read_steps_text` goes over the text twice, once into a DOM for the values and
 * once through DuplicateScan for repeated members, and `read_steps` joins both results by element
 * index. One bad step makes the whole list fail, except in `read_default_steps`, which leaves it
 * out.
 */
#include "pipelines/step.h"

#include <fmt/format.h>

#include <set>

#include "command/table.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/log.h"

using json = nlohmann::json;

namespace flow {
namespace {

[[noreturn]] void invalid_type(const json& v, const char* expected) {
  throw Error(fmt::format("invalid type: {}, expected {}", command::describe_json(v), expected));
}

std::string want_string(const json& v) {
  if (!v.is_string()) invalid_type(v, "a string");
  return v.get<std::string>();
}

// Finds, per element of the array at `path` (object members from the top; empty for a top-level
// array), the first of the five step members that the text gives twice. The DOM parser keeps
// only the last of a repeated key, so this looks at events.
class DuplicateScan : public json::json_sax_t {
 public:
  explicit DuplicateScan(std::vector<std::string> path = {}) : path_(std::move(path)) {}
  std::vector<std::string> duplicates;  // per element; "" when none

  // Returning true from an event keeps the parser going; scalars only matter when they are
  // elements of the step array.
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    // Has to come before the push: an element is recognised while the step array is still the
    // innermost container, and one level deeper the test fails.
    if (at_element()) begin_element();
    push(Container::object);
    return true;
  }
  bool key(string_t& name) override {
    keys_.back() = name;
    // The depth is the path's objects, the step array and the element itself, so for an empty path
    // it is 2. Members inside a config lie deeper and may repeat names such as "id". The element
    // is the innermost container, hence one less for `in_steps`. Only the first repeated name is
    // kept.
    if (stack_.size() == path_.size() + 2 && in_steps(stack_.size() - 1) && known(name) &&
        !seen_.insert(name).second && duplicates.back().empty())
      duplicates.back() = name;
    return true;
  }
  bool end_object() override {
    pop();
    return true;
  }
  bool start_array(std::size_t) override {
    if (at_element()) begin_element();
    push(Container::array);
    return true;
  }
  bool end_array() override {
    pop();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) override {
    // Ends the scan; entries collected up to that point remain.
    return false;
  }

 private:
  enum class Container { array, object };
  void push(Container c) {
    stack_.push_back(c);
    // Arrays get an unused empty name too, so that both vectors share the same indexes.
    keys_.emplace_back();
  }
  void pop() {
    stack_.pop_back();
    keys_.pop_back();
  }
  // Whether the first `depth` open containers lead along the path to the step array.
  bool in_steps(std::size_t depth) const {
    // The depth test comes first and keeps the index into `stack_` in range. For the path
    // {"steps"}, the containers must be an object whose current member is "steps", then an array.
    if (depth != path_.size() + 1 || stack_[path_.size()] != Container::array) return false;
    for (std::size_t i = 0; i < path_.size(); ++i)
      if (stack_[i] != Container::object || keys_[i] != path_[i]) return false;
    return true;
  }
  bool at_element() const { return stack_.size() == path_.size() + 1 && in_steps(stack_.size()); }
  void begin_element() {
    // Scalar elements get an entry as well; without it, the entries after them would shift against
    // the array.
    duplicates.emplace_back();
    seen_.clear();
  }
  bool value() {
    if (at_element()) begin_element();
    return true;
  }
  static bool known(const std::string& name) {
    // Other names may repeat freely, since `read_step` ignores them.
    return name == "id" || name == "type" || name == "label" || name == "enabled" ||
           name == "config";
  }
  std::vector<std::string> path_;
  std::vector<Container> stack_;
  std::vector<std::string> keys_;  // per open container, its current member name
  std::set<std::string> seen_;
};

json step_object(const Step& s) {
  return json{{"id", s.id},
              {"type", s.type},
              {"label", s.label},
              {"enabled", s.enabled},
              {"config", s.config}};
}

std::string dump(const json& v) {
  // By default, dump throws on invalid UTF-8; with `replace`, bad bytes become the replacement
  // character and the list can still be written.
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// Unknown members are ignored, and absent optional ones keep the defaults of Step. A config of any
// JSON type is accepted here; `normalize_steps` later turns a non-object into an empty object.
Step read_step(const json& value) {
  if (!value.is_object()) invalid_type(value, "struct Step");
  Step step;
  bool has_id = false, has_type = false;
  for (const auto& [name, v] : value.items()) {
    if (name == "id") {
      step.id = want_string(v);
      has_id = true;
    } else if (name == "type") {
      step.type = want_string(v);
      has_type = true;
    } else if (name == "label") {
      step.label = want_string(v);
    } else if (name == "enabled") {
      if (!v.is_boolean()) invalid_type(v, "a boolean");
      step.enabled = v.get<bool>();
    } else if (name == "config") {
      step.config = v;
    }
  }
  // With both members missing, the message names `id`.
  if (!has_id) throw Error("missing field `id`");
  if (!has_type) throw Error("missing field `type`");
  return step;
}

std::vector<Step> read_steps(const json& value, const std::vector<std::string>& duplicates) {
  if (!value.is_array()) invalid_type(value, "a sequence");
  std::vector<Step> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Checked before the element is read, so a repeated member is reported ahead of a wrong type
    // in the same step. A shorter or empty `duplicates` simply skips the check.
    if (i < duplicates.size() && !duplicates[i].empty())
      throw Error(fmt::format("duplicate field `{}`", duplicates[i]));
    out.push_back(read_step(value[i]));
  }
  return out;
}

std::vector<std::string> repeated_step_members(std::string_view text,
                                               std::vector<std::string> path) {
  DuplicateScan scan(std::move(path));
  json::sax_parse(text, &scan);
  return std::move(scan.duplicates);
}

std::vector<Step> read_steps_text(std::string_view text) {
  json value;
  try {
    // Parser exceptions become Error, the type the other failures in this function have. The
    // duplicate scan follows only once the text has parsed.
    value = platform::read_json_or_throw(text);
  } catch (const json::exception& e) {
    throw Error(e.what());
  }
  return read_steps(value, repeated_step_members(text, {}));
}

std::vector<Step> read_default_steps(const std::vector<json>& values) {
  std::vector<Step> out;
  for (const auto& v : values) {
    try {
      out.push_back(read_step(v));
    } catch (const Error&) {
      platform::log::ignored("an unreadable default step is left out");
    }
  }
  return out;
}

std::string write_steps_text(const std::vector<Step>& steps) {
  // Appended piece by piece into one buffer: a long list otherwise builds a temporary string per
  // step and moves the growing text around.
  std::string out = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    if (i) out += ',';
    // Members keep this order in the stored text, whereas a json object sorts its keys by name.
    // `dump` adds the quotes and escapes.
    out += "{\"id\":";
    out += dump(s.id);
    out += ",\"type\":";
    out += dump(s.type);
    out += ",\"label\":";
    out += dump(s.label);
    out += ",\"enabled\":";
    out += s.enabled ? "true" : "false";
    out += ",\"config\":";
    out += dump(s.config);
    out += '}';
  }
  out += ']';
  return out;
}

json write_steps_json(const std::vector<Step>& steps) {
  // Starts as an array, so an empty list gives [] and not null.
  json out = json::array();
  for (const auto& s : steps) out.push_back(step_object(s));
  return out;
}

}  // namespace flow

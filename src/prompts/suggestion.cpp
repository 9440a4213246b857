// Reading a stored article suggestion into its record.
#include <cmath>
#include <limits>

#include "platform/error.h"
#include "prompts/cluster_prompts.h"

using json = nlohmann::json;

namespace cluster_prompts {
namespace {

// Held in 64 bits so that wider input is compared before the cast: 4294967296 is refused instead
// of wrapping to 0.
constexpr std::uint64_t kMaxWords = std::numeric_limits<std::uint32_t>::max();

// The order is a contract with the switch in read_field, and for the array form it is also the
// position in the input. A new name needs a case with the same index and a new count in the length
// error below.
constexpr const char* kFields[] = {"id",
                                   "title",
                                   "focus_keyword",
                                   "search_intent",
                                   "content_intent",
                                   "description",
                                   "estimated_word_count",
                                   "article_type",
                                   "status"};

[[noreturn]] void fail(const char* field, const json& v, const char* expected) {
  throw Error(std::string("invalid ") + v.type_name() + " in `" + field + "`, expected " +
              expected);
}

// A null text counts as absent: the front-end writes null for a cleared field.
void read_text(std::string& out, const char* field, const json& v) {
  if (v.is_null()) return;
  if (!v.is_string()) fail(field, v, "a string");
  out = v.get<std::string>();
}

// Models answer word counts as integers, integral floats (1800.0) or digit strings.
std::uint32_t read_words(const json& v) {
  const char* field = "estimated_word_count";
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > kMaxWords) fail(field, v, "a u32");
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  }
  // is_number_integer() is also true for unsigned values, so the branch above has to come first. A
  // non-negative number stored as signed still lands here and passes if it fits.
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < 0 || static_cast<std::uint64_t>(i) > kMaxWords) fail(field, v, "a u32");
    return static_cast<std::uint32_t>(i);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // All tests run before the cast, because converting a double outside the target range is
    // undefined. 1800.0 passes; 1800.5 fails since its floor is 1800.
    if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > static_cast<double>(kMaxWords))
      fail(field, v, "a u32");
    return static_cast<std::uint32_t>(d);
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    // 4294967295 has ten digits, so the limit keeps n at 9999999999 or less, far from overflowing
    // 64 bits. Leading zeros count towards the ten; a sign, space or decimal point fails in the
    // loop.
    if (s.empty() || s.size() > 10) fail(field, v, "a u32");
    std::uint64_t n = 0;
    for (char c : s) {
      if (c < '0' || c > '9') fail(field, v, "a u32");
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > kMaxWords) fail(field, v, "a u32");
    return static_cast<std::uint32_t>(n);
  }
  // Booleans, arrays, objects and null end here, so a null word count is an error although a null
  // text is not.
  fail(field, v, "a u32");
}

void read_field(Suggestion& s, std::size_t index, const json& v) {
  switch (index) {
    case 0:
      return read_text(s.id, kFields[0], v);
    case 1:
      return read_text(s.title, kFields[1], v);
    case 2:
      return read_text(s.focus_keyword, kFields[2], v);
    case 3:
      return read_text(s.search_intent, kFields[3], v);
    case 4:
      return read_text(s.content_intent, kFields[4], v);
    case 5:
      return read_text(s.description, kFields[5], v);
    case 6:
      s.estimated_word_count = read_words(v);
      return;
    case 7:
      return read_text(s.article_type, kFields[7], v);
    case 8:
      return read_text(s.status, kFields[8], v);
  }
}

}  // namespace

// Objects are matched by key and unknown keys are ignored; arrays are matched by position, and a
// short one leaves the remaining members at their initial values. The first bad value throws, so
// no half-read record is returned.
Suggestion read_suggestion(const json& value) {
  Suggestion s;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it)
      for (std::size_t i = 0; i < std::size(kFields); ++i)
        if (it.key() == kFields[i]) read_field(s, i, it.value());
    return s;
  }
  if (value.is_array()) {
    // read_field does nothing for an index above 8, so without this test surplus elements would be
    // dropped silently.
    if (value.size() > std::size(kFields))
      throw Error("invalid length " + std::to_string(value.size()) +
                  ", expected a suggestion of at most 9 fields");
    for (std::size_t i = 0; i < value.size(); ++i) read_field(s, i, value[i]);
    return s;
  }
  throw Error(std::string("invalid type: ") + value.type_name() + ", expected a suggestion");
}

}  // namespace cluster_prompts

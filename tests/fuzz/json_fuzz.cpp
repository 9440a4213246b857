// libFuzzer target for the JSON reader of received and stored text: any input reads or is
// discarded, nothing deeper than the limit is built, and what was read writes out as valid
// UTF-8 that reads back to the same text.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/json.h"
#include "platform/unicode.h"

namespace {

using fuzz_check::check;

// Bounded by the reader's limit, so the recursion stays shallow.
int depth(const nlohmann::json& v) {
  if (!v.is_structured()) return 0;
  int deepest = 0;
  for (const auto& child : v) deepest = std::max(deepest, depth(child));
  return deepest + 1;
}

void read_with(std::string_view input, int max_depth) {
  platform::JsonRead r = platform::read_json_checked(input, max_depth);
  if (r.value.is_discarded()) {
    // The strict form agrees: it throws the parser's error.
    bool threw = false;
    try {
      (void)platform::read_json_or_throw(input, max_depth);
    } catch (const nlohmann::json::parse_error&) {
      threw = true;
    } catch (const nlohmann::json::out_of_range&) {
      threw = r.number_overflow;
    }
    check(threw, "discarded text read by read_json_or_throw");
    return;
  }
  check(depth(r.value) <= max_depth, "value deeper than the limit");
  check(r.too_deep || !platform::read_json(input, max_depth).is_discarded(),
        "read_json discards what read_json_checked read");
  const std::string text = platform::json_text(r.value);
  check(platform::unicode::valid_utf8(text) == text, "written JSON is not valid UTF-8");
  const nlohmann::json again = platform::read_json(text, max_depth);
  check(!again.is_discarded(), "written JSON does not read back");
  check(platform::json_text(again) == text, "written JSON reads back to another text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  read_with(input, platform::kMaxJsonDepth);
  read_with(input, 4);  // a small limit meets the cut on every nested input
  return 0;
}

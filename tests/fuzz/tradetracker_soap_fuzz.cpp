// libFuzzer target for the TradeTracker SOAP answer with its fault: any input gives items or
// throws Error; a fault's text is "TradeTracker: " and valid UTF-8, only an answer with a Fault
// element gives one, and every item serialises as JSON.
#include <cstdint>
#include <string>
#include <string_view>

#include "affiliate/readers.h"
#include "fuzz_check.h"
#include "platform/error.h"
#include "platform/unicode.h"

using fuzz_check::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& item : affiliate::tt_items(input)) {
      const std::string text = item.dump();  // throws on a text that is not UTF-8
      check(!text.empty(), "empty item");
      (void)affiliate::tt_additional(item, "EAN");
    }
  } catch (const Error& e) {
    const std::string_view what = e.what();
    check(platform::unicode::valid_utf8(what) == what, "error text is not valid UTF-8");
    constexpr std::string_view kFault = "TradeTracker: ";
    if (what.substr(0, kFault.size()) == kFault) {
      check(input.find("Fault") != std::string_view::npos, "a fault without a Fault element");
      // what() ends at a NUL byte (which XML forbids anyway), so only text without one is whole.
      const std::string_view message = what.substr(kFault.size());
      if (input.find('\0') == std::string_view::npos) {
        check(!message.empty(), "a fault with no text");
        check(platform::unicode::trim(message) == message, "fault text not trimmed");
      }
    }
  }
  return 0;
}

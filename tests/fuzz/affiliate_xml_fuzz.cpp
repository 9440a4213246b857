// libFuzzer target for the tolerant XML reader: any input either reads or fails with one of the
// reader's own errors, and what reads converts to JSON of valid UTF-8; nothing crashes or
// overflows the stack.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "affiliate/xml.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string decoded = affiliate::decode_entities(input);
  if (input.find('&') == std::string_view::npos && decoded != input) {
    std::fprintf(stderr, "decoding changed a text without references\n");
    std::abort();
  }
  try {
    affiliate::Node root = affiliate::parse_xml(input);
    (void)affiliate::node_value(root).dump();  // throws on a text that is not UTF-8
    (void)root.find("item");
  } catch (const Error&) {
    // Malformed input: the reader's own error text.
  }
  return 0;
}

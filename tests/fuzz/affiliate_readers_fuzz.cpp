// libFuzzer target for the network answers read without the network: the Rakuten search answer,
// the TradeTracker SOAP items with their conversion, the Awin product feed and the Awin feed
// list. Any input reads or fails with a reader's own error; nothing crashes, the limits hold, and
// the texts read are valid UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "affiliate/readers.h"
#include "platform/error.h"
#include "platform/unicode.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  try {
    auto rakuten = affiliate::rakuten_parse(input);
    for (const auto& p : rakuten.products) {
      check(p.provider == "rakuten", "rakuten provider");
      for (const auto* text : {&p.title, &p.description, &p.currency})
        check(platform::unicode::valid_utf8(*text) == *text, "rakuten text not UTF-8");
    }
  } catch (const affiliate::XmlTooDeep&) {
    // Nesting past the reader's bound: the one error of this reader.
  }

  try {
    for (const auto& item : affiliate::tt_items(input)) {
      (void)item.dump();  // throws on a text that is not UTF-8
      auto p = affiliate::tt_normalize(item);
      check(!p.currency.empty(), "tradetracker currency");
      (void)affiliate::tt_additional(item, "EAN");
    }
  } catch (const Error&) {
    // A fault or unreadable XML: the reader's own error text.
  }

  auto feed = affiliate::awin_parse_csv(input);
  check(feed.size() <= 1000, "awin feed over 1000 products");
  for (const auto& p : feed) check(!p.ean || !p.ean->empty(), "awin empty ean");

  for (const auto& c : affiliate::awin_feed_list(input))
    check(!c.has_children, "awin feed with children");
  return 0;
}

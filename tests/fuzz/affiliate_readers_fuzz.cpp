// libFuzzer target for the network answers read without the network: the Rakuten search answer,
// the TradeTracker SOAP items with their conversion, the Awin product feed and the Awin feed
// list. Any input reads or fails with a reader's own error; nothing crashes, and the limits hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "affiliate/readers.h"
#include "platform/error.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  auto rakuten = affiliate::rakuten_parse(input);
  for (const auto& p : rakuten.products) check(p.provider == "rakuten", "rakuten provider");

  try {
    for (const auto& item : affiliate::tt_items(input)) {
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

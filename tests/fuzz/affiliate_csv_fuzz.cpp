// libFuzzer target for the CSV reader and the price-text reader over every field it yields.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "affiliate/feed.h"
#include "affiliate/values.h"

// The data has no terminating NUL, so its size travels with it in the view.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (char delimiter : {',', ';', '\t'}) {
    for (const auto& row : affiliate::parse_csv(input, delimiter)) {
      // Each row must have at least one field; abort makes libFuzzer report the input.
      if (row.empty()) {
        std::fprintf(stderr, "a row without fields\n");
        std::abort();
      }
      for (const auto& field : row) {
        auto v = affiliate::php_float(field);
        // Text may yield no price, and infinity passes; only NaN is ruled out.
        if (v && std::isnan(*v)) {
          std::fprintf(stderr, "a price read as NaN\n");
          std::abort();
        }
      }
    }
  }
  return 0;
}

// libFuzzer target for the article sanitiser: whatever the input, the output must hold no
// <script and, parsed again, no event attribute, removed element or script URL; and what the
// quick test passes unparsed, the parser's pass must give back unchanged. Input refused as too
// costly to parse is no finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/sanitize.h"
#include "platform/error.h"
#include "sanitize_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string out;
  try {
    out = sanitize::article_html(input);
  } catch (const Error&) {
    return 0;
  }
  std::string problem = sanitize_oracle::violation(out);
  if (!problem.empty()) {
    std::fprintf(stderr, "sanitiser output rejected: %s\n--- output\n%s\n---\n", problem.c_str(),
                 out.c_str());
    std::abort();
  }
  if (sanitize::plainly_clean(input) && sanitize::parsed_article_html(input) != input) {
    std::fprintf(stderr, "the quick test passed what the parser changes\n");
    std::abort();
  }
  return 0;
}

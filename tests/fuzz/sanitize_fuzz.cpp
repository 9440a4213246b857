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
  // Stopped at an allocation the input picks, the parse is refused or gives the same output.
  size_t budget = 0;
  for (char c : input.substr(0, 16)) budget = budget * 31 + static_cast<unsigned char>(c);
  budget %= 64 * 1024;
  try {
    if (sanitize::parsed_article_html(input, budget) != sanitize::parsed_article_html(input)) {
      std::fprintf(stderr, "a parse within its budget gave another output\n");
      std::abort();
    }
  } catch (const Error&) {
  }
  if (sanitize::plainly_clean(input) && sanitize::parsed_article_html(input) != input) {
    std::fprintf(stderr, "the quick test passed what the parser changes\n");
    std::abort();
  }
  return 0;
}

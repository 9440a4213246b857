// libFuzzer target for what site setup reads off a fetched home page: the page's text and the
// platform found in the page and its headers. The input is the page, then after the first blank
// line "name: value" header lines. Nothing throws; text read from valid UTF-8 stays valid UTF-8;
// the platform is one of the known answers with evidence exactly when it is known.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "onboarding/site_setup.h"
#include "platform/unicode.h"

namespace {

using fuzz_check::check;

platform::http::Pairs header_lines(std::string_view rest) {
  platform::http::Pairs headers;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string value(line.substr(colon + 1));
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
    headers.emplace_back(std::string(line.substr(0, colon)), std::move(value));
  }
  return headers;
}

bool known_platform(const std::string& p) {
  if (p.rfind("unsupported:", 0) == 0) return p.size() > 12;
  return p == "shopify" || p == "wordpress" || p == "laravel" || p == "unknown";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto blank = input.find("\n\n");
  const std::string_view page = input.substr(0, blank);
  const platform::http::Pairs headers =
      header_lines(blank == std::string_view::npos ? std::string_view() : input.substr(blank + 2));

  const std::string text = site_setup::page_text(page);
  if (platform::unicode::valid_utf8(page) == page)
    check(platform::unicode::valid_utf8(text) == text, "page text of UTF-8 is not UTF-8");
  check(platform::unicode::trim(text) == text, "page text not trimmed");

  const auto [platform_name, evidence] = site_setup::classify_platform(page, headers);
  check(known_platform(platform_name), "unknown platform answer");
  check((platform_name == "unknown") == evidence.empty(), "evidence does not match the answer");
  check(evidence.size() <= 1, "more than one piece of evidence");
  return 0;
}

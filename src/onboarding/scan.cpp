/*
 * Reads a few pages of the typed site and condenses them into one short text. site_scan_website
 * fetches the paths of SCAN_PAGES in turn, lets page_text reduce each successful reply to its
 * title, description and visible text, and stops once enough is collected. Pages that fail are
 * passed over, but a scan that gathers nothing ends in an error.
 */
#include <chrono>

#include "html/cleanup.h"
#include "onboarding/site_setup.h"
#include "platform/error.h"
#include "platform/regex.h"
#include "platform/strings.h"
#include "platform/unicode.h"

namespace site_setup {

namespace {

constexpr std::chrono::seconds kScanTimeout{12};
// Compared with size(), so in bytes; the limits below go through platform::unicode instead.
constexpr std::size_t kKeepAboveBytes = 80;
constexpr std::size_t kExcerpt = 3000;
constexpr std::size_t kEnoughChars = 5500;
constexpr std::size_t kResultChars = 6000;

constexpr std::string_view kRemoved[] = {"script", "style", "nav",      "footer",
                                         "header", "aside", "noscript", "svg"};

std::string first_group(const platform::regex::Regex& re, std::string_view html) {
  auto m = re.find(html);
  return m ? platform::unicode::trim(m->str(1)) : std::string();
}

}  // namespace

std::string page_text(std::string_view html) {
  using platform::regex::Regex;
  static const Regex title(R"(<title[^>]*>(.*?)</title>)",
                           platform::regex::icase | platform::regex::dotall);
  static const Regex description(
      R"(<meta[^>]+name=["']description["'][^>]+content=["']([^"']*)["'])",
      platform::regex::icase | platform::regex::dotall);
  static const Regex spaces(R"(\s+)");

  std::string work(html);
  // Whole elements go before the tags do, because dropping only the tags would leave script and
  // style text in the body.
  for (std::string_view t : kRemoved) work = html::remove_elements(work, t, " ");
  std::string body = html::replace_tags(work, " ");
  for (auto [entity, plain] : {std::pair<std::string_view, std::string_view>{"&nbsp;", " "},
                               {"&amp;", "&"},
                               {"&quot;", "\""},
                               {"&#39;", "'"}})
    body = platform::strings::replace_all(body, entity, plain);
  // Runs after the entities are replaced, so that spaces made from "&nbsp;" collapse too.
  body = platform::unicode::trim(spaces.replace_all(body, " "));

  // Title and description are searched in the untouched html, since body has lost its tags. The
  // outer trim removes the empty lines left when either is missing.
  return platform::unicode::trim(first_group(title, html) + "\n" + first_group(description, html) +
                                 "\n" + body);
}

std::string site_scan_website(std::string_view domain) {
  const std::string host = normalize_domain(domain);
  if (host.empty()) throw Error("Fill in the domain first");
  std::string collected;
  for (std::string_view path : SCAN_PAGES) {
    const std::string url = "https://" + host + std::string(path);
    auto req = site_request(url, kScanTimeout);
    req.accept_encoding = false;
    try {
      auto response = platform::http::send(req);
      if (response.ok()) {
        std::string text = page_text(response.decoded_text());
        if (text.size() > kKeepAboveBytes)
          collected += "\n--- " + url + " ---\n" + platform::unicode::substr(text, 0, kExcerpt);
      }
    } catch (const std::exception&) {
      // A page that cannot be fetched is left out.
    }
    // Two full excerpts of 3000 characters already pass 5500, so the later paths are then not
    // requested.
    if (platform::unicode::length(collected) > kEnoughChars) break;
  }
  if (platform::unicode::trim(collected).empty())
    throw Error("Could not read that website. Check the domain, or fill in the answers by hand.");
  return platform::unicode::substr(collected, 0, kResultChars);
}

}  // namespace site_setup

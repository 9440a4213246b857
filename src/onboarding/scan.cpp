#include <chrono>

#include "onboarding/site_setup.h"
#include "platform/error.h"
#include "platform/regex.h"
#include "platform/strings.h"
#include "platform/unicode.h"

namespace site_setup {

namespace {

constexpr std::chrono::seconds kScanTimeout{12};
constexpr std::size_t kKeepAboveBytes = 80;
constexpr std::size_t kExcerpt = 3000;
constexpr std::size_t kEnoughChars = 5500;
constexpr std::size_t kResultChars = 6000;

constexpr std::string_view kRemoved[] = {"script", "style", "nav",      "footer",
                                         "header", "aside", "noscript", "svg"};

using platform::strings::ascii_lower;

// Every "<tag" … nearest "</tag>" becomes one space, case-insensitively. One forward pass:
// once an opener has no closing tag after it, no later opener has one either.
std::string remove_elements(std::string html, std::string_view tag) {
  const std::string open = "<" + std::string(tag);
  const std::string close = "</" + std::string(tag) + ">";
  const std::string lower = ascii_lower(html);
  std::string out;
  out.reserve(html.size());
  std::size_t from = 0;
  while (true) {
    std::size_t start = lower.find(open, from);
    if (start == std::string::npos) break;
    std::size_t end = lower.find(close, start + open.size());
    if (end == std::string::npos) break;
    out.append(html, from, start - from);
    out += ' ';
    from = end + close.size();
  }
  out.append(html, from, std::string::npos);
  return out;
}

std::string replace_all(std::string text, std::string_view what, std::string_view with) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size()) {
    out.append(text, from, at - from);
    out += with;
  }
  out.append(text, from, std::string::npos);
  return out;
}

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
  static const Regex tag(R"(<[^>]+>)");
  static const Regex spaces(R"(\s+)");

  std::string work(html);
  for (std::string_view t : kRemoved) work = remove_elements(std::move(work), t);
  std::string body = tag.replace_all(work, " ");
  for (auto [entity, plain] : {std::pair<std::string_view, std::string_view>{"&nbsp;", " "},
                               {"&amp;", "&"},
                               {"&quot;", "\""},
                               {"&#39;", "'"}})
    body = replace_all(std::move(body), entity, plain);
  body = platform::unicode::trim(spaces.replace_all(body, " "));

  return platform::unicode::trim(first_group(title, html) + "\n" + first_group(description, html) +
                                 "\n" + body);
}

std::string site_scan_website(std::string_view domain) {
  const std::string host = normalize_domain(domain);
  if (host.empty()) throw Error("Fill in the domain first");
  std::string collected;
  for (std::string_view path : SCAN_PAGES) {
    const std::string url = "https://" + host + std::string(path);
    platform::http::Request req;
    req.url = url;
    req.timeout = kScanTimeout;
    req.user_agent = std::string(kUserAgent);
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
    if (platform::unicode::length(collected) > kEnoughChars) break;
  }
  if (platform::unicode::trim(collected).empty())
    throw Error("Could not read that website. Check the domain, or fill in the answers by hand.");
  return platform::unicode::substr(collected, 0, kResultChars);
}

}  // namespace site_setup

/*
 * Turns source references in article HTML into links in three separate passes. resolve_inner
 * searches the web for each placeholder and picks an address, verify_inner swaps fact markers for
 * links to the numbered research results, and sweep_sources links mentions of given sources in the
 * running text. All three accept addresses through parse_url and build their anchors with link.
 * The first two work on a copy of the article and write the new HTML back with set_content.
 */
#include "refine/refine_sources.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "html/escape.h"
#include "platform/log.h"
#include "platform/regex.h"
#include "platform/strings.h"
#include "platform/unicode.h"
#include "refine/refine_search.h"

namespace rx = platform::regex;
namespace uc = platform::unicode;

namespace refine {
namespace {

using platform::strings::ascii_lower;

// The host without its leading "www." (all of them).
std::string_view without_www(std::string_view host) {
  while (host.substr(0, 4) == "www.") host.remove_prefix(4);
  return host;
}

// The host's first label after any "www.": "www.rivm.nl" gives "rivm".
std::string brand_of(const ParsedUrl& url) {
  std::string_view host = without_www(url.host);
  return std::string(host.substr(0, host.find('.')));
}

// Escapes the address but not the text: callers must pass text_html already fit for HTML, either
// escaped or cut from the article's own markup.
std::string link(std::string_view url, std::string_view text_html) {
  return fmt::format("<a href=\"{}\" target=\"_blank\" rel=\"noopener nofollow\">{}</a>",
                     html::escape_attribute(url), text_html);
}

const rx::Regex& placeholder_pattern() {
  // <source\s+name=["']([^"']+)["']\s+query=["']([^"']+)["']\s*/?\s*>(?:</source>)? written
  // with possessive runs and one white-space run before the slash: the same matches, but a
  // long run of white space without a closing ">" no longer backtracks quadratically.
  static const rx::Regex re(
      R"re((?i)<source\s++name=["']([^"']++)["']\s++query=["']([^"']++)["']\s*+(?:/\s*+)?>(?:</source>)?)re");
  // Group 1 is the name and group 2 the query, in that fixed order; a tag with the two attributes
  // swapped does not match and stays in the HTML.
  return re;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  std::string trimmed = uc::trim(text);
  std::string_view s = trimmed;
  std::size_t sep = s.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  ParsedUrl url;
  url.scheme = ascii_lower(s.substr(0, sep));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  std::string_view rest = s.substr(sep + 3);
  // Any of the three characters ends the authority, so a host followed directly by "?q=1" still
  // splits, with path "/" and query "?q=1".
  std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // Cut at the last "@", so an earlier "@" within the user information cannot end up in the host.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  url.authority = uc::to_lower(authority);
  url.host = url.authority.substr(0, url.authority.find(':'));
  // Catches an authority that is only a port: ":8080" leaves nothing before the colon.
  if (url.host.empty()) return std::nullopt;
  std::string_view remainder = end == std::string_view::npos ? "" : rest.substr(end);
  // The fragment goes first; otherwise a "?" after the "#" would be read as the start of the
  // query.
  remainder = remainder.substr(0, remainder.find('#'));
  std::size_t q = remainder.find('?');
  url.path = std::string(remainder.substr(0, q));
  if (url.path.empty()) url.path = "/";
  if (q != std::string_view::npos) url.query = std::string(remainder.substr(q));
  return url;
}

std::size_t path_depth(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return 0;
  std::size_t depth = 0;
  std::string_view path = url->path;
  // Empty segments add nothing: "/a//b/" counts "a" and "b" and gives 2, while "/" gives 0.
  for (std::size_t i = 0; i < path.size();) {
    std::size_t next = path.find('/', i);
    if (next == std::string_view::npos) next = path.size();
    if (next > i) ++depth;
    i = next + 1;
  }
  return depth;
}

std::vector<SourcePair> find_placeholders(std::string_view html) {
  std::vector<SourcePair> pairs;
  for (const auto& m : placeholder_pattern().find_all(html)) pairs.emplace_back(m.str(1), m.str(2));
  return pairs;
}

std::string strip_placeholders(std::string_view html) {
  return placeholder_pattern().replace_all(
      html, [](const rx::Match& m) { return html::escape_text(m.str(1)); });
}

std::string apply_resolutions(std::string_view html, const Resolutions& map) {
  return placeholder_pattern().replace_all(html, [&](const rx::Match& m) {
    // The lookup needs the same two strings that find_placeholders took from the match. A pair
    // stored without a URL and a pair not in the map both fall back to the escaped name.
    auto it = map.find({m.str(1), m.str(2)});
    if (it != map.end() && it->second) return link(*it->second, html::escape_text(m.str(1)));
    return html::escape_text(m.str(1));
  });
}

std::optional<std::string> pick_source_url(const std::string& name,
                                           const std::vector<std::string>& urls) {
  if (urls.empty()) return std::nullopt;
  std::string key;
  for (char c : name) {
    c = ascii_lower(c);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
  }
  const std::string prefix = key.substr(0, 5);
  // A key of one or two characters would turn up in too many unrelated hosts, so such names go
  // straight to the choice by depth.
  if (key.size() >= 3)
    for (const auto& url : urls) {
      // Skips home pages. A depth of at least 1 also proves that the address parses, which the
      // dereference of parsed below relies on.
      if (path_depth(url) < 1) continue;
      auto parsed = parse_url(url);
      std::string host(without_www(parsed->host));
      std::erase(host, '.');
      if (host.find(prefix) != std::string::npos) return url;
    }
  // The first address with two or more segments wins, then the first with one. Depths above 2
  // count alike: for depths 1, 2 and 4 in that order, the second address is returned.
  for (std::size_t depth : {2, 1})
    for (const auto& url : urls)
      if (path_depth(url) >= depth) return url;
  return urls.front();
}

json resolve_inner(const RefineCtx& ctx, const json& article) {
  const std::string html = article_content(article);
  json copy = article;
  auto pairs = find_placeholders(html);
  if (pairs.empty()) return copy;
  const std::string key = ctx.serper_key ? uc::trim(*ctx.serper_key) : "";
  // A key of blanks counts as no key; the placeholders must still go, because the tags are not
  // meant for readers.
  if (key.empty()) {
    set_content(copy, strip_placeholders(html));
    return copy;
  }
  Resolutions map;
  for (const auto& pair : pairs) {
    // A repeated pair is searched once. Pairs that found nothing are in the map too, so they are
    // not tried again.
    if (map.count(pair)) continue;
    std::vector<std::string> urls;
    try {
      for (const json& result : serper_search(ctx, key, pair.first + " " + pair.second, 5))
        // Only an http(s) address with a host may become a link.
        if (std::string url = vs(result, "link"); parse_url(url)) urls.push_back(std::move(url));
    } catch (const std::exception&) {
      platform::log::ignored("a failed search leaves the source as its name");
    }
    // Reached after a failed search as well: urls is then empty, the pick gives nothing and the
    // placeholder becomes plain text.
    map[pair] = pick_source_url(pair.first, urls);
  }
  set_content(copy, apply_resolutions(html, map));
  return copy;
}

namespace {

// The label is plain text and is escaped only when the link is written.
struct Fact {
  std::string url;  // accepted by parse_url
  std::string label;
};

std::string fact_label(const json& result, const ParsedUrl& url) {
  static const rx::Regex separator("[\u2014|\u2013\\-:]");
  std::string title = vs(result, "title");
  // Cuts at the first separator, even a hyphen inside a word: "E-bike test" leaves "E", which is
  // under three characters, so the brand from the host is used instead.
  if (auto m = separator.find(title)) title.resize(m->start());
  title = uc::trim(title);
  if (std::size_t n = uc::length(title); n >= 3 && n <= 60) return title;
  return uc::to_lower(brand_of(url));
}

// Numbered from 1 across the entries' results; a result without a usable address has no link.
std::vector<std::optional<Fact>> fact_table(const json& article) {
  std::vector<std::optional<Fact>> facts;
  json data = article.is_object() ? article.value("research_data", json()) : json();
  for (const json& entry : va(data, "sources"))
    for (const json& result : va(entry, "results")) {
      // An unusable address still takes a slot. Dropping it would shift the numbers after it, and
      // [F3] would link to the fourth result.
      std::string url = vs(result, "url");
      auto parsed = parse_url(url);
      if (parsed)
        facts.push_back(Fact{url, fact_label(result, *parsed)});
      else
        facts.push_back(std::nullopt);
    }
  return facts;
}

// Reads an ASCII number; other digits (the pattern's \d takes any script) do not read.
std::optional<std::size_t> marker_number(std::string_view digits) {
  std::size_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Keeps n * 10 + 9 within size_t, so an overlong number gives nothing instead of wrapping
    // round to a small index that exists.
    if (n > (SIZE_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

}  // namespace

json verify_inner(const json& article) {
  const std::string html = article_content(article);
  const auto facts = fact_table(article);
  // The marker is "\s*\[F(\d+)\]"; the white space before it is taken by walking back from each
  // "[F", which keeps long runs of white space linear.
  static const rx::Regex marker(R"(\[F(\d+)\])");
  std::string out;
  out.reserve(html.size());
  // End of the input already handled. The walk back stops here, so it never reaches into the
  // previous marker.
  std::size_t copied = 0;
  for (const auto& m : marker.find_all(html)) {
    std::size_t start = m.start();
    while (start > copied) {
      // Steps back over UTF-8 continuation bytes to the start of the character, so a white space
      // of several bytes, such as a no-break space, is decoded whole.
      std::size_t prev = start - 1;
      while (prev > copied && (static_cast<unsigned char>(html[prev]) & 0xC0) == 0x80) --prev;
      if (!uc::is_whitespace(uc::decode(html, prev).cp)) break;
      start = prev;
    }
    out.append(html, copied, start - copied);
    copied = m.end();
    auto n = marker_number(m.str(1));
    // The range test comes before the index because markers count from 1: [F0] would otherwise
    // wrap below zero. A linked marker gets one space back in place of the white space removed,
    // while "text [F99]." with fewer facts becomes "text.".
    if (n && *n >= 1 && *n <= facts.size() && facts[*n - 1])
      out += " " + link(facts[*n - 1]->url, html::escape_text(facts[*n - 1]->label));
  }
  out.append(html, copied, std::string::npos);
  json copy = article;
  set_content(copy, out);
  return copy;
}

namespace {

// Whether the text before `at` leaves an <a ...> open (ASCII case-insensitive).
bool inside_link(std::string_view html, std::size_t at) {
  std::string_view before = html.substr(0, at);
  auto rfind_ci = [&](std::string_view what) -> std::size_t {
    if (before.size() < what.size()) return std::string_view::npos;
    // Starts at the last position where the text fits and ends after index 0 without unsigned
    // wrap: with 10 bytes and a 4-byte text, the first i tested is 6.
    for (std::size_t i = before.size() - what.size() + 1; i-- > 0;) {
      bool same = true;
      for (std::size_t k = 0; k < what.size() && same; ++k)
        same = ascii_lower(before[i + k]) == what[k];
      if (same) return i;
    }
    return std::string_view::npos;
  };
  // The blank after the "a" keeps tags such as abbr and article from counting as links.
  std::size_t open = rfind_ci("<a ");
  if (open == std::string_view::npos) return false;
  std::size_t close = rfind_ci("</a>");
  return close == std::string_view::npos || close < open;
}

// Whether `at` stands between a tag's "<" and its ">".
bool inside_tag(std::string_view html, std::size_t at) {
  // Position 0 is handled apart because at - 1 would wrap; nothing can stand before it.
  std::size_t lt = html.rfind('<', at == 0 ? 0 : at - 1);
  if (at == 0 || lt == std::string_view::npos) return false;
  std::size_t gt = html.rfind('>', at - 1);
  return gt == std::string_view::npos || gt < lt;
}

std::vector<std::string> candidates_of(const std::string& name, const ParsedUrl& url) {
  // Tried in this order: the full name, the part before its first separator, then the brand from
  // the host. "Name - Extra" therefore also matches a bare "Name".
  std::vector<std::string> out{name};
  static const rx::Regex separator("\\s*[-\u2013|:]\\s*");
  if (auto m = separator.find(name)) out.push_back(name.substr(0, m->start()));
  std::string brand = uc::to_lower(brand_of(url));
  if (uc::length(brand) >= 3) {
    auto first = uc::decode(brand, 0);
    // Uses the decoded length of the first character so that a multi-byte letter is not split.
    // "rivm" becomes "Rivm", which still finds "RIVM" because the sweep ignores case.
    brand = uc::to_upper(brand.substr(0, first.len)) + brand.substr(first.len);
    if (std::find(out.begin(), out.end(), brand) == out.end()) out.push_back(brand);
  }
  return out;
}

}  // namespace

SweepResult sweep_sources(std::string html, const std::vector<json>& sources) {
  SweepResult result;
  for (const json& source : sources) {
    const std::string url = vs(source, "url"), name = vs(source, "name"),
                      claim = vs(source, "claim");
    if (url.empty() || name.empty()) continue;
    auto parsed = parse_url(url);
    if (!parsed) continue;  // only http(s) addresses become links
    const std::string href = html::escape_attribute(url);
    // An address with "&" stands in an attribute in escaped form, so both spellings are looked
    // for. A source already present is neither added nor reported missing.
    if (html.find(url) != std::string::npos ||
        (href != url && html.find(href) != std::string::npos))
      continue;

    bool placed = false;
    for (const std::string& candidate : candidates_of(name, *parsed)) {
      if (uc::length(candidate) < 2) continue;
      std::optional<rx::Match> m;
      try {
        // The candidate is escaped so that dots or brackets in a name match literally, and the
        // word boundaries keep it from matching inside a longer word.
        rx::Regex word("\\b" + rx::escape(candidate) + "\\b", rx::icase);
        m = word.find(html);
      } catch (const std::exception&) {
        continue;
      }
      if (!m) continue;
      // Linking inside an anchor or inside a tag's attributes would break the HTML.
      if (inside_link(html, m->start()) || inside_tag(html, m->start())) continue;
      // The matched text is already the article's HTML, so it goes in unescaped and keeps its
      // case. The match offsets no longer fit html afterwards, hence the break.
      html.replace(m->start(), m->end() - m->start(), link(url, m->str()));
      ++result.added;
      placed = true;
      break;
    }
    if (!placed) result.missing.push_back({{"claim", claim}, {"name", name}, {"url", url}});
  }
  result.html = std::move(html);
  return result;
}

}  // namespace refine

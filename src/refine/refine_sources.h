#pragma once
// Source links in article HTML: the <source name query /> placeholders the writer leaves
// (resolved by web search), the [F n] fact markers (linked from the research results) and the
// sweep that links a source's first mention. Only http(s) addresses with a host become links,
// and every inserted address and text is escaped for HTML.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "refine/refine.h"

namespace refine {

struct ParsedUrl {
  std::string scheme;     // "http" or "https"
  std::string authority;  // host and port, lower-cased, without user information
  std::string host;       // never empty
  std::string path;       // "/" when the address has none
  std::string query;      // from "?" on, or ""
};

// http and https addresses with a host; anything else gives nothing.
std::optional<ParsedUrl> parse_url(std::string_view text);
// Non-empty path segments; 0 when the text does not parse.
std::size_t path_depth(std::string_view url);

using SourcePair = std::pair<std::string, std::string>;  // (name, query)
using Resolutions = std::map<SourcePair, std::optional<std::string>>;

std::vector<SourcePair> find_placeholders(std::string_view html);
// Every placeholder becomes its (escaped) name.
std::string strip_placeholders(std::string_view html);
// Every placeholder becomes a link when its pair has a URL, else its name.
std::string apply_resolutions(std::string_view html, const Resolutions& map);
// The most specific result on the source's own domain, else the deepest, else the first.
std::optional<std::string> pick_source_url(const std::string& name,
                                           const std::vector<std::string>& urls);

// The article with its placeholders resolved: one search per distinct pair; without a
// web-search key, plain names. Never fails.
json resolve_inner(const RefineCtx& ctx, const json& article);
// The article with its [F n] markers linked to the n-th research result; unknown markers go.
json verify_inner(const json& article);

struct SweepResult {
  std::string html;
  int added = 0;
  std::vector<json> missing;  // {"claim", "name", "url"} of the sources not placed
};
// Links the first free mention of each source ({"name", "url", "claim"}) to its address.
SweepResult sweep_sources(std::string html, const std::vector<json>& sources);

}  // namespace refine

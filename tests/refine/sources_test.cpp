/*
 * Checks the text functions that turn source mentions in article HTML into links. Placeholders are
 * found, then either reduced to their name or replaced through a map from (name, query) to an
 * address. The URL tests cover how an address is parsed and which search result is chosen for a
 * name, and the later tests cover numbered fact markers and the sweep that links plain mentions.
 * The functions get literal input and return their result, so no test depends on another or on a
 * store or server.
 */
#include <gtest/gtest.h>

#include "refine/refine_sources.h"

namespace {

using json = nlohmann::json;
using refine::SourcePair;

TEST(SourcePlaceholders, WhatThePatternRecognises) {
  struct Case {
    std::string html;
    std::vector<SourcePair> pairs;
  };
  // A value ends at the first quote of either kind, so name="X' gives X. Name must come before
  // query and must not be empty, and a tag without its closing > is no match. Repeats are reported
  // twice, so callers that want unique pairs must remove duplicates themselves.
  const Case cases[] = {
      {"<source name=\"CBS\" query=\"cbs energie\" />", {{"CBS", "cbs energie"}}},
      {"<SOURCE Name='Nibud' QUERY='budget'></source>", {{"Nibud", "budget"}}},
      {"<source name=\"X' query='y\"/>", {{"X", "y"}}},
      {"<source\n name=\"A\"\tquery=\"b\" / >", {{"A", "b"}}},
      {"<source query=\"q\" name=\"N\" />", {}},
      {"<source name=\"\" query=\"q\" />", {}},
      {"<source name=\"A\" query=\"b\"", {}},
      {"<source name=\"A\" query=\"1\"/><source name=\"A\" query=\"1\"/>",
       {{"A", "1"}, {"A", "1"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(refine::find_placeholders(c.html), c.pairs) << c.html;

  // A closing tag is taken only right after the placeholder.
  EXPECT_EQ(refine::strip_placeholders("a <source name=\"R&D\" query=\"q\"/></source> b "
                                       "<source name=\"C\" query=\"q\"/> </source>"),
            "a R&amp;D b C </source>");
  // Without a placeholder the text comes back byte for byte; the existing &amp; must not be
  // escaped a second time.
  const std::string untouched = "<p>No placeholders &amp; <b>tags</b></p>";
  EXPECT_EQ(refine::strip_placeholders(untouched), untouched);
}

TEST(SourcePlaceholders, ResolutionsBecomeEscapedLinks) {
  // The key is the pair of name and query as they stand in the placeholder, unescaped. A nullopt
  // value stands for a pair that has no address.
  refine::Resolutions map = {{{"A\"<b>", "q"}, "https://a.nl/x?y=1&z=\"2\""},
                             {{"B", "q"}, std::nullopt}};
  EXPECT_EQ(refine::apply_resolutions("<source name='A\"<b>' query=\"q\"/>", map),
            "<source name='A\"<b>' query=\"q\"/>");  // a quote inside a value is no placeholder
  map[{"A<b>", "q"}] = "https://a.nl/x?y=1&z=\"2\"";
  // Three outcomes in one string: A<b> has an address and becomes a link, B is mapped to nullopt,
  // and C is not in the map at all. The last two both shrink to the bare name. Escaping happens on
  // output, in the label as well as in the href.
  EXPECT_EQ(refine::apply_resolutions("1 <source name=\"A<b>\" query=\"q\"/> 2 <source "
                                      "name=\"B\" query=\"q\"/> 3 <source name=\"C\" query=\"q\"/>",
                                      map),
            "1 <a href=\"https://a.nl/x?y=1&amp;z=&quot;2&quot;\" target=\"_blank\" "
            "rel=\"noopener nofollow\">A&lt;b&gt;</a> 2 B 3 C");
}

TEST(SourceUrls, ParseUrl) {
  // Only an http or https address with a host is accepted in these cases. The javascript form with
  // // matters, because it has the shape of a real address and must fail on its scheme.
  EXPECT_FALSE(refine::parse_url("ftp://example.com/a"));
  EXPECT_FALSE(refine::parse_url("example.com/a"));
  EXPECT_FALSE(refine::parse_url("https:///path"));
  EXPECT_FALSE(refine::parse_url("javascript://alert(1)//x"));
  EXPECT_FALSE(refine::parse_url("javascript:alert(1)"));

  // Surrounding blanks and the user:pw part are dropped, and scheme and host are lowercased while
  // the path keeps its case. The port stays in authority but not in host, so host can be compared
  // with a name.
  auto u = refine::parse_url("  HTTPS://user:pw@WWW.Example.COM:8080/A/b?q=1#frag ");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->authority, "www.example.com:8080");
  EXPECT_EQ(u->host, "www.example.com");
  EXPECT_EQ(u->path, "/A/b");
  EXPECT_EQ(u->query, "?q=1");

  // The fragment is cut off before the query is looked for, so the ?y after # is not a query. An
  // empty path becomes "/".
  auto bare = refine::parse_url("http://a.nl#x?y");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->path, "/");
  EXPECT_EQ(bare->query, "");
}

TEST(SourceUrls, PathDepth) {
  // Depth counts the non-empty path segments: //x//y/ gives 2, and slashes in the query do not
  // count. Input that does not parse gives 0 and no error.
  const std::pair<std::string, std::size_t> cases[] = {
      {"https://a.nl", 0},        {"https://a.nl/", 0},       {"https://a.nl/x", 1},
      {"https://a.nl/x/", 1},     {"https://a.nl//x//y/", 2}, {"https://a.nl/x?y=/z/w", 1},
      {"mailto:someone@a.nl", 0}, {"not a url", 0},
  };
  for (const auto& [url, depth] : cases) EXPECT_EQ(refine::path_depth(url), depth) << url;
}

TEST(SourceUrls, PickSourceUrl) {
  struct Case {
    std::string name;
    std::vector<std::string> urls;
    std::optional<std::string> expected;
  };
  // The choice falls through in steps: own host with a path, then two or more segments, then one
  // segment, then simply the first address. For Nobody with a.nl, b.nl/x and c.nl/y nothing has
  // two segments, so b.nl/x wins; with only bare hosts a.nl is returned. Only an empty list gives
  // nullopt.
  const Case cases[] = {
      {"CBS", {}, std::nullopt},
      // The domain pass: the first result on the source's own host that has a path.
      {"CBS",
       {"https://nos.nl/a/b", "https://www.cbs.nl", "https://www.cbs.nl/nieuws",
        "https://cbs.nl/x/y"},
       "https://www.cbs.nl/nieuws"},
      // Five characters of the name are enough; punctuation and accents are dropped.
      {"Milieu Centraal",
       {"https://x.nl/a/b", "https://www.milieucentraal.nl/energie"},
       "https://www.milieucentraal.nl/energie"},
      // A two-letter name skips the domain pass: the first result with two segments wins.
      {"EU", {"https://eu.eu/a", "https://b.nl/x/y"}, "https://b.nl/x/y"},
      {"Nobody", {"https://a.nl", "https://b.nl/x", "https://c.nl/y"}, "https://b.nl/x"},
      {"Nobody", {"https://a.nl", "https://b.nl/"}, "https://a.nl"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refine::pick_source_url(c.name, c.urls), c.expected) << c.name;
}

// Wraps the results as an article's research data with one query, so result number n in the list
// is the one that marker [Fn] points to, counting from 1.
json research(const json& results) {
  return {{"research_data",
           {{"queries", {"q"}}, {"sources", {{{"query", "q"}, {"results", results}}}}}}};
}

TEST(FactMarkers, LinksKnownNumbersAndDropsTheRest) {
  // Each result tests one label or address rule: a title cut at " - " gives NVWA, a 70-character
  // title is replaced by rivm from the host, a javascript address makes its marker vanish, and a
  // quote in an address must be escaped so it cannot end the href.
  json results = json::array({
      {{"title", "NVWA - Voedselveiligheid en meer"}, {"url", "https://www.nvwa.nl/a"}},
      {{"title", std::string(70, 'x')}, {"url", "https://www.rivm.nl/b?x=1&y=2"}},
      {{"title", "Short"}, {"url", "javascript:alert(1)"}},
      {{"title", "A <b> \"tag\""}, {"url", "http://a.nl/\"onmouseover=x"}},
  });
  json article = research(results);
  article["content"] =
      "Eerst[F1] dan \t [F2]. Weg [F3] en [F9] en [F0]; raar [F\u0661] en [f1]. [F4]";
  json out = refine::verify_inner(article);
  const std::string a = "\" target=\"_blank\" rel=\"noopener nofollow\">";
  EXPECT_EQ(out["content"],
            "Eerst <a href=\"https://www.nvwa.nl/a" + a +
                "NVWA</a> dan <a href=\"https://www.rivm.nl/b?x=1&amp;y=2" + a +
                "rivm</a>. Weg en en; raar en [f1]. <a href=\"http://a.nl/&quot;onmouseover=x" + a +
                "A &lt;b&gt; \"tag\"</a>");
  EXPECT_EQ(out["research_data"], article["research_data"]);

  // With no research data no number can be known, so the markers go from both content fields.
  json none = {{"content", "a [F1] b"}, {"article_content", "a [F1] b"}};
  json cleared = refine::verify_inner(none);
  EXPECT_EQ(cleared["content"], "a b");
  EXPECT_EQ(cleared["article_content"], "a b");
}

TEST(SourceSweep, PlacesFirstFreeMentions) {
  struct Case {
    std::string name;
    std::string html;
    std::vector<json> sources;
    std::string expected;
    int added;
    // Sources the sweep could not place, for a later step to handle. A source without a claim is
    // listed with an empty one, and sources skipped as unusable or already linked do not appear
    // here.
    std::vector<json> missing;
  };
  const std::string a = "\" target=\"_blank\" rel=\"noopener nofollow\">";
  const Case cases[] = {
      {"name in text, case kept",
       "<p>Het cbs meldt dit.</p>",
       {{{"name", "CBS"}, {"url", "https://www.cbs.nl/x"}, {"claim", "c"}}},
       "<p>Het <a href=\"https://www.cbs.nl/x" + a + "cbs</a> meldt dit.</p>",
       1,
       {}},
      {"address already present: skipped, not missing",
       "<p><a href=\"https://www.cbs.nl/x\">bron</a> CBS</p>",
       {{{"name", "CBS"}, {"url", "https://www.cbs.nl/x"}}},
       "<p><a href=\"https://www.cbs.nl/x\">bron</a> CBS</p>",
       0,
       {}},
      {"long name, then its part before the dash, then the brand",
       "<p>Volgens het RIVM is dat zo.</p>",
       {{{"name", "Rijksinstituut voor Volksgezondheid en Milieu - RIVM"},
         {"url", "https://www.rivm.nl/a?b=1&c=2"}}},
       "<p>Volgens het <a href=\"https://www.rivm.nl/a?b=1&amp;c=2" + a + "RIVM</a> is dat zo.</p>",
       1,
       {}},
      {"only inside a link or a longer word: missing",
       "<p><a href=\"/x\">Nibud tips</a> en Nibudgids</p>",
       {{{"name", "Nibud"}, {"url", "https://nibud.nl/y"}, {"claim", "budget"}}},
       "<p><a href=\"/x\">Nibud tips</a> en Nibudgids</p>",
       0,
       {{{"claim", "budget"}, {"name", "Nibud"}, {"url", "https://nibud.nl/y"}}}},
      {"first match inside a tag's attribute is passed over",
       "<p><img alt=\"CBS grafiek\"> CBS</p>",
       {{{"name", "CBS"}, {"url", "https://cbs.nl/z"}}},
       "<p><img alt=\"CBS grafiek\"> CBS</p>",
       0,
       {{{"claim", ""}, {"name", "CBS"}, {"url", "https://cbs.nl/z"}}}},
      {"same address twice: the second is skipped",
       "<p>CBS en Statline</p>",
       {{{"name", "CBS"}, {"url", "https://cbs.nl/s"}},
        {{"name", "Statline"}, {"url", "https://cbs.nl/s"}}},
       "<p><a href=\"https://cbs.nl/s" + a + "CBS</a> en Statline</p>",
       1,
       {}},
      {"unusable sources are skipped",
       "<p>Evil and Empty</p>",
       {{{"name", "Evil"}, {"url", "javascript:alert(1)"}},
        {{"name", ""}, {"url", "https://e.nl/"}},
        "not an object"},
       "<p>Evil and Empty</p>",
       0,
       {}},
  };
  // The three results are checked together because they must agree: a placed source raises added
  // and is absent from missing, and when nothing is placed the HTML must come back unchanged.
  for (const auto& c : cases) {
    auto r = refine::sweep_sources(c.html, c.sources);
    EXPECT_EQ(r.html, c.expected) << c.name;
    EXPECT_EQ(r.added, c.added) << c.name;
    EXPECT_EQ(r.missing, c.missing) << c.name;
  }
}

}  // namespace

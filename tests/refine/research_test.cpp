#include "refine/refine_search.h"
#include "refine/research.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;

TEST(SerperCountry, FromCountryElseLanguage) {
  struct Case {
    std::string country, language, gl;
  };
  const Case cases[] = {
      {"BE ", "nl", "be"}, {"", "pt", "br"},    {"  ", "nl", "nl"}, {"", "PT", "us"},
      {"", "nl-NL", "us"}, {"", "sv", "us"},    {"", "", "us"},     {"", "it", "it"},
      {"Fr", "de", "fr"},
  };
  for (const auto& c : cases) {
    flow::RefineCtx ctx;
    ctx.country = c.country;
    ctx.language = c.language;
    EXPECT_EQ(refine::serper_gl(ctx), c.gl) << c.country << "/" << c.language;
  }
}

TEST(FactSheet, EntriesAndNotice) {
  EXPECT_EQ(refine::build_fact_sheet(json::array()),
            "No verified research available. Use qualitative language only \u2014 no invented "
            "statistics.");
  json sources = {{{"query", "q"}, {"results", {{{"title", "T"}, {"url", "U"}, {"snippet", "S"}}}}},
                  {{"query", 4}, {"results", {{{"title", "T2"}, {"snippet", "S2"}}}}}};
  EXPECT_EQ(refine::build_fact_sheet(sources),
            "RESEARCH SOURCES (from Serper \u2014 real web snippets for inspiration):\n\n"
            "--- Topic: \"q\" ---\n\u2022 T\n  (URL: U)\n  \"S\"\n\n"
            "--- Topic: \"\" ---\n\u2022 T2\n  (URL: )\n  \"S2\"\n\n"
            "\nHow to use: weave these facts naturally into your article. When citing, use "
            "<source name=\"X\" query=\"Y\" /> placeholder \u2014 pipeline will resolve to real URL.");
}

}  // namespace

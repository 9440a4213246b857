#include <gtest/gtest.h>

#include "pipelines/pipelines.h"

namespace {

using json = nlohmann::json;

json entry(const std::string& type) {
  for (const auto& e : flow::catalog())
    if (e["type"] == type) return e;
  ADD_FAILURE() << "no entry " << type;
  return json();
}

TEST(Catalog, SixteenTypesInOrderWithTheirFields) {
  const json cat = flow::catalog();
  ASSERT_TRUE(cat.is_array());
  const std::vector<std::string> types = {"research",
                                          "competitors",
                                          "product_research",
                                          "write",
                                          "rewrite",
                                          "seo_review",
                                          "eeat_review",
                                          "tailored_rewrite",
                                          "resolve_sources",
                                          "final_polish",
                                          "ensure_product_blocks",
                                          "clean_html",
                                          "validate_links",
                                          "images",
                                          "custom_llm",
                                          "http_request"};
  const std::vector<std::size_t> field_counts = {1, 1, 1, 9, 3, 2, 2, 2, 2, 2, 0, 0, 0, 1, 8, 7};
  const std::vector<int> llm_calls = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0};
  ASSERT_EQ(cat.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(cat[i]["type"], types[i]);
    EXPECT_EQ(cat[i]["fields"].size(), field_counts[i]) << types[i];
    EXPECT_EQ(cat[i]["llm_calls"], llm_calls[i]) << types[i];
    EXPECT_EQ(cat[i].size(), 6u);
  }
  EXPECT_EQ(flow::known_step_types(), types);
  EXPECT_EQ(flow::catalog(), cat);
}

TEST(Catalog, EntriesSerialiseExactly) {
  EXPECT_EQ(entry("validate_links").dump(),
            R"j({"fields":[],"group":"Cleanup","help":"Keeps working links (rel=\"nofollow )j"
            R"j(noopener\") and removes broken ones.","label":"Check external links",)j"
            R"j("llm_calls":0,"type":"validate_links"})j");
  EXPECT_EQ(entry("rewrite").dump(),
            R"j({"fields":[{"help":"Added to the step's prompt. Leave empty for the default )j"
            R"j(behaviour.","key":"extra_instructions","label":"Extra instructions for this )j"
            R"j(step","type":"textarea"},{"key":"provider","label":"AI provider (empty = your )j"
            R"j(default)","options":["","anthropic","openai"],"type":"select"},{"key":"model",)j"
            R"j("label":"Model (empty = default)","type":"text"}],"group":"Writing","help":)j"
            R"j("Rewrites a rejected article using the feedback.","label":"Rewrite with )j"
            R"j(feedback","llm_calls":1,"type":"rewrite"})j");
  EXPECT_EQ(entry("images").dump(),
            R"j({"fields":[{"help":"continue = keep the previous version and go on","key":)j"
            R"j("on_error","label":"If this step fails","options":["continue","stop"],"type":)j"
            R"j("select"}],"group":"Media","help":"Featured and in-article images (Pixabay )j"
            R"j(first, then OpenAI).","label":"Create images","llm_calls":0,"type":"images"})j");
  json custom = entry("custom_llm")["fields"];
  EXPECT_EQ(custom[2].dump(),
            "{\"help\":\"content = replaces the article HTML \xc2\xb7 json = merges "
            "title/content/excerpt/meta fields \xc2\xb7 variable = stores it for later steps\","
            "\"key\":\"output\",\"label\":\"What to do with the answer\",\"options\":[\"content\","
            "\"json\",\"variable\"],\"type\":\"select\"}");
  EXPECT_EQ(custom[4].dump(),
            R"j({"default":0.5,"key":"temperature","label":"Creativity (0-1)","type":"number"})j");
  json http = entry("http_request")["fields"];
  EXPECT_EQ(http[3]["help"], R"j(e.g. {"title": "{{title}}", "html": "{{content}}"})j");
  EXPECT_EQ(http[0]["options"], json::array({"POST", "GET", "PUT"}));
  EXPECT_EQ(http[4]["label"], "Store the response in variable");
  EXPECT_EQ(entry("custom_llm")["help"],
            "Write your own prompt. Use {{content}}, {{title}}, {{focus_keyword}}, {{research}}, "
            "{{language}} and results of earlier steps as {{your_variable}}.");
}

TEST(Catalog, OnlySixFieldsCarryDefaults) {
  std::vector<std::string> with_default;
  for (const auto& e : flow::catalog())
    for (const auto& f : e["fields"])
      if (f.contains("default"))
        with_default.push_back(e["type"].get<std::string>() + "." + f["key"].get<std::string>() +
                               "=" + f["default"].dump());
  EXPECT_EQ(with_default, (std::vector<std::string>{
                              "write.temperature=0.7", "write.use_style_library=true",
                              "write.use_learned_rules=true", "write.use_knowledge_library=true",
                              "write.use_internal_links=true", "custom_llm.temperature=0.5"}));
  json write = entry("write")["fields"];
  std::vector<std::string> keys;
  for (const auto& f : write) keys.push_back(f["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"temperature", "system_override", "extra_instructions",
                                            "use_style_library", "use_learned_rules",
                                            "use_knowledge_library", "use_internal_links",
                                            "provider", "model"}));
  EXPECT_EQ(entry("final_polish")["label"], "Final polish");
  EXPECT_EQ(entry("ensure_product_blocks")["label"], "Product blocks check");
}

}  // namespace

#include <utility>

#include "pipelines/pipelines.h"

using json = nlohmann::json;

namespace flow {
namespace {

json field(const char* key, const char* label, const char* type) {
  return json{{"key", key}, {"label", label}, {"type", type}};
}

json with(json f, const char* member, json value) {
  f[member] = std::move(value);
  return f;
}

json extra_instructions() {
  return with(field("extra_instructions", "Extra instructions for this step", "textarea"), "help",
              "Added to the step's prompt. Leave empty for the default behaviour.");
}
json provider() {
  return with(field("provider", "AI provider (empty = your default)", "select"), "options",
              json::array({"", "anthropic", "openai"}));
}
json model() {
  return field("model", "Model (empty = default)", "text");
}
json on_error() {
  return with(with(field("on_error", "If this step fails", "select"), "help",
                   "continue = keep the previous version and go on"),
              "options", json::array({"continue", "stop"}));
}

json entry(const char* type, const char* label, const char* group, int llm_calls, const char* help,
           json fields) {
  return json{{"type", type},           {"label", label}, {"group", group},
              {"llm_calls", llm_calls}, {"help", help},   {"fields", std::move(fields)}};
}

json build() {
  json write_fields = json::array({
      with(field("temperature", "Creativity (0-1)", "number"), "default", 0.7),
      field("system_override", "Replace the system prompt (advanced)", "textarea"),
      extra_instructions(),
      with(field("use_style_library", "Use the style library", "bool"), "default", true),
      with(field("use_learned_rules", "Apply learned rules (auto-optimizer)", "bool"), "default",
           true),
      with(field("use_knowledge_library", "Use the knowledge library", "bool"), "default", true),
      with(field("use_internal_links", "Add internal link context", "bool"), "default", true),
      provider(),
      model(),
  });
  json custom_llm_fields = json::array({
      field("system", "System prompt", "textarea"),
      with(field("user", "Prompt", "textarea"), "help",
           "e.g. Improve the intro of this article: {{content}}"),
      with(with(field("output", "What to do with the answer", "select"), "help",
                "content = replaces the article HTML \u00b7 json = merges "
                "title/content/excerpt/meta fields \u00b7 variable = stores it for later steps"),
           "options", json::array({"content", "json", "variable"})),
      field("var_name", "Variable name (for 'variable')", "text"),
      with(field("temperature", "Creativity (0-1)", "number"), "default", 0.5),
      provider(),
      model(),
      on_error(),
  });
  json http_fields = json::array({
      with(field("method", "Method", "select"), "options", json::array({"POST", "GET", "PUT"})),
      field("url", "URL", "text"),
      field("headers", "Headers (one 'Name: value' per line)", "textarea"),
      with(field("body", "Body (JSON template)", "textarea"), "help",
           "e.g. {\"title\": \"{{title}}\", \"html\": \"{{content}}\"}"),
      field("var_name", "Store the response in variable", "text"),
      field("merge_json", "Merge a JSON response into the article", "bool"),
      on_error(),
  });

  return json::array({
      entry("research", "Research facts and sources", "Research", 1,
            "Finds real facts and sources via Serper so the writer does not invent statistics.",
            json::array({on_error()})),
      entry("competitors", "Competitor analysis", "Research", 1,
            "Reads the top-3 Google results and tells the writer what to beat. Needs a Serper "
            "key.",
            json::array({on_error()})),
      entry("product_research", "Research the products", "Research", 1,
            "Specs, pros, cons per product from review sites (product articles).",
            json::array({on_error()})),
      entry("write", "Write the article", "Writing", 1,
            "Writes the first version with your tone of voice, style library and internal "
            "links.",
            write_fields),
      entry("rewrite", "Rewrite with feedback", "Writing", 1,
            "Rewrites a rejected article using the feedback.",
            json::array({extra_instructions(), provider(), model()})),
      entry("seo_review", "SEO review", "Review", 1,
            "An SEO editor scores the draft and lists what to fix.",
            json::array({extra_instructions(), on_error()})),
      entry("eeat_review", "E-E-A-T review", "Review", 1,
            "Checks experience, expertise, authority and trust.",
            json::array({extra_instructions(), on_error()})),
      entry("tailored_rewrite", "Rewrite based on the reviews", "Review", 1,
            "Rewrites the draft addressing exactly the problems the reviewers found.",
            json::array({extra_instructions(), on_error()})),
      entry("resolve_sources", "Resolve source references", "Review", 0,
            "Turns source placeholders into real, checked links.",
            json::array({extra_instructions(), on_error()})),
      entry("final_polish", "Final polish", "Review", 1,
            "A last pass for natural human style. Uses Claude when a Claude key is set.",
            json::array({extra_instructions(), on_error()})),
      entry("ensure_product_blocks", "Product blocks check", "Cleanup", 0,
            "Appends any missing [PRODUCT_BLOCK] shortcode.", json::array()),
      entry("clean_html", "Clean the HTML", "Cleanup", 0,
            "Removes html/body wrappers the model sometimes adds.", json::array()),
      entry("validate_links", "Check external links", "Cleanup", 0,
            "Keeps working links (rel=\"nofollow noopener\") and removes broken ones.",
            json::array()),
      entry("images", "Create images", "Media", 0,
            "Featured and in-article images (Pixabay first, then OpenAI).",
            json::array({on_error()})),
      entry("custom_llm", "Your own AI step", "Custom", 1,
            "Write your own prompt. Use {{content}}, {{title}}, {{focus_keyword}}, {{research}}, "
            "{{language}} and results of earlier steps as {{your_variable}}.",
            custom_llm_fields),
      entry("http_request", "Call a web address (webhook / API)", "Custom", 0,
            "Send or fetch data from any service, like an n8n HTTP node. Templates work in every "
            "field.",
            http_fields),
  });
}

}  // namespace

json catalog() {
  static const json value = build();
  return value;
}

std::vector<std::string> known_step_types() {
  std::vector<std::string> out;
  const json cat = catalog();
  if (!cat.is_array()) return out;
  for (const auto& e : cat)
    if (auto it = e.find("type"); it != e.end() && it->is_string())
      out.push_back(it->get<std::string>());
  return out;
}

}  // namespace flow

// The rewrite prompts and the reading of their answer, and the product block markers.
#include <fmt/format.h>

#include <set>

#include "html/cleanup.h"
#include "html/escape.h"
#include "platform/regex.h"
#include "platform/unicode.h"
#include "products/product.h"

using json = nlohmann::json;
namespace uc = platform::unicode;

namespace product {
namespace {

// Unlike lang_name, an unknown code stands for itself.
std::string rewrite_language(const std::string& code) {
  // An empty code counts as "nl", the same default research_products uses.
  const std::string c = code.empty() ? "nl" : code;
  return known_language(c).value_or(c);
}

// The type test must come first, since get_ref throws on a value that is not a string.
bool non_empty_text(const json& v) {
  return v.is_string() && !v.get_ref<const std::string&>().empty();
}

}  // namespace

// Builds the user prompt in a fixed order: the task, the quality feedback, the old article, the
// response format and, with a focus keyword, its requirements. The keys asked for in the format
// are ones parse_rewrite reads, so the two must change together.
std::pair<std::string, std::string> build_rewrite_prompts(const std::string& system,
                                                          const std::string& user,
                                                          const std::string& old_content,
                                                          const json& context,
                                                          const std::string& language) {
  const std::string lang = rewrite_language(language);
  std::string sys = system.empty()
                        ? fmt::format(
                              "You are an expert SEO content writer. Write comprehensive, "
                              "well-structured articles in {}. Use HTML formatting (h2, h3, p, "
                              "ul, ol, strong, em tags). The article must be at least 1500 words.",
                              lang)
                        : system;
  // Appended to the caller's system text as well as to the built-in one, so the model is told in
  // both cases that this is a rewrite.
  sys +=
      "\n\nIMPORTANT: You are REWRITING an existing article that failed quality checks. You must "
      "address ALL the quality feedback issues while keeping the good parts of the original "
      "article.";

  std::string out =
      user.empty() ? fmt::format("Rewrite and improve the following article in {}.", lang) : user;
  if (truthy(context)) {
    out += "\n\n=== QUALITY FEEDBACK (fix these issues) ===";
    // The failed checks as the lifecycle words them; without them the block would be empty.
    if (const json& feedback = member(context, "feedback"); non_empty_text(feedback))
      out += "\n" + feedback.get<std::string>();
    if (const json& checks = member(context, "checks"); checks.is_array())
      for (const auto& check : checks) {
        // Only failed checks are listed, and one without a "passed" member counts as failed. A
        // check of type "seo" with score 40 and details "Too short" becomes "- SEO (score:
        // 40/100): Too short".
        if (truthy(member(check, "passed"))) continue;
        out += fmt::format("\n- {} (score: {}/100): ", uc::to_upper(val_str(member(check, "type"))),
                           show(member(check, "score")));
        // Details that are not text are written as compact JSON; the cut at 500 characters keeps
        // one check from filling the prompt.
        if (const json& details = member(check, "details"); truthy(details))
          out += uc::substr(val_str(details), 0, 500);
      }
  }
  // Only the first 15,000 characters of the old article are sent, which bounds the prompt's size.
  if (!old_content.empty())
    out += "\n\n=== ORIGINAL ARTICLE ===\n" + uc::substr(old_content, 0, 15000);
  out += "\n\nPlease rewrite and improve this article addressing ALL the quality issues above.";
  out += "\n\n=== MANDATORY RESPONSE FORMAT ===";
  out += "\nYou MUST respond with a valid JSON object with these keys:";
  out +=
      "\n{\"content\": \"<HTML article>\", \"meta_description\": \"<150-160 chars>\", "
      "\"meta_title\": \"<50-60 chars>\", \"slug\": \"<url-slug>\"}";
  // Without a non-empty text keyword the whole block is left out, so the model is never told to
  // repeat an empty phrase.
  if (const json& k = member(context, "focus_keyword"); non_empty_text(k)) {
    const std::string kw = k.get<std::string>();
    out += "\n\nCRITICAL KEYWORD REQUIREMENTS (your article will be automatically scored):";
    out += fmt::format("\n- The focus keyword is: \"{}\"", kw);
    out += fmt::format(
        "\n- You MUST use this EXACT phrase \"{}\" (copy-paste it!) at least 8-15 times in the "
        "content",
        kw);
    out += fmt::format("\n- The <h1> title MUST contain \"{}\"", kw);
    out += fmt::format("\n- The first paragraph MUST contain \"{}\"", kw);
    out += fmt::format("\n- At least 2 <h2> headings MUST contain \"{}\"", kw);
    out += fmt::format(
        "\n- The meta_description MUST contain \"{}\" and be EXACTLY 150-160 characters", kw);
    out += fmt::format("\n- The meta_title MUST contain \"{}\" and be 50-60 characters", kw);
    out += "\n- Using individual words separately does NOT count - use the complete phrase as-is";
  }
  out += "\n\nDo NOT wrap the JSON in markdown code blocks. Return ONLY the JSON object.";
  return {std::move(sys), std::move(out)};
}

// Reads each member on its own and substitutes a default where it is missing or of the wrong type,
// so one bad member does not cost the others.
json parse_rewrite(const json& reply) {
  const json& c = member(reply, "content");
  // A reply without usable content becomes its own JSON text, so a bare string reply keeps its
  // quotation marks. The replace handler puts a substitute character in place of invalid UTF-8,
  // where the default handler would throw.
  const std::string content = non_empty_text(c)
                                  ? c.get<std::string>()
                                  : reply.dump(-1, ' ', false, json::error_handler_t::replace);

  // The requested format has no title key, so the first h1 of the content is the usual source:
  // "<h1>Best <em>TV</em></h1>" gives "Best TV". Without an h1 the title stays empty.
  std::string title;
  if (const json& t = member(reply, "title"); non_empty_text(t)) {
    title = t.get<std::string>();
  } else {
    // Static, so the pattern is compiled once. It ignores case, lets the heading span lines and
    // stops at the first closing tag.
    static const platform::regex::Regex h1("(?is)<h1[^>]*>(.*?)</h1>");
    if (auto m = h1.find(content)) title = uc::trim(html::replace_tags(m->str(1), ""));
  }
  const json& mt = member(reply, "meta_title");
  auto text_or_empty = [&](const char* key) {
    const json& v = member(reply, key);
    return v.is_string() ? v.get<std::string>() : std::string();
  };
  const json& faq = member(reply, "faq_items");
  // meta_title falls back to the title found above, which may itself be empty.
  return {{"title", title},
          {"content", content},
          {"excerpt", text_or_empty("excerpt")},
          {"meta_title", non_empty_text(mt) ? mt.get<std::string>() : title},
          {"meta_description", text_or_empty("meta_description")},
          {"slug", text_or_empty("slug")},
          {"faq_items", faq.is_array() ? faq : json::array()}};
}

// Markers are appended in the order of the names, each on its own line, and existing content is
// not altered. Running it again on its own result adds nothing, because the escaped marker is then
// found.
std::string ensure_product_blocks(std::string content, const std::vector<std::string>& names) {
  std::set<std::string> handled;
  for (const auto& name : names) {
    if (!handled.insert(name).second) continue;
    // A name from a product feed is text in the HTML; the writer may have put it there plainly,
    // which is a working marker only while the name holds no ']'.
    const std::string marker = "[PRODUCT_BLOCK: " + html::escape_marker_text(name) + "]";
    const bool plain = name.find(']') == std::string::npos &&
                       content.find("[PRODUCT_BLOCK: " + name + "]") != std::string::npos;
    // The search covers markers appended earlier in this loop, so two names that escape to the
    // same text share one marker.
    if (content.find(marker) == std::string::npos && !plain) content += "\n" + marker;
  }
  return content;
}

}  // namespace product

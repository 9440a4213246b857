#pragma once
// Product articles: the product research step, the product sections of the writer prompt, the
// rewrite prompts and the product block markers. Everything but the research is pure text work
// on JSON values and never fails.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_services/llm.h"
#include "platform/json.h"
#include "store/kept_reply.h"

namespace product {

// --- Values shared by the module ---------------------------------------------------------------

// Loose members and truth, as every reader of outside JSON has them.
using platform::member;
using platform::truthy;
// A text trimmed and read as a decimal number (0 when it does not read); true 1; else 0.
double number_of(const nlohmann::json& value);
// null: ""; a text as it is; anything else its compact JSON.
std::string val_str(const nlohmann::json& value);
// A text as it is; numbers in their shortest decimal form without exponent or ".0".
std::string show(const nlohmann::json& value);
// Money: two decimals (exact value, ties to even), thousands commas, "-" unless "0.00".
std::string nf(double x);
// English name of the seven prompt languages, else "English".
std::string lang_name(std::string_view code);
// The English name of one of the languages above, or none for another code.
std::optional<std::string> known_language(std::string_view code);
// Search country of the seven prompt languages, else "us".
std::string gl_for(std::string_view code);

// --- Writer prompt sections -------------------------------------------------------------------

// What the research step gathered for one pipeline run.
struct ProductResearch {
  std::vector<std::string> log_lines;
  nlohmann::json items = nlohmann::json::array();     // one research item per product
  nlohmann::json by_name = nlohmann::json::object();  // name -> specs, pros, cons, ...
};

// The run state keeps the research as JSON; the engine reads the log lines as "notes".
nlohmann::json to_json(const ProductResearch& research);
ProductResearch research_of(const nlohmann::json& stored);

// The numbered product list for {product_data}, with offers, shortcodes and a comparison.
std::string build_product_data_section(const nlohmann::json& brief_content);
// The PRODUCT RESEARCH section (it begins with two line feeds); "" without items.
std::string research_prompt_addition(const ProductResearch& research);

// --- Research ----------------------------------------------------------------------------------

struct Source {
  std::string title;
  std::string body;
};

// Web shops and price-comparison pages, which make poor review sources.
bool is_shop_url(std::string_view link);
// The visible text of a page, at most `max_chars` characters. Linear in the page's length.
std::string html_to_text(std::string_view html, std::size_t max_chars);
// The first three non-shop organic results of a search answer, each read from its page or, when
// that fails, from its snippet. Pages are fetched one after another.
std::vector<Source> fetch_sources(const nlohmann::json& search_answer);
// Searches, reads and extracts facts for each product in turn. Never fails: problems become
// log lines and the item keeps its defaults. Each search and extraction paid for is kept in
// `paid` (none by default).
ProductResearch research_products(const std::optional<std::string>& serper_key,
                                  std::string language, const std::vector<std::string>& names,
                                  const Llm& llm, const db::PaidAnswers& paid = {});

// --- Rewrite and product blocks ----------------------------------------------------------------

// The rewrite (system, user) prompts from the writer's prompts, the old article and the context
// ({"feedback", "focus_keyword", optional "checks"}). Empty writer texts select built-in ones.
std::pair<std::string, std::string> build_rewrite_prompts(const std::string& system,
                                                          const std::string& user,
                                                          const std::string& old_content,
                                                          const nlohmann::json& context,
                                                          const std::string& language);
// The rewritten article (title, content, excerpt, meta_title, meta_description, slug,
// faq_items) from any reply; never fails.
nlohmann::json parse_rewrite(const nlohmann::json& reply);
// The content with a "[PRODUCT_BLOCK: name]" line, the name escaped as a marker's part, appended
// for each distinct name it lacks in that form or plainly written.
std::string ensure_product_blocks(std::string content, const std::vector<std::string>& names);

// Fills the product members of flow::operations() and the product hooks of the writer prompt.
// Idempotent.
void install_services();

}  // namespace product

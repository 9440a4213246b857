#pragma once
// What the step files share: each file's built-in step types, the builders of their catalogue
// entries and small text helpers. Not for use outside the pipelines.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipelines/step_types.h"
#include "platform/unicode.h"

namespace flow::steps {

// Each file's types in catalogue order; the table puts the three lists one after another.
std::vector<StepType> writing_types();  // research ... ensure_product_blocks
std::vector<StepType> own_types();      // clean_html, validate_links, images
std::vector<StepType> custom_types();   // custom_llm, http_request

enum class Needs { nothing, article };

// A built-in type with its catalogue entry.
StepType built_in(const char* type, Needs needs, StepExecutor execute, const char* label,
                  const char* group, int llm_calls, const char* help, nlohmann::json fields);

// A catalogue field {"key", "label", "type"}; `with` sets one more member.
nlohmann::json field(const char* key, const char* label, const char* type);
nlohmann::json with(nlohmann::json f, const char* member, nlohmann::json value);
// The fields several types share.
nlohmann::json extra_instructions();
nlohmann::json provider();
nlohmann::json model();
nlohmann::json on_error();

using platform::unicode::count_words;
// Trims, drops leading "```html" and "```" fences and trailing "```" fences, trims again.
std::string strip_code_fences(std::string_view text);
// The key when present and not blank.
std::optional<std::string> present_key(const std::optional<std::string>& key);
// Throws the sanitiser's error for content it would refuse as stored (stored_content), so a
// reply that could not be stored fails the step that puts it into the article, under that step's
// on_error rule. The reply itself goes on as written: the later steps work on its own text (a
// source placeholder is no markup to an HTML parser), and the article is sanitised where it is
// stored or sent. While the sanitiser cannot check now (no thread to watch the parse, or no room
// under the memory ceiling) it does not wait: that says nothing of the reply, and the store checks
// it again, keeping it before it waits.
void check_sanitisable(std::string_view content);
// A number from the config, else the fallback.
double temperature_of(const nlohmann::json& config, double fallback);
// Largest body any step reads from the web.
inline constexpr std::size_t kMaxBody = 5 * 1024 * 1024;

}  // namespace flow::steps

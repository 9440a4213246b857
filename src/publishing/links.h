#pragma once
// Internal-link repair before a send: when an article of a cluster links to too few published
// articles of that cluster, markers are put back, first by keyword, then by the language model.
// Markers, not anchors: the receiving site turns them into links.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_services/llm.h"
#include "store/db.h"

namespace links {

struct Target {
  std::string title;
  std::string slug;
  std::string focus_keyword;
  std::vector<std::string> secondary_keywords;
  std::string content_intent = "informational";
};

// Puts missing internal-link markers back into the stored article. Throws Error with a
// database message; a failing model only means fewer links.
void ensure(db::Db& db, std::int64_t article_id);

struct ExistingLinks {
  std::vector<std::string> marker_keys;  // lower-cased, each key once
  std::size_t anchors = 0;               // links to the site's own pages
};
ExistingLinks existing_links(const std::string& content, const std::string& domain);

// Byte spans of the inner HTML of paragraphs before the FAQ that hold no link or marker yet.
using Span = std::pair<std::size_t, std::size_t>;
std::vector<Span> eligible_paragraphs(const std::string& content);

// The content with one marker for the target in the earliest paragraph holding one of its
// phrases, or none.
std::optional<std::string> insert_by_keyword(const std::string& content, const Target& target);

// The paragraph with the first whole-word occurrence of the phrase (followed by at least four
// letters or digits) wrapped in a marker, or none.
std::optional<std::string> wrap_phrase(const std::string& paragraph, const std::string& phrase,
                                       const std::string& target_key);

struct AiLinks {
  std::string content;
  std::string reply;  // the model's reply paid for now, as db::kept_reply_text; "" when none
};
// Asks the model where the targets fit and applies the picks that match, at most one per
// target; never fails. The reply in `kept` (as db::kept_reply_text) to the same question is
// used instead of asking again.
AiLinks insert_with_ai(const Llm& llm, const std::string& content,
                       const std::vector<Target>& targets, std::string_view kept = {});

}  // namespace links

/*
 * Fills prompt templates, digs JSON out of model replies, and reads and writes the article's
 * fields. A typical path runs from fill() and with_extra(), which build a prompt, through
 * extract_json() on the reply, to clean_rewritten() and set_content(). Odd or absent input mostly
 * yields an empty or default value; extract_json() is the one function here that throws an Error
 * of its own. The functions share no changing state, so they can be called in any order.
 */
#include "refine/refine.h"

#include "platform/error.h"
#include "platform/json.h"
#include "platform/regex.h"
#include "platform/strings.h"
#include "platform/unicode.h"

namespace uc = platform::unicode;

namespace refine {

// Returns a copy, and an empty array when the member is absent or of another type, so callers can
// loop without checking.
json va(const json& value, std::string_view key) {
  if (value.is_object())
    if (auto it = value.find(key); it != value.end() && it->is_array()) return *it;
  return json::array();
}

std::string vs(const json& value, std::string_view key) {
  return platform::text_member(value, key);
}

std::string scalar(const json& value) {
  // Taken directly because dump() would put quotes around the text.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array() || value.is_object()) return "undefined";
  return value.dump();  // null, booleans and numbers as JSON writes them
}

std::string score_lines(const json& scores) {
  if (!scores.is_object()) return "";
  std::string out;
  for (auto it = scores.begin(); it != scores.end(); ++it) {
    std::string score;
    if (it->is_object()) {
      auto s = it->find("score");
      score = scalar(s == it->end() ? json() : *s);
      // A missing score was read as null and prints as undefined: {"tone": {}} gives "  tone:
      // undefined/100". Stepping 9 on skips the word just written.
      for (auto at = score.find("null"); at != std::string::npos; at = score.find("null", at + 9))
        score.replace(at, 4, "undefined");
    } else {
      score = scalar(*it);
    }
    if (!out.empty()) out += '\n';
    out += "  " + it.key() + ": " + score + "/100";
  }
  return out;
}

std::string fill(std::string_view tmpl, const Pairs& values) {
  // Room for every value once, so a long article is copied once and never moved by a regrowth.
  std::size_t room = tmpl.size();
  for (const auto& [k, v] : values) room += v.size();
  std::string out;
  out.reserve(room);
  std::size_t i = 0;
  while (true) {
    std::size_t open = tmpl.find("@@", i);
    if (open == std::string_view::npos) {
      out.append(tmpl.substr(i));
      return out;
    }
    out.append(tmpl.substr(i, open - i));
    std::size_t close = tmpl.find("@@", open + 2);
    const std::string* value = nullptr;
    if (close != std::string_view::npos) {
      std::string_view key = tmpl.substr(open + 2, close - open - 2);
      // The first pair with the key wins if it occurs twice.
      for (const auto& [k, v] : values)
        if (k.size() == key.size() && k == key) {
          value = &v;
          break;
        }
    }
    if (value) {
      out += *value;
      i = close + 2;
    } else {
      // The closing marker of an unknown key may open the next placeholder.
      out += "@@";
      // Steps past the opening marker only. In "@@x@@TITLE@@" with x unknown, "@@x" is kept and
      // TITLE is still filled.
      i = open + 2;
    }
  }
}

json extract_json(std::string_view reply) {
  std::string text = uc::trim(reply);
  std::string_view v = text;
  if (v.substr(0, 7) == "```json" || v.substr(0, 7) == "```JSON")
    v.remove_prefix(7);
  else if (v.substr(0, 3) == "```")
    v.remove_prefix(3);
  std::string t = uc::trim(v);
  v = t;
  while (v.size() >= 3 && v.substr(v.size() - 3) == "```") v.remove_suffix(3);
  std::string body = uc::trim(v);

  // Cutting from the first to the last brace drops any chat around the object.
  std::size_t first = body.find('{');
  std::size_t last = body.rfind('}');
  if (first == std::string::npos || last == std::string::npos || last < first)
    throw Error("no JSON object found");
  std::string slice = body.substr(first, last - first + 1);
  if (auto read = platform::read_json_checked(slice); !read.value.is_discarded() && !read.too_deep)
    return std::move(read.value);
  // Tried only after the untouched slice fails, since the pattern also matches inside string
  // values. {"a":[1,2,],} becomes {"a":[1,2]}.
  static const platform::regex::Regex trailing_comma(R"(,\s*([}\]]))");
  try {
    return platform::read_json_or_throw(trailing_comma.replace_all(slice, "$1"));
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
}

std::string article_title(const json& article, const std::string& fallback) {
  if (auto t = vs(article, "title"); !t.empty()) return t;
  if (!fallback.empty()) return fallback;
  return vs(article, "meta_title");
}

std::string article_content(const json& article) {
  if (auto c = vs(article, "content"); !c.empty()) return c;
  return vs(article, "article_content");
}

// Keeps both content fields equal when both exist, so article_content() and a direct reader of
// either see the same text.
void set_content(json& article, const std::string& content) {
  if (!article.is_object()) return;
  article["content"] = content;
  if (article.contains("article_content")) article["article_content"] = content;
}

std::string secondary_str(const ArticleInput& input) {
  std::string joined = platform::strings::join(input.secondary_keywords, ", ");
  return joined.empty() ? "none" : joined;
}

std::string language_name(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"nl", "Dutch"},   {"en", "English"}, {"de", "German"},     {"fr", "French"},
      {"es", "Spanish"}, {"it", "Italian"}, {"pt", "Portuguese"},
  };
  for (auto [c, name] : kNames)
    if (c == code) return std::string(name);
  // An unlisted code stands in for its own name: "sv" gives "sv".
  return std::string(code);
}

Llm llm_with(const Llm& llm, const std::optional<std::string>& model) {
  Llm copy = llm;
  // The override applies to OpenAI alone; any other provider keeps its configured model.
  if (model && llm.provider == "openai") copy.model = *model;
  return copy;
}

namespace {

// Needs a non-empty search text, because the scan advances by its length.
void erase_all(std::string& s, std::string_view what) {
  std::string out;
  std::size_t from = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, from)) {
    out.append(s, from, at - from);
    from = at + what.size();
  }
  // Still 0 means nothing was found, so the string stays untouched.
  if (from == 0) return;
  out.append(s, from, std::string::npos);
  s = std::move(out);
}

}  // namespace

// Removes the CDATA markers but keeps what they enclose. Trimming comes last, as a removed XML
// declaration can leave a line break in front.
std::string clean_rewritten(std::string_view text) {
  std::string s(text);
  erase_all(s, "<![CDATA[");
  erase_all(s, "]]>");
  static const platform::regex::Regex xml_declaration(R"((?i)<\?xml[^?]*\?>)");
  return uc::trim(xml_declaration.replace_all(s, ""));
}

std::string with_extra(std::string system, std::string_view extra) {
  std::string trimmed = uc::trim(extra);
  // Whitespace alone counts as no instructions, so no empty heading is added.
  if (trimmed.empty()) return system;
  return system +
         "\n\nADDITIONAL INSTRUCTIONS FROM THE USER (apply these in addition to everything "
         "above):\n" +
         trimmed;
}

}  // namespace refine

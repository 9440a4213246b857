// Image terms, assets and figure placement: pure text work.
#include "images/media.h"

#include <array>

#include "html/escape.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/regex.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace rx = platform::regex;
namespace uc = platform::unicode;

namespace media {
namespace {

// An element that holds no text gives "" instead of being dropped, which lets str_list keep
// positions. {"prompt": null, "caption": "x"} also gives "".
std::string element_text(const json& e) {
  if (e.is_string()) return uc::trim(e.get<std::string>());
  if (e.is_object()) {
    // A prompt that is there, even null, wins over the caption.
    const json& v = platform::member(e, e.contains("prompt") ? "prompt" : "caption");
    if (v.is_string()) return uc::trim(v.get<std::string>());
  }
  return "";
}

}  // namespace

std::string str_of(const json* value) {
  if (!value) return "";
  if (value->is_string()) return uc::trim(value->get<std::string>());
  // The first string decides even when it is blank: [3, " a "] gives "a", but ["", "a"] gives "".
  if (value->is_array())
    for (const auto& e : *value)
      if (e.is_string()) return uc::trim(e.get<std::string>());
  return "";
}

std::vector<std::string> str_list(const json* value) {
  std::vector<std::string> out;
  if (!value) return out;
  if (value->is_string()) {
    std::string s = uc::trim(value->get<std::string>());
    // A blank lone string gives an empty list, whereas a blank array element stays in the list as
    // "".
    if (!s.empty()) out.push_back(std::move(s));
  } else if (value->is_array()) {
    for (const auto& e : *value) out.push_back(element_text(e));
  }
  return out;
}

// A string is the query alone, an array is query and fallback by position, and an object is
// searched by member name. Any other JSON type leaves all terms empty.
ImageTerms ImageTerms::from_json(const json& value) {
  ImageTerms t;
  if (value.is_string()) {
    t.query = uc::trim(value.get<std::string>());
  } else if (value.is_array()) {
    // Positions are fixed in this shape: ["", "sea"] leaves the query empty and makes "sea" the
    // fallback.
    auto list = str_list(&value);
    if (!list.empty()) t.query = list[0];
    if (list.size() > 1) t.fallback_query = list[1];
  } else if (value.is_object()) {
    t.query = str_of(&platform::member(value, "pixabay_query"));
    if (t.query.empty()) {
      // The first of these names that holds a non-blank text supplies the query, and its next
      // non-blank text the fallback; later names are then ignored. For example, "queries": ["",
      // "sea", "", "beach"] gives the query "sea" and the fallback "beach".
      for (const char* name : {"query", "search_terms", "queries", "primary_query"}) {
        auto list = str_list(&platform::member(value, name));
        std::size_t i = 0;
        while (i < list.size() && list[i].empty()) ++i;
        if (i == list.size()) continue;
        t.query = list[i];
        for (++i; i < list.size(); ++i)
          if (!list[i].empty()) {
            t.fallback_query = list[i];
            break;
          }
        break;
      }
    }
    // An explicit fallback replaces one found in the list above; a blank one leaves that in place.
    if (auto fb = str_of(&platform::member(value, "pixabay_fallback_query")); !fb.empty())
      t.fallback_query = fb;
    t.category = str_of(&platform::member(value, "pixabay_category"));
    if (t.category.empty()) t.category = str_of(&platform::member(value, "category"));
    t.featured_prompt = str_of(&platform::member(value, "featured_prompt"));
    if (t.featured_prompt.empty()) t.featured_prompt = str_of(&platform::member(value, "prompt"));
    t.body_prompts = str_list(&platform::member(value, "body_prompts"));
    t.body_captions = str_list(&platform::member(value, "body_captions"));
  }
  return t;
}

bool is_data_uri(std::string_view source) {
  return source.size() >= 5 && source.substr(0, 5) == "data:";
}

// Sets exactly one of data_uri and url, which ImageAsset::source() relies on: it dereferences url
// whenever data_uri is absent.
ImageAsset asset_from_src(std::string source, std::string alt, std::string caption) {
  ImageAsset a;
  a.alt = std::move(alt);
  a.caption = std::move(caption);
  if (is_data_uri(source))
    a.data_uri = std::move(source);
  else
    a.url = std::move(source);
  return a;
}

std::string safety_alt(const std::string& a, const std::string& b, const std::string& c) {
  if (!a.empty()) return a;
  if (!b.empty()) return b;
  return c;
}

std::string esc(std::string_view text) {
  return html::escape_all(text);
}

// The alt and caption must arrive as plain text, because they are escaped here; "&amp;" passed in
// would come out as "&amp;amp;".
std::string figure_html(std::string_view source, std::string_view alt, std::string_view caption) {
  std::string out = "\n<figure class=\"article-image\"><img src=\"";
  out += source;
  out += "\" alt=\"";
  out += esc(alt);
  out += "\" loading=\"lazy\" />";
  if (!caption.empty()) {
    out += "<figcaption>";
    out += esc(caption);
    out += "</figcaption>";
  }
  out += "</figure>\n";
  return out;
}

// The offsets hold only for this exact html; text inserted before one of them makes it stale.
std::vector<std::size_t> h2_ends(std::string_view html, Headings headings) {
  static const rx::Regex h2("<h2[^>]*>(.*?)</h2>", rx::icase | rx::dotall);
  static constexpr std::array<std::string_view, 5> kSkipped = {"faq", "veelgestelde", "conclusie",
                                                               "conclusion", "samenvatting"};
  std::vector<std::size_t> ends;
  for (const auto& m : h2.find_all(html)) {
    if (headings == Headings::skip_faq_and_conclusion) {
      // Headings are matched by substring in lower case, inner markup included, so "Our FAQs" is
      // skipped as well.
      std::string inner = uc::to_lower(m.str(1));
      bool skip = false;
      for (auto word : kSkipped) skip = skip || inner.find(word) != std::string::npos;
      if (skip) continue;
    }
    ends.push_back(m.end());
  }
  return ends;
}

std::vector<std::pair<std::size_t, std::size_t>> n8n_insertion_points(std::string_view html,
                                                                      std::size_t c) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  auto ends = h2_ends(html, Headings::skip_faq_and_conclusion);
  const std::size_t m = ends.size();
  // This also keeps the division below from dividing by zero.
  if (c == 0 || m == 0) return out;
  // Figures stand at least two headings apart, and the first follows heading number step. With 7
  // headings and 3 images the step is 2, giving headings 2, 4 and 6. With 3 headings and 3 images
  // the step is still 2, so only heading 2 gets a figure; a single heading gets none.
  std::size_t step = std::max<std::size_t>(m / c, 2);
  for (std::size_t i = step - 1, k = 0; i < m && k < c; i += step, ++k)
    out.emplace_back(ends[i], k);
  return out;
}

// The position must not exceed html.size(), or substr throws std::out_of_range.
std::string insert_at(std::string_view html, std::size_t position, std::string_view snippet) {
  std::string out;
  out.reserve(html.size() + snippet.size());
  out.append(html.substr(0, position));
  out.append(snippet);
  out.append(html.substr(position));
  return out;
}

std::string place_figures(std::string_view html, const std::vector<ImageAsset>& images) {
  // One pass over the article: it may already carry large data-URI figures.
  std::string out;
  std::size_t from = 0;
  // The points come in rising order and refer to the original html, so each stretch between them
  // is copied once and no offset needs shifting. k stays below images.size(), since that is the
  // count passed in.
  for (auto [position, k] : n8n_insertion_points(html, images.size())) {
    out.append(html.substr(from, position - from));
    out += figure_html(images[k].source(), images[k].alt, images[k].caption);
    from = position;
  }
  out.append(html.substr(from));
  return out;
}

std::string insert_figure_after_h2(std::string_view html, std::size_t index,
                                   std::string_view source, std::string_view alt,
                                   std::string_view caption) {
  static const rx::Regex paragraph_end("</p>", rx::icase);
  std::string figure = figure_html(source, alt, caption);
  auto ends = h2_ends(html, Headings::all);
  if (!ends.empty())
    return insert_at(html, index < ends.size() ? ends[index] : ends.back(), figure);
  // Reached only when the article has no H2 at all.
  if (auto m = paragraph_end.find(html)) return insert_at(html, m->end(), figure);
  return std::string(html) + figure;
}

std::size_t count_img_tags(std::string_view html) {
  static const rx::Regex img("<img\\b", rx::icase);
  return img.count(html);
}

std::string pct(std::string_view text) {
  return platform::http::url_encode(text);
}

}  // namespace media

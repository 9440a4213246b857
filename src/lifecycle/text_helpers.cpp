/*
 * Derives slugs from titles or other text, makes them unique within a site, and reads tone
 * settings leniently from a site's JSON. A slug is usually made in two steps, slugify and then
 * unique_slug, which also copes with the empty result slugify can give.
 */
#include "lifecycle/text_helpers.h"

#include "platform/unicode.h"

namespace pipeline {
namespace uc = platform::unicode;

// Lower-casing comes first, so the table needs small letters only. "Café & Bar!" becomes
// "cafe-bar-" and, trimmed, "cafe-bar". A letter that is not listed turns into a hyphen: "Straße"
// gives "stra-e".
std::string slugify(std::string_view text) {
  std::string slug;
  auto hyphen = [&] {
    if (slug.empty() || slug.back() != '-') slug += '-';
  };
  for (char32_t c : uc::to_u32(uc::to_lower(text))) {
    char folded = 0;
    switch (c) {
      case U'à':
      case U'á':
      case U'â':
      case U'ä':
        folded = 'a';
        break;
      case U'è':
      case U'é':
      case U'ê':
      case U'ë':
        folded = 'e';
        break;
      case U'ì':
      case U'í':
      case U'ï':
        folded = 'i';
        break;
      case U'ñ':
        folded = 'n';
        break;
      case U'ò':
      case U'ó':
      case U'ô':
      case U'ö':
        folded = 'o';
        break;
      case U'ù':
      case U'ú':
      case U'û':
      case U'ü':
        folded = 'u';
        break;
      default:
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) folded = static_cast<char>(c);
    }
    if (folded)
      slug += folded;
    else
      hyphen();
  }
  std::size_t start = slug.find_first_not_of('-');
  // Text without a usable character has left nothing or a lone hyphen.
  if (start == std::string::npos) return "";
  std::size_t end = slug.find_last_not_of('-');
  return slug.substr(start, end - start + 1);
}

// Keep the lock until the slug is written, or another writer could take it in between. Without an
// article to ignore, -1 stands in the query and excludes no row as long as ids are positive.
std::string unique_slug(db::Conn& c, std::int64_t site_id, const std::string& base_slug,
                        std::optional<std::int64_t> ignore_article_id) {
  const std::string base = base_slug.empty() ? "artikel" : base_slug;
  std::string candidate = base;
  // The plain base is tried before a number is added: "gids", then "gids-1", then "gids-2".
  for (std::int64_t counter = 1;; ++counter) {
    try {
      auto rows = db::rows(
          c, "SELECT COUNT(*) AS n FROM articles WHERE site_id=?1 AND slug=?2 AND id != ?3",
          {site_id, candidate, ignore_article_id.value_or(-1)});
      if (rows.empty() || rows[0].value("n", 0) == 0) return candidate;
    } catch (const std::exception&) {
      return candidate;
    }
    candidate = base + "-" + std::to_string(counter);
  }
}

// Within the tone object a missing or wrongly typed entry becomes an empty string or list, and
// non-string list items are dropped, so one bad field does not cost the site its other settings.
std::optional<quality::ToneSettings> tone_from_site(const nlohmann::json& site_settings) {
  if (!site_settings.is_object()) return std::nullopt;
  auto it = site_settings.find("tone_of_voice");
  if (it == site_settings.end() || !it->is_object()) return std::nullopt;
  const nlohmann::json& tone = *it;
  auto text = [&](const char* key) {
    auto m = tone.find(key);
    return m != tone.end() && m->is_string() ? m->get<std::string>() : std::string();
  };
  auto list = [&](const char* key) {
    std::vector<std::string> out;
    auto m = tone.find(key);
    if (m == tone.end() || !m->is_array()) return out;
    for (const auto& v : *m)
      if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
  };
  quality::ToneSettings t;
  t.formality = text("formality");
  t.audience_type = text("audience_type");
  t.writing_style = text("writing_style");
  t.tone_descriptors = list("tone_descriptors");
  t.forbidden_words = list("forbidden_words");
  t.preferred_vocabulary = list("preferred_vocabulary");
  return t;
}

}  // namespace pipeline

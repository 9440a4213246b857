#pragma once
// Slugs and tone settings for stored articles. The other article HTML helpers of the pipeline
// module (strip_wrapper, strip_html, text_of, dedupe_links_per_block) live in
// pipelines/html_cleanup.h, where the step engine uses them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "html/cleanup.h"
#include "quality/quality.h"
#include "store/db.h"

namespace pipeline {

// URL slug: lower-cased, common Western accents folded to ASCII, a-z and 0-9 kept, every other
// run of characters one hyphen, hyphens trimmed. May be empty.
std::string slugify(std::string_view text);

// The base (or "artikel" when empty), else base-1, base-2, ...: the first slug no other article
// of the site uses. The caller holds the Db lock; a failing query accepts the candidate.
std::string unique_slug(db::Conn& c, std::int64_t site_id, const std::string& base,
                        std::optional<std::int64_t> ignore_article_id);

// The site's "tone_of_voice" object as tone settings; none when it is not an object.
std::optional<quality::ToneSettings> tone_from_site(const nlohmann::json& site_settings);

}  // namespace pipeline

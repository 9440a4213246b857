#pragma once
// Article pictures: the brief's image terms, the stock-photo and image-generation clients,
// figure placement in article HTML, and the featured and body images of one article.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "images/images.h"
#include "store/kept_reply.h"

namespace media {

// --- Image terms of a brief ------------------------------------------------------------------

// What a brief's pictures should show; every text trimmed, empty meaning absent.
struct ImageTerms {
  std::string query;
  std::string fallback_query;
  std::string category;
  std::string featured_prompt;
  std::vector<std::string> body_prompts;  // empty entries kept, so caption k stays with prompt k
  std::vector<std::string> body_captions;

  // Reads any of the shapes planning models write under image_search_terms. Never fails.
  static ImageTerms from_json(const nlohmann::json& value);
};

// One text of an optional member: a string, or the first string of an array; else "".
std::string str_of(const nlohmann::json* value);
// A list of texts of an optional member; array elements that are no text give "" in place.
std::vector<std::string> str_list(const nlohmann::json* value);

// --- Images and results ----------------------------------------------------------------------

// A source is an image address or a data URI.
bool is_data_uri(std::string_view source);

struct ImageAsset {
  std::string alt;
  std::string caption;
  std::optional<std::string> data_uri;
  std::optional<std::string> url;
  const std::string& source() const { return data_uri ? *data_uri : *url; }
};

struct ArticleImages {
  std::string content;
  std::vector<std::string> log;
  std::optional<ImageAsset> featured;
};

ImageAsset asset_from_src(std::string source, std::string alt, std::string caption);
// a when not empty, else b when not empty, else c.
std::string safety_alt(const std::string& a, const std::string& b, const std::string& c);

// --- Figure placement (pure text work) -------------------------------------------------------

// HTML escaping of & < > " ' (ampersand first).
std::string esc(std::string_view text);
// The figure snippet; the source goes in as it is, so only safe sources may reach it.
std::string figure_html(std::string_view source, std::string_view alt, std::string_view caption);

enum class Headings { all, skip_faq_and_conclusion };
// Byte offsets just after each </h2>, in document order.
std::vector<std::size_t> h2_ends(std::string_view html, Headings headings);
// (position, image index) pairs spreading c images over the qualifying H2 sections.
std::vector<std::pair<std::size_t, std::size_t>> n8n_insertion_points(std::string_view html,
                                                                      std::size_t c);
std::string insert_at(std::string_view html, std::size_t position, std::string_view snippet);
// The body images as figures at their insertion points; images without a point are dropped.
std::string place_figures(std::string_view html, const std::vector<ImageAsset>& images);
// One figure under H2 number index (0-based; the last H2 when there are fewer), else after the
// first paragraph, else at the end.
std::string insert_figure_after_h2(std::string_view html, std::size_t index,
                                   std::string_view source, std::string_view alt,
                                   std::string_view caption);
std::size_t count_img_tags(std::string_view html);
// Percent-encoding of everything but A-Z a-z 0-9 - . _ ~, upper-case hex.
std::string pct(std::string_view text);

// --- Outside services ------------------------------------------------------------------------

// Whether a third-party text may go into a src attribute: an http(s) address without quotes,
// angle brackets, white space or control characters.
bool safe_image_address(std::string_view address);

// The hit's largeImageURL, else its webformatURL (each only when a safe address).
std::optional<std::string> hit_url(const nlohmann::json& hit);

// The featured-image stock search: hit addresses in answer order, minus `exclude`. Throws Error
// on a transport failure, a status outside 2xx or a body that is not JSON.
std::vector<std::string> pixabay_n8n(const std::string& key, const std::string& query,
                                     const std::string& category,
                                     const std::vector<std::string>& exclude);
// The safety-net stock search: the first hit of query, then fallback_query, not in `used`.
// Never fails.
std::optional<std::string> pixabay_first(const std::string& key, const ImageTerms& terms,
                                         const std::vector<std::string>& used);
// The search command's twelve hits; any failure gives an empty list.
std::vector<std::string> search_pixabay(const std::string& key, const std::string& query);

// One generated picture as a data URI (or an address); none when the answer holds no usable
// image. Throws Error on a transport failure or a refusal.
std::optional<std::string> openai_image(const std::string& key, const std::string& prompt,
                                        const images::ImageSettings& settings);

// An alt text from OpenAI chat completions with the image key, the reply kept in `paid`; none on
// any failure.
std::optional<std::string> generate_alt_text(const std::string& key, const std::string& title,
                                             const std::string& topic, const std::string& summary,
                                             const std::string& language,
                                             const db::PaidAnswers& paid);
// A model reply trimmed, stripped of surrounding double quotes, and trimmed again.
std::string unquote(std::string_view reply);

// The bytes at `url` as a data URI; none when the download fails, is empty or is larger than
// kMaxImageBytes. Throws Error(kNotAnImage) when the bytes are no JPEG, PNG, GIF or WebP.
inline constexpr const char kNotAnImage[] =
    "That address did not give a JPEG, PNG, GIF or WebP image";
inline constexpr std::size_t kMaxImageBytes = 20 * 1024 * 1024;
std::optional<std::string> fetch_image_as_data_uri(const std::string& url);

// --- The pictures of one article -------------------------------------------------------------

// Featured image (stock photo, else generated), up to three generated body images under H2
// headings, and a safety net up to two images. Never fails: problems become log lines. Each
// generated picture is kept in `paid` as it is paid for.
ArticleImages generate_images(const images::ImageSettings& settings, const ImageTerms& terms,
                              const std::string& title, const std::string& focus_keyword,
                              const std::string& content, const std::vector<std::string>& exclude,
                              const db::PaidAnswers& paid);

}  // namespace media

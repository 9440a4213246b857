// The featured and body images of one article.
#include <fmt/format.h>

#include <algorithm>

#include "images/media.h"
#include "platform/time.h"
#include "platform/unicode.h"

namespace uc = platform::unicode;

namespace media {
namespace {

// Used in log lines only. A data URI holds the whole picture as text, so a short marker is logged
// in its place.
std::string shown(const std::string& source) {
  return is_data_uri(source) ? "(base64)" : source;
}

std::string excerpt(const std::string& prompt) {
  return uc::substr(prompt, 0, 100);
}

// One of the first three hits, so that articles on one subject do not all get the same photo.
std::size_t pick_index(std::size_t n) {
  // An empty list gives 0 too, which keeps the modulo below from dividing by zero. The caller must
  // still check for an empty list before it indexes with the result.
  if (n <= 1) return 0;
  auto ns = platform::time::now().time_since_epoch();
  auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(ns).count();
  // A clock set before the epoch gives a negative count, which is taken as 0 rather than wrapping
  // in the unsigned cast.
  unsigned __int128 t = count > 0 ? static_cast<unsigned __int128>(count) : 0;
  auto x = static_cast<std::uint64_t>(t ^ (t >> 17));
  // With 2 hits the index is 0 or 1; with 40 it is 0, 1 or 2.
  return static_cast<std::size_t>(x % std::min<std::size_t>(n, 3));
}

// Does the work of one generate_images call. The steps share out_: each adds to its log, and the
// body steps replace its content with a version that holds more figures. go() moves out_ away, so
// a Run is good for one call.
class Run {
 public:
  Run(const images::ImageSettings& settings, const ImageTerms& terms, const std::string& title,
      const std::string& focus_keyword, const std::string& content,
      const std::vector<std::string>& exclude, const db::PaidAnswers& paid)
      : settings_(settings),
        terms_(terms),
        title_(title),
        focus_keyword_(focus_keyword),
        exclude_(exclude),
        paid_(paid),
        image_key_(settings.api_key.value_or("")),
        stock_key_(settings.pixabay_api_key.value_or("")) {
    // Set before any step runs, so that the early return in go() hands the article back unchanged.
    out_.content = content;
  }

  ArticleImages go() {
    if (image_key_.empty() && stock_key_.empty()) {
      note("images: no API keys configured, skipping");
      return std::move(out_);
    }
    // Stock comes first: a generated picture, which costs money, is asked for only when no photo
    // was found.
    std::optional<std::string> featured = featured_from_stock();
    if (!featured) featured = featured_generated();
    if (featured) {
      std::string keyword = uc::trim(focus_keyword_);
      out_.featured = asset_from_src(*featured, keyword.empty() ? title_ : keyword, "");
    }
    auto body = body_images();
    if (!body.empty()) out_.content = place_figures(out_.content, body);
    // Has to follow place_figures, since it counts the images in the article as it stands then.
    safety_net();
    return std::move(out_);
  }

 private:
  void note(std::string line) { out_.log.push_back(std::move(line)); }

  // A generated picture, paid for once per question: the prompt and every setting that shapes
  // the picture, and its slot, since two slots with one prompt get two pictures.
  std::optional<std::string> generated(const std::string& slot, const std::string& prompt) {
    const std::string compression = std::to_string(settings_.output_compression);
    auto answer = paid_.once({"image", slot, prompt, settings_.model, settings_.quality,
                              settings_.size, settings_.output_format, compression},
                             [&]() -> std::optional<nlohmann::json> {
                               return openai_image(image_key_, prompt, settings_);
                             });
    // A null or non-string answer counts as no picture. Exceptions pass through to the callers,
    // which each turn them into a log line.
    if (!answer || !answer->is_string()) return std::nullopt;
    return std::move(answer->get_ref<std::string&>());
  }

  std::optional<std::string> featured_from_stock() {
    if (stock_key_.empty() || terms_.query.empty()) return std::nullopt;
    const std::string& query = terms_.query;
    try {
      // Up to three searches, each wider than the last: the main query, the fallback query in the
      // same category, then the fallback query in no category. The third is skipped when the
      // category was empty already, as it would repeat the second.
      auto hits = pixabay_n8n(stock_key_, query, terms_.category, exclude_);
      if (hits.empty() && !terms_.fallback_query.empty()) {
        note(fmt::format("featured pixabay '{}': no results, trying fallback query", query));
        hits = pixabay_n8n(stock_key_, terms_.fallback_query, terms_.category, exclude_);
        if (hits.empty() && !terms_.category.empty()) {
          note(fmt::format(
              "featured pixabay fallback '{}': no results with category, trying without category",
              terms_.fallback_query));
          hits = pixabay_n8n(stock_key_, terms_.fallback_query, "", exclude_);
        }
      }
      if (hits.empty()) {
        note("featured pixabay: no results found (tried main + fallback)");
        return std::nullopt;
      }
      std::string address = hits[pick_index(hits.size())];
      note(fmt::format("featured pixabay '{}': {}", query, address));
      return address;
    } catch (const std::exception& e) {
      // A failed search is logged and reported as no photo, so go() still tries a generated
      // picture.
      note(fmt::format("featured pixabay '{}' error: {}", query, e.what()));
      return std::nullopt;
    }
  }

  std::optional<std::string> featured_generated() {
    const std::string& prompt = terms_.featured_prompt;
    if (prompt.empty() || image_key_.empty()) return std::nullopt;
    try {
      auto source = generated("featured", prompt);
      if (!source) {
        note("featured openai_fallback: no image data in response");
        return std::nullopt;
      }
      note(fmt::format("featured openai_fallback '{}': {}", excerpt(prompt), shown(*source)));
      return source;
    } catch (const std::exception& e) {
      note(fmt::format("featured openai_fallback error: {}", e.what()));
      return std::nullopt;
    }
  }

  // Captions pair with prompts by index, and the caption list may be the shorter one.
  std::string caption_at(std::size_t i) const {
    return i < terms_.body_captions.size() ? terms_.body_captions[i] : "";
  }

  std::vector<ImageAsset> body_images() {
    std::vector<ImageAsset> body;
    if (image_key_.empty()) return body;
    // The limit is on places in the list, not on pictures made: with prompts "a", "", "c", "d"
    // only "a" and "c" are drawn, and "d" is never reached.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, terms_.body_prompts.size()); ++i) {
      const std::string& prompt = terms_.body_prompts[i];
      if (prompt.empty()) continue;
      std::string caption = caption_at(i);
      try {
        // The index is part of the slot and so of the paid question; another naming scheme would
        // make answered questions look new.
        auto source = generated("body " + std::to_string(i), prompt);
        if (!source) {
          note(fmt::format("body openai '{}': no image data in response", excerpt(prompt)));
          continue;
        }
        note(fmt::format("body openai '{}': {}", excerpt(prompt), shown(*source)));
        // The alt text must be taken before the next line moves the caption away.
        std::string alt = caption.empty() ? uc::substr(prompt, 0, 120) : caption;
        body.push_back(asset_from_src(std::move(*source), std::move(alt), std::move(caption)));
      } catch (const std::exception& e) {
        note(fmt::format("body openai '{}' error: {}", excerpt(prompt), e.what()));
      }
    }
    return body;
  }

  // Tops the article up to two <img> tags. Images that were already in the content count as well
  // as those body_images placed.
  void safety_net() {
    std::size_t n = count_img_tags(out_.content);
    if (n >= 2 || terms_.body_prompts.empty()) return;
    // n is 0 or 1 here, so the unsigned subtraction cannot wrap.
    std::size_t need = 2 - n;
    note(fmt::format("safety net: {} <img> in article, adding {}", n, need));
    // A copy that grows with each photo chosen, so that the featured photo and earlier additions
    // are excluded from the next search.
    std::vector<std::string> used = exclude_;
    if (out_.featured) used.push_back(out_.featured->source());
    std::size_t added = 0;
    // One prompt yields at most one image, and one without a source is passed over. An empty
    // prompt can still get a stock photo; it only rules out generation.
    for (std::size_t p = 0; p < terms_.body_prompts.size() && added < need; ++p) {
      const std::string& prompt = terms_.body_prompts[p];
      std::optional<std::string> source;
      if (!stock_key_.empty()) source = pixabay_first(stock_key_, terms_, used);
      if (!source && !prompt.empty() && !image_key_.empty()) {
        try {
          // A slot of its own, so a prompt already drawn for the body gets a second picture
          // instead of the same one.
          source = generated("safety net " + std::to_string(p), prompt);
        } catch (const std::exception& e) {
          note(fmt::format("safety net openai error: {}", e.what()));
        }
      }
      if (!source) continue;
      if (!is_data_uri(*source)) used.push_back(*source);
      std::string caption = caption_at(p);
      std::string alt = safety_alt(caption, focus_keyword_, title_);
      std::size_t m = h2_ends(out_.content, Headings::all).size();
      // With fewer than four headings the images go to indexes 0 and 1; with four or more they are
      // spread out to 1 and 3.
      std::size_t k = m < 4 ? added : (added == 0 ? 1 : 3);
      // Clamped to the last heading: with one heading the second image has k = 1 but lands on
      // index 0. Without headings the target is 0, as m - 1 would wrap.
      std::size_t target = std::min(m > 0 ? m - 1 : 0, k);
      out_.content = insert_figure_after_h2(out_.content, target, *source, alt, caption);
      note(fmt::format("safety net body image {}: {}", added + 1, shown(*source)));
      ++added;
    }
    note(fmt::format("safety net done: {} <img> in article", count_img_tags(out_.content)));
  }

  // The references point at the arguments of generate_images, so a Run must not outlive that call.
  // The keys are own strings, where empty means not configured.
  const images::ImageSettings& settings_;
  const ImageTerms& terms_;
  const std::string& title_;
  const std::string& focus_keyword_;
  const std::vector<std::string>& exclude_;
  const db::PaidAnswers& paid_;
  std::string image_key_;
  std::string stock_key_;
  ArticleImages out_;
};

}  // namespace

ArticleImages generate_images(const images::ImageSettings& settings, const ImageTerms& terms,
                              const std::string& title, const std::string& focus_keyword,
                              const std::string& content, const std::vector<std::string>& exclude,
                              const db::PaidAnswers& paid) {
  return Run(settings, terms, title, focus_keyword, content, exclude, paid).go();
}

}  // namespace media

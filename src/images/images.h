#pragma once
// The image settings every image operation starts from, and the alt text of a featured image.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model_services/llm.h"
#include "store/db.h"
#include "store/kept_reply.h"

namespace images {

// What an image request is made with.
struct ImageSettings {
  std::string model = "gpt-image-1-mini";
  std::string quality = "medium";
  std::string size = "1536x1024";
  std::string output_format = "jpeg";
  std::uint8_t output_compression = 80;  // 0 is sent as 80
  std::optional<std::string> api_key;
  std::optional<std::string> pixabay_api_key;
};

// The image settings as stored, each fallen back to its default.
struct ImageConfig {
  std::string image_model;
  std::string image_quality;
  std::string image_size;
  std::optional<std::string> image_api_key;
  std::optional<std::string> pixabay_api_key;
  std::optional<Llm> text_llm;  // the model that writes alt texts; none without its key

  ImageSettings settings() const;
};

// Reads the image settings under one lock. Never fails; the caller must not hold the lock.
ImageConfig load(db::Db& db);

// The setting when it equals one of `allowed` exactly; otherwise `fallback`.
std::string pick(db::Conn& c, const std::string& key,
                 const std::array<std::string_view, 3>& allowed, std::string_view fallback);

// The first n code points of the text, trimmed at both ends.
std::string clip(std::string_view text, std::size_t n);

// The generation key and the stock-photo key of load().
struct Keys {
  std::optional<std::string> image_api_key;
  std::optional<std::string> pixabay_api_key;
};
Keys keys(db::Db& db);

// One short alt text (at most 125 characters) for an article's featured image, written in the
// article's language by the alt-text model, else by OpenAI with the image key; the reply kept
// in `paid`. Every failure gives none.
std::optional<std::string> alt_text(const ImageConfig& cfg, const std::string& title,
                                    const std::string& topic, const std::string& summary,
                                    const std::string& language, const db::PaidAnswers& paid);

}  // namespace images

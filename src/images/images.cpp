/*
 * Turns stored settings into what image requests need, and writes the alt text of a featured
 * image. load() takes the database lock once and resolves models, keys and sizes through helpers
 * that work on the connection it already holds. The resulting ImageConfig is a plain copy, so
 * settings() and alt_text() work from it without reading the settings again. alt_text() prefers
 * the configured text model and turns to the plain image key only when no such model could be set
 * up.
 */
#include "images/images.h"

#include <fmt/format.h>

#include "images/media.h"
#include "platform/unicode.h"
#include "prompts/prompts.h"

namespace uc = platform::unicode;

namespace images {
namespace {

// The text_provider / image_text_provider choice of the alt-text model.
bool alt_model_is_anthropic(db::Conn& c) {
  // Only the two exact names decide here. Another value, such as "OpenAI", falls through to
  // text_provider, where a missing value means Anthropic and anything but "anthropic" means
  // OpenAI.
  auto own = db::setting(c, "image_text_provider");
  if (own == "openai") return false;
  if (own == "anthropic") return true;
  return db::setting(c, "text_provider").value_or("anthropic") == "anthropic";
}

std::optional<std::string> either(db::Conn& c, const char* key, const char* fallback) {
  if (auto v = db::setting(c, key)) return v;
  return db::setting(c, fallback);
}

std::optional<Llm> alt_text_llm(db::Conn& c) {
  Llm llm;
  if (alt_model_is_anthropic(c)) {
    auto key = either(c, "image_text_api_key", "anthropic_api_key");
    // Without a key for the chosen provider the result is none, even if the other provider has
    // one.
    if (!key) return std::nullopt;
    llm.provider = "anthropic";
    llm.api_key = *key;
    llm.model =
        either(c, "image_text_anthropic_model", "anthropic_model").value_or("claude-sonnet-5-5");
    llm.base_url = db::setting(c, "anthropic_base_url");
  } else {
    auto key = either(c, "image_api_key", "openai_api_key");
    if (!key) return std::nullopt;
    llm.provider = "openai";
    llm.api_key = *key;
    llm.model = db::setting(c, "image_text_openai_model").value_or("gpt-4o-mini");
    llm.base_url = db::setting(c, "openai_base_url");
  }
  return llm;
}

}  // namespace

// The output format and compression are not read from the store, so they keep the struct's
// defaults, jpeg and 80.
ImageSettings ImageConfig::settings() const {
  ImageSettings s;
  s.model = image_model;
  s.quality = image_quality;
  s.size = image_size;
  s.api_key = image_api_key;
  s.pixabay_api_key = pixabay_api_key;
  return s;
}

ImageConfig load(db::Db& db) {
  auto lk = db.lock();
  db::Conn& c = lk.conn();
  ImageConfig cfg;
  cfg.image_api_key = either(c, "image_api_key", "openai_api_key");
  cfg.text_llm = alt_text_llm(c);
  cfg.pixabay_api_key = db::setting(c, "pixabay_api_key");
  auto model = db::setting(c, "image_model");
  // A stored name counts only if it contains "gpt-image": "gpt-image-1" is kept, while "dall-e-3"
  // gives the default.
  cfg.image_model =
      model && model->find("gpt-image") != std::string::npos ? *model : "gpt-image-1-mini";
  cfg.image_quality = pick(c, "image_quality", {"low", "medium", "high"}, "medium");
  cfg.image_size = pick(c, "image_size", {"1536x1024", "1024x1024", "1024x1536"}, "1536x1024");
  return cfg;
}

std::string pick(db::Conn& c, const std::string& key,
                 const std::array<std::string_view, 3>& allowed, std::string_view fallback) {
  if (auto v = db::setting(c, key))
    for (auto a : allowed)
      if (*v == a) return *v;
  return std::string(fallback);
}

std::string clip(std::string_view text, std::size_t n) {
  // Trimming comes after the cut, so leading blanks use up part of n: "  abc" with n = 3 gives
  // "a".
  return uc::trim(uc::substr(text, 0, n));
}

Keys keys(db::Db& db) {
  auto cfg = load(db);
  return {std::move(cfg.image_api_key), std::move(cfg.pixabay_api_key)};
}

std::optional<std::string> alt_text(const ImageConfig& cfg, const std::string& title,
                                    const std::string& topic, const std::string& summary,
                                    const std::string& language, const db::PaidAnswers& paid) {
  // Once a text model is configured its failure is final; the image key below is not tried as
  // well.
  if (cfg.text_llm) {
    static constexpr std::string_view kSystem = "You write short, descriptive image alt texts.";
    std::string user = fmt::format(
        "Write a concise SEO-friendly alt text (max 125 characters) for the featured image of "
        "this article. Title: {}. Topic: {}. Summary: {}. Write the alt text in {}. Return only "
        "the alt text, nothing else.",
        title, topic, summary, prompts::language_name(language));
    std::optional<nlohmann::json> reply;
    try {
      reply = paid.once({kSystem, user}, [&] {
        return std::optional<nlohmann::json>(cfg.text_llm->text(std::string(kSystem), user, 0.4));
      });
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (!reply->is_string()) return std::nullopt;
    // The quotes go before the cut, so they do not use up any of the 125 code points.
    std::string cleaned = media::unquote(reply->get_ref<const std::string&>());
    if (cleaned.empty()) return std::nullopt;
    return clip(cleaned, 125);
  }
  if (cfg.image_api_key)
    return media::generate_alt_text(*cfg.image_api_key, title, topic, summary, language, paid);
  return std::nullopt;
}

}  // namespace images

/*
 * Checks how stored rows of the settings table turn into the image configuration, the settings
 * derived from it and the key pair, and how a text is cut to a length. The table-driven test
 * empties the table, writes the rows of one case, loads the configuration from the same store and
 * compares every field. A second test stores sealed keys and reads them back by two ways, through
 * the loaded configuration and through the key pair. The clip test touches no store, so it runs
 * without the fixture.
 */
#include "images/images.h"
#include "images_fixture.h"
#include "platform/secrets.h"

namespace imagestest {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;
using Opt = std::optional<std::string>;

// The text model a case expects. An empty base_url means that no address was stored for that
// provider; it must come back as nullopt, not as an empty string.
struct AltModel {
  std::string provider, key, model;
  Opt base_url;
};

class ImageSettingsTest : public testsupport::StoreTest {};

// Each case stores only the rows that matter to it, so every setting it leaves out also tests a
// default. A stored option outside its set counts as missing: "High" for the quality gives
// "medium", since the match is exact.
TEST_F(ImageSettingsTest, EverySettingFallsBackToItsDefault) {
  struct Case {
    const char* name;
    Settings settings;
    std::string model, quality, size;
    // The image key falls back to the OpenAI key, and a stored empty string counts as no key: ""
    // with openai_api_key "sk" gives "sk". With neither stored, the result is nullopt.
    Opt image_key, pixabay_key;
    // The provider comes from image_text_provider, then text_provider, then is Anthropic; without
    // a key for it there is no model at all. Anthropic takes image_text_api_key before its own key
    // ("tk" before "ak"), while OpenAI uses the image key found above ("ik" before "sk"). A model
    // name for image texts beats the general one: "claude-y" is used although "claude-x" is
    // stored.
    std::optional<AltModel> alt;
  } cases[] = {
      {"nothing stored", {}, "gpt-image-1-mini", "medium", "1536x1024", {}, {}, {}},
      {"empty image key falls to the OpenAI key; no Anthropic key means no alt model",
       {{"image_api_key", ""}, {"openai_api_key", "sk"}},
       "gpt-image-1-mini",
       "medium",
       "1536x1024",
       "sk",
       {},
       {}},
      {"options outside their sets",
       {{"image_model", "dall-e-3"}, {"image_quality", "High"}, {"image_size", "512x512"}},
       "gpt-image-1-mini",
       "medium",
       "1536x1024",
       {},
       {},
       {}},
      {"options inside their sets",
       {{"image_model", "gpt-image-1"},
        {"image_quality", "low"},
        {"image_size", "1024x1536"},
        {"pixabay_api_key", "pk"}},
       "gpt-image-1",
       "low",
       "1024x1536",
       {},
       "pk",
       {}},
      {"a capitalised image_text_provider is ignored",
       {{"image_text_provider", "OpenAI"},
        {"text_provider", "openai"},
        {"image_api_key", "ik"},
        {"openai_api_key", "sk"},
        {"openai_base_url", "http://127.0.0.1:9"}},
       "gpt-image-1-mini",
       "medium",
       "1536x1024",
       "ik",
       {},
       AltModel{"openai", "ik", "gpt-4o-mini", "http://127.0.0.1:9"}},
      {"the OpenAI alt model never takes the image text key",
       {{"text_provider", "openai"}, {"image_text_api_key", "tk"}},
       "gpt-image-1-mini",
       "medium",
       "1536x1024",
       {},
       {},
       {}},
      {"Anthropic alt model with its own key and the general model",
       {{"image_text_api_key", "tk"},
        {"anthropic_api_key", "ak"},
        {"anthropic_model", "claude-x"},
        {"anthropic_base_url", "http://127.0.0.1:8"}},
       "gpt-image-1-mini",
       "medium",
       "1536x1024",
       {},
       {},
       AltModel{"anthropic", "tk", "claude-x", "http://127.0.0.1:8"}},
      {"Anthropic alt model defaults",
       {{"text_provider", "anthropic"}, {"anthropic_api_key", "ak"}},
       "gpt-image-1-mini",
       "medium",
       "1536x1024",
       {},
       {},
       AltModel{"anthropic", "ak", "claude-sonnet-5-5", {}}},
      {"image_text_provider wins over text_provider",
       {{"image_text_provider", "openai"},
        {"openai_api_key", "sk"},
        {"image_text_openai_model", "gpt-x"},
        {"image_text_anthropic_model", "claude-y"},
        {"anthropic_api_key", "ak"}},
       "gpt-image-1-mini",
       "medium",
       "1536x1024",
       "sk",
       {},
       AltModel{"openai", "sk", "gpt-x", {}}},
      {"image_text_provider anthropic with its own model",
       {{"image_text_provider", "anthropic"},
        {"text_provider", "openai"},
        {"anthropic_api_key", "ak"},
        {"image_text_anthropic_model", "claude-y"},
        {"anthropic_model", "claude-x"}},
       "gpt-image-1-mini",
       "medium",
       "1536x1024",
       {},
       {},
       AltModel{"anthropic", "ak", "claude-y", {}}},
  };
  for (const auto& c : cases) {
    // Without this, rows of the previous case would leak in: the "pk" of one case would show up in
    // the next, which expects no Pixabay key.
    exec("DELETE FROM settings");
    for (const auto& [k, v] : c.settings) set(k, v);
    images::ImageConfig cfg = images::load(*db_);
    EXPECT_EQ(cfg.image_model, c.model) << c.name;
    EXPECT_EQ(cfg.image_quality, c.quality) << c.name;
    EXPECT_EQ(cfg.image_size, c.size) << c.name;
    EXPECT_EQ(cfg.image_api_key, c.image_key) << c.name;
    EXPECT_EQ(cfg.pixabay_api_key, c.pixabay_key) << c.name;
    // An ASSERT because the block below dereferences text_llm, which is undefined when it is
    // empty. A failure here ends the whole test, so later cases do not run.
    ASSERT_EQ(cfg.text_llm.has_value(), c.alt.has_value()) << c.name;
    if (c.alt) {
      EXPECT_EQ(cfg.text_llm->provider, c.alt->provider) << c.name;
      EXPECT_EQ(cfg.text_llm->api_key, c.alt->key) << c.name;
      EXPECT_EQ(cfg.text_llm->model, c.alt->model) << c.name;
      EXPECT_EQ(cfg.text_llm->base_url, c.alt->base_url) << c.name;
    }
  }
}

// The keys go in sealed and the size as plain text; readers must hand out the opened keys, never
// the sealed form.
TEST_F(ImageSettingsTest, SealedKeysAreReadOpenAndSettingsCarryFixedOutput) {
  set("image_api_key", secrets::seal("ik-secret"));
  set("pixabay_api_key", secrets::seal("pk-secret"));
  set("image_size", "1024x1024");
  auto s = images::load(*db_).settings();
  EXPECT_EQ(s.api_key, "ik-secret");
  EXPECT_EQ(s.pixabay_api_key, "pk-secret");
  EXPECT_EQ(s.size, "1024x1024");
  // No row stored here names a format or a compression, so both values must come from the code.
  EXPECT_EQ(s.output_format, "jpeg");
  EXPECT_EQ(s.output_compression, 80);
  // A second way to the same two keys, which has to open sealed values as well.
  auto k = images::keys(*db_);
  EXPECT_EQ(k.image_api_key, "ik-secret");
  EXPECT_EQ(k.pixabay_api_key, "pk-secret");
}

// The order shows in the second case: the first 125 characters are 124 times "a" and the space,
// and trimming after the cut leaves 124. Trimming first would leave that space at the end.
TEST(ImageClip, CutsByCharactersThenTrims) {
  struct Case {
    std::string in;
    // A limit in characters, not bytes: each "\xC3\xA9" is one character of two bytes, so a limit
    // of 2 keeps four bytes.
    std::size_t n;
    std::string out;
  } cases[] = {
      {"  short text \n", 125, "short text"},
      {std::string(124, 'a') + " " + std::string(5, 'b'), 125, std::string(124, 'a')},
      {std::string(130, 'x'), 125, std::string(125, 'x')},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
      {"", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(images::clip(c.in, c.n), c.out) << c.in;
}

}  // namespace
}  // namespace imagestest

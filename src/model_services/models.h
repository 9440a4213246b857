#pragma once
// The model lists of the settings screen: which models a key may use, split into chat and image
// models, with a few recommendations.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/db.h"

namespace models {

struct Recommendation {
  std::string id;
  std::string tag;
};

// Fetches the provider's model list with the given key (the stored one when it is absent,
// blank or the mask) and answers {all, chat, image, recommended, recommended_image}.
nlohmann::json list_models(db::Db& db, const std::string& provider,
                           const std::optional<std::string>& api_key);

// Chat ids and image ids, each ascending by bytes without duplicates.
std::pair<std::vector<std::string>, std::vector<std::string>> split_openai(
    const std::vector<std::string>& ids);
// At most four: the two newest families, each with its cheaper small variant.
std::vector<Recommendation> recommend_openai(const std::vector<std::string>& chat_desc);
std::vector<Recommendation> recommend_images(const std::vector<std::string>& image_asc);
// The newest model of each of the sonnet, opus, fable and haiku families.
std::vector<Recommendation> recommend_anthropic(const std::vector<std::string>& ids_desc);
// The digit runs of an id of at most five digits (date stamps left out), as numbers.
std::vector<std::uint64_t> version_of(const std::string& id);

nlohmann::json rec(const std::string& id, const std::string& tag);
nlohmann::json recs_json(const std::vector<Recommendation>& recs);

}  // namespace models

/*
 * Turns a provider's raw list of model ids into sorted lists and tagged picks, by string rules
 * alone. list_models drives it: it picks the key, sends one request, collects the ids and hands
 * them to the provider's branch. For OpenAI, split_openai separates the ids and the recommend
 * functions choose among them; for Anthropic every id counts as chat. The orders matter:
 * recommend_anthropic settles ties by position, so its list must arrive descending. Apart from
 * compiled patterns nothing is kept between calls, and the database lock is released before the
 * network is used.
 */
#include "model_services/models.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "model_services/provider.h"
#include "platform/error.h"
#include "platform/http.h"
#include "platform/regex.h"
#include "platform/secrets.h"
#include "platform/unicode.h"

using nlohmann::json;

namespace models {
namespace {

constexpr std::chrono::seconds kTimeout{20};

bool starts_with(const std::string& s, std::string_view prefix) {
  return s.rfind(prefix, 0) == 0;
}
bool contains(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

// std::unique drops only neighbouring duplicates, so the sort has to come first.
void sort_unique(std::vector<std::string>& ids) {
  std::stable_sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Fine-tuned gpt models pass at once, before the word list is looked at. Other ids need a known
// prefix, or an o followed by a digit as in o3, and none of the excluded words:
// gpt-4o-audio-preview has the prefix but fails on audio.
bool is_chat(const std::string& id) {
  if (starts_with(id, "ft:gpt-")) return true;
  bool family = starts_with(id, "gpt-") || starts_with(id, "chatgpt-") ||
                (id.size() >= 2 && id[0] == 'o' && id[1] >= '0' && id[1] <= '9');
  if (!family) return false;
  static constexpr std::array<std::string_view, 13> kNotChat = {
      "audio",   "realtime", "transcribe", "tts",   "embedding", "moderation", "search",
      "whisper", "dall-e",   "instruct",   "image", "davinci",   "babbage"};
  return std::none_of(kNotChat.begin(), kNotChat.end(),
                      [&](std::string_view w) { return contains(id, w); });
}

// One generation of models in recommend_openai. base is the id of the full model, even when only
// its mini has been seen so far; small is the mini's id.
struct Family {
  double version;
  bool omni;
  std::string base;
  std::optional<std::string> small;
};

}  // namespace

json rec(const std::string& id, const std::string& tag) {
  return {{"id", id}, {"tag", tag}};
}

// Starts from an explicit array so that no recommendations give [] and not null.
json recs_json(const std::vector<Recommendation>& recs) {
  json out = json::array();
  for (const auto& r : recs) out.push_back(rec(r.id, r.tag));
  return out;
}

std::pair<std::vector<std::string>, std::vector<std::string>> split_openai(
    const std::vector<std::string>& ids) {
  std::vector<std::string> chat, image;
  for (const auto& id : ids) {
    if (is_chat(id)) chat.push_back(id);
    // Searched anywhere in the id, so chatgpt-image-latest counts too. An id that passes neither
    // test, such as an embedding model, ends up in neither list.
    if (contains(id, "gpt-image")) image.push_back(id);
  }
  sort_unique(chat);
  sort_unique(image);
  return {std::move(chat), std::move(image)};
}

std::vector<Recommendation> recommend_openai(const std::vector<std::string>& chat_desc) {
  // Anchored at both ends: gpt-4o and gpt-4o-mini match, while a dated id such as
  // gpt-4o-2024-08-06 does not and is never recommended.
  static const platform::regex::Regex re(R"(^gpt-(\d+(?:\.\d+)?)(o)?(?:-(mini|nano))?$)");
  std::vector<Family> families;
  for (const auto& id : chat_desc) {
    auto m = re.find(id);
    if (!m || m->groups[3] == std::optional<std::string>("nano")) continue;
    const std::string& number = m->str(1);
    double version = 0;
    if (auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), version);
        ec != std::errc() || p != number.data() + number.size())
      version = 0;
    bool omni = m->groups[2].has_value();
    bool small = m->groups[3].has_value();
    // Rebuilds the full model's id, so gpt-4o-mini and gpt-4o both give gpt-4o and meet in one
    // family. In a descending list the mini comes first and opens the family; the full id then
    // finds it and changes nothing.
    std::string base = "gpt-" + number + (omni ? "o" : "");
    auto same = std::find_if(families.begin(), families.end(),
                             [&](const Family& f) { return f.base == base; });
    if (same != families.end()) {
      if (small) same->small = id;
    } else if (small) {
      families.push_back({version, omni, base, id});
    } else {
      families.push_back({version, omni, id, std::nullopt});
    }
  }
  // A small variant alone never makes a family.
  std::erase_if(families, [&](const Family& f) {
    return std::find(chat_desc.begin(), chat_desc.end(), f.base) == chat_desc.end();
  });
  // Newest version first; at the same number the o model leads, so the order is gpt-4.1, gpt-4o,
  // gpt-4.
  std::stable_sort(families.begin(), families.end(), [](const Family& a, const Family& b) {
    if (a.version != b.version) return a.version > b.version;
    return a.omni && !b.omni;
  });
  std::vector<Recommendation> out;
  // With gpt-5.1, gpt-5, gpt-5-mini and gpt-4o this gives gpt-5.1 as newest, gpt-5 as full quality
  // and gpt-5-mini as cheaper; the third family is dropped.
  for (std::size_t i = 0; i < families.size() && i < 2; ++i) {
    out.push_back({families[i].base, i == 0 ? "newest" : "full quality"});
    if (families[i].small) out.push_back({*families[i].small, "cheaper"});
  }
  return out;
}

std::vector<Recommendation> recommend_images(const std::vector<std::string>& image_asc) {
  std::vector<Recommendation> out;
  // Compares whole ids, so a dated or suffixed variant does not count as one of the two models
  // below.
  auto has = [&](const char* id) {
    return std::find(image_asc.begin(), image_asc.end(), id) != image_asc.end();
  };
  if (has("gpt-image-1-mini")) out.push_back({"gpt-image-1-mini", "cheaper"});
  if (has("gpt-image-1")) out.push_back({"gpt-image-1", "best quality"});
  if (out.empty() && !image_asc.empty()) out.push_back({image_asc.front(), "newest"});
  return out;
}

std::vector<std::uint64_t> version_of(const std::string& id) {
  static const platform::regex::Regex re(R"(\d+)");
  std::vector<std::uint64_t> out;
  for (const auto& m : re.find_all(id)) {
    const std::string& run = m.str();
    // claude-sonnet-4-5-20250929 gives {4, 5}: the eight-digit run is skipped. The limit also
    // keeps the number far from overflowing.
    if (platform::unicode::length(run) > 5) continue;
    std::uint64_t n = 0;
    // Digits of other scripts match \d but are not numbers here.
    if (auto [p, ec] = std::from_chars(run.data(), run.data() + run.size(), n);
        ec == std::errc() && p == run.data() + run.size())
      out.push_back(n);
  }
  return out;
}

std::vector<Recommendation> recommend_anthropic(const std::vector<std::string>& ids_desc) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kFamilies = {{
      {"sonnet", "best balance"},
      {"opus", "highest quality"},
      {"fable", "newest"},
      {"haiku", "fastest, cheapest"},
  }};
  std::vector<Recommendation> out;
  for (const auto& [word, tag] : kFamilies) {
    const std::string* best = nullptr;
    std::vector<std::uint64_t> best_version;
    for (const auto& id : ids_desc) {
      if (!contains(id, word)) continue;
      auto v = version_of(id);
      // Lexicographic order makes a proper prefix the smaller; equal lists: the later id wins.
      if (!best || !(v < best_version)) {
        best = &id;
        best_version = std::move(v);
      }
    }
    if (best) out.push_back({*best, std::string(tag)});
  }
  return out;
}

json list_models(db::Db& db, const std::string& provider,
                 const std::optional<std::string>& api_key) {
  bool anthropic = provider == "anthropic";
  // The main key first: a mask that fits no stored key of the provider stands for it.
  static constexpr std::array<const char*, 2> kAnthropicKeys = {"anthropic_api_key",
                                                                 "image_text_api_key"};
  static constexpr std::array<const char*, 2> kOpenAiKeys = {"openai_api_key", "image_api_key"};
  std::array<std::optional<std::string>, 2> stored;
  std::optional<std::string> stored_base;
  {
    // The lock covers only these reads; the request below may block for up to kTimeout.
    auto lk = db.lock();
    for (std::size_t i = 0; i < stored.size(); ++i)
      stored[i] = db::setting(lk, (anthropic ? kAnthropicKeys : kOpenAiKeys)[i]);
    stored_base = db::setting(lk, anthropic ? "anthropic_base_url" : "openai_base_url");
  }
  std::optional<std::string> key = stored[0];
  // The settings screen shows a saved key as its mask and may send it back unchanged; the
  // picture pickers send the mask of their own key.
  if (api_key && secrets::is_mask(*api_key)) {
    // If no mask matches, key keeps the main key set above.
    for (const auto& candidate : stored) {
      if (candidate && secrets::mask(*candidate) == *api_key) {
        key = candidate;
        break;
      }
    }
  } else if (api_key && !platform::unicode::trim(*api_key).empty()) {
    key = api_key;
    secrets::remember(*key);
  }
  // Reached without a key when none was typed and no main key is stored; the second stored key
  // counts only when its mask was sent.
  if (!key) throw Error("Enter an API key first");

  platform::http::Request req;
  req.timeout = kTimeout;
  req.service = anthropic ? "Anthropic" : "OpenAI";
  req.reach = platform::http::Reach::service;
  if (anthropic) {
    // base_url throws on an address it refuses, before the key is put into the request.
    req.url = model_services::base_url("anthropic", stored_base) + "/v1/models?limit=100";
    req.sensitive_header("x-api-key", *key);
    req.header("anthropic-version", "2023-06-01");
  } else {
    req.url = model_services::base_url("openai", stored_base) + "/v1/models";
    req.sensitive_header("Authorization", "Bearer " + *key);
  }
  auto response = platform::http::send(req);
  // Parsed before the status check because a refusal's body holds the message for the error.
  json reply = response.json();
  if (!response.ok())
    throw Error(model_services::provider_error(provider + " answered", response.status, reply));

  // Entries without a string id are skipped, and a reply without a data array gives empty lists,
  // not an error.
  std::vector<std::string> ids;
  if (reply.is_object() && reply.contains("data") && reply["data"].is_array())
    for (const auto& entry : reply["data"])
      if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
        ids.push_back(entry["id"].get<std::string>());

  json out;
  if (anthropic) {
    std::stable_sort(ids.begin(), ids.end());
    std::reverse(ids.begin(), ids.end());
    out["all"] = ids;
    out["chat"] = ids;
    // Kept as empty arrays so that both providers answer with the same five members.
    out["image"] = json::array();
    out["recommended"] = recs_json(recommend_anthropic(ids));
    out["recommended_image"] = json::array();
    return out;
  }
  auto [chat, image] = split_openai(ids);
  // split_openai returns ascending lists; only the chat list is turned round, while
  // recommend_images takes its list ascending.
  std::reverse(chat.begin(), chat.end());
  std::vector<std::string> all = ids;
  sort_unique(all);
  std::reverse(all.begin(), all.end());
  out["all"] = all;
  out["chat"] = chat;
  out["image"] = image;
  out["recommended"] = recs_json(recommend_openai(chat));
  out["recommended_image"] = recs_json(recommend_images(image));
  return out;
}

}  // namespace models

/*
 * Builds a complete setup proposal from a model's JSON reply, whatever shape that reply has.
 * normalize_setup reads the reply member by member through small helpers that check the type
 * first, then clamp, shorten or filter the value. A missing or mistyped member therefore ends as a
 * default, an empty text or an empty list.
 */
#include <algorithm>
#include <limits>

#include "onboarding/site_setup.h"
#include "platform/json.h"
#include "platform/unicode.h"

namespace site_setup {

namespace {

using platform::member;

// Integers only: 5.0, "5", true and numbers beyond 64 bits count as absent.
std::optional<std::int64_t> integer(const json& v) {
  // nlohmann counts unsigned numbers as integers too: those beyond 64 signed bits are absent.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // Compared as unsigned, so the cast is made only for values that fit; 9223372036854775808 is
    // one too large and counts as absent.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

std::string text(const json& v) {
  // get would throw on a value that is not a string, so such a value becomes "".
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string first_chars(const json& v, std::size_t n) {
  return platform::unicode::substr(text(v), 0, n);
}

std::int64_t clamp_or(const json& v, std::int64_t fallback, std::int64_t lo, std::int64_t hi) {
  auto n = integer(v);
  // With bounds 1 and 5, the number 9 gives 5, but the string "9" gives the fallback. The fallback
  // is not clamped, so callers pass one that is in range.
  return n ? std::clamp(*n, lo, hi) : fallback;
}

std::string one_of(const json& v, std::initializer_list<std::string_view> allowed,
                   std::string_view fallback) {
  // The match is exact: "Draft" is not "draft" and gives the fallback.
  std::string t = text(v);
  for (auto a : allowed)
    if (t == a) return t;
  return std::string(fallback);
}

}  // namespace

std::vector<std::string> str_list(const json& value, std::size_t n) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const json& item : value) {
    // The limit counts kept entries, so blank or non-text items do not use up a place.
    if (out.size() >= n) break;
    if (!item.is_string()) continue;
    std::string t = platform::unicode::trim(item.get<std::string>());
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

json normalize_setup(const json& reply) {
  json out;
  out["summary"] = first_chars(member(reply, "summary"), 600);
  out["extra_instructions"] = first_chars(member(reply, "extra_instructions"), 5000);
  out["review_mode"] =
      one_of(member(reply, "review_mode"), {"draft", "smart", "autopilot"}, "smart");
  const std::int64_t min_posts = clamp_or(member(reply, "min_posts_per_day"), 1, 1, 5);
  out["min_posts_per_day"] = min_posts;
  // min_posts is both the fallback and the lower bound, so a minimum of 3 with a maximum of 2
  // gives 3 and 3.
  out["max_posts_per_day"] = clamp_or(member(reply, "max_posts_per_day"), min_posts, min_posts, 5);
  out["total_posts_target"] = clamp_or(member(reply, "total_posts_target"), 100, 10, 10000);

  const json& cluster = member(reply, "cluster_size");
  const std::int64_t min_articles = clamp_or(member(cluster, "min_articles"), 8, 3, 50);
  // The two limits are clamped apart and then put in order: a minimum of 20 without a maximum
  // gives 14, raised to 20.
  const std::int64_t max_articles =
      std::max(clamp_or(member(cluster, "max_articles"), 14, 3, 50), min_articles);
  out["cluster_size"] = {{"min_articles", min_articles}, {"max_articles", max_articles}};

  std::vector<std::string> intents;
  for (auto& i : str_list(member(reply, "search_intents"), 4))
    if (i == "informational" || i == "practical" || i == "checklist" || i == "comparison")
      intents.push_back(i);
  // A list with only unknown intents ends up like a missing one.
  if (intents.empty()) intents = {"informational", "practical"};
  out["search_intents"] = intents;

  const json& tone = member(reply, "tone_of_voice");
  out["tone_of_voice"] = {
      {"formality",
       one_of(member(tone, "formality"), {"formal", "neutral", "informal"}, "neutral")},
      {"audience_type", first_chars(member(tone, "audience_type"), 200)},
      {"writing_style", first_chars(member(tone, "writing_style"), 300)},
      {"tone_descriptors", str_list(member(tone, "tone_descriptors"), 8)},
      {"forbidden_words", str_list(member(tone, "forbidden_words"), 30)},
      {"preferred_vocabulary", str_list(member(tone, "preferred_vocabulary"), 30)},
  };

  json categories = json::array();
  const json& given = member(reply, "categories");
  if (given.is_array()) {
    for (const json& c : given) {
      if (categories.size() >= 12) break;
      std::string name = platform::unicode::trim(text(member(c, "name")));
      // An entry without a name is dropped and does not count towards the twelve.
      if (name.empty()) continue;
      categories.push_back({{"name", platform::unicode::substr(name, 0, 80)},
                            {"description", first_chars(member(c, "description"), 300)}});
    }
  }
  out["categories"] = categories;
  return out;
}

}  // namespace site_setup

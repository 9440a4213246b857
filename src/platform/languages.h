#pragma once
// The content languages an article can be written in.
#include <optional>
#include <span>
#include <string_view>

namespace platform::languages {

struct Language {
  std::string_view code;
  std::string_view name;  // in English
};

// All of them, in the order the settings list them.
std::span<const Language> all();
// The English name of a language code (exact, lower case), or nothing.
std::optional<std::string_view> name(std::string_view code);

}  // namespace platform::languages

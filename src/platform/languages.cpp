/*
 * Keeps a fixed table of languages, handed out whole by all() and searched by name().
 */
#include "platform/languages.h"

namespace platform::languages {
namespace {

constexpr Language kLanguages[] = {
    {"nl", "Dutch"},     {"en", "English"},    {"fr", "French"},     {"de", "German"},
    {"es", "Spanish"},   {"pt", "Portuguese"}, {"it", "Italian"},    {"el", "Greek"},
    {"pl", "Polish"},    {"ro", "Romanian"},   {"hu", "Hungarian"},  {"cs", "Czech"},
    {"sv", "Swedish"},   {"bg", "Bulgarian"},  {"da", "Danish"},     {"fi", "Finnish"},
    {"sk", "Slovak"},    {"hr", "Croatian"},   {"lt", "Lithuanian"}, {"lv", "Latvian"},
    {"sl", "Slovenian"}, {"et", "Estonian"},   {"mt", "Maltese"},    {"ga", "Irish"},
    {"no", "Norwegian"}, {"is", "Icelandic"},
};

}  // namespace

std::span<const Language> all() {
  // A view of the static table, not a copy, so it stays valid and follows the table's order.
  return kLanguages;
}

// Compares codes exactly: "nl" gives "Dutch", "NL" gives nothing.
std::optional<std::string_view> name(std::string_view code) {
  for (const auto& l : kLanguages)
    if (l.code == code) return l.name;
  return std::nullopt;
}

}  // namespace platform::languages

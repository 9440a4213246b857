#pragma once
// Hand-written matchers for the patterns of the checks whose unbounded runs (digits, letters,
// "anything up to") a backtracking engine would rescan from every start, turning a long run
// into quadratic time. Each gives exactly the answer of the pattern named above it, in time
// linear in the text. "Folded" texts are case-folded (text::fold), which is how the patterns
// marked (?i) are matched.
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace quality::detail {

// [0-9]+\s*%
bool number_percent(std::string_view s);
// [0-9]+[.,]?[0-9]*\s*%
bool decimal_percent(std::string_view s);
// (?i)[0-9]+\s*(tot|to|bis|à)\s*[0-9]+\s*(unit|unit|...)
bool number_range(std::string_view folded, std::initializer_list<std::string_view> units);
// (?i)[0-9]+\s*(unit|unit|...)
bool number_unit(std::string_view folded, std::initializer_list<std::string_view> units);
// [€$£]\s*[0-9.,]+
bool currency_amount(std::string_view s);
// [0-9]+\.\s+\w+
bool numbered_item(std::string_view s);
// (?i)blijkt uit.*(onderzoek|studie|research|study)
bool blijkt_uit_research(std::string_view folded);
// lead\s+(tail|tail|...) on case-folded text, for any of the leads: a lead, white space, and
// a text that begins with one of the tails.
bool lead_space_tail(std::string_view folded, std::initializer_list<std::string_view> leads,
                     std::initializer_list<std::string_view> tails);
// (?i)according\s+to\s+(a\s+)?(study|research|survey|report|data), on case-folded text.
bool according_to_research(std::string_view folded);
// (?i)\bmoz\b\s+(?:reports?|shows?|research|data|study|blog), given moz_positions.
bool moz_reports(std::string_view folded, const std::vector<std::size_t>& moz);
// The attributions of the E-E-A-T check on the raw HTML:
// volgens\s+(het\s+|de\s+|een\s+)?[A-Z][a-zA-Z\s&]+ and the case-insensitive
// (according\s+to|según|laut|selon)\s+(article\s+)?[A-Z][a-zA-Z\s&]+.
bool attributed(std::string_view html);
// Offsets of the matches of (?i)\bmoz\b.
std::vector<std::size_t> moz_positions(std::string_view folded);
// (?i)\b(?:volgens|according to|según|laut|selon)\s+(?:.*?)?\bmoz\b, given moz_positions.
bool attributed_to_moz(std::string_view folded, const std::vector<std::size_t>& moz);
// Count of the non-overlapping matches of \b[A-Z]{2,}\b|[a-zA-Z]+-[a-zA-Z]+
std::size_t count_acronyms_and_compounds(std::string_view s);
// [0-9]+%|[0-9]+\.[0-9]+
bool percent_or_decimal(std::string_view s);
// \s[A-Z][a-z]{2,}
bool capitalised_word(std::string_view s);
// (?i)\b(google|wordpress|...|kennel\s*club|...|kvk)\b, the organisations of the E-E-A-T check.
bool organisation_named(std::string_view folded);
// The names of that expression but kennel club.
const std::vector<std::string_view>& organisation_names();
// Count of the non-overlapping matches of (?i)\bw1\b|\bw2\b|..., for words made of word
// characters and given case-folded: the maximal word runs of s that fold to one of them.
std::size_t count_words(std::string_view s, std::initializer_list<std::string_view> words);
// The same over the maximal word runs of a text, found beforehand.
std::size_t count_words(const std::vector<std::string_view>& runs,
                        std::initializer_list<std::string_view> words);

}  // namespace quality::detail

#pragma once
// The fixed phrase lists of the checks, matched as plain substrings of the lower-cased article
// text. All of them are counted in one pass over the text when it is prepared.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quality::detail {

enum class Phrases {
  ai_stock,
  ai_filler,
  eeat_practical,
  eeat_examples,
  eeat_tips,
  eeat_terms,
  eeat_authority,
  eeat_claims,
  eeat_conclusion,
  tone_informal,
  tone_formal,
  density_fluff,
  readability_transitions,
  eeat_trade_sources,
  // Matched case-insensitively: counted in the case-folded text (Prepared::folded_phrases).
  completeness_conclusion,
  tone_attribution,
  tone_data,
  eeat_literals,       // the literal parts of the E-E-A-T expressions, to skip searches that fail
  eeat_organisations,  // the organisation names, and kennel
};

// The entries of a list, in order; an entry may stand twice.
const std::vector<std::string_view>& phrase_list(Phrases list);

// The non-overlapping occurrences of every entry of every list in one text.
class PhraseCounts {
 public:
  PhraseCounts() = default;
  explicit PhraseCounts(std::string_view lowered);
  // Per entry of the list, in list order.
  std::span<const std::size_t> of(Phrases list) const;
  // Entries that occur at least once (an entry listed twice counts twice).
  std::size_t present(Phrases list) const;
  // All occurrences of all entries.
  std::size_t total(Phrases list) const;
  bool any(Phrases list) const { return present(list) > 0; }
  // Whether the entry, which the list must hold, occurs.
  bool has(Phrases list, std::string_view entry) const;
  // Every occurrence of a transition word as bytes [begin, end), overlapping ones included,
  // in order of their end.
  struct Span {
    std::uint32_t begin;
    std::uint32_t end;
  };
  const std::vector<Span>& transitions() const { return transitions_; }

 private:
  std::vector<std::size_t> counts_;
  std::vector<Span> transitions_;
};

}  // namespace quality::detail

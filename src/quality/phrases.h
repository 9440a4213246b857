#pragma once
// A fixed list of phrases matched against a text in one pass (Aho-Corasick over bytes). The
// checks test hundreds of phrases per article; one pass per list keeps that linear in the
// text instead of one scan per phrase.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quality {

class PhraseSet {
 public:
  // Entries may repeat; an empty entry never occurs (callers decide what it means).
  explicit PhraseSet(const std::vector<std::string_view>& entries);
  PhraseSet(std::initializer_list<std::string_view> entries)
      : PhraseSet(std::vector<std::string_view>(entries)) {}

  std::size_t size() const { return entry_pattern_.size(); }
  std::string_view entry(std::size_t i) const { return entries_[i]; }

  // For each entry, its non-overlapping occurrences in text, scanning left to right.
  std::vector<std::size_t> counts(std::string_view text) const;
  // The number of entries that occur at least once (an entry listed twice counts twice).
  std::size_t entries_present(std::string_view text) const;
  // Whether any entry occurs.
  bool any(std::string_view text) const;
  // Whether some occurrence of an entry, at bytes [begin, end) of text, satisfies pred.
  template <typename Pred>
  bool any_where(std::string_view text, Pred&& pred) const {
    bool found = false;
    scan(text, [&](std::int32_t pid, std::size_t end) {
      found = pred(end - pattern_len_[static_cast<std::size_t>(pid)], end);
      return !found;
    });
    return found;
  }

 private:
  // Calls on_match(pattern, end) for every occurrence, in order of its end, until it returns
  // false.
  template <typename OnMatch>
  void scan(std::string_view text, OnMatch&& on_match) const {
    if (out_.size() <= 1) return;
    const std::uint32_t* next = next_.data();
    const std::uint8_t* cls = byte_class_.data();
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::uint32_t t = next[at + cls[static_cast<unsigned char>(text[i])]];
      at = t & ~kReports;
      if ((t & kReports) == 0) continue;
      std::size_t state = at / classes_;
      std::int32_t s = out_[state] >= 0 ? static_cast<std::int32_t>(state) : link_[state];
      while (s >= 0) {
        if (!on_match(out_[static_cast<std::size_t>(s)], i + 1)) return;
        s = link_[static_cast<std::size_t>(s)];
      }
    }
  }

  std::vector<std::string> entries_;
  std::vector<int> entry_pattern_;  // entry -> pattern id, -1 for an empty entry
  std::vector<std::size_t> pattern_len_;
  std::array<std::uint8_t, 256> byte_class_{};
  std::size_t classes_ = 1;
  // Transitions: next_[state * classes_ + class] is the next state times classes_, with
  // kReports set when some pattern ends there, so the scan loop costs one load per byte.
  static constexpr std::uint32_t kReports = 1u << 31;
  std::vector<std::uint32_t> next_;
  std::vector<std::int32_t> out_;   // pattern ending at state, or -1
  std::vector<std::int32_t> link_;  // nearest shorter suffix state with an output, or -1
};

}  // namespace quality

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
  std::vector<std::size_t> counts(std::string_view text) const {
    return counts(text, [](std::int32_t, std::size_t) {});
  }
  // The same, calling also(pattern, end) for every occurrence, overlapping ones included, in
  // order of their end.
  template <typename Also>
  std::vector<std::size_t> counts(std::string_view text, Also&& also) const;
  // The pattern of an entry (-1 for an empty one), and its length in bytes.
  int pattern(std::size_t entry) const { return entry_pattern_[entry]; }
  std::size_t pattern_size(std::int32_t pattern) const {
    return pattern_len_[static_cast<std::size_t>(pattern)];
  }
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
    if (!next16_.empty()) {
      scan_with(next16_.data(), text, on_match);
    } else {
      scan_with(next32_.data(), text, on_match);
    }
  }

  template <typename T, typename OnMatch>
  void scan_with(const T* next, std::string_view text, OnMatch& on_match) const {
    constexpr T kReports = static_cast<T>(T{1} << (sizeof(T) * 8 - 1));
    const std::uint8_t* cls = byte_class_.data();
    const std::size_t classes = classes_;
    std::size_t state = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      T t = next[state * classes + cls[static_cast<unsigned char>(text[i])]];
      state = static_cast<T>(t & ~kReports);
      if ((t & kReports) == 0) continue;
      std::int32_t s = out_[state] >= 0 ? static_cast<std::int32_t>(state) : link_[state];
      while (s >= 0) {
        if (!on_match(out_[static_cast<std::size_t>(s)], i + 1)) return;
        s = link_[static_cast<std::size_t>(s)];
      }
    }
  }

  // Every occurrence, as scan reports it, for a long text: the two halves are walked side by
  // side, so that the table look-ups of one overlap the other's. The second half starts one
  // pattern length early, in the root state, and reports only what ends past the middle.
  template <typename T, typename OnMatch>
  void scan_halves(const T* next, std::string_view text, OnMatch& on_match) const {
    constexpr T kReports = static_cast<T>(T{1} << (sizeof(T) * 8 - 1));
    const std::uint8_t* cls = byte_class_.data();
    const std::size_t classes = classes_;
    const std::size_t mid = text.size() / 2;
    const std::size_t start2 = mid - (longest_ - 1);
    std::vector<std::pair<std::int32_t, std::size_t>> later;
    auto report = [&](std::size_t state, std::size_t end, auto&& sink) {
      std::int32_t s = out_[state] >= 0 ? static_cast<std::int32_t>(state) : link_[state];
      while (s >= 0) {
        sink(out_[static_cast<std::size_t>(s)], end);
        s = link_[static_cast<std::size_t>(s)];
      }
    };
    auto first = [&](std::int32_t pid, std::size_t end) { on_match(pid, end); };
    auto second = [&](std::int32_t pid, std::size_t end) {
      if (end > mid) later.emplace_back(pid, end);
    };
    std::size_t a = 0;
    std::size_t b = 0;
    std::size_t j = start2;
    for (std::size_t i = 0; i < mid; ++i, ++j) {
      T ta = next[a * classes + cls[static_cast<unsigned char>(text[i])]];
      T tb = next[b * classes + cls[static_cast<unsigned char>(text[j])]];
      a = static_cast<T>(ta & ~kReports);
      b = static_cast<T>(tb & ~kReports);
      if ((ta & kReports) != 0) report(a, i + 1, first);
      if ((tb & kReports) != 0) report(b, j + 1, second);
    }
    for (; j < text.size(); ++j) {
      T tb = next[b * classes + cls[static_cast<unsigned char>(text[j])]];
      b = static_cast<T>(tb & ~kReports);
      if ((tb & kReports) != 0) report(b, j + 1, second);
    }
    for (const auto& [pid, end] : later) on_match(pid, end);
  }

  std::vector<std::string> entries_;
  std::size_t longest_ = 0;         // bytes of the longest pattern
  std::vector<int> entry_pattern_;  // entry -> pattern id, -1 for an empty entry
  std::vector<std::size_t> pattern_len_;
  std::array<std::uint8_t, 256> byte_class_{};
  std::size_t classes_ = 1;
  // Transitions: next[state * classes_ + class] is the next state, its top bit set when some
  // pattern ends there. Two bytes an entry while the states fit, so that more of the table
  // stays in cache; four for a larger set.
  std::vector<std::uint16_t> next16_;
  std::vector<std::uint32_t> next32_;
  std::vector<std::int32_t> out_;   // pattern ending at state, or -1
  std::vector<std::int32_t> link_;  // nearest shorter suffix state with an output, or -1
};

template <typename Also>
std::vector<std::size_t> PhraseSet::counts(std::string_view text, Also&& also) const {
  std::vector<std::size_t> per_pattern(pattern_len_.size(), 0);
  std::vector<std::size_t> free_from(pattern_len_.size(), 0);
  auto take = [&](std::int32_t pid, std::size_t end) {
    also(pid, end);
    auto p = static_cast<std::size_t>(pid);
    // Occurrences of one pattern arrive in order; take each that does not overlap the last.
    if (end - pattern_len_[p] >= free_from[p]) {
      ++per_pattern[p];
      free_from[p] = end;
    }
    return true;
  };
  if (out_.size() > 1 && text.size() >= 4 * longest_ + 64) {
    if (!next16_.empty()) {
      scan_halves(next16_.data(), text, take);
    } else {
      scan_halves(next32_.data(), text, take);
    }
  } else {
    scan(text, take);
  }
  std::vector<std::size_t> out(entry_pattern_.size(), 0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (entry_pattern_[i] >= 0) out[i] = per_pattern[static_cast<std::size_t>(entry_pattern_[i])];
  }
  return out;
}

}  // namespace quality

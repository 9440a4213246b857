#include "quality/phrases.h"

#include <deque>
#include <map>

namespace quality {

PhraseSet::PhraseSet(const std::vector<std::string_view>& entries) {
  std::map<std::string_view, int> ids;
  std::vector<std::string_view> patterns;
  for (std::string_view e : entries) {
    entries_.emplace_back(e);
    if (e.empty()) {
      entry_pattern_.push_back(-1);
      continue;
    }
    auto [it, added] = ids.emplace(e, static_cast<int>(patterns.size()));
    if (added) patterns.push_back(e);
    entry_pattern_.push_back(it->second);
  }
  for (std::string_view p : patterns) {
    pattern_len_.push_back(p.size());
    for (char c : p) {
      auto b = static_cast<unsigned char>(c);
      if (byte_class_[b] == 0) byte_class_[b] = static_cast<std::uint8_t>(classes_++);
    }
  }
  // Trie.
  std::vector<std::int32_t> go(classes_, -1);
  out_.assign(1, -1);
  for (std::size_t pid = 0; pid < patterns.size(); ++pid) {
    std::int32_t state = 0;
    for (char c : patterns[pid]) {
      std::size_t slot =
          static_cast<std::size_t>(state) * classes_ + byte_class_[static_cast<unsigned char>(c)];
      if (go[slot] < 0) {
        go[slot] = static_cast<std::int32_t>(out_.size());
        out_.push_back(-1);
        go.resize(go.size() + classes_, -1);
      }
      state = go[slot];
    }
    out_[static_cast<std::size_t>(state)] = static_cast<std::int32_t>(pid);
  }
  // Failure links folded into a full transition table, breadth first.
  std::vector<std::int32_t> fail(out_.size(), 0);
  link_.assign(out_.size(), -1);
  std::deque<std::int32_t> queue;
  for (std::size_t c = 0; c < classes_; ++c) {
    if (go[c] < 0) {
      go[c] = 0;
    } else {
      queue.push_back(go[c]);
    }
  }
  while (!queue.empty()) {
    std::int32_t u = queue.front();
    queue.pop_front();
    auto ub = static_cast<std::size_t>(u) * classes_;
    auto fb = static_cast<std::size_t>(fail[static_cast<std::size_t>(u)]) * classes_;
    for (std::size_t c = 0; c < classes_; ++c) {
      std::int32_t v = go[ub + c];
      if (v < 0) {
        go[ub + c] = go[fb + c];
        continue;
      }
      std::int32_t f = go[fb + c];
      fail[static_cast<std::size_t>(v)] = f;
      link_[static_cast<std::size_t>(v)] =
          out_[static_cast<std::size_t>(f)] >= 0 ? f : link_[static_cast<std::size_t>(f)];
      queue.push_back(v);
    }
  }
  next_.resize(go.size());
  for (std::size_t i = 0; i < go.size(); ++i) {
    auto target = static_cast<std::size_t>(go[i]);
    bool reports = out_[target] >= 0 || link_[target] >= 0;
    next_[i] = static_cast<std::uint32_t>(target * classes_) | (reports ? kReports : 0);
  }
}

std::vector<std::size_t> PhraseSet::counts(std::string_view text) const {
  std::vector<std::size_t> per_pattern(pattern_len_.size(), 0);
  std::vector<std::size_t> free_from(pattern_len_.size(), 0);
  scan(text, [&](std::int32_t pid, std::size_t end) {
    auto p = static_cast<std::size_t>(pid);
    // Occurrences of one pattern arrive in order; take each that does not overlap the last.
    if (end - pattern_len_[p] >= free_from[p]) {
      ++per_pattern[p];
      free_from[p] = end;
    }
    return true;
  });
  std::vector<std::size_t> out(entry_pattern_.size(), 0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (entry_pattern_[i] >= 0) out[i] = per_pattern[static_cast<std::size_t>(entry_pattern_[i])];
  }
  return out;
}

std::size_t PhraseSet::entries_present(std::string_view text) const {
  std::size_t n = 0;
  for (std::size_t c : counts(text)) n += c > 0 ? 1 : 0;
  return n;
}

bool PhraseSet::any(std::string_view text) const {
  bool found = false;
  scan(text, [&](std::int32_t, std::size_t) {
    found = true;
    return false;
  });
  return found;
}

}  // namespace quality

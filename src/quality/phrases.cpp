/*
 * Builds an Aho-Corasick automaton from a phrase list, so that one pass over a text finds every
 * phrase. The constructor does all the work in order: it gives distinct phrases pattern ids, maps
 * bytes to classes, grows a trie, completes it with failure transitions, then renumbers the states
 * and packs the table. The queries at the end only read the result, through the scanning templates
 * of the header.
 */
#include "quality/phrases.h"

#include <algorithm>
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
    // Equal entries share one pattern: "a", "b", "a" get ids 0, 1, 0, so each text match is found
    // once and later credited to both entries.
    auto [it, added] = ids.emplace(e, static_cast<int>(patterns.size()));
    if (added) patterns.push_back(e);
    entry_pattern_.push_back(it->second);
  }
  for (std::string_view p : patterns) {
    pattern_len_.push_back(p.size());
    longest_ = std::max(longest_, p.size());
    for (char c : p) {
      auto b = static_cast<unsigned char>(c);
      // Class 0 stays reserved for bytes that occur in no pattern; they all lead back to the root.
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
  // The root has no shorter suffix to fall back on, so its missing transitions loop to itself. Its
  // row must be complete before the walk below copies from it.
  for (std::size_t c = 0; c < classes_; ++c) {
    if (go[c] < 0) {
      go[c] = 0;
    } else {
      queue.push_back(go[c]);
    }
  }
  std::vector<std::int32_t> order = {0};  // states breadth first
  while (!queue.empty()) {
    std::int32_t u = queue.front();
    queue.pop_front();
    order.push_back(u);
    auto ub = static_cast<std::size_t>(u) * classes_;
    auto fb = static_cast<std::size_t>(fail[static_cast<std::size_t>(u)]) * classes_;
    for (std::size_t c = 0; c < classes_; ++c) {
      std::int32_t v = go[ub + c];
      if (v < 0) {
        // The failure state is shallower than u, so breadth first its row is already complete.
        go[ub + c] = go[fb + c];
        continue;
      }
      std::int32_t f = go[fb + c];
      fail[static_cast<std::size_t>(v)] = f;
      // With "she" and "he", the state of "she" fails to that of "he" and links to it, so a match
      // of "she" also reports "he".
      link_[static_cast<std::size_t>(v)] =
          out_[static_cast<std::size_t>(f)] >= 0 ? f : link_[static_cast<std::size_t>(f)];
      queue.push_back(v);
    }
  }
  // Renumbered breadth first: the shallow states, where a scan spends nearly all its time,
  // then share a few cache lines of the table.
  std::vector<std::int32_t> renum(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    renum[static_cast<std::size_t>(order[i])] = static_cast<std::int32_t>(i);
  }
  std::vector<std::int32_t> out(order.size());
  std::vector<std::int32_t> link(order.size());
  // State numbers up to 0x7FFF leave the top bit of 16 free for the report flag.
  bool small = order.size() < 0x8000;
  if (small) {
    next16_.resize(go.size());
  } else {
    next32_.resize(go.size());
  }
  for (std::size_t n = 0; n < order.size(); ++n) {
    auto old = static_cast<std::size_t>(order[n]);
    out[n] = out_[old];
    link[n] = link_[old] < 0 ? -1 : renum[static_cast<std::size_t>(link_[old])];
    for (std::size_t c = 0; c < classes_; ++c) {
      auto target = static_cast<std::size_t>(go[old * classes_ + c]);
      bool reports = out_[target] >= 0 || link_[target] >= 0;
      auto next = static_cast<std::uint32_t>(renum[target]);
      if (small) {
        next16_[n * classes_ + c] = static_cast<std::uint16_t>(next | (reports ? 0x8000u : 0));
      } else {
        next32_[n * classes_ + c] = next | (reports ? 0x80000000u : 0);
      }
    }
  }
  // Replaced only now, because the loop above reads both by old state number.
  out_ = std::move(out);
  link_ = std::move(link);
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
    // Returning false ends the scan at the first match.
    return false;
  });
  return found;
}

}  // namespace quality

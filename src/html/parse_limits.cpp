#include "html/parse_limits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/sanitize.h"

namespace sanitize {
namespace {
// Its own name: a unity build puts this file in one unit with the sanitiser's.
namespace scan {

// The limits, as one rule. Steps: articles take a few a byte (megabytes of "<p>a", "<li>a" or
// "<td>1" under 3) and rarely more than 20; the floor lets a small input nest 2,000 elements deep
// (browsers stop at 512). Memory: the parser holds up to ~80 bytes a byte for articles whose end
// tags are left out ("<p>a"), ~95 at a quarter megabyte, with the floor for formatting re-created
// in a hundred paragraphs. The guard: tens of seconds, which the steps allowed take nowhere near,
// even in a sanitizer build on a busy machine.
constexpr uint64_t kStepsPerByte = 128;
constexpr uint64_t kStepsFloor = uint64_t{64} << 20;
constexpr size_t kMemoryPerByte = 120;
constexpr size_t kMemoryFloor = size_t{16} << 20;
constexpr size_t kCleanerPerByte = 24;  // besides: the input's copies, the output, the pieces
constexpr int64_t kGuardNs = 20'000'000'000;
constexpr int64_t kGuardNsPerByte = 5'000;

enum Flag : uint32_t {
  kVoid = 1u << 0,
  kFormatting = 1u << 1,
  kSpecial = 1u << 2,  // ends the tree builder's search for an open li, dt/dd or end tag
  kScope = 1u << 3,    // bounds "in scope"
  kClosesP = 1u << 4,  // a start tag that closes an open p first
  kHeading = 1u << 5,
  kMarker = 1u << 6,   // puts a marker on the list of active formatting elements
  kRawText = 1u << 7,  // content is text up to its own end tag
  kTable = 1u << 8,
  kForeign = 1u << 9,  // svg, math: start tags may close themselves
  kItem = 1u << 10,    // li
  kTerm = 1u << 11,    // dt, dd
  kCell = 1u << 12,    // td, th
  kRow = 1u << 13,     // tr
  kGroup = 1u << 14,   // tbody, thead, tfoot, caption, colgroup
  kOption = 1u << 15,
  kMerged = 1u << 16,  // html, head, body: merged into the ones the parser made
  kPlaintext = 1u << 17,
  kList = 1u << 18,  // ol, ul: bound the scope of li
  kButton = 1u << 19,
  kLink = 1u << 20,       // a: a second one closes the first
  kRecreated = 1u << 21,  // formatting elements the parser re-created (one entry for several)
};

struct Known {
  std::string_view name;
  uint32_t flags;
};

constexpr uint32_t kBlock = kSpecial | kClosesP;

constexpr Known kKnown[] = {
    {"a", kFormatting | kLink},
    {"b", kFormatting},
    {"big", kFormatting},
    {"code", kFormatting},
    {"em", kFormatting},
    {"font", kFormatting},
    {"i", kFormatting},
    {"nobr", kFormatting},
    {"s", kFormatting},
    {"small", kFormatting},
    {"strike", kFormatting},
    {"strong", kFormatting},
    {"tt", kFormatting},
    {"u", kFormatting},
    {"address", kBlock},
    {"article", kBlock},
    {"aside", kBlock},
    {"blockquote", kBlock},
    {"center", kBlock},
    {"details", kBlock},
    {"dialog", kClosesP},
    {"dir", kBlock},
    {"div", kBlock},
    {"dl", kBlock},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"footer", kBlock},
    {"header", kBlock},
    {"hgroup", kBlock},
    {"main", kBlock},
    {"menu", kBlock},
    {"nav", kBlock},
    {"ol", kBlock | kList},
    {"ul", kBlock | kList},
    {"p", kBlock},
    {"section", kBlock},
    {"summary", kBlock},
    {"pre", kBlock},
    {"listing", kBlock},
    {"form", kBlock},
    {"h1", kBlock | kHeading},
    {"h2", kBlock | kHeading},
    {"h3", kBlock | kHeading},
    {"h4", kBlock | kHeading},
    {"h5", kBlock | kHeading},
    {"h6", kBlock | kHeading},
    {"hr", kBlock | kVoid},
    {"xmp", kBlock | kRawText},
    {"plaintext", kBlock | kPlaintext},
    {"li", kSpecial | kItem},
    {"dt", kSpecial | kTerm},
    {"dd", kSpecial | kTerm},
    {"table", kSpecial | kScope | kTable},
    {"caption", kSpecial | kScope | kMarker | kGroup},
    {"colgroup", kSpecial | kGroup},
    {"tbody", kSpecial | kGroup},
    {"thead", kSpecial | kGroup},
    {"tfoot", kSpecial | kGroup},
    {"tr", kSpecial | kRow},
    {"td", kSpecial | kScope | kMarker | kCell},
    {"th", kSpecial | kScope | kMarker | kCell},
    {"applet", kSpecial | kScope | kMarker},
    {"marquee", kSpecial | kScope | kMarker},
    {"object", kSpecial | kScope | kMarker},
    {"template", kSpecial | kScope | kMarker},
    {"button", kSpecial | kButton},
    {"select", kSpecial},
    {"option", kOption},
    {"optgroup", kOption},
    {"html", kSpecial | kScope | kMerged},
    {"head", kSpecial | kMerged},
    {"body", kSpecial | kMerged},
    {"svg", kSpecial | kScope | kForeign},
    {"math", kSpecial | kScope | kForeign},
    {"script", kSpecial | kRawText},
    {"style", kSpecial | kRawText},
    {"textarea", kSpecial | kRawText},
    {"title", kSpecial | kRawText},
    {"iframe", kSpecial | kRawText},
    {"noembed", kSpecial | kRawText},
    {"noframes", kSpecial | kRawText},
    {"area", kSpecial | kVoid},
    {"base", kSpecial | kVoid},
    {"basefont", kSpecial | kVoid},
    {"bgsound", kSpecial | kVoid},
    {"br", kSpecial | kVoid},
    {"col", kSpecial | kVoid},
    {"embed", kSpecial | kVoid},
    {"frame", kSpecial | kVoid},
    {"img", kSpecial | kVoid},
    {"image", kVoid},
    {"input", kSpecial | kVoid},
    {"keygen", kSpecial | kVoid},
    {"link", kSpecial | kVoid},
    {"meta", kSpecial | kVoid},
    {"param", kSpecial | kVoid},
    {"source", kSpecial | kVoid},
    {"track", kSpecial | kVoid},
    {"wbr", kSpecial | kVoid},
};

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

uint64_t hash_bytes(uint64_t h, std::string_view s, bool fold) {
  for (char c : s) {
    h ^= static_cast<unsigned char>(fold ? lower(c) : c);
    h *= 1099511628211u;
  }
  return h;
}
constexpr uint64_t kHashStart = 14695981039346656037u;

struct NameInfo {
  uint64_t name;
  uint32_t flags;
};

// The tag's name as the tokenizer reads it, folded to lower case, with what the scan knows of it.
NameInfo info_of(std::string_view name) {
  static const auto known = [] {
    std::unordered_map<uint64_t, uint32_t> m;
    for (const Known& k : kKnown) m.emplace(hash_bytes(kHashStart, k.name, false), k.flags);
    return m;
  }();
  const uint64_t h = hash_bytes(kHashStart, name, true);
  auto it = known.find(h);
  return {h, it == known.end() ? 0u : it->second};
}

uint64_t hash_of(std::string_view name) {
  return hash_bytes(kHashStart, name, false);
}

// Where the tag that starts at s[i] ends (past its '>'), or npos when the text ends first. Quoted
// attribute values may hold '>'.
size_t tag_end(std::string_view s, size_t p) {
  const size_t n = s.size();
  while (p < n && !space(s[p]) && s[p] != '/' && s[p] != '>') ++p;
  for (;;) {
    while (p < n && (space(s[p]) || s[p] == '/')) ++p;
    if (p >= n) return std::string_view::npos;
    if (s[p] == '>') return p + 1;
    ++p;
    while (p < n && !space(s[p]) && s[p] != '/' && s[p] != '>' && s[p] != '=') ++p;
    while (p < n && space(s[p])) ++p;
    if (p >= n || s[p] != '=') continue;
    ++p;
    while (p < n && space(s[p])) ++p;
    if (p >= n) return std::string_view::npos;
    if (s[p] == '"' || s[p] == '\'') {
      size_t q = s.find(s[p], p + 1);
      if (q == std::string_view::npos) return q;
      p = q + 1;
    } else {
      while (p < n && !space(s[p]) && s[p] != '>') ++p;
    }
  }
}

size_t comment_end(std::string_view s, size_t i) {
  if (s.substr(i, 5) == "<!-->") return i + 5;
  if (s.substr(i, 6) == "<!--->") return i + 6;
  for (size_t d = s.find("--", i + 4); d != std::string_view::npos; d = s.find("--", d + 1)) {
    if (s.substr(d + 2, 1) == ">") return d + 3;
    if (s.substr(d + 2, 2) == "!>") return d + 4;
  }
  return std::string_view::npos;
}

// Where the raw text from p on ends: at the next "</name", or the end of the input.
size_t raw_text_end(std::string_view s, size_t p, std::string_view name) {
  for (size_t i = s.find("</", p); i != std::string_view::npos; i = s.find("</", i + 2)) {
    if (s.size() - i - 2 < name.size()) break;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) same = lower(s[i + 2 + k]) == lower(name[k]);
    if (same) return i;
  }
  return s.size();
}

// The tree builder as far as the depth of its stack and its list of active formatting elements
// go.
class Model {
 public:
  explicit Model(uint64_t stop_past) : stop_past_(stop_past) {}

  bool over() const { return work_.steps > stop_past_; }
  Work work() const { return work_; }

  void bytes(size_t n) { work_.steps += n; }

  // A run of text in the body: each character re-creates what formatting was closed, and looks
  // the last active formatting element up in the stack.
  void text(size_t n) {
    if (n == 0) return;
    reconstruct();
    if (live_ > 0) charge(static_cast<uint64_t>(n) * depth_);
  }

  bool in_foreign() const { return foreign_ > 0; }

  void start_tag(const NameInfo& tag, std::string_view attributes, bool self_closing) {
    charge(depth_ + live_);
    if (foreign_ > 0) {
      // Foreign elements put no marker and close nothing on their own.
      if (!self_closing) push({tag.name, tag.flags & kForeign}, -1);
      if (tag.flags & kForeign) ++foreign_;
      return;
    }
    const uint32_t f = tag.flags;
    if (f & kMerged) return;
    if (f & kItem) close_item(kItem);
    if (f & kTerm) close_item(kTerm);
    if (f & kClosesP) close_in_scope(hash_of("p"), kScope | kButton);
    if ((f & kHeading) && !stack_.empty() && (stack_.back().flags & kHeading))
      pop_to(stack_.size() - 1);
    if (f & kRow) close_in_scope(hash_of("tr"), kTable);
    if (f & kCell) close_cell();
    if (f & kGroup) close_above_table();
    if (f & kOption) {
      if (!stack_.empty() && (stack_.back().flags & kOption)) pop_to(stack_.size() - 1);
    }
    if (f & kButton) close_in_scope(tag.name, kScope);
    if (f & kLink) end_formatting(tag.name, Unlisted::ignore);
    if (!(f & kSpecial)) reconstruct();
    if (f & kVoid) return;
    if (f & kRawText) return;  // its content and end tag are skipped by the caller
    int entry = -1;
    if (f & kFormatting) entry = add_formatting(tag.name, attributes);
    push(tag, entry);
    if (f & kMarker) markers_.push_back(log_.size());
    if (f & kForeign) ++foreign_;
  }

  void end_tag(const NameInfo& tag) {
    charge(depth_ + live_);
    const uint32_t f = tag.flags;
    if (foreign_ > 0) {
      // Inside svg or math an end tag closes the nearest element of its name up to the root.
      for (size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].name == tag.name) return pop_to(i);
        if (stack_[i].flags & kForeign) break;
      }
    }
    if (f & kMerged) return;
    if (f & kFormatting) return end_formatting(tag.name, Unlisted::any_other_end_tag);
    if (f & kHeading) return close_heading();
    if (f & kItem) return close_in_scope(tag.name, kScope | kList);
    if (f & (kCell | kRow | kGroup | kTable)) return close_in_scope(tag.name, kTable);
    if (f & kButton) return close_in_scope(tag.name, kScope);
    if (f & (kSpecial | kClosesP)) return close_in_scope(tag.name, kScope);
    // Any other end tag closes the nearest element of its name unless a special one comes first.
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].name == tag.name) return pop_to(i);
      if (stack_[i].flags & kSpecial) return;
    }
  }

 private:
  struct Open {
    uint64_t name;
    uint32_t flags;
    uint32_t weight;  // elements it stands for: one, or the formatting elements re-created at once
    int64_t entry;    // its entry on the list of active formatting elements, or -1
  };
  struct Entry {
    uint64_t key;  // name and attributes
    uint64_t name;
    bool live;
  };

  void charge(uint64_t steps) {
    work_.steps += steps;
    work_.deepest = std::max(work_.deepest, depth_ + live_);
  }

  void push(const NameInfo& tag, int64_t entry) {
    const uint32_t weight = (tag.flags & kTable) ? 3 : 1;  // with the implied tbody and tr
    stack_.push_back({tag.name, tag.flags, weight, entry});
    depth_ += weight;
    work_.deepest = std::max(work_.deepest, depth_ + live_);
  }

  // Pops stack_[i] and everything above it. Formatting elements closed on their behalf stay
  // active: the next text re-creates them.
  void pop_to(size_t i) {
    while (stack_.size() > i) {
      const Open top = stack_.back();
      stack_.pop_back();
      depth_ -= top.weight;
      if (top.flags & kRecreated)
        pending_ += top.weight;
      else if (top.entry >= 0 && log_[static_cast<size_t>(top.entry)].live)
        ++pending_;
      if (top.flags & kMarker) clear_to_marker();
      if (top.flags & kForeign && foreign_ > 0) --foreign_;
    }
    pending_ = std::min(pending_, live_);
  }

  // Closes the nearest open element named `name`, unless an element with one of `bounds` comes
  // first.
  void close_in_scope(uint64_t name, uint32_t bounds) {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].name == name) return pop_to(i);
      if (stack_[i].flags & bounds) return;
    }
  }

  // A start tag li (or dt, dd) closes the nearest open one (of either) unless a special element
  // other than address, div and p comes first.
  void close_item(uint32_t kind) {
    static const uint64_t kAddress = hash_of("address"), kDiv = hash_of("div"), kP = hash_of("p");
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].flags & kind) return pop_to(i);
      const uint64_t n = stack_[i].name;
      if ((stack_[i].flags & kSpecial) && n != kAddress && n != kDiv && n != kP) return;
    }
  }

  void close_heading() {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].flags & kHeading) return pop_to(i);
      if (stack_[i].flags & kScope) return;
    }
  }

  void close_cell() {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].flags & kCell) return pop_to(i);
      if (stack_[i].flags & (kRow | kTable)) return;
    }
  }

  void close_above_table() {
    static const uint64_t kTemplate = hash_of("template");
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].flags & kTable) return pop_to(i + 1);
      if (stack_[i].name == kTemplate) return;
    }
  }

  // A formatting element joins the active list; of identical ones (name and attributes) the
  // list keeps the last three.
  int64_t add_formatting(uint64_t name, std::string_view attributes) {
    const uint64_t key = hash_bytes(name, attributes, false);
    if (++count_[key] <= 3) ++live_;
    log_.push_back({key, name, true});
    return static_cast<int64_t>(log_.size() - 1);
  }

  void drop_entry(Entry& e) {
    e.live = false;
    if (count_[e.key]-- <= 3) --live_;
  }

  void clear_to_marker() {
    const size_t marker = markers_.empty() ? 0 : markers_.back();
    if (!markers_.empty()) markers_.pop_back();
    while (log_.size() > marker) {
      if (log_.back().live) drop_entry(log_.back());
      log_.pop_back();
    }
  }

  enum class Unlisted { ignore, any_other_end_tag };

  // An end tag of a formatting element (or a second a): it leaves the active list, and closes the
  // element with what is open above it when it is open.
  void end_formatting(uint64_t name, Unlisted unlisted) {
    const size_t marker = markers_.empty() ? 0 : markers_.back();
    size_t e = log_.size();
    while (e > marker && !(log_[e - 1].live && log_[e - 1].name == name)) --e;
    charge(log_.size() - e);
    if (e == marker) {
      if (unlisted == Unlisted::ignore) return;
      for (size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].name == name) return pop_to(i);
        if (stack_[i].flags & kSpecial) return;
      }
      return;
    }
    drop_entry(log_[e - 1]);
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].entry == static_cast<int64_t>(e - 1)) return pop_to(i);
      if (stack_[i].flags & kScope) break;
    }
    pending_ = std::min(pending_, live_);
  }

  // Re-creates the active formatting elements closed on another's behalf: one walk of the stack
  // each, and one element each on it.
  void reconstruct() {
    if (pending_ == 0) return;
    charge(static_cast<uint64_t>(pending_) * (depth_ + 1));
    stack_.push_back({0, kRecreated, static_cast<uint32_t>(pending_), -1});
    depth_ += pending_;
    pending_ = 0;
    work_.deepest = std::max(work_.deepest, depth_ + live_);
  }

  uint64_t stop_past_;
  Work work_;
  std::vector<Open> stack_;
  size_t depth_ = 2;  // html and body
  size_t foreign_ = 0;
  std::vector<Entry> log_;  // the active formatting elements, with those dropped
  std::vector<size_t> markers_;
  std::unordered_map<uint64_t, uint32_t> count_;
  size_t live_ = 0;     // active formatting elements
  size_t pending_ = 0;  // of those, closed and not yet re-created
};

// The largest parse fits the ceiling alone.
static_assert(kMemoryFloor + (kMemoryPerByte + kCleanerPerByte) * (kMaxArticleBytes + 128) <=
              size_t{1} << 30);

}  // namespace scan
}  // namespace

Work tree_builder_work(std::string_view s, uint64_t stop_past) {
  using scan::alpha, scan::space, scan::kPlaintext, scan::kRawText;
  scan::Model model(stop_past);
  const size_t n = s.size();
  model.bytes(n);
  size_t p = 0;
  while (p < n && !model.over()) {
    size_t lt = s.find('<', p);
    if (lt == std::string_view::npos) lt = n;
    // A '<' that opens no tag is text.
    while (lt + 1 < n &&
           !(alpha(s[lt + 1]) || s[lt + 1] == '/' || s[lt + 1] == '!' || s[lt + 1] == '?')) {
      lt = s.find('<', lt + 1);
      if (lt == std::string_view::npos) lt = n;
    }
    if (lt + 1 >= n) {
      model.text(n - p);
      break;
    }
    model.text(lt - p);
    const char c = s[lt + 1];
    if (c == '!' || c == '?' || (c == '/' && (lt + 2 >= n || !alpha(s[lt + 2])))) {
      // Comments, declarations, bogus comments.
      size_t end = s.substr(lt, 4) == "<!--" ? scan::comment_end(s, lt) : s.find('>', lt + 1);
      if (end != std::string_view::npos && s.substr(lt, 4) != "<!--") ++end;
      p = end == std::string_view::npos ? n : end;
      continue;
    }
    const bool is_end = c == '/';
    const size_t name_begin = lt + (is_end ? 2 : 1);
    size_t name_end = name_begin;
    while (name_end < n && !space(s[name_end]) && s[name_end] != '/' && s[name_end] != '>')
      ++name_end;
    const size_t end = scan::tag_end(s, name_begin);
    if (end == std::string_view::npos) break;  // the tokenizer drops an unfinished tag
    const std::string_view name = s.substr(name_begin, name_end - name_begin);
    const scan::NameInfo tag = scan::info_of(name);
    p = end;
    if (is_end) {
      model.end_tag(tag);
      continue;
    }
    const bool self_closing = end >= 2 && s[end - 2] == '/';
    const bool foreign = model.in_foreign();
    model.start_tag(tag, s.substr(name_end, end - name_end), self_closing);
    if (foreign) continue;
    if (tag.flags & kPlaintext) {
      model.text(n - p);
      break;
    }
    if (tag.flags & kRawText) p = scan::raw_text_end(s, p, name);
  }
  return model.work();
}

Limits limits_for(size_t input_bytes) {
  const uint64_t n = input_bytes;
  using namespace scan;  // NOLINT: the limits' names
  const size_t memory = kMemoryFloor + kMemoryPerByte * input_bytes;
  return {kStepsFloor + kStepsPerByte * n, memory, memory + kCleanerPerByte * (input_bytes + 64),
          kGuardNs + kGuardNsPerByte * static_cast<int64_t>(n)};
}

bool within_steps(std::string_view html) {
  const uint64_t limit = limits_for(html.size()).steps;
  return tree_builder_work(html, limit).steps <= limit;
}

}  // namespace sanitize

#include "html/parse_limits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/ascii.h"
#include "html/sanitize.h"

namespace sanitize {
namespace {
// Its own name: a unity build puts this file in one unit with the sanitiser's.
namespace scan {
using ascii::alpha;
using ascii::iequals;
using ascii::lower;
using ascii::space;

// The limits, as one rule. Steps: articles take 12 to 21 a byte (prose and lists of links 12,
// megabytes of "<p>a", "<li>a" or "<td>1" 18 to 21); the floor lets a small input nest 2,000
// elements deep (browsers stop at 512). The parser spends at most 64 instructions a step, so the
// most a 6 MB input may take is some 56 billion, half a minute at rest. Memory: the parser holds up
// to ~80 bytes a byte for articles whose end tags are left out ("<p>a"), ~95 at a quarter megabyte,
// with the floor for formatting re-created in a hundred paragraphs. The guard follows the steps
// counted for the input, not its size: the parser spends at most 96 instructions a step, up to
// some 60 ns on a machine whose memory is busy, so a parse the count describes stays within it,
// and one the count misjudged costs no more than the most the same count allows. Sanitizer builds
// take each of the parser's blocks from an instrumented malloc.
constexpr uint64_t kStepsPerByte = 128;
constexpr uint64_t kStepsFloor = uint64_t{64} << 20;
constexpr size_t kMemoryPerByte = 120;
constexpr size_t kMemoryFloor = size_t{16} << 20;
constexpr size_t kCleanerPerByte = 24;  // besides: the input's copies, the output, the pieces
constexpr int64_t kGuardNs = 2'000'000'000;
#ifdef QUILLORY_ARENA_MALLOC
constexpr int64_t kGuardNsPerStep = 400;
#else
constexpr int64_t kGuardNsPerStep = 100;
#endif

// The weights of the tree builder's work, in steps of a walk through its stack or list (a few
// instructions each): what it spends on every input byte (the tokenizer reads each, text
// characters go one by one through the tree builder), on every element or other node it makes
// (a token, the node, its place in the tree), on every attribute (copied, looked up among the
// tag's others), on every end tag, and once for a parse. Measured with tests/html/work_bound.cpp.
constexpr uint64_t kByteSteps = 8;
constexpr uint64_t kNodeSteps = 48;
constexpr uint64_t kAttributeSteps = 16;
constexpr uint64_t kEndTagSteps = 16;
constexpr uint64_t kParseSteps = 1024;
// A tag's walks through the stack: its scope checks, and the search for the last active formatting
// element that re-creating starts with, often both for one tag.
constexpr uint64_t kTagWalks = 1;
// A text character's look-up of the last active formatting element is a bare pointer compare an
// element (some 5 instructions, under a nanosecond), where a scope check tests each element's
// tag against a set: elements of the stack it passes count a step this many at a time. Counted
// at one a step, text beside formatting left open in deep markup (real documents concatenated)
// was priced ten times what the parser spends on it.
constexpr uint64_t kLookupsPerStep = 4;
// An end tag in svg or math finds each open foreign element's name in the source again.
constexpr uint64_t kForeignNameSteps = 2;

enum Flag : uint32_t {
  kVoid = 1u << 0,
  kFormatting = 1u << 1,
  kSpecial = 1u << 2,  // ends the tree builder's search for an open li, dt/dd or end tag
  kScope = 1u << 3,    // bounds "in scope"
  kClosesP = 1u << 4,  // a start tag that closes an open p first
  kHeading = 1u << 5,
  kMarker = 1u << 6,   // puts a marker on the list of active formatting elements
  kRawText = 1u << 7,  // the tokenizer may read its content as text, up to its own end tag
  kTable = 1u << 8,
  kForeign = 1u << 9,  // svg, math: start tags may close themselves
  kItem = 1u << 10,    // li
  kTerm = 1u << 11,    // dt, dd
  kCell = 1u << 12,    // td, th
  kRow = 1u << 13,     // tr
  kGroup = 1u << 14,   // tbody, thead, tfoot, caption, colgroup
  kOption = 1u << 15,
  kMerged = 1u << 16,     // html, head, body: merged into the ones the parser made
  kPlaintext = 1u << 17,  // the tokenizer may read the rest of the input as text
  kList = 1u << 18,       // ol, ul: bound the scope of li
  kButton = 1u << 19,
  kLink = 1u << 20,         // a: a second one closes the first
  kRecreated = 1u << 21,    // formatting elements the parser re-created (one entry for several)
  kInForeign = 1u << 22,    // an element of svg or math
  kIntegration = 1u << 23,  // of those, one whose content takes HTML start tags
  kBreakout = 1u << 24,     // a start tag that closes svg and math elements up to an HTML one
  kFont = 1u << 25,         // font: breaks out with color, face or size
  kHtml = 1u << 26,
  kBody = 1u << 27,
  kReconstructs = 1u << 28,  // a special element whose start tag re-creates formatting first
  kVerbatim = 1u << 29,      // pre, listing: white space within is shown as it stands
  kTakesSpace = 1u << 30,    // a block whose leading white space is not shown
  kIsindex = 1u << 31,       // read as a form of its own, left open by </form>
};

struct Known {
  std::string_view name;
  uint32_t flags;
};

constexpr uint32_t kBlock = kSpecial | kClosesP;

constexpr Known kKnown[] = {
    {"a", kFormatting | kLink},
    {"b", kFormatting | kBreakout},
    {"big", kFormatting | kBreakout},
    {"code", kFormatting | kBreakout},
    {"em", kFormatting | kBreakout},
    {"font", kFormatting | kFont},
    {"i", kFormatting | kBreakout},
    {"nobr", kFormatting | kBreakout},
    {"s", kFormatting | kBreakout},
    {"small", kFormatting | kBreakout},
    {"strike", kFormatting | kBreakout},
    {"strong", kFormatting | kBreakout},
    {"tt", kFormatting | kBreakout},
    {"u", kFormatting | kBreakout},
    {"address", kBlock | kTakesSpace},
    {"article", kBlock | kTakesSpace},
    {"aside", kBlock | kTakesSpace},
    {"blockquote", kBlock | kBreakout | kTakesSpace},
    {"center", kBlock | kBreakout | kTakesSpace},
    {"details", kBlock},
    {"dialog", kClosesP},
    {"dir", kBlock},
    {"div", kBlock | kBreakout | kTakesSpace},
    {"dl", kBlock | kBreakout | kTakesSpace},
    {"fieldset", kBlock},
    {"figcaption", kBlock | kTakesSpace},
    {"figure", kBlock | kTakesSpace},
    {"footer", kBlock | kTakesSpace},
    {"header", kBlock | kTakesSpace},
    {"hgroup", kBlock},
    {"main", kBlock | kTakesSpace},
    {"menu", kBlock | kBreakout},
    {"nav", kBlock | kTakesSpace},
    {"ol", kBlock | kList | kBreakout | kTakesSpace},
    {"ul", kBlock | kList | kBreakout | kTakesSpace},
    {"p", kBlock | kBreakout | kTakesSpace},
    {"section", kBlock | kTakesSpace},
    {"summary", kBlock},
    {"pre", kBlock | kBreakout | kVerbatim},
    {"listing", kBlock | kBreakout | kVerbatim},
    {"form", kBlock},
    {"h1", kBlock | kHeading | kBreakout | kTakesSpace},
    {"h2", kBlock | kHeading | kBreakout | kTakesSpace},
    {"h3", kBlock | kHeading | kBreakout | kTakesSpace},
    {"h4", kBlock | kHeading | kBreakout | kTakesSpace},
    {"h5", kBlock | kHeading | kBreakout | kTakesSpace},
    {"h6", kBlock | kHeading | kBreakout | kTakesSpace},
    {"hr", kBlock | kVoid | kBreakout},
    {"isindex", kBlock | kIsindex},
    {"xmp", kBlock | kRawText | kReconstructs},
    {"plaintext", kBlock | kPlaintext},
    {"li", kSpecial | kItem | kBreakout | kTakesSpace},
    {"dt", kSpecial | kTerm | kBreakout | kTakesSpace},
    {"dd", kSpecial | kTerm | kBreakout | kTakesSpace},
    {"table", kSpecial | kScope | kTable | kBreakout},
    {"caption", kSpecial | kScope | kMarker | kGroup},
    {"colgroup", kSpecial | kGroup},
    {"tbody", kSpecial | kGroup},
    {"thead", kSpecial | kGroup},
    {"tfoot", kSpecial | kGroup},
    {"tr", kSpecial | kRow},
    {"td", kSpecial | kScope | kMarker | kCell},
    {"th", kSpecial | kScope | kMarker | kCell},
    {"applet", kSpecial | kScope | kMarker | kReconstructs},
    {"marquee", kSpecial | kScope | kMarker | kReconstructs},
    {"object", kSpecial | kScope | kMarker | kReconstructs},
    {"template", kSpecial | kScope | kMarker},
    {"button", kSpecial | kButton | kReconstructs},
    {"select", kSpecial | kReconstructs},
    {"option", kOption},
    {"optgroup", kOption},
    {"html", kSpecial | kScope | kMerged | kHtml},
    {"head", kSpecial | kMerged | kBreakout},
    {"body", kSpecial | kMerged | kBody | kBreakout},
    {"svg", kSpecial | kScope | kForeign | kReconstructs},
    {"math", kSpecial | kScope | kForeign | kReconstructs},
    {"script", kSpecial | kRawText},
    {"style", kSpecial | kRawText},
    {"textarea", kSpecial | kRawText},
    {"title", kSpecial | kRawText},
    {"iframe", kSpecial | kRawText},
    {"noembed", kSpecial | kRawText},
    {"noframes", kSpecial | kRawText},
    {"noscript", kSpecial | kRawText},
    {"area", kSpecial | kVoid | kReconstructs},
    {"base", kSpecial | kVoid},
    {"basefont", kSpecial | kVoid},
    {"bgsound", kSpecial | kVoid},
    {"br", kSpecial | kVoid | kBreakout | kReconstructs},
    {"col", kSpecial | kVoid},
    {"embed", kSpecial | kVoid | kBreakout | kReconstructs},
    {"frame", kSpecial | kVoid},
    {"img", kSpecial | kVoid | kBreakout | kReconstructs},
    {"image", kVoid},
    {"input", kSpecial | kVoid | kReconstructs},
    {"keygen", kSpecial | kVoid | kReconstructs},
    {"link", kSpecial | kVoid},
    {"meta", kSpecial | kVoid | kBreakout},
    {"param", kSpecial | kVoid},
    {"source", kSpecial | kVoid},
    {"track", kSpecial | kVoid},
    {"wbr", kSpecial | kVoid | kReconstructs},
    {"ruby", kBreakout},
    {"span", kBreakout},
    {"sub", kBreakout},
    {"sup", kBreakout},
    {"var", kBreakout},
};

uint64_t hash_folded(std::string_view s) {
  uint64_t h = 14695981039346656037u;
  for (char c : s) {
    h ^= static_cast<unsigned char>(lower(c));
    h *= 1099511628211u;
  }
  return h;
}

// A tag's name as the source spells it, with its hash folded to lower case. Names are equal as
// the tokenizer reads them (ASCII letters folded), never by their hash alone.
struct Name {
  uint64_t hash = 0;
  std::string_view text;
  bool operator==(const Name& o) const { return hash == o.hash && iequals(text, o.text); }
};

Name name_of(std::string_view text) {
  return {hash_folded(text), text};
}

struct NameInfo {
  Name name;
  uint32_t flags;
};

// The tag's name with what the scan knows of it.
NameInfo info_of(std::string_view text) {
  static const auto known = [] {
    std::unordered_multimap<uint64_t, const Known*> m;
    for (const Known& k : kKnown) m.emplace(hash_folded(k.name), &k);
    return m;
  }();
  const Name name = name_of(text);
  auto [from, to] = known.equal_range(name.hash);
  for (auto it = from; it != to; ++it)
    if (iequals(it->second->name, text)) return {name, it->second->flags};
  return {name, 0u};
}

// Where the tag name that starts at s[p] ends.
size_t name_end(std::string_view s, size_t p) {
  while (p < s.size() && !space(s[p]) && s[p] != '/' && s[p] != '>') ++p;
  return p;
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

// The attributes of a start tag, from just after its name to its '>'.
struct Attributes {
  std::string_view text;
  uint32_t count = 0;
  bool font_breaks_out = false;  // color, face or size: a <font> that leaves svg or math
};

Attributes attributes_of(std::string_view text) {
  Attributes a{text};
  const size_t n = text.size();
  size_t p = 0;
  for (;;) {
    while (p < n && (space(text[p]) || text[p] == '/')) ++p;
    if (p >= n || text[p] == '>') return a;
    const size_t b = p++;
    while (p < n && !space(text[p]) && text[p] != '/' && text[p] != '>' && text[p] != '=') ++p;
    const std::string_view name = text.substr(b, p - b);
    ++a.count;
    a.font_breaks_out = a.font_breaks_out || iequals(name, "color") || iequals(name, "face") ||
                        iequals(name, "size");
    while (p < n && space(text[p])) ++p;
    if (p >= n || text[p] != '=') continue;
    ++p;
    while (p < n && space(text[p])) ++p;
    if (p < n && (text[p] == '"' || text[p] == '\'')) {
      const size_t q = text.find(text[p], p + 1);
      p = q == std::string_view::npos ? n : q + 1;
    } else {
      while (p < n && !space(text[p]) && text[p] != '>') ++p;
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

// Where text the tokenizer may read as raw text from p on ends: at the next "</name" (which
// closes the element), or the end of the input. Script data that holds "<!--" may run past its
// first end tag.
size_t raw_text_end(std::string_view s, size_t p, std::string_view name) {
  for (size_t i = s.find("</", p); i != std::string_view::npos; i = s.find("</", i + 2)) {
    if (s.size() - i - 2 < name.size()) break;
    if (!iequals(s.substr(i + 2, name.size()), name)) continue;
    if (iequals(name, "script") && s.substr(p, i - p).find("<!--") != std::string_view::npos) break;
    return i;
  }
  return s.size();
}

// Elements of svg and math whose content takes HTML start tags.
bool integration_point(std::string_view name) {
  for (std::string_view n :
       {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"})
    if (iequals(name, n)) return true;
  return false;
}

// The tree builder as far as the depth of its stack and its list of active formatting elements
// go, and the attributes it compares and merges. Its own memory grows with the open elements and
// the active entries only, each of which costs steps at every later tag: it stays a few megabytes
// for the most steps a parse may take.
class Model {
 public:
  explicit Model(uint64_t stop_past) : stop_past_(stop_past) {}

  bool over() const { return work_.steps > stop_past_; }

  // Whether the tags that follow may be text to the tokenizer (raw text, RCDATA, CDATA): they are
  // counted as markup that closes nothing, which bounds the work whichever way they are read.
  void hold(bool on) { hold_ = on; }
  Work work() {
    note_held();
    return work_;
  }

  void bytes(size_t n) { work_.steps += kParseSteps + kByteSteps * n; }

  // A comment or declaration: a node of its own.
  void comment() { charge(kNodeSteps); }

  // A run of text: in the body each character re-creates what formatting was closed, and looks
  // the last active formatting element up in the stack.
  void text(size_t n) {
    if (n == 0 || in_foreign()) return;
    reconstruct();
    if (live_ > 0)
      charge((static_cast<uint64_t>(n) * depth_ + kLookupsPerStep - 1) / kLookupsPerStep);
  }

  // Whether what stands just before a start tag of `tag` (white space, a comment, a <br>, a
  // no-break space, a formatting start tag) would re-create formatting elements around that block,
  // where read just after it, it re-creates them within, as the block's own first text would: what
  // editors write as "<p><b>…</p>" and a line break, unit after unit, then nests one level deeper a
  // unit, and the tree builder's walks of its stack grow with it. Not in pre or listing, whose
  // white space shows, nor where text goes to a table or a select.
  bool moves_space_into(const NameInfo& tag) const {
    return (tag.flags & kTakesSpace) && pending_ > 0 && !hold_ && verbatim_ == 0 && !in_foreign() &&
           (stack_.empty() || (!(stack_.back().flags & (kTable | kRow | kGroup | kOption)) &&
                               !(stack_.back().name == kSelect)));
  }

  // Whether the next start tag is read as foreign content: the current node is an element of svg
  // or math that takes no HTML.
  bool in_foreign() const {
    return !stack_.empty() && (stack_.back().flags & kInForeign) &&
           !(stack_.back().flags & kIntegration);
  }

  void start_tag(const NameInfo& tag, const Attributes& attributes, bool self_closing) {
    charge(kNodeSteps + kAttributeSteps * attributes.count + kTagWalks * depth_ + listed_);
    // The tokenizer checks each attribute's name against those before it.
    charge(uint64_t{attributes.count} * attributes.count / 2);
    if (in_foreign()) {
      const bool breaks_out =
          (tag.flags & kBreakout) || ((tag.flags & kFont) && attributes.font_breaks_out);
      if (!breaks_out) {
        if (!self_closing) push_foreign(tag);
        return;
      }
      size_t i = stack_.size();
      while (i > 0 && (stack_[i - 1].flags & kInForeign) && !(stack_[i - 1].flags & kIntegration))
        --i;
      pop_to(i);
    }
    const uint32_t f = tag.flags;
    // Cells, rows and their groups outside a table are dropped.
    if ((f & (kCell | kRow | kGroup)) && tables_ == 0) return;
    if (f & kMerged) {
      // A repeated <html> or <body> merges its attributes into the element, each name looked up
      // among those it holds.
      uint64_t& held = (f & kBody) ? merged_body_ : (f & kHtml) ? merged_html_ : scratch_;
      charge(uint64_t{attributes.count} * held);
      held += attributes.count;
      return;
    }
    if (f & kItem) close_item(kItem);
    if (f & kTerm) close_item(kTerm);
    if (f & kClosesP) close_in_scope(kP, kScope | kButton);
    if ((f & kHeading) && !stack_.empty() && (stack_.back().flags & kHeading))
      pop_to(stack_.size() - 1);
    if (f & kRow) close_in_scope(kTr, kTable);
    if (f & kCell) close_cell();
    if (f & kGroup) close_above_table();
    if ((f & kOption) && !stack_.empty() && stack_.back().name == kOptionName)
      pop_to(stack_.size() - 1);  // an option closes an option, an optgroup nothing else
    if (f & kButton) close_in_scope(tag.name, kScope);
    if (f & kLink) end_formatting(tag.name, Unlisted::ignore);
    if (f & kIsindex) {
      // A form with a rule, a label and an input, and a rule: formatting re-created within the
      // label stays open when the form alone leaves the stack.
      charge(6 * kNodeSteps);
      return reconstruct();
    }
    if (!(f & kSpecial) || (f & kReconstructs)) reconstruct();
    if (f & kVoid) return;
    if (f & kForeign) {
      if (!self_closing) push_foreign(tag);
      return;
    }
    Ref entry;
    if (f & kFormatting) entry = add_formatting(tag.name, attributes);
    push({tag.name, f, 1, entry, 0});
    if (f & kMarker) add_marker();
  }

  void end_tag(const NameInfo& tag) {
    charge(kEndTagSteps + kTagWalks * depth_ + listed_);
    const uint32_t f = tag.flags;
    if (!stack_.empty() && (stack_.back().flags & kInForeign)) {
      // Inside svg or math an end tag closes the nearest element of its name among the foreign
      // ones; past them it is read as HTML.
      // The tree builder reads each element's name again from its start tag as it passes it, so
      // the walk costs the names' length, and besides some 200 instructions an element to find
      // the name there, however short.
      for (size_t i = stack_.size(); i-- > 0 && (stack_[i].flags & kInForeign);) {
        charge(kForeignNameSteps + stack_[i].name.text.size());
        if (stack_[i].name == tag.name) return pop_to(i);
      }
    }
    if (f & kMerged) return;
    if (tag.name == kBr) {
      // Read as <br>: it re-creates the formatting closed before it.
      charge(kNodeSteps);
      return reconstruct();
    }
    if (tag.name == kForm) {
      // Only the form leaves the stack: what was opened within it stays open.
      for (size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].name == kForm) return remove_at(i);
        if (stack_[i].flags & kScope) return;
      }
      return;
    }
    if (f & kFormatting) return end_formatting(tag.name, Unlisted::any_other_end_tag);
    if (f & kHeading) return close_heading();
    if (f & kItem) {
      close_in_scope(tag.name, kScope | kList);
      return;
    }
    if (f & (kCell | kRow | kGroup | kTable)) {
      close_in_scope(tag.name, kTable);
      return;
    }
    if (f & kButton) {
      close_in_scope(tag.name, kScope);
      return;
    }
    if (f & kForeign) {
      // svg and math end tags outside foreign content are any other end tag.
      for (size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].name == tag.name) return pop_to(i);
        if ((stack_[i].flags & kSpecial) && !(stack_[i].flags & kForeign)) return;
      }
      return;
    }
    if (tag.name == kP) {
      // Without an open p, the tree builder makes an empty one to close.
      if (!close_in_scope(kP, kScope | kButton)) charge(kNodeSteps);
      return;
    }
    if (f & (kSpecial | kClosesP)) {
      close_in_scope(tag.name, kScope);
      return;
    }
    // Any other end tag closes the nearest element of its name unless a special one comes first.
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].name == tag.name) return pop_to(i);
      if (stack_[i].flags & kSpecial) return;
    }
  }

 private:
  // An entry on the list of active formatting elements; `generation` tells a reused slot apart.
  struct Ref {
    int32_t slot = -1;
    uint32_t generation = 0;
  };
  struct Open {
    Name name;
    uint32_t flags;
    uint32_t weight;  // elements it stands for: one, or the formatting elements re-created at once
    Ref entry;
    uint64_t attributes;  // of re-created ones: the attributes their copies carry
  };
  struct Entry {
    Name name;
    std::string_view key;  // the tag's text: equal texts are equal elements
    uint32_t attributes;
    uint32_t generation;
    int32_t prev, next;  // on the list, in order
    bool marker;
  };
  struct SameTag {
    uint32_t entries = 0;
    uint64_t attributes = 0;
  };
  // The last three active entries of one text, oldest first: the list keeps no more.
  struct Identical {
    uint32_t count = 0;
    std::array<int32_t, 3> slots{};
  };

  static inline const Name kP = name_of("p");
  static inline const Name kTr = name_of("tr");
  static inline const Name kOptionName = name_of("option");
  static inline const Name kAddress = name_of("address");
  static inline const Name kDiv = name_of("div");
  static inline const Name kTemplate = name_of("template");
  static inline const Name kSelect = name_of("select");
  static inline const Name kBr = name_of("br");
  static inline const Name kForm = name_of("form");

  void charge(uint64_t steps) {
    work_.steps += steps;
    work_.deepest = std::max(work_.deepest, depth_ + live_);
  }

  // What the tables hold now, their nodes counted at a pointer and a hash besides their items.
  void note_held() {
    constexpr size_t kNode = 2 * sizeof(void*);
    const size_t held = stack_.capacity() * sizeof(Open) + entries_.capacity() * sizeof(Entry) +
                        free_.capacity() * sizeof(int32_t) +
                        same_tag_.size() * (sizeof(*same_tag_.begin()) + kNode) +
                        identical_.size() * (sizeof(*identical_.begin()) + kNode) +
                        (same_tag_.bucket_count() + identical_.bucket_count()) * sizeof(void*);
    work_.held = std::max(work_.held, held);
  }

  void push(const Open& open) {
    const uint32_t weight = (open.flags & kTable) ? 3 : open.weight;  // with tbody and tr
    if (stack_.size() == stack_.capacity()) note_held();
    if (open.flags & kTable) ++tables_;
    if (open.flags & kVerbatim) ++verbatim_;
    stack_.push_back(open);
    stack_.back().weight = weight;
    depth_ += weight;
    work_.deepest = std::max(work_.deepest, depth_ + live_);
  }

  void push_foreign(const NameInfo& tag) {
    // Integration points bound scopes and are special, as HTML's own such elements are.
    const uint32_t flags =
        kInForeign | (integration_point(tag.name.text) ? kIntegration | kScope | kSpecial : 0);
    push({tag.name, flags, 1, {}, 0});
  }

  bool is_live(Ref r) const {
    return r.slot >= 0 && entries_[static_cast<size_t>(r.slot)].generation == r.generation;
  }

  // Pops stack_[i] and everything above it. Formatting elements closed on their behalf stay
  // active: the next text re-creates them. One closing clears the list to one marker, however
  // many elements with markers it pops (a cell closed around an open object keeps its own). Where
  // the tokenizer may have read the tag as text, nothing closes.
  void pop_to(size_t i) {
    if (hold_) return;
    bool marker = false;
    while (stack_.size() > i) {
      const Open top = stack_.back();
      stack_.pop_back();
      depth_ -= top.weight;
      if (top.flags & kTable) --tables_;
      if (top.flags & kVerbatim) --verbatim_;
      if (top.flags & kRecreated) {
        pending_ += top.weight;
        pending_attributes_ += top.attributes;
      } else if (is_live(top.entry)) {
        ++pending_;
        pending_attributes_ += entries_[static_cast<size_t>(top.entry.slot)].attributes;
      }
      marker = marker || (top.flags & kMarker);
    }
    if (marker) clear_to_marker();
    pending_ = std::min(pending_, live_);
    pending_attributes_ = std::min(pending_attributes_, live_attributes_);
  }

  // Takes stack_[i] alone off the stack.
  void remove_at(size_t i) {
    if (hold_) return;
    depth_ -= stack_[i].weight;
    stack_.erase(stack_.begin() + static_cast<ptrdiff_t>(i));
  }

  // Closes the nearest open element named `name`, unless an element with one of `bounds` comes
  // first.
  bool close_in_scope(const Name& name, uint32_t bounds) {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].name == name) {
        pop_to(i);
        return true;
      }
      if (stack_[i].flags & bounds) return false;
    }
    return false;
  }

  // A start tag li (or dt, dd) closes the nearest open one (of either) unless a special element
  // other than address, div and p comes first.
  void close_item(uint32_t kind) {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].flags & kind) return pop_to(i);
      const Name& n = stack_[i].name;
      if ((stack_[i].flags & kSpecial) && !(n == kAddress) && !(n == kDiv) && !(n == kP)) return;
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
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].flags & kTable) return pop_to(i + 1);
      if (stack_[i].name == kTemplate) return;
    }
  }

  int32_t new_slot() {
    if (!free_.empty()) {
      const int32_t slot = free_.back();
      free_.pop_back();
      return slot;
    }
    entries_.push_back({});
    if (entries_.size() == entries_.capacity()) note_held();
    return static_cast<int32_t>(entries_.size() - 1);
  }

  // Appends an entry to the list.
  Ref link(const Entry& e) {
    const int32_t slot = new_slot();
    Entry& at = entries_[static_cast<size_t>(slot)];
    const uint32_t generation = at.generation;
    at = e;
    at.generation = generation;
    at.prev = last_;
    at.next = -1;
    if (last_ >= 0) entries_[static_cast<size_t>(last_)].next = slot;
    last_ = slot;
    ++listed_;
    return {slot, generation};
  }

  // Takes the entry off the list; its slot is reused.
  void unlink(int32_t slot) {
    Entry& e = entries_[static_cast<size_t>(slot)];
    if (e.prev >= 0) entries_[static_cast<size_t>(e.prev)].next = e.next;
    if (e.next >= 0)
      entries_[static_cast<size_t>(e.next)].prev = e.prev;
    else
      last_ = e.prev;
    ++e.generation;
    free_.push_back(slot);
    --listed_;
    if (e.marker) return;
    --live_;
    live_attributes_ -= e.attributes;
    auto same = same_tag_.find(e.name.hash);
    same->second.attributes -= e.attributes;
    if (--same->second.entries == 0) same_tag_.erase(same);
    // An entry added where nothing was taken off the list may be no group's.
    auto identical = identical_.find(e.key);
    if (identical == identical_.end()) return;
    Identical& group = identical->second;
    auto* end = group.slots.begin() + group.count;
    auto* at = std::find(group.slots.begin(), end, slot);
    if (at == end) return;
    std::copy(at + 1, end, at);
    if (--group.count == 0) identical_.erase(identical);
  }

  void add_marker() { link({{}, {}, 0, 0, -1, -1, true}); }

  // A formatting element joins the list. The tree builder first compares it with every entry of
  // its name since the last marker, attribute by attribute (each name looked up among the
  // other's), and of identical ones (name and attributes) the list keeps the last three.
  Ref add_formatting(const Name& name, const Attributes& attributes) {
    auto same = same_tag_.find(name.hash);
    if (same != same_tag_.end())
      charge(uint64_t{attributes.count} * same->second.attributes +
             attributes.text.size() * same->second.entries);
    const std::string_view key(name.text.data(),
                               attributes.text.data() + attributes.text.size() - name.text.data());
    Identical& group = identical_[key];
    if (group.count == 3 && !hold_) {
      unlink(group.slots[0]);  // leaves the group with two
      pending_ = std::min(pending_, live_);
    }
    Identical& kept = identical_[key];
    const Ref ref = link({name, key, attributes.count, 0, -1, -1, false});
    if (kept.count < 3) kept.slots[kept.count++] = ref.slot;
    ++live_;
    live_attributes_ += attributes.count;
    if ((identical_.size() & (identical_.size() - 1)) == 0) note_held();
    SameTag& tag = same_tag_[name.hash];
    ++tag.entries;
    tag.attributes += attributes.count;
    return ref;
  }

  void clear_to_marker() {
    while (last_ >= 0) {
      const bool marker = entries_[static_cast<size_t>(last_)].marker;
      unlink(last_);
      if (marker) return;
    }
  }

  void drop_pending(const Entry& e) {
    if (pending_ > 0) --pending_;
    pending_attributes_ -= std::min<uint64_t>(pending_attributes_, e.attributes);
  }

  enum class Unlisted { ignore, any_other_end_tag };

  // An end tag of a formatting element (or a second a), by the adoption agency algorithm: the
  // element leaves the list, and closes with what is open above it; unless a special element is
  // open above it (the furthest block). Then of the elements between, the three formatting ones
  // nearest the block stay open and the others leave the stack and the list, and the element
  // moves to just above the block, to look for the next block there: at most eight times.
  void end_formatting(const Name& name, Unlisted unlisted) {
    int32_t e = last_;
    uint64_t walked = 0;
    for (; e >= 0; e = entries_[static_cast<size_t>(e)].prev, ++walked) {
      const Entry& entry = entries_[static_cast<size_t>(e)];
      if (entry.marker) {
        e = -1;
        break;
      }
      if (entry.name == name) break;
    }
    charge(walked);
    if (e < 0) {
      if (unlisted == Unlisted::ignore) return;
      for (size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].name == name) return pop_to(i);
        if (stack_[i].flags & kSpecial) return;
      }
      return;
    }
    if (hold_) return;
    const Ref ref{e, entries_[static_cast<size_t>(e)].generation};
    size_t i = stack_.size();
    bool in_scope = true;
    while (i-- > 0) {
      const Ref at = stack_[i].entry;
      if (at.slot == ref.slot && at.generation == ref.generation) break;
      if (stack_[i].flags & kScope) in_scope = false;
    }
    if (i == SIZE_MAX) {  // closed on another's behalf: only the entry goes
      drop_pending(entries_[static_cast<size_t>(e)]);
      unlink(e);
      return;
    }
    if (!in_scope) return;
    for (int outer = 0; outer < 8; ++outer) {
      size_t furthest = i + 1;
      while (furthest < stack_.size() && !(stack_[furthest].flags & kSpecial)) ++furthest;
      if (furthest == stack_.size()) {
        unlink(e);
        return pop_to(i);
      }
      // Each round looks the element up in the stack and the list, and takes it out of both.
      charge(4 * (uint64_t{depth_} + listed_));
      i = adopt(i, furthest);
    }
    // Still open after eight rounds: a second <a> takes it out of the stack and the list.
    if (unlisted == Unlisted::any_other_end_tag) return;
    depth_ -= stack_[i].weight;
    stack_.erase(stack_.begin() + static_cast<ptrdiff_t>(i));
    unlink(e);
  }

  // One round of the adoption agency algorithm for the formatting element at stack_[i] and the
  // furthest block at stack_[furthest]; returns where the element is after it. Every element
  // between is looked up on the list (and, leaving, in the stack).
  size_t adopt(size_t i, size_t furthest) {
    uint32_t kept_formatting = 0;
    for (size_t k = furthest; k-- > i + 1;) {
      Open& node = stack_[k];
      charge(uint64_t{depth_} + listed_);
      uint32_t stays = 0;
      if (node.flags & kRecreated) {
        stays = std::min(node.weight, 3 - kept_formatting);
      } else if (is_live(node.entry)) {
        if (kept_formatting < 3)
          stays = 1;
        else
          unlink(node.entry.slot);
      }
      kept_formatting += stays;
      depth_ -= node.weight - stays;
      node.weight = stays;
    }
    const Open element = stack_[i];
    size_t write = i;
    for (size_t k = i + 1; k < furthest; ++k)
      if (stack_[k].weight > 0) stack_[write++] = stack_[k];
    stack_[write++] = stack_[furthest];
    stack_[write] = element;
    stack_.erase(stack_.begin() + static_cast<ptrdiff_t>(write + 1),
                 stack_.begin() + static_cast<ptrdiff_t>(furthest + 1));
    return write;
  }

  // Re-creates the active formatting elements closed on another's behalf: one walk of the stack
  // each, one element each on it, with copies of their attributes.
  void reconstruct() {
    if (pending_ == 0) return;
    charge(static_cast<uint64_t>(pending_) * (kNodeSteps + depth_ + 1) +
           kAttributeSteps * pending_attributes_);
    push({{}, kRecreated, static_cast<uint32_t>(pending_), {}, pending_attributes_});
    pending_ = 0;
    pending_attributes_ = 0;
  }

  uint64_t stop_past_;
  Work work_;
  std::vector<Open> stack_;
  size_t depth_ = 2;            // html and body
  std::vector<Entry> entries_;  // the list's slots, linked in order from last_ back
  std::vector<int32_t> free_;
  int32_t last_ = -1;
  std::unordered_map<uint64_t, SameTag> same_tag_;  // by name: names sharing a hash count as one
  std::unordered_map<std::string_view, Identical> identical_;
  size_t tables_ = 0;             // open tables
  size_t verbatim_ = 0;           // open pre and listing elements
  size_t listed_ = 0;             // entries on the list, markers included
  bool hold_ = false;             // the tags may be text to the tokenizer: nothing closes
  size_t live_ = 0;               // active formatting elements
  uint64_t live_attributes_ = 0;  // the attributes they carry
  size_t pending_ = 0;            // of those, closed and not yet re-created
  uint64_t pending_attributes_ = 0;
  uint64_t merged_html_ = 0, merged_body_ = 0, scratch_ = 0;  // attributes merged in
};

// What may stand between blocks and be read just inside the next one instead (see SpaceMove):
// white space, a no-break space, a comment, a <br> or a </br> (which the tree builder reads as a
// <br>), a formatting start tag other than <a> (which would close another). Returns the end of
// the one at s[p], or npos.
size_t run_token_end(std::string_view s, size_t p) {
  if (space(s[p])) return p + 1;
  for (std::string_view nbsp : {"&nbsp;", "&#160;", "&#xa0;", "&#xA0;", "\xC2\xA0"})
    if (s.substr(p, nbsp.size()) == nbsp) return p + nbsp.size();
  if (s[p] != '<' || p + 1 >= s.size()) return std::string_view::npos;
  if (s.substr(p, 4) == "<!--") return comment_end(s, p);
  const bool end_tag = s[p + 1] == '/';
  const size_t name_at = p + (end_tag ? 2 : 1);
  if (name_at >= s.size() || !alpha(s[name_at])) return std::string_view::npos;
  const std::string_view name = s.substr(name_at, name_end(s, name_at) - name_at);
  const uint32_t flags = info_of(name).flags;
  if (!iequals(name, "br") && (end_tag || !((flags & kFormatting) && !(flags & kLink))))
    return std::string_view::npos;
  return tag_end(s, name_at);
}

// Where the run of such tokens from s[p] ends.
size_t run_end(std::string_view s, size_t p) {
  while (p < s.size()) {
    const size_t next = run_token_end(s, p);
    if (next == std::string_view::npos) break;
    p = next;
  }
  return p;
}

// The start tag at s[lt] when it opens a block the run before it may be read within: read into
// the model, and the end of the tag returned; else 0 and nothing read.
size_t read_block_before_run(Model& model, std::string_view s, size_t lt) {
  if (lt + 1 >= s.size() || s[lt] != '<' || !alpha(s[lt + 1])) return 0;
  const size_t name_to = name_end(s, lt + 1);
  const size_t end = tag_end(s, lt + 1);
  const NameInfo tag = info_of(s.substr(lt + 1, name_to - lt - 1));
  if (end == std::string_view::npos || s[end - 2] == '/' || !model.moves_space_into(tag)) return 0;
  model.start_tag(tag, attributes_of(s.substr(name_to, end - name_to)), false);
  return end;
}

// Reads the run's token at s[p] into the model; returns its end.
size_t read_run_token(Model& model, std::string_view s, size_t p) {
  const size_t end = run_token_end(s, p);
  if (s[p] != '<') {
    model.text(end - p);
  } else if (s[p + 1] == '!') {
    model.comment();
  } else if (s[p + 1] == '/') {
    model.end_tag(info_of(s.substr(p + 2, name_end(s, p + 2) - p - 2)));
  } else {
    const size_t name_to = name_end(s, p + 1);
    model.start_tag(info_of(s.substr(p + 1, name_to - p - 1)),
                    attributes_of(s.substr(name_to, end - name_to)), s[end - 2] == '/');
  }
  return end;
}

// The largest parse fits the ceiling alone.
static_assert(kMemoryFloor + (kMemoryPerByte + kCleanerPerByte) * (kMaxArticleBytes + 128) <=
              size_t{1} << 30);

}  // namespace scan
}  // namespace

namespace {

// The input with each run [begin, end) moved to just after the tag that ended at `to`.
std::string with_moves(std::string_view s, const std::vector<SpaceMove>& moves) {
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  for (const SpaceMove& m : moves) {
    out.append(s.substr(copied, m.begin - copied));
    out.append(s.substr(m.end, m.to - m.end));
    out.append(s.substr(m.begin, m.end - m.begin));
    copied = m.to;
  }
  out.append(s.substr(copied));
  return out;
}

}  // namespace

Work tree_builder_work(std::string_view s, uint64_t stop_past, std::vector<SpaceMove>* moves) {
  using scan::alpha, scan::space, scan::kPlaintext, scan::kRawText;
  scan::Model model(stop_past);
  const size_t n = s.size();
  model.bytes(n);
  size_t p = 0;
  size_t held_until = 0;  // the end of what the tokenizer may read as text
  size_t settled = 0;     // the end of the last run looked at: no part of it moves
  while (p < n && !model.over()) {
    model.hold(p < held_until);
    if (moves && p >= held_until && p >= settled) {
      const size_t block = scan::run_end(s, p);
      settled = block;
      const size_t to = block > p ? scan::read_block_before_run(model, s, block) : 0;
      if (to) {
        for (size_t r = p; r < block;) r = scan::read_run_token(model, s, r);
        moves->push_back({p, block, to});
        p = to;
        continue;
      }
    }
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
    const char c = s[lt + 1];
    const size_t text_begin = p;
    if (!alpha(c)) model.text(lt - text_begin);
    if (s.substr(lt, 9) == "<![CDATA[") {
      // Text in svg and math up to "]]>", a bogus comment in HTML: the tags within count either
      // way.
      const size_t close = s.find("]]>", lt + 9);
      held_until = std::max(held_until, close == std::string_view::npos ? n : close + 3);
      model.comment();
      p = lt + 9;
      continue;
    }
    if (c == '!' || c == '?' || (c == '/' && (lt + 2 >= n || !alpha(s[lt + 2])))) {
      // Comments, declarations, bogus comments.
      size_t end = s.substr(lt, 4) == "<!--" ? scan::comment_end(s, lt) : s.find('>', lt + 1);
      if (end != std::string_view::npos && s.substr(lt, 4) != "<!--") ++end;
      p = end == std::string_view::npos ? n : end;
      model.comment();
      continue;
    }
    const bool is_end = c == '/';
    const size_t name_begin = lt + (is_end ? 2 : 1);
    size_t name_end = name_begin;
    while (name_end < n && !space(s[name_end]) && s[name_end] != '/' && s[name_end] != '>')
      ++name_end;
    const size_t end = scan::tag_end(s, name_begin);
    const std::string_view name = s.substr(name_begin, name_end - name_begin);
    const scan::NameInfo tag = scan::info_of(name);
    const bool self_closing = end != std::string_view::npos && end >= 2 && s[end - 2] == '/';
    if (!is_end) model.text(lt - text_begin);
    if (end == std::string_view::npos) break;  // the tokenizer drops an unfinished tag
    p = end;
    if (is_end) {
      model.end_tag(tag);
      continue;
    }
    model.start_tag(tag, scan::attributes_of(s.substr(name_end, end - name_end)), self_closing);
    if (tag.flags & kPlaintext) held_until = n;
    if (tag.flags & kRawText) held_until = std::max(held_until, scan::raw_text_end(s, p, name));
  }
  return model.work();
}

Limits limits_for(size_t input_bytes) {
  const uint64_t n = input_bytes;
  using namespace scan;  // NOLINT: the limits' names
  const size_t memory = kMemoryFloor + kMemoryPerByte * input_bytes;
  return {kStepsFloor + kStepsPerByte * n, memory, memory + kCleanerPerByte * (input_bytes + 64)};
}

int64_t guard_ns(uint64_t steps) {
  using scan::kGuardNs, scan::kGuardNsPerStep;
  return kGuardNs + kGuardNsPerStep * static_cast<int64_t>(steps);
}

bool within_steps(std::string_view html) {
  const uint64_t limit = limits_for(html.size()).steps;
  std::vector<SpaceMove> moves;
  return tree_builder_work(html, limit, &moves).steps <= limit;
}

Reading reading_for_parser(std::string_view html, uint64_t stop_past) {
  Reading reading;
  reading.work = tree_builder_work(html, stop_past, &reading.moves);
  if (reading.work.steps > stop_past) reading.moves.clear();
  if (!reading.moves.empty()) reading.input = with_moves(html, reading.moves);
  return reading;
}

}  // namespace sanitize

#include "html/sanitize.h"

#include <gumbo.h>
#include <setjmp.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "html/arena.h"
#include "html/ascii.h"
#include "html/cpu_guard.h"
#include "html/escape.h"
#include "html/memory_ceiling.h"
#include "html/parse_limits.h"
#include "html/prepass.h"
#include "platform/error.h"

// How it works: gumbo parses the input as a browser would, and its tree tells where every tag,
// comment and text run sits in the source. The output is then produced from the source in source
// order: each token is copied as it was, rewritten, or dropped. Nothing of gumbo's own repairs
// (implied html/body/tbody, closed elements) is serialised. Of the tokens the parser ignored, start
// tags go (a second <body onload=...> would be merged into the body by the next parser) and end
// tags stay, without attributes.
//
// Browsers may parse the same bytes a little differently from gumbo (scripting turns <noscript>
// into raw text; newer rules for foreign content and <select>), and gumbo has quirks of its own.
// Safety therefore never relies on gumbo's view alone: kept text and attribute values never carry
// a '<' that could open a tag, every kept tag is re-read from its source bytes, and an element that
// switches the tokenizer to raw text is kept only when no closing tag of its name hides inside it.
// So a comment is kept as it was: every parser ends it at its first "-->" or "--!>", and no kept
// element makes a browser read its start or end otherwise.

namespace sanitize {
namespace {

using ascii::all_space;
using ascii::alpha;
using ascii::iequals;
using ascii::istarts_with;
using ascii::lower;
using ascii::space;

constexpr size_t npos = std::string_view::npos;

using detail::abandon;
using detail::Arena;
using detail::CpuTimer;
using detail::Stop;

GumboOptions options_for(Arena& arena) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::allocate_cb;
  options.deallocator = &Arena::free_cb;
  options.userdata = &arena;
  // Gumbo copies the stack of open elements into every parse error it records, which costs
  // quadratic time and memory on deeply nested input, so it records none. Without a recorded
  // error it also skips a reset after a duplicate attribute and reports the next attribute with
  // a span covering both; emit_start_tag drops such spans.
  options.max_errors = 0;
  return options;
}

// Runs gumbo, or answers nullptr when the parse was abandoned past its budget. Holds nothing
// that siglongjmp would have to destroy.
GumboOutput* parse_within_budget(Stop& stop, const GumboOptions& options, std::string_view src) {
  if (sigsetjmp(stop.at, 1) != 0) return nullptr;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  stop.parsing = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (stop.due) abandon(stop);  // the timer fired before the parse began
  GumboOutput* parsed = gumbo_parse_with_options(&options, src.data(), src.size());
  stop.parsing = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return parsed;
}

bool space_or_slash(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return space(c) || c == '/'; });
}

// A '<' that a tokenizer in the data state would read as the start of a tag, end tag, comment or
// markup declaration. One at the end of a piece of text counts too: whatever follows it in the
// output could complete it; so does "<\0", which parsers that drop NUL bytes read as "<".
bool opens_markup(std::string_view s, size_t i) {
  if (s[i] != '<') return false;
  if (i + 1 == s.size()) return true;
  char c = s[i + 1];
  return alpha(c) || c == '!' || c == '/' || c == '?' || c == '\0';
}

// Names no kept tag or attribute may have: '<' reads as markup further down the line, a NUL
// vanishes in some parsers ("<scr\0ipt>"), and gumbo itself skips a NUL before an attribute name.
bool unsafe_name(std::string_view name) {
  return name.find('<') != std::string_view::npos || name.find('\0') != std::string_view::npos;
}

bool has_markup_opener(std::string_view s) {
  for (size_t i = s.find('<'); i != npos; i = s.find('<', i + 1))
    if (opens_markup(s, i)) return true;
  return false;
}

void append_defused(std::string& out, std::string_view s) {
  size_t from = 0;
  for (size_t i = s.find('<'); i != npos; i = s.find('<', i + 1)) {
    if (!opens_markup(s, i)) continue;
    out.append(s.substr(from, i - from));
    out += "&lt;";
    from = i + 1;
  }
  out.append(s.substr(from));
}

// s with the '<' of every "<script" as "&lt;".
void append_without_script_tags(std::string& out, std::string_view s) {
  size_t from = 0;
  for (size_t i = s.find('<'); i != npos; i = s.find('<', i + 1)) {
    if (!istarts_with(s.substr(i + 1), "script")) continue;
    out.append(s.substr(from, i - from));
    out += "&lt;";
    from = i + 1;
  }
  out.append(s.substr(from));
}

void append_escaped(std::string& out, std::string_view s) {
  html::append_escaped_text(out, s);
}

// The tag name as the tokenizer reads it from "<name ..." or "</name ...".
std::string_view tag_name_of(std::string_view tag) {
  size_t b = tag.size() > 1 && tag[1] == '/' ? 2 : 1;
  size_t e = b;
  while (e < tag.size() && !space(tag[e]) && tag[e] != '/' && tag[e] != '>') ++e;
  return tag.substr(b, e - b);
}

constexpr std::array<std::string_view, 9> kRemovedElements = {
    "script", "style", "iframe", "frame", "object", "embed", "link", "meta", "base"};

bool is_removed_name(std::string_view name) {
  for (auto r : kRemovedElements)
    if (iequals(name, r)) return true;
  return false;
}

bool removed_element(std::string_view name, const GumboNode* node) {
  if (is_removed_name(name)) return true;
  switch (node->v.element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_BASE:
      return true;
    default:
      return false;
  }
}

// Kept elements whose start tag can switch a browser's tokenizer to raw text (in HTML, or with
// scripting for noscript), whatever namespace gumbo put them in.
constexpr std::array<std::string_view, 7> kRawTextNames = {
    "title", "textarea", "xmp", "noembed", "noframes", "noscript", "plaintext"};

int raw_text_index(std::string_view name) {
  for (size_t i = 0; i < kRawTextNames.size(); ++i)
    if (iequals(name, kRawTextNames[i])) return static_cast<int>(i);
  return -1;
}

// The content of these is raw text in gumbo's view: its '<' are not tags.
bool holds_raw_text(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
    return false;
  switch (node->v.element.tag) {
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_IFRAME:
      return true;
    default:
      return false;
  }
}

// The scheme test of URL attributes. Browsers drop leading and trailing C0 controls and spaces
// and every tab and newline before reading the scheme; the value is already entity-decoded.
bool url_allowed(std::string_view value, bool image_source) {
  std::string url;
  url.reserve(value.size());
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  size_t b = 0, e = url.size();
  while (b < e && static_cast<unsigned char>(url[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(url[e - 1]) <= 0x20) --e;
  std::string_view u = std::string_view(url).substr(b, e - b);
  size_t stop = u.find_first_of(":/?#");
  if (stop == npos || u[stop] != ':') return true;  // relative
  std::string_view scheme = u.substr(0, stop);
  if (iequals(scheme, "http") || iequals(scheme, "https") || iequals(scheme, "mailto")) return true;
  if (!image_source || !iequals(scheme, "data")) return false;
  std::string_view rest = u.substr(stop + 1);
  rest = rest.substr(0, rest.find_first_of(";,"));
  while (!rest.empty() && space(rest.front())) rest.remove_prefix(1);
  return istarts_with(rest, "image/");
}

constexpr std::array<std::string_view, 9> kUrlAttributes = {
    "href", "src", "action", "formaction", "xlink:href", "poster", "background", "cite", "srcset"};

bool url_attribute(std::string_view name) {
  for (auto u : kUrlAttributes)
    if (iequals(name, u)) return true;
  return false;
}

// Every URL of a srcset passes the scheme test, split as a browser splits it: candidates apart by
// commas, each a URL and then descriptors after white space; a URL may hold commas, but those it
// ends with end the candidate.
bool srcset_allowed(std::string_view v, bool image_source,
                    bool (*allowed)(std::string_view, bool)) {
  size_t p = 0;
  for (;;) {
    while (p < v.size() && (space(v[p]) || v[p] == ',')) ++p;
    if (p == v.size()) return true;
    size_t b = p;
    while (p < v.size() && !space(v[p])) ++p;
    std::string_view url = v.substr(b, p - b);
    bool ended = url.back() == ',';
    while (!url.empty() && url.back() == ',') url.remove_suffix(1);
    if (!allowed(url, image_source)) return false;
    for (bool in_parens = false; !ended && p < v.size() && (in_parens || v[p] != ','); ++p)
      if (v[p] == '(' || v[p] == ')') in_parens = v[p] == '(';
  }
}

// The scheme test of one URL attribute's value, as gumbo decoded it (or, with `allowed`, as it
// stands). Images may have data: sources.
bool url_value_allowed(std::string_view element, std::string_view name, std::string_view value,
                       bool (*allowed)(std::string_view, bool)) {
  bool image = iequals(element, "img");
  if (iequals(name, "srcset")) return srcset_allowed(value, image, allowed);
  return allowed(value, image && iequals(name, "src"));
}

// SVG <animate>/<set> can write a javascript: URL into a link's href, or an event handler, when
// the page runs; the attributeName that aims them there goes.
bool animates_link_or_handler(std::string_view target) {
  while (!target.empty() && space(target.front())) target.remove_prefix(1);
  while (!target.empty() && space(target.back())) target.remove_suffix(1);
  return istarts_with(target, "on") ||
         (target.size() >= 4 && iequals(target.substr(target.size() - 4), "href"));
}

bool keep_attribute(std::string_view element, const GumboAttribute& a,
                    std::string_view source_name) {
  std::string_view name = a.name;
  if (istarts_with(name, "on") || istarts_with(source_name, "on")) return false;
  // A leading '=' would turn into the value of the attribute before it once separators are
  // rewritten.
  if (unsafe_name(source_name) || source_name.front() == '=') return false;
  if (iequals(name, "srcdoc") || iequals(source_name, "srcdoc")) return false;
  if (url_attribute(name) || url_attribute(source_name))
    return url_value_allowed(element, url_attribute(name) ? name : source_name, a.value,
                             url_allowed);
  if ((iequals(element, "animate") || iequals(element, "set")) && iequals(name, "attributename"))
    return !animates_link_or_handler(a.value);
  return true;
}

// A whole page (doctype, <html>, <head> or <body> first) is parsed as it is. Anything else is
// parsed after a <body> start tag, as the content of a page's body, where it ends up: otherwise a
// leading <noscript> or <style> would be read as part of an implied head. (Gumbo's fragment mode
// is no substitute: it keeps an outdated rule for HTML tags inside <svg>.)
bool whole_document(std::string_view s) {
  size_t p = 0;
  for (;;) {
    while (p < s.size() && space(s[p])) ++p;
    if (s.substr(p, 4) != "<!--") break;
    size_t close = s.find("-->", p + 4);
    if (close == npos) return false;
    p = close + 3;
  }
  std::string_view rest = s.substr(p);
  if (istarts_with(rest, "<!doctype")) return true;
  if (rest.size() < 2 || rest[0] != '<') return false;
  std::string_view name = tag_name_of(rest);
  return iequals(name, "html") || iequals(name, "head") || iequals(name, "body");
}

thread_local Refusal t_refusal = Refusal::none;

Error refused(Refusal why, const char* message) {
  t_refusal = why;
  return Error(message);
}

enum class Kind : unsigned char { start_tag, end_tag, comment, cdata };

struct Piece {
  size_t begin, end;
  Kind kind;
  const GumboNode* node;
};

struct Range {
  size_t begin, end;
};

// Whether span reads as exactly one attribute, its name name_len bytes long; sets how it ends.
bool single_attribute(std::string_view span, size_t name_len, Ends& ends) {
  if (name_len == 0 || name_len > span.size()) return false;
  for (size_t i = 0; i < name_len; ++i) {
    char c = span[i];
    if (space(c) || c == '/' || c == '>' || (c == '=' && i > 0)) return false;
  }
  ends = Ends::bare;
  if (span.size() == name_len) return true;
  size_t p = name_len;
  while (p < span.size() && space(span[p])) ++p;
  if (p == span.size() || span[p] != '=') return false;
  ++p;
  while (p < span.size() && space(span[p])) ++p;
  std::string_view v = span.substr(p);
  if (v.empty() || v[0] == '>') return false;
  if (v[0] == '"' || v[0] == '\'') {
    ends = Ends::quoted;
    return v.size() >= 2 && v.find(v[0], 1) == v.size() - 1;
  }
  ends = Ends::unquoted;
  return std::none_of(v.begin(), v.end(), [](char c) { return space(c) || c == '>'; });
}

// Whether the bytes between two items of a tag keep them apart as the source had them.
bool separates(std::string_view gap, Ends prev) {
  if (!space_or_slash(gap)) return false;
  if (prev == Ends::quoted) return true;
  if (gap.empty()) return false;
  return prev == Ends::bare || space(gap[0]);  // '/' would extend an unquoted value
}

struct AttrSpan {
  size_t begin, end;  // name through value, quotes included
  size_t value_begin, value_end;
  const GumboAttribute* attr;
  Ends ends;
};

class Cleaner {
 public:
  // `parsed`: the input as the parser reads it, the runs in `moved` just after the block's start
  // tag that the input has them before; every piece is read back at its place in the input.
  Cleaner(std::string_view input, std::string_view parsed, const std::vector<SpaceMove>& moved)
      : moved_(moved) {
    if (whole_document(input)) {
      src_ = input;
      parsed_ = parsed;
    } else {
      src_ = prefixed(prefixed_, input);
      parsed_ = moved.empty() ? src_ : prefixed(prefixed_parsed_, parsed);
      start_ = kBodyPrefix.size();
    }
  }

  // Parses within `memory` bytes held (`in_use` of them in gumbo's hands at once) and the CPU
  // guard; throws Error(kTooComplex) past either.
  std::string run(size_t memory, size_t in_use, int64_t guard_ns) {
    GumboOutput* parsed = parse(memory, in_use, guard_ns);
    has_doctype_ = parsed->document->v.document.has_doctype;
    find_raw_text_closers();
    pieces_.reserve(possible_pieces());
    collect(parsed->document);
    std::sort(pieces_.begin(), pieces_.end(), [](const Piece& a, const Piece& b) {
      return a.begin != b.begin ? a.begin < b.begin : a.kind < b.kind;
    });
    std::sort(removed_.begin(), removed_.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::sort(foreign_ends_.begin(), foreign_ends_.end());
    out_.reserve(src_.size());
    emit();
    return std::move(out_);  // the arena, and with it gumbo's tree, goes here
  }

  // The most the parse held at once.
  size_t held_at_most() const { return arena_->peak(); }

 private:
  GumboOutput* parse(size_t memory, size_t in_use, int64_t guard_ns) {
    stop_ = std::make_unique<Stop>();
    arena_ = std::make_unique<Arena>(*stop_, src_.size(), memory, in_use);
    CpuTimer timer(*stop_, guard_ns);
    // Unwatched, a parse the counts misjudged could run for hours.
    if (!timer.armed()) throw Error(kNoWatcher);
    GumboOutput* parsed = parse_within_budget(*stop_, options_for(*arena_), parsed_);
    timer.disarm();
    if (parsed) return parsed;
    if (stop_->no_memory) throw std::bad_alloc();
    throw refused(stop_->out_of_memory ? Refusal::memory : Refusal::guard, kTooComplex);
  }

  static std::string_view prefixed(std::string& buffer, std::string_view html) {
    buffer.reserve(kBodyPrefix.size() + html.size());
    buffer.append(kBodyPrefix).append(html);
    return buffer;
  }

  // Where a piece of gumbo's output points into the parser's buffer, as offsets into the input;
  // false when it does not.
  bool span_of(const GumboStringPiece& p, size_t& begin, size_t& end) const {
    if (p.length == 0 || !p.data) return false;
    if (p.data < parsed_.data() || p.data + p.length > parsed_.data() + parsed_.size())
      return false;
    begin = static_cast<size_t>(p.data - parsed_.data());
    end = begin + p.length;
    if (moved_.empty()) return true;
    begin = in_input(begin);
    end = in_input(end - 1) + 1;
    return true;
  }

  // The input's offset of the parser's byte at `at`: a moved run and the start tag it follows
  // trade places.
  size_t in_input(size_t at) const {
    auto after =
        std::upper_bound(moved_.begin(), moved_.end(), at,
                         [this](size_t x, const SpaceMove& m) { return x < m.begin + start_; });
    if (after == moved_.begin()) return at;
    const SpaceMove& m = *(after - 1);
    if (at >= m.to + start_) return at;
    const size_t tag = m.to - m.end, run = m.end - m.begin;
    return at < m.begin + start_ + tag ? at + run : at - tag;
  }

  // Every piece begins with a '<' that a letter, '/', '!' or '?' follows: room for them all
  // at once spares a large parse the copies of a growing list (at most 16 bytes per byte).
  size_t possible_pieces() const {
    size_t n = 0;
    for (size_t i = src_.find('<'); i != npos && i + 1 < src_.size(); i = src_.find('<', i + 1)) {
      const unsigned char c = static_cast<unsigned char>(src_[i + 1]);
      n += std::isalpha(c) || c == '/' || c == '!' || c == '?';
    }
    return n;
  }

  // Offsets of every "</name" for the raw-text element names, in source order.
  void find_raw_text_closers() {
    for (size_t i = src_.find("</"); i != npos; i = src_.find("</", i + 1)) {
      std::string_view rest = src_.substr(i + 2);
      for (size_t k = 0; k < kRawTextNames.size(); ++k)
        if (istarts_with(rest, kRawTextNames[k])) closers_[k].push_back(i);
    }
  }

  static const GumboVector* children_of(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
      return &node->v.element.children;
    return nullptr;
  }

  // Walks the tree without recursion (nesting depth is the input's to choose), recording the
  // source pieces and each element's extent: the end of the last source byte it or a descendant
  // covers.
  void collect(const GumboNode* document) {
    struct Frame {
      const GumboNode* node;
      unsigned next;
      size_t extent;
    };
    std::vector<Frame> stack;
    stack.push_back({document, 0, 0});
    while (!stack.empty()) {
      const GumboVector* kids = children_of(stack.back().node);
      if (kids && stack.back().next < kids->length) {
        const GumboNode* child = static_cast<const GumboNode*>(kids->data[stack.back().next++]);
        size_t b, e;
        switch (child->type) {
          case GUMBO_NODE_ELEMENT:
          case GUMBO_NODE_TEMPLATE: {
            note_foreign_end(child->v.element);
            size_t extent = 0;
            if (span_of(child->v.element.original_tag, b, e)) {
              pieces_.push_back({b, e, Kind::start_tag, child});
              extent = e;
            }
            stack.push_back({child, 0, extent});
            continue;
          }
          case GUMBO_NODE_TEXT:
          case GUMBO_NODE_WHITESPACE:
            if (!span_of(child->v.text.original_text, b, e)) continue;
            break;
          case GUMBO_NODE_COMMENT:
          case GUMBO_NODE_CDATA:
            if (!span_of(child->v.text.original_text, b, e)) continue;
            pieces_.push_back(
                {b, e, child->type == GUMBO_NODE_COMMENT ? Kind::comment : Kind::cdata, child});
            break;
          default:
            continue;
        }
        stack.back().extent = std::max(stack.back().extent, e);
        continue;
      }
      Frame done = stack.back();
      stack.pop_back();
      if (done.node->type == GUMBO_NODE_DOCUMENT) continue;
      size_t extent = finish_element(done.node, done.extent);
      stack.back().extent = std::max(stack.back().extent, extent);
    }
  }

  // A start tag on the parser's list that ends svg and math closes the foreign elements still
  // open: where it ends one without an end tag of its own, the token there is noted, so that a
  // tag that goes (<meta>, <embed>, an ignored <body>) leaves an inert one that ends them alike.
  void note_foreign_end(const GumboElement& el) {
    if (el.tag_namespace == GUMBO_NAMESPACE_HTML || el.original_end_tag.length > 0) return;
    const size_t at = el.end_pos.offset;
    if (at + 1 >= parsed_.size() || parsed_[at] != '<' || !alpha(parsed_[at + 1])) return;
    foreign_ends_.push_back(moved_.empty() ? at : in_input(at));
  }

  bool ends_foreign(size_t at) const {
    return std::binary_search(foreign_ends_.begin(), foreign_ends_.end(), at);
  }

  // Records the element's end tag and, when the element goes, the source range that goes with
  // it. Returns the extent including the end tag.
  size_t finish_element(const GumboNode* node, size_t extent) {
    const GumboElement& el = node->v.element;
    size_t end_b = npos, end_e = npos;
    if (span_of(el.original_end_tag, end_b, end_e))
      pieces_.push_back({end_b, end_e, Kind::end_tag, node});
    size_t with_end = end_e == npos ? extent : std::max(extent, end_e);

    size_t tag_b, tag_e;
    // An implied element (tbody, tr) has the end tag that closed it as its own only when the tag
    // names it: one that closed it on behalf of an ancestor (</template>) stays the ancestor's.
    if (!span_of(el.original_tag, tag_b, tag_e))
      return end_b != npos && iequals(tag_name_of(src_.substr(end_b, end_e - end_b)),
                                      gumbo_normalized_tagname(el.tag))
                 ? with_end
                 : extent;
    if (src_[tag_b + 1] == '/') return with_end;
    std::string_view name = tag_name_of(src_.substr(tag_b, tag_e - tag_b));
    // An end tag that closed this element on behalf of an ancestor (</div> closing an open <p>)
    // belongs to the ancestor and stays.
    bool own_end = end_b != npos && iequals(tag_name_of(src_.substr(end_b, end_e - end_b)), name);

    bool remove = removed_element(name, node);
    if (!remove) {
      int k = raw_text_index(name);
      if (k >= 0) {
        const std::vector<size_t>& at = closers_[k];
        auto first = std::lower_bound(at.begin(), at.end(), tag_e);
        remove = first != at.end() && (!own_end || *first < end_b);
      }
    }
    if (remove) removed_.push_back({tag_b, own_end ? std::max(extent, end_e) : extent});
    // An ancestor's end tag that closed it stays the ancestor's: an element that goes without
    // its own end does not take that tag with it.
    return own_end ? with_end : extent;
  }

  void emit() {
    size_t cursor = start_;
    size_t next_removed = 0;
    bool raw_text_next = false;  // the next text is the content of a kept raw-text element
    for (size_t i = 0; i < pieces_.size();) {
      size_t b = pieces_[i].begin;
      size_t j = i;
      size_t e = b;
      bool start_tag = false;
      while (j < pieces_.size() && pieces_[j].begin == b) {
        e = std::max(e, pieces_[j].end);
        start_tag = start_tag || pieces_[j].kind == Kind::start_tag;
        ++j;
      }
      size_t removed_end = 0;
      while (next_removed < removed_.size() && removed_[next_removed].begin <= b) {
        if (removed_[next_removed].begin == b)
          removed_end = std::max(removed_end, removed_[next_removed].end);
        ++next_removed;
      }
      if (b < cursor) {  // inside something already dropped
        cursor = std::max(cursor, removed_end);
        i = j;
        continue;
      }
      emit_text(cursor, b, raw_text_next);
      raw_text_next = false;
      if (removed_end) {
        if (start_tag && ends_foreign(b)) out_ += kInertBreakout;
        cursor = std::max(removed_end, e);
      } else {
        if (start_tag && src_[b + 1] != '/')
          raw_text_next = emit_start_tag(b, e, i, j);
        else if (pieces_[i].kind == Kind::comment)
          emit_comment(b, e, pieces_[i].node);
        else if (pieces_[i].kind == Kind::cdata)
          append_escaped(out_, pieces_[i].node->v.text.text);
        else
          emit_end_tag(b, e);
        cursor = e;
      }
      i = j;
    }
    emit_text(cursor, src_.size(), raw_text_next);
  }

  // Source bytes between pieces: text, or tokens the parser ignored.
  void emit_text(size_t b, size_t e, bool raw_text) {
    if (b >= e) return;
    std::string_view seg = src_.substr(b, e - b);
    if (has_doctype_ && !doctype_done_) {
      doctype_done_ = true;
      size_t lead = 0;
      while (lead < seg.size() && space(seg[lead])) ++lead;
      if (istarts_with(seg.substr(lead), "<!doctype")) {
        size_t close = seg.find('>', lead);
        if (close != npos && seg.find('<', lead + 1) > close) {
          out_.append(seg.substr(0, close + 1));
          emit_text(b + close + 1, e, raw_text);
          return;
        }
      }
    }
    if (raw_text) {
      append_defused(out_, seg);
      return;
    }
    // Ignored start tags and declarations go (a second <body onload=...> would otherwise be merged
    // into the body by the next parser); ignored end tags stay, without attributes, since they
    // still close elements there (</form>) and carry nothing active.
    size_t run = 0;
    for (size_t i = seg.find('<'); i != npos; i = seg.find('<', i)) {
      if (i + 1 == seg.size() || !opens_markup(seg, i)) {
        ++i;
        continue;
      }
      append_defused(out_, seg.substr(run, i - run));
      // A CDATA section in svg or math: gumbo reads it as text (a bogus comment would be a piece).
      if (seg.substr(i, 9) == "<![CDATA[") {
        size_t close = seg.find("]]>", i + 9);
        append_escaped(out_, seg.substr(i + 9, (close == npos ? seg.size() : close) - (i + 9)));
        i = run = close == npos ? seg.size() : close + 3;
        continue;
      }
      size_t end = token_end(seg, i);
      if (end == npos) return;  // an unfinished tag swallows the rest, as in the tokenizer
      if (seg[i + 1] == '/' && alpha(seg[i + 2])) emit_end_tag(b + i, b + end, true);
      if (alpha(seg[i + 1]) && ends_foreign(b + i)) out_ += kInertBreakout;
      // A select's start tag within a select ends it: it stays as the end tag it acts as.
      if (alpha(seg[i + 1]) && iequals(tag_name_of(seg.substr(i, end - i)), "select"))
        out_ += "</select>";
      i = run = end;
    }
    append_defused(out_, seg.substr(run));
  }

  // Emits the start tag with its kept attributes; true when the element's content is raw text.
  bool emit_start_tag(size_t b, size_t e, size_t first, size_t last) {
    std::string_view tag = src_.substr(b, e - b);
    std::string_view name = tag_name_of(tag);
    // Harmless elements, but "<a<b" or "<scriptx" in the output would look like markup or a
    // script to the next filter down the line; their tags go, their content stays.
    if (unsafe_name(name) || istarts_with(name, "script")) return false;
    size_t name_end = b + 1 + name.size();
    bool raw_text = false;

    // The attributes gumbo read from this very tag. Elements that share a start tag (formatting
    // elements gumbo re-created) carry copies; attributes a later <body>/<html> merged in point
    // elsewhere and are skipped.
    attrs_.clear();
    const GumboVector* read = nullptr;  // the first element's attributes
    for (size_t p = first; p < last; ++p) {
      if (pieces_[p].kind != Kind::start_tag) continue;
      raw_text = raw_text || holds_raw_text(pieces_[p].node);
      const GumboVector& list = pieces_[p].node->v.element.attributes;
      // A copy carries the very same names: one look at each copy keeps this linear in them.
      if (read && list.length == read->length && list.length > 0 &&
          static_cast<const GumboAttribute*>(list.data[0])->original_name.data ==
              static_cast<const GumboAttribute*>(read->data[0])->original_name.data)
        continue;
      if (!read) read = &list;
      for (unsigned k = 0; k < list.length; ++k) {
        const auto* a = static_cast<const GumboAttribute*>(list.data[k]);
        size_t nb, ne, vb = npos, ve = npos;
        if (!span_of(a->original_name, nb, ne) || nb < name_end || ne > e) continue;
        // Without a value gumbo repeats the name as the original value.
        if (!span_of(a->original_value, vb, ve) || vb < ne) vb = ve = npos;
        if (ve != npos && ve > e) continue;
        bool seen = std::any_of(attrs_.begin(), attrs_.end(),
                                [nb](const AttrSpan& s) { return s.begin == nb; });
        if (!seen) attrs_.push_back({nb, ve == npos ? ne : ve, vb, ve, a, Ends::bare});
      }
    }
    std::sort(attrs_.begin(), attrs_.end(),
              [](const AttrSpan& x, const AttrSpan& y) { return x.begin < y.begin; });

    // Copy the tag as it is when every byte in it is a separator or belongs to a kept attribute
    // that a tokenizer reads exactly as gumbo did. (Gumbo is not trusted blindly here: on some
    // duplicate attributes it reports one span covering two.)
    bool rewrite = false;
    size_t pos = name_end;
    Ends prev = Ends::bare;
    keep_.assign(attrs_.size(), false);
    for (size_t k = 0; k < attrs_.size(); ++k) {
      AttrSpan& s = attrs_[k];
      std::string_view span = src_.substr(s.begin, s.end - s.begin);
      size_t name_len = s.attr->original_name.length;
      if (s.begin < pos || !single_attribute(span, name_len, s.ends) ||
          !keep_attribute(name, *s.attr, span.substr(0, name_len))) {
        rewrite = true;
        pos = std::max(pos, s.end);
        continue;
      }
      keep_[k] = true;
      if (!separates(src_.substr(pos, s.begin - pos), prev)) rewrite = true;
      if (s.value_begin != npos &&
          has_markup_opener(src_.substr(s.value_begin, s.value_end - s.value_begin)))
        rewrite = true;
      pos = s.end;
      prev = s.ends;
    }
    std::string_view tail = src_.substr(pos, e - pos);
    bool clean_tail =
        !tail.empty() && tail.back() == '>' && ends_tag(tail.substr(0, tail.size() - 1), prev);
    if (!rewrite && clean_tail) {
      out_.append(tag);
      return raw_text;
    }

    out_ += '<';
    out_.append(name);
    prev = Ends::bare;
    pos = name_end;
    for (size_t k = 0; k < attrs_.size(); ++k) {
      const AttrSpan& s = attrs_[k];
      if (!keep_[k]) continue;
      std::string_view gap = src_.substr(pos, s.begin - pos);
      if (!gap.empty() && all_space(gap))
        out_.append(gap);
      else
        out_ += ' ';
      append_defused(out_, src_.substr(s.begin, s.end - s.begin));
      pos = s.end;
      prev = s.ends;
    }
    if (clean_tail)  // checked against the last kept attribute, which is the last one written
      out_.append(tail);
    else
      out_ += closes_itself(tag) ? " />" : ">";
    return raw_text;
  }

  // An end tag the parser ignored keeps what made it ignored: in svg and math gumbo matches an
  // end tag against the element's name as written, so "</svg />" left it open.
  void emit_end_tag(size_t b, size_t e, bool ignored = false) {
    std::string_view tag = src_.substr(b, e - b);
    if (tag.size() < 3 || tag[1] != '/') return;
    std::string_view name = tag_name_of(tag);
    if (name.empty() || unsafe_name(name) || istarts_with(name, "script") || is_removed_name(name))
      return;
    std::string_view rest = tag.substr(2 + name.size());
    if (!rest.empty() && rest.back() == '>' && all_space(rest.substr(0, rest.size() - 1))) {
      out_.append(tag);
      return;
    }
    out_ += "</";
    out_.append(name);
    out_ += ignored ? " >" : ">";
  }

  void emit_comment(size_t b, size_t e, const GumboNode* node) {
    std::string_view c = src_.substr(b, e - b);
    if (c == "<!-->" || c == "<!--->") {
      out_.append(c);
      return;
    }
    // As it was when it ends where the tokenizer ends it, only without "<script" for the filters
    // down the line that look for it anywhere.
    if (c.size() >= 7 && c.substr(0, 4) == "<!--" && c.substr(c.size() - 3) == "-->" &&
        comment_end(c, 0) == c.size()) {
      append_without_script_tags(out_, c);
      return;
    }
    // Bogus or unterminated comments become well-formed ones.
    out_ += "<!--";
    append_escaped(out_, node->v.text.text);
    out_ += "-->";
  }

  static constexpr std::string_view kBodyPrefix = "<body>";
  // Ends svg and math as the parser's list says, and is then ignored: no element, no attribute.
  static constexpr std::string_view kInertBreakout = "<body>";

 public:
  static constexpr size_t kPrefixBytes = kBodyPrefix.size();

 private:
  std::string prefixed_, prefixed_parsed_;
  std::string_view src_;     // the input, as it is stored
  std::string_view parsed_;  // what the parser reads
  size_t start_ = 0;         // where the caller's input begins in src_
  const std::vector<SpaceMove>& moved_;
  std::string out_;
  bool has_doctype_ = false;
  bool doctype_done_ = false;
  std::vector<Piece> pieces_;
  std::vector<Range> removed_;
  std::vector<size_t> foreign_ends_;  // tokens that closed foreign elements, see note_foreign_end
  std::array<std::vector<size_t>, kRawTextNames.size()> closers_;
  std::vector<AttrSpan> attrs_;
  std::vector<bool> keep_;
  std::unique_ptr<Stop> stop_;
  std::unique_ptr<Arena> arena_;  // holds gumbo's tree
};

// The quick test for input in a plain subset of HTML, for which the parser's tree is exactly the
// nesting of the tags as written, so the Cleaner would copy every byte: known elements whose
// start tags the tree builder never ignores, moves or switches to raw text, each placed where it
// may stand (no block inside a paragraph, li only in a list, no link in a link, only rows and
// cells in a table) and closed in order; comments without "--"; attributes without event
// handlers, srcdoc or a scheme the Cleaner drops, none twice; text without NUL or CR, whose '<'
// never opens markup. Anything else goes to the parser.
namespace quick {

// What an element's content may hold.
enum class Holds : unsigned char { nothing, flow, phrasing, items, terms, table, rows, cells };
// Where an element may stand, by what its parent holds.
enum class Stands : unsigned char { phrasing, block, item, term, table_part, row, cell };

struct Rule {
  std::string_view name;
  Stands stands;
  Holds holds;
};

constexpr std::array<Rule, 56> kRules = {{
    {"a", Stands::phrasing, Holds::phrasing},
    {"abbr", Stands::phrasing, Holds::phrasing},
    {"b", Stands::phrasing, Holds::phrasing},
    {"bdi", Stands::phrasing, Holds::phrasing},
    {"cite", Stands::phrasing, Holds::phrasing},
    {"code", Stands::phrasing, Holds::phrasing},
    {"dfn", Stands::phrasing, Holds::phrasing},
    {"em", Stands::phrasing, Holds::phrasing},
    {"i", Stands::phrasing, Holds::phrasing},
    {"kbd", Stands::phrasing, Holds::phrasing},
    {"mark", Stands::phrasing, Holds::phrasing},
    {"q", Stands::phrasing, Holds::phrasing},
    {"s", Stands::phrasing, Holds::phrasing},
    {"samp", Stands::phrasing, Holds::phrasing},
    {"small", Stands::phrasing, Holds::phrasing},
    {"span", Stands::phrasing, Holds::phrasing},
    {"strong", Stands::phrasing, Holds::phrasing},
    {"sub", Stands::phrasing, Holds::phrasing},
    {"sup", Stands::phrasing, Holds::phrasing},
    {"time", Stands::phrasing, Holds::phrasing},
    {"u", Stands::phrasing, Holds::phrasing},
    {"var", Stands::phrasing, Holds::phrasing},
    {"br", Stands::phrasing, Holds::nothing},
    {"wbr", Stands::phrasing, Holds::nothing},
    {"img", Stands::phrasing, Holds::nothing},
    {"p", Stands::block, Holds::phrasing},
    {"h1", Stands::block, Holds::phrasing},
    {"h2", Stands::block, Holds::phrasing},
    {"h3", Stands::block, Holds::phrasing},
    {"h4", Stands::block, Holds::phrasing},
    {"h5", Stands::block, Holds::phrasing},
    {"h6", Stands::block, Holds::phrasing},
    {"div", Stands::block, Holds::flow},
    {"blockquote", Stands::block, Holds::flow},
    {"section", Stands::block, Holds::flow},
    {"article", Stands::block, Holds::flow},
    {"aside", Stands::block, Holds::flow},
    {"header", Stands::block, Holds::flow},
    {"footer", Stands::block, Holds::flow},
    {"nav", Stands::block, Holds::flow},
    {"figure", Stands::block, Holds::flow},
    {"figcaption", Stands::block, Holds::flow},
    {"hr", Stands::block, Holds::nothing},
    {"ul", Stands::block, Holds::items},
    {"ol", Stands::block, Holds::items},
    {"li", Stands::item, Holds::flow},
    {"dl", Stands::block, Holds::terms},
    {"dt", Stands::term, Holds::phrasing},
    {"dd", Stands::term, Holds::flow},
    {"table", Stands::block, Holds::table},
    {"thead", Stands::table_part, Holds::rows},
    {"tbody", Stands::table_part, Holds::rows},
    {"tfoot", Stands::table_part, Holds::rows},
    {"tr", Stands::row, Holds::cells},
    {"td", Stands::cell, Holds::flow},
    {"th", Stands::cell, Holds::flow},
}};
static_assert(std::none_of(kRules.begin(), kRules.end(),
                           [](const Rule& r) { return r.name.empty(); }));

// The rules by the first letter of their name (a to z), for a lookup among a few.
const Rule* rule_of(std::string_view name) {
  static const auto by_letter = [] {
    std::array<std::vector<const Rule*>, 26> index;
    for (const Rule& r : kRules) index[static_cast<size_t>(r.name[0] - 'a')].push_back(&r);
    return index;
  }();
  for (const Rule* r : by_letter[static_cast<size_t>(name[0] - 'a')])
    if (r->name == name) return r;
  return nullptr;
}

bool may_hold(Holds parent, Stands child) {
  switch (parent) {
    case Holds::flow:
      return child == Stands::phrasing || child == Stands::block;
    case Holds::phrasing:
      return child == Stands::phrasing;
    case Holds::items:
      return child == Stands::item;
    case Holds::terms:
      return child == Stands::term;
    case Holds::table:  // a row without a group gets an implied tbody of no source bytes
      return child == Stands::table_part || child == Stands::row;
    case Holds::rows:
      return child == Stands::row;
    case Holds::cells:
      return child == Stands::cell;
    case Holds::nothing:
      return false;
  }
  return false;
}

// Text in a table, a group or a row is moved out of the table unless it is white space.
bool holds_text(Holds h) {
  return h != Holds::table && h != Holds::rows && h != Holds::cells;
}

// Deeper nesting goes to the parser, whose cost grows with the depth and is counted there.
constexpr size_t kMaxOpen = 256;

bool lower_alpha(char c) {
  return c >= 'a' && c <= 'z';
}
bool name_char(char c) {
  return lower_alpha(c) || (c >= '0' && c <= '9');
}
bool separator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// A URL value the Cleaner keeps, read before entity decoding: one that starts with an allowed
// scheme stays so once decoded; any other may hold no entity and is judged as it stands.
bool plain_url(std::string_view value, bool image_source) {
  for (std::string_view scheme : {"http://", "https://", "mailto:"})
    if (istarts_with(value, scheme)) return true;
  for (char c : value)
    if (c == '&' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
      return false;
  return url_allowed(value, image_source);
}

struct Scan {
  std::string_view s;
  size_t p = 0;

  // The attributes of a start tag from just after its name through its '>'.
  bool attributes(std::string_view element, bool void_element) {
    std::array<std::string_view, 16> seen{};
    size_t count = 0;
    for (;;) {
      size_t gap = p;
      while (p < s.size() && separator(s[p])) ++p;
      if (p >= s.size()) return false;
      if (s[p] == '>') return ++p, true;
      if (s[p] == '/') return void_element && s.substr(p, 2) == "/>" && (p += 2, true);
      if (p == gap || !lower_alpha(s[p])) return false;
      size_t b = p;
      while (p < s.size() && (name_char(s[p]) || s[p] == '-')) ++p;
      std::string_view name = s.substr(b, p - b);
      if (istarts_with(name, "on") || name == "srcdoc" || count == seen.size()) return false;
      for (size_t k = 0; k < count; ++k)
        if (seen[k] == name) return false;
      seen[count++] = name;
      if (p >= s.size()) return false;
      if (s[p] != '=') {
        if (!separator(s[p]) && s[p] != '>' && s[p] != '/') return false;
        if (url_attribute(name)) return false;
        continue;
      }
      ++p;
      if (p >= s.size()) return false;
      std::string_view value;
      if (s[p] == '"' || s[p] == '\'') {
        size_t close = s.find(s[p], p + 1);
        if (close == npos) return false;
        value = s.substr(p + 1, close - p - 1);
        p = close + 1;
        if (p < s.size() && !separator(s[p]) && s[p] != '>' && s[p] != '/') return false;
      } else {
        size_t v = p;
        while (p < s.size() && !separator(s[p]) && s[p] != '>') ++p;
        value = s.substr(v, p - v);
        if (value.empty() || value.find_first_of("\"'=`&") != npos) return false;
      }
      for (char c : value)
        if (c == '<' || c == '\0' || c == '\r') return false;
      // Entities in a srcset could add the white space or commas that split it.
      if (name == "srcset" && value.find('&') != npos) return false;
      if (url_attribute(name) && !url_value_allowed(element, name, value, plain_url)) return false;
    }
  }

  // A comment "<!--...-->" at p whose text holds no '<', no "--" and no NUL or CR, and neither
  // starts with '>' or "->" nor ends with '-'.
  bool comment() {
    if (s.substr(p, 4) != "<!--") return false;
    size_t close = s.find("-->", p + 4);
    if (close == npos) return false;
    std::string_view text = s.substr(p + 4, close - p - 4);
    if (text.find("--") != npos || text.find_first_of(std::string_view("<\0\r", 3)) != npos)
      return false;
    if (!text.empty() && (text.front() == '>' || text.back() == '-' || text.substr(0, 2) == "->"))
      return false;
    p = close + 3;
    return true;
  }
};

bool plainly_clean(std::string_view s) {
  struct Open {
    std::string_view name;
    Holds holds;
  };
  std::vector<Open> open;
  open.reserve(32);
  size_t links = 0;  // open <a> elements
  if (s.find('\0') != npos || s.find('\r') != npos) return false;
  if (has_reference_beyond_unicode(s)) return false;
  Scan scan{s};
  size_t& p = scan.p;
  while (p < s.size()) {
    const Holds here = open.empty() ? Holds::flow : open.back().holds;
    // The text up to the next '<'.
    size_t lt = s.find('<', p);
    if (lt == npos) lt = s.size();
    if (!holds_text(here) && !std::all_of(s.begin() + p, s.begin() + lt, separator)) return false;
    p = lt;
    if (p == s.size()) break;
    if (p + 1 == s.size()) return false;
    char next = s[p + 1];
    if (next == '!') {
      if (!scan.comment()) return false;
      continue;
    }
    if (next == '/') {
      size_t b = p + 2, e = b;
      while (e < s.size() && name_char(s[e])) ++e;
      if (e >= s.size() || s[e] != '>' || open.empty() || open.back().name != s.substr(b, e - b))
        return false;
      if (open.back().name == "a") --links;
      open.pop_back();
      p = e + 1;
      continue;
    }
    if (!lower_alpha(next)) {
      // A '<' right before a tag ends its text run, which the Cleaner escapes.
      if (next == '?' || next == '\0' || next == '<' || (next >= 'A' && next <= 'Z')) return false;
      if (!holds_text(here)) return false;
      ++p;  // a '<' that opens nothing, as in "3 < 4"
      continue;
    }
    size_t b = p + 1, e = b;
    while (e < s.size() && name_char(s[e])) ++e;
    const std::string_view name = s.substr(b, e - b);
    const Rule* rule = rule_of(name);
    if (!rule || !may_hold(here, rule->stands)) return false;
    if (name == "a" && links > 0) return false;
    p = e;
    const bool void_element = rule->holds == Holds::nothing;
    if (!scan.attributes(name, void_element)) return false;
    if (void_element) continue;
    if (open.size() >= kMaxOpen) return false;
    open.push_back({name, rule->holds});
    if (name == "a") ++links;
  }
  return true;
}

}  // namespace quick

}  // namespace

namespace {

// How the parser reads white space before a block: within it where it would re-create
// formatting around it (what the sanitiser does), or where it stands (for a test).
enum class Space : unsigned char { moved, as_given };

std::string parse_and_clean(std::string_view html, std::optional<size_t> in_use,
                            size_t* held_at_most, Attributes attributes = Attributes::dropped,
                            Space space = Space::moved, Turn turn = Turn::wait);

std::string checked(std::string_view html, Turn turn) {
  t_refusal = Refusal::none;
  if (html.size() > kMaxArticleBytes) throw refused(Refusal::size, kTooLarge);
  {
    // The quick test's answer is a copy of the input: held within the ceiling like a parse.
    const Reservation held(html.size(), turn, kNoRoomNow);
    if (quick::plainly_clean(html)) return std::string(html);
  }
  return parse_and_clean(html, std::nullopt, nullptr, Attributes::dropped, Space::moved, turn);
}

}  // namespace

std::string article_html(std::string_view html) {
  return checked(html, Turn::wait);
}

std::string article_html_now(std::string_view html) {
  return checked(html, Turn::now_only);
}

std::string parsed_article_html(std::string_view html) {
  return parsed_article_html(html, std::nullopt);
}

namespace {

// The pre-pass, then the count of the tree builder's steps on what it gives, then the parse
// under the ceiling.
std::string parse_and_clean(std::string_view html, std::optional<size_t> in_use,
                            size_t* held_at_most, Attributes attributes, Space space, Turn turn) {
  t_refusal = Refusal::none;
  if (html.size() > kMaxArticleBytes) throw refused(Refusal::size, kTooLarge);
  std::optional<std::string> passed = prepass(html, attributes);
  if (passed) html = *passed;
  // Text the pre-pass escapes grows, and stays as large in the output.
  if (html.size() > kMaxArticleBytes) throw refused(Refusal::size, kEscapedTooLarge);
  const Limits limits = limits_for(html.size());
  Reading reading = space == Space::moved
                        ? reading_for_parser(html, limits.steps)
                        : Reading{tree_builder_work(html, limits.steps), {}, std::nullopt};
  if (reading.work.steps > limits.steps) throw refused(Refusal::steps, kTooComplex);
  const Reservation reserved(limits.reservation, turn, kNoRoomNow);
  Cleaner cleaner(html, reading.input ? std::string_view(*reading.input) : html, reading.moves);
  std::string out = cleaner.run(limits.memory, std::min(limits.memory, in_use.value_or(SIZE_MAX)),
                                guard_ns(reading.work.steps));
  if (held_at_most) *held_at_most = cleaner.held_at_most();
  // Escaped text grows: what is stored keeps to the same limit, so it can be saved back and sent.
  if (out.size() > kMaxArticleBytes) throw Error(kEscapedTooLarge);
  return out;
}

}  // namespace

std::string parsed_article_html(std::string_view html, std::optional<size_t> in_use) {
  return parse_and_clean(html, in_use, nullptr);
}

std::string parsed_keeping_attributes(std::string_view html) {
  return parse_and_clean(html, std::nullopt, nullptr, Attributes::kept);
}

std::string parsed_reading_space_as_given(std::string_view html) {
  return parse_and_clean(html, std::nullopt, nullptr, Attributes::dropped, Space::as_given);
}

Parsed parse_with_memory(std::string_view html) {
  Parsed parsed{};
  parsed.html = parse_and_clean(html, std::nullopt, &parsed.held);
  return parsed;
}

bool plainly_clean(std::string_view html) {
  return quick::plainly_clean(html);
}

Refusal last_refusal() {
  return t_refusal;
}

ParserInput parser_input(std::string_view html) {
  std::optional<std::string> passed = prepass(html);
  if (passed) html = *passed;
  Reading reading = reading_for_parser(html);
  if (reading.input) html = *reading.input;
  const uint64_t steps = reading.work.steps;
  return {whole_document(html) ? std::string(html) : "<body>" + std::string(html), steps};
}

void set_test_seams(const TestSeams& seams) {
  detail::fail_watcher_starts(seams.failed_watcher_starts);
}

CeilingCount ceiling_count() {
  return {Ceiling::shared().held(), Ceiling::shared().waiting()};
}

void await_ceiling_waiters(size_t count) {
  Ceiling::shared().await_waiting(count);
}

std::shared_ptr<void> hold_ceiling_but(size_t left) {
  const size_t all = Ceiling::shared().size();
  return std::make_shared<Reservation>(all - std::min(left, all));
}

}  // namespace sanitize

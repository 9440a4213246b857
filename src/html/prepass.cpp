#include "html/prepass.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "html/ascii.h"
#include "html/escape.h"

namespace sanitize {
namespace {
// Its own name: a unity build puts this file in one unit with the sanitiser's.
namespace pre {

using ascii::all_space;
using ascii::alnum;
using ascii::alpha;
using ascii::iequals;
using ascii::istarts_with;
using ascii::lower;
using ascii::space;
constexpr size_t npos = std::string_view::npos;

// How the tokenizer reads what follows a start tag of the name, were the tree builder to switch
// it there.
enum class Reading : unsigned char {
  script,     // script data, with its escapes
  raw,        // raw text or RCDATA: up to "</name" and a separator
  to_end,     // plaintext
  markup,     // the data state: up to the first end tag of the name
  tag_alone,  // nothing: only the tag goes
};

// What goes. Of the elements whose content readers see as text (xmp, plaintext, CDATA) the
// text stays; of the obsolete ones whose content browsers show (applet, marquee) and the void or
// frame ones only the tags go. object and template go whole, content and all, as the Cleaner
// drops an object's fallback and a template is never shown. title and textarea stay, with every
// '<' of their text escaped: then it reads the same as RCDATA or as data. (noscript stays as it
// is: gumbo reads its content as markup, and the Cleaner keeps what it keeps of it.)
enum class Action : unsigned char { whole, text, tags, escape };

struct Construct {
  std::string_view name;
  Reading reading;
  Action action;
};

constexpr std::array<Construct, 16> kConstructs = {{
    {"script", Reading::script, Action::whole},
    {"style", Reading::raw, Action::whole},
    {"iframe", Reading::raw, Action::whole},
    {"noembed", Reading::raw, Action::whole},
    {"noframes", Reading::raw, Action::whole},
    {"title", Reading::raw, Action::escape},
    {"textarea", Reading::raw, Action::escape},
    {"xmp", Reading::raw, Action::text},
    {"plaintext", Reading::to_end, Action::text},
    {"object", Reading::markup, Action::whole},
    {"template", Reading::markup, Action::whole},
    {"applet", Reading::tag_alone, Action::tags},
    {"marquee", Reading::tag_alone, Action::tags},
    {"embed", Reading::tag_alone, Action::tags},
    {"frame", Reading::tag_alone, Action::tags},
    {"frameset", Reading::tag_alone, Action::tags},
}};

const Construct* construct_of(std::string_view name) {
  for (const Construct& c : kConstructs)
    if (iequals(name, c.name)) return &c;
  return nullptr;
}

// Whether s[at...] is `name` (any case) followed by a separator, '/' or '>': how the tokenizer
// ends a tag name it compares.
bool name_at(std::string_view s, size_t at, std::string_view name) {
  return at + name.size() < s.size() && iequals(s.substr(at, name.size()), name) &&
         (space(s[at + name.size()]) || s[at + name.size()] == '/' || s[at + name.size()] == '>');
}
bool end_tag_at(std::string_view s, size_t p, std::string_view name) {
  return s.substr(p, 2) == "</" && name_at(s, p + 2, name);
}

// Where the text of a raw-text or RCDATA element that begins at `from` ends: at "</name" and a
// separator; s.size() when there is none.
size_t raw_text_end(std::string_view s, size_t from, std::string_view name) {
  for (size_t p = s.find("</", from); p != npos; p = s.find("</", p + 1))
    if (name_at(s, p + 2, name)) return p;
  return s.size();
}

// The same for script data: "<!--" escapes it, so that a "<script" within starts a stretch in
// which "</script" does not end it, up to the next "</script"; "-->" ends either escape.
size_t script_end(std::string_view s, size_t from) {
  enum class State : unsigned char { data, escaped, double_escaped } state = State::data;
  for (size_t p = from; p < s.size(); ++p) {
    if (s[p] == '-') {
      if (state != State::data && s.substr(p, 3) == "-->") {
        state = State::data;
        p += 2;
      }
      continue;
    }
    if (s[p] != '<') continue;
    if (state == State::double_escaped) {
      if (end_tag_at(s, p, "script")) {
        state = State::escaped;
        p += 7;
      }
      continue;
    }
    if (end_tag_at(s, p, "script")) return p;
    if (state == State::data && s.substr(p, 4) == "<!--") {
      state = State::escaped;
      ++p;  // the dashes may also be those of a "-->"
    } else if (state == State::escaped && name_at(s, p + 1, "script")) {
      state = State::double_escaped;
      p += 6;
    }
  }
  return s.size();
}

struct Attr {
  size_t name_begin, name_end;
  size_t value_begin, value_end;  // npos without a value
  size_t end;                     // past the value and its closing quote
  Ends ends;
};

// A start or end tag from its '<' through its '>', as the tokenizer's tag states read it.
struct Tag {
  size_t name_begin = 0, name_end = 0;
  size_t end = npos;  // npos when the text ends first
  bool closing = false;
  bool self_closing = false;  // "/>" read in the tag's states, not as part of a value
};

// Reads the tag whose '<' (or "</") and first letter are at s[i]; with `attrs`, where each of
// its attributes lies.
Tag read_tag(std::string_view s, size_t i, std::vector<Attr>* attrs) {
  const size_t n = s.size();
  Tag tag;
  tag.closing = s[i + 1] == '/';
  size_t p = tag.name_begin = i + (tag.closing ? 2 : 1);
  while (p < n && !space(s[p]) && s[p] != '/' && s[p] != '>') ++p;
  tag.name_end = p;
  if (attrs) attrs->clear();
  for (;;) {
    while (p < n && space(s[p])) ++p;
    if (p >= n) return tag;
    if (s[p] == '>') {
      tag.end = p + 1;
      return tag;
    }
    if (s[p] == '/') {  // ends the tag before '>', else reads as a separator
      if (p + 1 < n && s[p + 1] == '>') tag.self_closing = true;
      ++p;
      continue;
    }
    Attr a{p, p, npos, npos, p, Ends::bare};
    ++p;  // a name may begin with '='
    while (p < n && !space(s[p]) && s[p] != '/' && s[p] != '>' && s[p] != '=') ++p;
    a.name_end = a.end = p;
    size_t q = p;
    while (q < n && space(s[q])) ++q;
    if (q < n && s[q] == '=') {
      p = q + 1;
      while (p < n && space(s[p])) ++p;
      if (p >= n) return tag;
      if (s[p] == '"' || s[p] == '\'') {
        size_t close = s.find(s[p], p + 1);
        if (close == npos) return tag;
        a.value_begin = p + 1;
        a.value_end = close;
        p = a.end = close + 1;
        a.ends = Ends::quoted;
      } else {
        a.value_begin = p;  // '>' here leaves the value empty
        while (p < n && !space(s[p]) && s[p] != '>') ++p;
        a.value_end = a.end = p;
        a.ends = Ends::unquoted;
      }
    } else {
      p = q;
    }
    if (attrs) attrs->push_back(a);
  }
}

// The next numeric character reference from s[i] on whose value lies beyond Unicode, as
// [begin, end) with its ';' if any; begin is npos when there is none.
struct Reference {
  size_t begin, end;
};
Reference reference_beyond_unicode(std::string_view s, size_t i) {
  for (i = s.find("&#", i); i != npos; i = s.find("&#", i + 1)) {
    size_t p = i + 2;
    bool hex = p < s.size() && (s[p] == 'x' || s[p] == 'X');
    if (hex) ++p;
    uint32_t value = 0;
    size_t digits = p;
    for (; p < s.size(); ++p) {
      char c = lower(s[p]);
      int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) break;
      value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(d), 0x110000);
    }
    if (p == digits || value <= 0x10FFFF) continue;
    return {i, p < s.size() && s[p] == ';' ? p + 1 : p};
  }
  return {npos, npos};
}

// Where the tokenizer reads character references in s[from, until) (text, RCDATA, attribute
// values), by every reading the tree builder may choose from the data state at `from`: at a start
// tag of script or of a raw-text or RCDATA element the tokenizer switches or not, and a CDATA
// section is one (in svg and math) or a bogus comment up to its first '>'. So a reference stays
// only where every reading finds it in a tag or attribute name, a comment, a doctype or a CDATA
// section. The readings go side by side in the order of the text and meet where they reach the
// same point in the same state; past a budget of work linear in the stretch, everything from
// there on counts as read. A token that runs past `until` before it ends counts as read through
// `until`.
class Readings {
 public:
  Readings(std::string_view s, size_t from, size_t until)
      : v_(s.substr(0, until)), from_(from), cut_short_(until < s.size()), read_(until - from) {}

  std::vector<bool> run() && {
    todo_.insert({from_, kData});
    size_t budget = 8 * (v_.size() - from_) + 64;
    while (!todo_.empty()) {
      const auto [p, state] = *todo_.begin();
      todo_.erase(todo_.begin());
      const size_t reached = state == kData ? data(p) : text_of(p, kConstructs[state]);
      if (reached - p > budget) {
        mark(p, v_.size());
        break;
      }
      budget -= reached - p;
    }
    return std::move(read_);
  }

 private:
  // The state of a reading: the data state, or the index in kConstructs of the element whose
  // text it reads.
  static constexpr uint8_t kData = 0xFF;

  void go(size_t at, uint8_t state) {
    if (at < v_.size()) todo_.insert({at, state});
  }

  void mark(size_t b, size_t e) {
    std::fill(read_.begin() + static_cast<ptrdiff_t>(b - from_),
              read_.begin() + static_cast<ptrdiff_t>(e - from_), true);
  }

  size_t past(size_t from) const {
    const size_t close = v_.find('>', from);
    return close == npos ? npos : close + 1;
  }

  // One step in the data state at v_[p]: the text up to the next '<', or the token there. Returns
  // how far it looked.
  size_t data(size_t p) {
    const size_t n = v_.size();
    if (v_[p] != '<') {
      const size_t lt = std::min(v_.find('<', p), n);
      mark(p, lt);
      go(lt, kData);
      return lt;
    }
    if (p + 1 == n) return n;
    const char c = v_[p + 1];
    size_t next, looked = p;
    if (c == '!' && v_.substr(p + 2, 7) == "[CDATA[") {
      const size_t close = v_.find("]]>", p + 9);
      if (close != npos) go(close + 3, kData);
      looked = close == npos ? n : close + 3;
      next = past(p + 2);
    } else if (c == '!') {
      next = v_.substr(p, 4) == "<!--" ? comment_end(v_, p) : past(p + 2);
    } else if (c == '?') {
      next = past(p + 1);
    } else if (c == '/' && (p + 2 == n || !alpha(v_[p + 2]))) {
      if (p + 2 == n) return n;  // "</" at the end is text
      next = v_[p + 2] == '>' ? p + 3 : past(p + 2);
    } else if (c != '/' && !alpha(c)) {
      next = p + 1;  // a '<' of text
    } else {
      const Tag tag = read_tag(v_, p, &attrs_);
      for (const Attr& a : attrs_)
        if (a.value_begin != npos) mark(a.value_begin, a.value_end);
      next = tag.end;
      if (next == npos && cut_short_) mark(p, n);
      const Construct* k = construct_of(v_.substr(tag.name_begin, tag.name_end - tag.name_begin));
      if (!tag.closing && next != npos && k && k->reading != Reading::markup &&
          k->reading != Reading::tag_alone)
        go(next, static_cast<uint8_t>(k - kConstructs.data()));
    }
    go(next, kData);
    return std::max(looked, next == npos ? n : next);
  }

  // One step in the text of the element from v_[p] up to its end tag, which the data state reads.
  // Of these elements only title and textarea read references (RCDATA).
  size_t text_of(size_t p, const Construct& k) {
    if (k.reading == Reading::to_end) return v_.size();
    const size_t end =
        k.reading == Reading::script ? script_end(v_, p) : raw_text_end(v_, p, k.name);
    if (k.action == Action::escape) mark(p, end);
    go(end, kData);
    return end;
  }

  std::string_view v_;  // the text up to the end of the stretch
  size_t from_;
  bool cut_short_;  // the text goes on past v_
  std::vector<bool> read_;
  std::set<std::pair<size_t, uint8_t>> todo_;
  std::vector<Attr> attrs_;
};

std::vector<bool> references_read(std::string_view s, size_t from, size_t until) {
  return Readings(s, from, until).run();
}

// Attributes a tag may carry; the rest go, since both gumbo's check for duplicates and ours cost
// time quadratic in their number. Real tags carry a few dozen at most.
constexpr size_t kMaxAttributes = 64;

// Names the Cleaner drops whatever the value: event handlers, srcdoc, and names that are unsafe
// to keep ('<', NUL) or that would join the attribute before them once separators are rewritten.
bool dropped_name(std::string_view name) {
  return name.front() == '=' || name.find('<') != npos || name.find('\0') != npos ||
         istarts_with(name, "on") || iequals(name, "srcdoc");
}

class Pass {
 public:
  Pass(std::string_view s, Attributes attributes) : s_(s), attributes_(attributes) {}

  std::optional<std::string> run() {
    const size_t n = s_.size();
    size_t i = 0;
    while (i < n) {
      size_t lt = s_.find('<', i);
      if (lt == npos) lt = n;
      text(i, lt);
      i = lt < n ? token(lt) : n;
      if (rest_as_is_) {
        fix_references_as_read(i, n);
        break;
      }
    }
    if (!dropping_.empty()) cut(drop_from_, n);
    if (!changed_) return std::nullopt;
    out_.append(s_.substr(copied_));
    return std::move(out_);
  }

 private:
  struct Extent {
    size_t content_end, after;  // after the end tag, or the end of the text
  };

  // Reads the token at the '<' at s_[lt]; returns where reading goes on.
  size_t token(size_t lt) {
    const size_t n = s_.size();
    if (lt + 1 == n) return n;
    const char c = s_[lt + 1];
    if (c == '!' && s_.substr(lt + 2, 7) == "[CDATA[") return cdata(lt);
    size_t bogus = npos;
    if (c == '!') {
      bogus = s_.substr(lt, 4) == "<!--" ? comment_end(s_, lt) : bogus_end(lt + 2);
    } else if (c == '?') {
      bogus = bogus_end(lt + 1);
    } else if (c == '/') {
      if (lt + 2 == n) return n;
      if (s_[lt + 2] == '>') {
        // "</>" is no token at all; gumbo would count it in the span of the next tag.
        if (dropping_.empty()) cut(lt, lt + 3);
        return lt + 3;
      }
      if (!alpha(s_[lt + 2])) bogus = bogus_end(lt + 2);
    } else if (!alpha(c)) {
      return lt + 1;  // a '<' of text
    }
    if (c == '!' || c == '?' || bogus != npos) return or_end(bogus);
    const Tag tag = read_tag(s_, lt, &attrs_);
    if (tag.end == npos) {
      // An unfinished tag goes with the rest of the text, as in the tokenizer.
      if (dropping_.empty()) cut(lt, n);
      return n;
    }
    const std::string_view name = s_.substr(tag.name_begin, tag.name_end - tag.name_begin);
    if (!dropping_.empty()) {
      if (tag.closing && iequals(name, dropping_)) {
        dropping_ = {};
        cut(drop_from_, tag.end);
        return tag.end;
      }
      if (ends_with_enclosing(dropping_, tag, name)) {
        dropping_ = {};
        cut(drop_from_, lt);
        return lt;
      }
      if (ends_early(dropping_, name)) return start_tag_alone_after_all(lt);
      // In svg, math or a select the tree builder may not switch the tokenizer at these: their
      // content is read as markup, which ends the element no later than the parser would.
      if (!tag.closing &&
          (iequals(name, "svg") || iequals(name, "math") || iequals(name, "select")))
        drop_as_markup_ = true;
      const Construct* k =
          tag.closing || tag.self_closing || drop_as_markup_ ? nullptr : construct_of(name);
      return k ? content_then_end(*k, tag.end).after : tag.end;
    }
    html_here_ = !tag.closing && at_html_point();
    const bool foreign_before = foreign_here();
    const bool was_sticky = sticky_foreign_;
    note(tag, name);
    const Construct* k = construct_of(name);
    // An embed start tag ends svg and math: where they may be open it stays, for the parser to
    // end them, and the Cleaner drops it.
    if (k && !tag.closing && foreign_before && breaks_out(name, attrs_)) k = nullptr;
    if (!k || (tag.closing && (k->action == Action::escape || left_in_place(k->name)))) {
      tag_as_read(lt, tag);
      return tag.end;
    }
    // "<script/>" is empty in svg and opens script data in HTML: the pre-pass's reading is the
    // tag alone, in every context.
    if (tag.closing || k->action == Action::tags || tag.self_closing) {
      cut(lt, tag.end);
      return tag.end;
    }
    // Where the context may change how the content reads, what goes is what every reading
    // drops. When they differ nothing goes: the element, its end tag and what it holds are what
    // the tree builder makes of them, and without building the tree the pass cannot tell how the
    // tokenizer reads on from there, so it leaves the rest as it stands. (Taking out the start
    // tag alone would keep its end tag from closing what opened within, a select or a point
    // where svg takes HTML, that then swallows what follows.) Content read as markup either way
    // reads on alike.
    const bool unsure = ambiguous(*k);
    std::optional<Extent> known;
    if (unsure)
      known = agreed_extent(*k, tag.end);
    else if (k->reading != Reading::markup)
      known = content_then_end(*k, tag.end);
    if (unsure && !known) {
      if (k->reading == Reading::markup) return leave_in_place(lt, tag);
      rest_as_is_ = true;
      return lt;
    }
    const Extent extent = known.value_or(Extent{tag.end, tag.end});
    // Gone with its end tag, it leaves nothing open at the point.
    const bool whole = k->action == Action::whole || k->action == Action::text;
    if (html_here_ && whole && known && extent.after > extent.content_end)
      sticky_foreign_ = was_sticky;
    if (k->action == Action::escape) {
      tag_as_read(lt, tag);
      escape_markup(tag.end, extent.content_end);
      return extent.content_end;
    }
    if (k->reading == Reading::markup) {
      if (unsure) {
        cut(lt, extent.after);
        return extent.after;
      }
      if (lt < no_end_before(k->name)) return leave_in_place(lt, tag);
      dropping_ = k->name;
      drop_as_markup_ = false;
      drop_from_ = lt;
      drop_tag_end_ = tag.end;
      return tag.end;
    }
    if (k->action == Action::text)
      replace_with_text(lt, extent.after, tag.end, extent.content_end);
    else
      cut(lt, extent.after);
    return extent.after;
  }

  // An object or template whose extent the tree builder decides stays as it is, and so do the
  // end tags of its name from then on: each may close it.
  size_t leave_in_place(size_t lt, const Tag& tag) {
    (tag_name(tag) == "object" ? object_left_ : template_left_) = true;
    tag_as_read(lt, tag);
    return tag.end;
  }

  bool left_in_place(std::string_view name) const {
    return name == "object" ? object_left_ : name == "template" && template_left_;
  }

  std::string_view tag_name(const Tag& tag) const {
    return construct_of(s_.substr(tag.name_begin, tag.name_end - tag.name_begin))->name;
  }

  // The first "]]>" from `from` on; one scan however many sections go unclosed.
  size_t cdata_close(size_t from) {
    if (cdata_close_ < from) cdata_close_ = s_.find("]]>", from);
    return cdata_close_;
  }

  // A CDATA section is one only in svg and math; in HTML it is a bogus comment up to the first
  // '>'. Its text goes in as text where both end at the same '>'. Elsewhere it stays as it is: in
  // HTML as the bogus comment and the markup after it, and where svg or math may be open through
  // its "]]>", so that nothing the one reading keeps as text the other reads as tags is changed.
  size_t cdata(size_t lt) {
    const size_t close = cdata_close(lt + 9);
    const bool agreed = close != npos && s_.find('>', lt + 9) == close + 2;
    const size_t end =
        agreed || maybe_foreign() ? (close == npos ? npos : close + 3) : bogus_end(lt + 2);
    if (agreed)
      replace_with_text(lt, end, lt + 9, close);
    else if (close != npos && maybe_foreign() && dropping_.empty())
      fix_references_as_read(bogus_end(lt + 2), end);  // read as HTML after the bogus comment
    return or_end(end);
  }

  // Where the tree builder reads what follows. The pre-pass cannot know for sure without building
  // the tree, so it knows only where it is certainly in HTML, outside a select and after the head:
  // svg and math stay open (as far as it knows) up to their end tags, and for good once an element
  // may have opened inside one of their integration points, where an end tag may be ignored.
  void note(const Tag& tag, std::string_view name) {
    const bool in_foreign = svg_depth_ + math_depth_ > 0;
    if (!tag.closing) {
      if (ip_depth_ > 0) sticky_foreign_ = true;
      // Out of svg and math with no integration point open, these go back to HTML.
      if (in_foreign && !sticky_foreign_ && breaks_out(name, attrs_)) svg_depth_ = math_depth_ = 0;
      if (iequals(name, "template")) {
        if (select_) sticky_select_ = true;
      } else if (iequals(name, "select")) {
        select_ = true;
      }
      if (tag.self_closing) return;
      if (iequals(name, "svg"))
        ++svg_depth_;
      else if (iequals(name, "math"))
        ++math_depth_;
      else if (in_foreign && integration_point(name) && ip_depth_++ == 0)
        html_point_ = svg_depth_ > 0 ? math_depth_ == 0 && svg_point(name)
                                     : !svg_point(name) && !iequals(name, "annotation-xml");
      return;
    }
    // gumbo matches a foreign element's end tag against its source: "</svg >" leaves it open.
    const bool plain = tag.end == tag.name_end + 1;
    if (iequals(name, "svg") && svg_depth_ > 0 && plain)
      --svg_depth_;
    else if (iequals(name, "math") && math_depth_ > 0 && plain)
      --math_depth_;
    else if (ip_depth_ > 0 && integration_point(name) && plain)
      --ip_depth_;
    else if (ip_depth_ > 0)
      sticky_foreign_ = true;  // it may close the point and go on into svg or math
    else if (iequals(name, "select"))
      select_ = sticky_select_;
    if (svg_depth_ + math_depth_ == 0) ip_depth_ = 0;
  }

  // Whether the tree builder certainly reads the next start tag as HTML: the current node is an
  // integration point that nothing has been opened within (so nothing closed it either).
  bool at_html_point() const { return !sticky_foreign_ && ip_depth_ == 1 && html_point_; }

  static bool svg_point(std::string_view name) {
    return iequals(name, "foreignobject") || iequals(name, "desc") || iequals(name, "title");
  }

  static bool integration_point(std::string_view name) {
    constexpr std::array<std::string_view, 9> kPoints = {
        "foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"};
    return std::any_of(kPoints.begin(), kPoints.end(),
                       [&](std::string_view p) { return iequals(name, p); });
  }

  static bool presentational(std::string_view name) {
    return iequals(name, "color") || iequals(name, "face") || iequals(name, "size");
  }

  // The start tags that end svg and math: the parser's list, and a font with any of its
  // presentational attributes.
  bool breaks_out(std::string_view name, const std::vector<Attr>& attrs) const {
    constexpr std::array<std::string_view, 44> kBreakouts = {
        "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
        "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
        "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
        "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
        "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};
    if (iequals(name, "font"))
      return std::any_of(attrs.begin(), attrs.end(), [&](const Attr& a) {
        return presentational(s_.substr(a.name_begin, a.name_end - a.name_begin));
      });
    return std::any_of(kBreakouts.begin(), kBreakouts.end(),
                       [&](std::string_view b) { return iequals(name, b); });
  }

  bool maybe_foreign() const { return sticky_foreign_ || svg_depth_ + math_depth_ > 0; }

  // In a select the tree builder ignores the start tags of all but these, and reads what follows
  // as markup.
  bool maybe_ignored(const Construct& k) const {
    return select_ && k.name != "script" && k.name != "template" && k.name != "textarea";
  }

  bool foreign_here() const { return maybe_foreign() && !html_here_; }

  bool ambiguous(const Construct& k) const { return foreign_here() || maybe_ignored(k); }

  // The extent of the construct whose start tag ends at `from` where every reading the context
  // allows gives the same one: its own state's, and the markup reading of svg and math (where
  // only text, comments and CDATA sections may come before its end tag) or of a start tag the
  // tree builder ignores (where only white space may, as nothing else is dropped). Nothing when
  // they differ. Reads no further than the first tag after `from`.
  std::optional<Extent> agreed_extent(const Construct& k, size_t from) {
    const size_t n = s_.size();
    const bool skip_comments = foreign_here() && !maybe_ignored(k) && k.action == Action::whole;
    size_t q = from;
    for (;;) {
      q = s_.find('<', q);
      if (q == npos || q + 1 == n) {
        q = n;
        break;
      }
      const char c = s_[q + 1];
      if (!alpha(c) && c != '/' && c != '!' && c != '?') {
        ++q;
        continue;
      }
      if (!skip_comments) break;
      size_t after;
      if (s_.substr(q, 4) == "<!--") {
        after = comment_end(s_, q);
      } else if (s_.substr(q, 9) == "<![CDATA[") {
        after = cdata_close(q + 9);
        if (after != npos) after += 3;
      } else {
        break;
      }
      if (after == npos) return std::nullopt;
      q = after;
    }
    if (maybe_ignored(k) && !all_space(s_.substr(from, q - from))) return std::nullopt;
    if (q < n && !end_tag_at(s_, q, k.name)) return std::nullopt;
    const std::string_view upto = s_.substr(0, std::min(n, q + 3 + k.name.size()));
    size_t end = n;
    if (k.reading == Reading::script)
      end = script_end(upto, from);
    else if (k.reading != Reading::to_end)
      end = raw_text_end(upto, from, k.name);
    if (end != q && !(q == n && end == upto.size())) return std::nullopt;
    if (q == n) return Extent{n, n};
    return Extent{q, or_end(read_tag(s_, q, nullptr).end)};
  }

  // Whether the tag may end the element being taken out before its first end tag: in a cell an
  // object ends with the cell or its table.
  static bool ends_early(std::string_view dropping, std::string_view name) {
    if (dropping != "object") return false;
    constexpr std::array<std::string_view, 11> kTableParts = {"table", "caption", "colgroup", "col",
                                                              "tbody", "thead",   "tfoot",    "tr",
                                                              "td",    "th",      "template"};
    return std::any_of(kTableParts.begin(), kTableParts.end(),
                       [&](std::string_view p) { return iequals(name, p); });
  }

  // An applet's or marquee's end tag closes an object opened within it, and the object's content
  // up to there is what the parser drops with it. Where no such element is open the parser reads
  // on within the object, so ending it here keeps more, never less.
  static bool ends_with_enclosing(std::string_view dropping, const Tag& tag,
                                  std::string_view name) {
    return dropping == "object" && tag.closing &&
           (iequals(name, "applet") || iequals(name, "marquee"));
  }

  // Leaves the element being taken out in place after all, and reads on after its start tag.
  // Every element of its name that starts before `lt` reaches `lt` too: it stays at once, so no
  // content is read twice more.
  size_t start_tag_alone_after_all(size_t lt) {
    (dropping_ == "object" ? no_end_before_object_ : no_end_before_template_) = lt;
    dropping_ = {};
    const Tag tag = read_tag(s_, drop_from_, &attrs_);
    return leave_in_place(drop_from_, tag);
  }

  size_t no_end_before(std::string_view name) const {
    return name == "object" ? no_end_before_object_ : no_end_before_template_;
  }

  size_t or_end(size_t end) const { return end == npos ? s_.size() : end; }

  size_t bogus_end(size_t from) const {
    size_t close = s_.find('>', from);
    return close == npos ? npos : close + 1;
  }

  // The content of an element whose start tag ends at `from`, read as its own state reads it,
  // and the end tag that closes it.
  Extent content_then_end(const Construct& k, size_t from) const {
    const size_t n = s_.size();
    size_t end;
    switch (k.reading) {
      case Reading::script:
        end = script_end(s_, from);
        break;
      case Reading::raw:
        end = raw_text_end(s_, from, k.name);
        break;
      case Reading::to_end:
        return {n, n};
      default:
        return {from, from};
    }
    if (end == n) return {n, n};
    return {end, or_end(read_tag(s_, end, nullptr).end)};
  }

  // Text between tokens: references beyond Unicode become U+FFFD, as browsers read them (gumbo
  // adds them up in an int that wraps round, to a value that may swallow the next character).
  void text(size_t b, size_t e) {
    if (!dropping_.empty()) return;
    fix_references(b, e);
  }

  void fix_references(size_t b, size_t e) {
    std::string_view run = s_.substr(b, e - b);
    for (Reference r = reference_beyond_unicode(run, 0); r.begin != npos;
         r = reference_beyond_unicode(run, r.end)) {
      flush(b + r.begin);
      out_ += "&#xFFFD;";
      copied_ = b + r.end;
    }
  }

  // References beyond Unicode in s_[from, until), where the pass cannot tell how the tokenizer
  // reads on from the data state at `from`: where any reading reads them as references.
  void fix_references_as_read(size_t from, size_t until) {
    const std::vector<bool> read = references_read(s_, from, until);
    for (Reference r = reference_beyond_unicode(s_, from); r.begin < until;
         r = reference_beyond_unicode(s_, r.end)) {
      if (!read[r.begin - from]) continue;
      flush(r.begin);
      out_ += "&#xFFFD;";
      copied_ = r.end;
    }
  }

  // Text of RCDATA: its '<' as "&lt;", and references beyond Unicode as in any text.
  void escape_markup(size_t b, size_t e) {
    for (size_t lt = s_.find('<', b); lt < e; lt = s_.find('<', lt + 1)) {
      fix_references(b, lt);
      flush(lt);
      out_ += "&lt;";
      b = copied_ = lt + 1;
    }
    fix_references(b, e);
  }

  // A tag the parser reads as it stands, without the attributes the Cleaner drops anyway, written
  // as the Cleaner writes a tag it rewrites: each kept attribute after the white space between it
  // and the one kept before, or one space; the end as it was when it only ends the tag after the
  // last attribute gumbo reads (gumbo keeps no repeated name), else "/>" or ">" as the tag closed
  // itself or not.
  void tag_as_read(size_t lt, const Tag& tag) {
    drop_.assign(attrs_.size(), Drop::no);
    // A font's presentational attributes past the last kept would change where svg and math end.
    const bool font = iequals(s_.substr(tag.name_begin, tag.name_end - tag.name_begin), "font");
    bool any = false;
    for (size_t k = 0; k < attrs_.size(); ++k) {
      const bool over = k >= kMaxAttributes && !(font && presentational(name_of(k)));
      if (name_of(k).front() == '=' ||
          (attributes_ == Attributes::dropped && (over || dropped_name(name_of(k)))))
        drop_[k] = Drop::by_name;
      for (size_t j = 0; j < k && drop_[k] == Drop::no; ++j)
        if (iequals(name_of(j), name_of(k))) drop_[k] = Drop::repeated;
      any = any || drop_[k] != Drop::no;
    }
    if (!any) {
      for (const Attr& a : attrs_)
        if (a.value_begin != npos) fix_references(a.value_begin, a.value_end);
      return;
    }
    flush(lt);
    out_.append(s_.substr(lt, tag.name_end - lt));
    size_t kept_end = tag.name_end;  // of the last attribute kept
    size_t pos = tag.name_end;       // past the last one gumbo reads, kept or not
    Ends prev = Ends::bare;
    for (size_t k = 0; k < attrs_.size(); ++k) {
      const Attr& a = attrs_[k];
      if (drop_[k] == Drop::by_name) pos = a.end;
      if (drop_[k] != Drop::no) continue;
      std::string_view gap = s_.substr(kept_end, a.name_begin - kept_end);
      if (!gap.empty() && all_space(gap))
        out_.append(gap);
      else
        out_ += ' ';
      copied_ = a.name_begin;
      if (a.value_begin != npos) fix_references(a.value_begin, a.value_end);
      flush(a.end);
      kept_end = pos = a.end;
      prev = a.ends;
    }
    std::string_view tail = s_.substr(pos, tag.end - pos);
    // An end tag that had attributes stays one that gumbo does not match in svg and math.
    const bool bare_end = tag.closing && kept_end == tag.name_end && tail == ">";
    if (ends_tag(tail.substr(0, tail.size() - 1), prev) && !bare_end)
      out_.append(tail);
    else if (tag.self_closing)
      out_ += " />";
    else
      out_ += tag.closing ? " >" : ">";
    copied_ = tag.end;
  }

  std::string_view name_of(size_t k) const {
    return s_.substr(attrs_[k].name_begin, attrs_[k].name_end - attrs_[k].name_begin);
  }

  // Copies the input up to `to` that is still to copy.
  void flush(size_t to) {
    if (!changed_) {
      out_.reserve(s_.size());
      changed_ = true;
    }
    out_.append(s_.substr(copied_, to - copied_));
    copied_ = to;
  }

  // Takes out s_[b, e). What was before and what comes after must not join: a '<' of text before
  // would open a tag with the text after, and an unfinished reference would take in its letters.
  void cut(size_t b, size_t e) {
    flush(b);
    copied_ = e;
    if (!out_.empty() && out_.back() == '<') {
      out_.back() = '&';
      out_ += "lt;";
      return;
    }
    size_t k = out_.size();
    while (k > 0 && out_.size() - k < 32 && (alnum(out_[k - 1]) || out_[k - 1] == '#')) --k;
    if (k > 0 && out_[k - 1] == '&') out_.insert(k, "amp;");
  }

  // Takes out s_[b, e) and puts the text s_[text_b, text_e) there, escaped.
  void replace_with_text(size_t b, size_t e, size_t text_b, size_t text_e) {
    if (!dropping_.empty()) return;
    cut(b, e);
    html::append_escaped_text(out_, s_.substr(text_b, text_e - text_b));
  }

  std::string_view s_;
  Attributes attributes_;
  std::string out_;
  size_t copied_ = 0;
  bool changed_ = false;
  std::string_view dropping_;  // the element being taken out up to its end tag, if any
  size_t drop_from_ = 0, drop_tag_end_ = 0;
  bool drop_as_markup_ = false;
  size_t no_end_before_object_ = 0, no_end_before_template_ = 0;
  // Where the tree builder may be: see note().
  int svg_depth_ = 0, math_depth_ = 0, ip_depth_ = 0;
  bool sticky_foreign_ = false, html_point_ = false, html_here_ = false;
  bool select_ = false, sticky_select_ = false;
  bool object_left_ = false, template_left_ = false;
  bool rest_as_is_ = false;  // from a construct whose reading the pass cannot tell
  size_t cdata_close_ = 0;
  std::vector<Attr> attrs_;
  enum class Drop : unsigned char { no, by_name, repeated };
  std::vector<Drop> drop_;
};

}  // namespace pre
}  // namespace

std::optional<std::string> prepass(std::string_view html, Attributes attributes) {
  return pre::Pass(html, attributes).run();
}

size_t comment_end(std::string_view s, size_t i) {
  if (s.substr(i, 5) == "<!-->") return i + 5;
  if (s.substr(i, 6) == "<!--->") return i + 6;
  // One scan for the first "-->" or "--!>": a search for each to the end of the text would cost
  // time quadratic in the number of comments.
  for (size_t d = s.find("--", i + 4); d != pre::npos; d = s.find("--", d + 1)) {
    if (s.substr(d + 2, 1) == ">") return d + 3;
    if (s.substr(d + 2, 2) == "!>") return d + 4;
  }
  return pre::npos;
}

size_t token_end(std::string_view s, size_t i) {
  const char c = s[i + 1];
  if (c == '!' && s.substr(i, 4) == "<!--") return comment_end(s, i);
  if (c == '!' || c == '?' || (c == '/' && (i + 2 == s.size() || !pre::alpha(s[i + 2])))) {
    size_t close = s.find('>', i + 2);
    return close == pre::npos ? pre::npos : close + 1;
  }
  return pre::read_tag(s, i, nullptr).end;
}

bool closes_itself(std::string_view tag) {
  return pre::read_tag(tag, 0, nullptr).self_closing;
}

bool has_reference_beyond_unicode(std::string_view s) {
  return pre::reference_beyond_unicode(s, 0).begin != pre::npos;
}

bool ends_tag(std::string_view gap, Ends prev) {
  const bool separators_only =
      std::all_of(gap.begin(), gap.end(), [](char c) { return pre::space(c) || c == '/'; });
  return separators_only && (gap.empty() || prev != Ends::unquoted || pre::space(gap[0]));
}

}  // namespace sanitize

/*
 * Scans XML in a single pass and reports opening tags, text runs and closings to a listener, which
 * may keep only the parts it wants. The tree builder is such a listener's helper: it holds the
 * open elements on a stack and moves a finished one into its parent. A finished tree can then be
 * turned into JSON, either copying its strings or taking them over. Entity decoding and UTF-8
 * repair happen while names, attributes and texts are stored, so the raw views in the events are
 * neither decoded nor repaired.
 */
#include "affiliate/xml.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "html/escape.h"
#include "platform/error.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace unicode = platform::unicode;

namespace affiliate {

const Node* Node::find(std::string_view wanted) const {
  // An explicit stack: the order is the recursive one without the recursion.
  std::vector<const Node*> todo{this};
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    if (n->name == wanted) return n;
    // Children are pushed last to first so that the first is popped next. With children a and b, a
    // and its whole subtree are visited before b.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) todo.push_back(&*it);
  }
  return nullptr;
}

namespace {

// The length of the white-space character at i (Unicode White_Space), 0 when there is none.
std::size_t space_at(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // ASCII is settled without decoding; only bytes from 0x80 up need the Unicode table.
  if (c < 0x80) return (c == ' ' || (c >= 0x09 && c <= 0x0d)) ? 1 : 0;
  auto d = unicode::decode(s, i);
  return unicode::is_whitespace(d.cp) ? d.len : 0;
}

std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    std::size_t n = space_at(s, i);
    if (!n) break;
    i += n;
  }
  return i;
}

std::string_view strip_prefix(std::string_view name) {
  // The last colon counts, so "soap:Body" becomes "Body".
  auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool starts(std::string_view s, std::size_t at, std::string_view prefix) {
  // The subtraction is unsigned, so at must not exceed the length of s.
  return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

std::size_t after(std::string_view doc, std::size_t from, std::string_view end, const char* err) {
  auto at = doc.find(end, from);
  if (at == std::string_view::npos) throw Error(err);
  return at + end.size();
}

// Outside bytes become valid UTF-8 here, before any of them reaches a JSON value.
void make_valid(std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) {
      // One high byte is enough to have the whole string checked, which is why the loop ends here;
      // pure ASCII is left untouched.
      s = unicode::valid_utf8(s);
      return;
    }
}

std::string valid(std::string_view s) {
  std::string out(s);
  make_valid(out);
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> read_attributes(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> attrs;
  if (body.find('=') == std::string_view::npos) return attrs;  // most tags carry none
  std::string rest_text = unicode::trim(body);
  std::string_view rest = rest_text;
  std::size_t pos = 0;
  for (;;) {
    // The search resumes after the closing quote, so an "=" inside a value is not taken for a new
    // attribute: ns:id="5" b='x=1' gives id with 5 and b with x=1.
    auto eq = rest.find('=', pos);
    if (eq == std::string_view::npos) break;
    std::string attr = unicode::trim(rest.substr(pos, eq - pos));
    std::size_t v = skip_space(rest, eq + 1);
    // An unquoted or unclosed value ends the reading without an error, and the attributes before
    // it are kept.
    if (v >= rest.size() || (rest[v] != '"' && rest[v] != '\'')) break;
    auto close = rest.find(rest[v], v + 1);
    if (close == std::string_view::npos) break;
    std::string value = decode_entities(rest.substr(v + 1, close - v - 1));
    // Decoded before the repair, and only after the closing quote was found, so a &quot; in the
    // value cannot end it early.
    make_valid(value);
    attrs.emplace_back(valid(strip_prefix(attr)), std::move(value));
    pos = skip_space(rest, close + 1);
  }
  return attrs;
}

void scan_xml(std::string_view doc, XmlEvents& events) {
  std::size_t depth = 0;  // elements open
  bool any = false;
  std::size_t pos = 0;
  while (pos < doc.size()) {
    const void* hit = std::memchr(doc.data() + pos, '<', doc.size() - pos);
    std::size_t lt = hit ? static_cast<const char*>(hit) - doc.data() : doc.size();
    // depth counts the open elements, so the one this text belongs to has depth - 1. At depth 0
    // there is no such element, and the subtraction would wrap.
    if (lt > pos && depth) events.text(doc.substr(pos, lt - pos), false, depth - 1);
    if (!hit) break;
    // The longer markers are tested first: a comment and a CDATA section also begin with "<!" and
    // would otherwise be cut at their first ">".
    if (starts(doc, lt, "<!--")) {
      pos = after(doc, lt, "-->", "unterminated XML comment");
    } else if (starts(doc, lt, "<![CDATA[")) {
      auto end = doc.find("]]>", lt);
      if (end == std::string_view::npos) throw Error("unterminated CDATA");
      // 9 is the length of "<![CDATA[", so the run is exactly what lies between the markers.
      if (depth) events.text(doc.substr(lt + 9, end - lt - 9), true, depth - 1);
      pos = end + 3;
    } else if (starts(doc, lt, "<?")) {
      pos = after(doc, lt, "?>", "unterminated XML declaration");
    } else if (starts(doc, lt, "<!")) {
      pos = after(doc, lt, ">", "unterminated XML doctype");
    } else if (starts(doc, lt, "</")) {
      pos = after(doc, lt, ">", "unterminated closing tag");
      if (depth == 0) throw Error("unbalanced XML");
      // Decremented first, so the element closes with the same depth it was opened with.
      events.close(--depth);
    } else {
      auto gt = doc.find('>', lt + 1);
      if (gt == std::string_view::npos) throw Error("unterminated tag");
      pos = gt + 1;
      std::string_view body = doc.substr(lt + 1, gt - lt - 1);
      bool self_closing = !body.empty() && body.back() == '/';
      if (self_closing) body.remove_suffix(1);
      // Tested before the open event, so a listener never sees an element at depth 256 and the
      // recursion over a built tree stays bounded.
      if (depth >= kMaxXmlDepth) throw XmlTooDeep("XML nested too deeply");
      std::size_t i = 0;
      // The name ends at the first white space, Unicode spaces included, so the step goes by whole
      // characters and not by bytes.
      while (i < body.size() && !space_at(body, i)) {
        unsigned char c = static_cast<unsigned char>(body[i]);
        i += c < 0x80 ? 1 : unicode::decode(body, i).len;
      }
      // A position past the end would make substr throw.
      i = std::min(i, body.size());
      events.open(Tag{strip_prefix(body.substr(0, i)), body.substr(i)}, depth);
      any = true;
      if (self_closing)
        events.close(depth);
      else
        ++depth;
    }
  }
  if (depth) throw Error("unbalanced XML");
  if (!any) throw Error("empty XML");
}

void NodeBuilder::open(const Tag& tag) {
  // The reference is good only until the next open, since a growing vector moves its elements.
  Node& node = open_.emplace_back();
  node.name = valid(tag.name);
  node.attrs = read_attributes(tag.rest);
}

void NodeBuilder::text(std::string_view run, bool cdata) {
  // Needs an open element. Runs split by child elements or CDATA sections are joined in one
  // string; CDATA is appended undecoded because "&" has no special meaning there.
  std::string& text = open_.back().text;
  if (cdata)
    text.append(run);
  else
    decode_entities_into(text, run);
}

bool NodeBuilder::close() {
  Node done = std::move(open_.back());
  open_.pop_back();
  // Repaired once the text is complete, so one pass covers the joined runs.
  make_valid(done.text);
  if (open_.empty()) {
    done_ = std::move(done);
    return true;
  }
  // An element enters its parent only when it closes, after its own children have been added;
  // siblings therefore stand in document order.
  open_.back().children.push_back(std::move(done));
  return false;
}

Node parse_xml(std::string_view doc) {
  // The first top-level element; later ones are read for faults only.
  struct Tree : XmlEvents {
    NodeBuilder builder;
    bool started = false;
    void open(const Tag& tag, std::size_t depth) override {
      // While an element is being built, what opens belongs inside it. Otherwise only the first
      // top-level element starts a build, and started keeps later ones out.
      if (builder.building() || (depth == 0 && !started)) {
        started = true;
        builder.open(tag);
      }
    }
    void text(std::string_view run, bool cdata, std::size_t) override {
      if (builder.building()) builder.text(run, cdata);
    }
    void close(std::size_t) override {
      if (builder.building()) builder.close();
    }
  } tree;
  // Runs to the end of the document, so a fault after the first element still throws and no tree
  // is returned.
  scan_xml(doc, tree);
  return std::move(tree.builder.done());
}

namespace {

// Trimmed text; most leaves have nothing to trim, and those are taken over without decoding.
bool plain_ends(const std::string& text) {
  // A high byte may be part of a Unicode space, so such an end counts as not plain and leaves the
  // decision to trim.
  auto plain_end = [](unsigned char c) { return c > ' ' && c < 0x80; };
  return text.empty() || (plain_end(text.front()) && plain_end(text.back()));
}

// Shared by the copying and the consuming reader: a large answer is read once, so its strings
// move into the JSON instead of being allocated twice.
template <typename N>
json value_of(N&& node) {
  // An rvalue node makes N a non-const type, a const lvalue a const one. The pass helper carries
  // this down to the children, so a whole tree is either moved or copied.
  constexpr bool consume = !std::is_const_v<std::remove_reference_t<N>>;
  auto pass = [](auto& child) -> decltype(auto) {
    if constexpr (consume)
      return std::move(child);
    else
      return std::as_const(child);
  };
  // Only a leaf yields its text; once there are child elements, the text beside them does not
  // enter the JSON, nor do attributes.
  if (node.children.empty()) {
    if (!plain_ends(node.text)) return unicode::trim(node.text);
    if constexpr (consume) return std::move(node.text);
    return node.text;
  }
  bool all_items = true;
  for (const auto& c : node.children)
    if (c.name != "item") {
      all_items = false;
      break;
    }
  if (all_items) {
    json out = json::array();
    auto& items = out.get_ref<json::array_t&>();
    items.reserve(node.children.size());
    for (auto& c : node.children) items.push_back(value_of(pass(c)));
    return out;
  }
  json out = json::object();
  auto& members = out.get_ref<json::object_t&>();
  // The name may be passed along while the child is consumed, because value_of moves out of text
  // and children but leaves the name alone.
  for (auto& c : node.children) add_child_value(members, c.name, value_of(pass(c)));
  return out;
}

}  // namespace

void add_child_value(json::object_t& members, const std::string& name, json value) {
  // Inserting a null first makes one lookup serve both cases. Three children with the texts 1, 2
  // and 3 under one name go from "1" to ["1","2"] to ["1","2","3"].
  auto [it, inserted] = members.emplace(name, nullptr);
  if (inserted)
    it->second = std::move(value);
  else if (it->second.is_array())
    it->second.push_back(std::move(value));
  else {
    json pair = json::array();
    pair.push_back(std::move(it->second));
    pair.push_back(std::move(value));
    it->second = std::move(pair);
  }
}

json node_value(const Node& node) {
  return value_of(node);
}

json node_value(Node&& node) {
  return value_of(std::move(node));
}

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The character a reference name stands for; false when it is not one this reader knows.
bool reference(std::string_view name, std::string& out) {
  if (name == "lt") return out += '<', true;
  if (name == "gt") return out += '>', true;
  if (name == "amp") return out += '&', true;
  if (name == "quot") return out += '"', true;
  if (name == "apos") return out += '\'', true;
  if (name.empty() || name[0] != '#') return false;
  name.remove_prefix(1);
  int base = 10;
  if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
    base = 16;
    name.remove_prefix(1);
  }
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return false;
  std::uint64_t code = 0;
  for (char c : name) {
    if (base == 10 ? (c < '0' || c > '9') : !is_hex(c)) return false;
    // Setting bit 0x20 folds capitals to small letters, so "A" and "a" both give 10. "#x41"
    // becomes 4 * 16 + 1 = 65, the letter A.
    int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    code = code * base + d;  // at most 8 digits: no overflow
  }
  // Surrogates and values above 0x10FFFF are no characters, so such a reference stays as written.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  out += unicode::to_utf8(static_cast<char32_t>(code));
  return true;
}

}  // namespace

void decode_entities_into(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  for (;;) {
    auto amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      return;
    }
    out.append(text.substr(pos, amp - pos));
    auto semi = text.find(';', amp + 1);
    // The limit leaves at most 9 characters for the name, "#" included, which is what keeps the
    // numeric value from overflowing. reference appends only when it succeeds, so a refused name
    // leaves out unchanged.
    if (semi != std::string_view::npos && semi - amp <= 10 &&
        reference(text.substr(amp + 1, semi - amp - 1), out)) {
      pos = semi + 1;
    } else {
      out += '&';
      // Only the "&" is consumed, so a reference right behind it is still found: "&&lt;" becomes
      // "&<". Decoded output is not read again, so "&amp;lt;" yields "&lt;".
      pos = amp + 1;
    }
  }
}

std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  decode_entities_into(out, text);
  return out;
}

std::string xml_esc(std::string_view text) {
  return html::escape_attribute(text);
}

}  // namespace affiliate

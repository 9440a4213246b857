#pragma once
// The tolerant XML reader of the SOAP and XML networks: one pass, no validation, no namespaces
// (prefixes are dropped), closing tag names not compared. Names, texts and attribute values come
// out as valid UTF-8 (an ill-formed sequence reads as U+FFFD).
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace affiliate {

struct Node {
  std::string name;  // without its namespace prefix
  std::vector<std::pair<std::string, std::string>> attrs;
  std::string text;  // the character data directly inside, untrimmed
  std::vector<Node> children;

  // Depth-first in document order, this node first; nullptr when none has the name.
  const Node* find(std::string_view wanted) const;
  Node* find(std::string_view wanted) {
    return const_cast<Node*>(std::as_const(*this).find(wanted));
  }
};

// Deeper nesting is refused, so nothing that walks a tree recurses further.
inline constexpr std::size_t kMaxXmlDepth = 256;

// "XML nested too deeply": the document was not read, which a tolerant caller does not pass over
// as it does a malformed one.
struct XmlTooDeep : Error {
  using Error::Error;
};

// An opening tag as met: the name without its prefix, and the rest of the tag (the attributes).
struct Tag {
  std::string_view name;
  std::string_view rest;
};

// The events of one pass over a document, in document order. `depth` counts the elements open
// around the event's element (0: a top-level element); a self-closing element opens and closes
// at once. Text outside every element is not reported.
class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  virtual void open(const Tag& tag, std::size_t depth) = 0;
  // Character data directly inside the element at `depth`, as written (CDATA: its raw contents).
  virtual void text(std::string_view run, bool cdata, std::size_t depth) = 0;
  virtual void close(std::size_t depth) = 0;
};

// One pass over the document. Throws Error with the reader's own texts ("unbalanced XML",
// "empty XML", "unterminated tag", ...) and XmlTooDeep, after the events before the fault.
void scan_xml(std::string_view document, XmlEvents& events);

// Builds one element with its subtree from the events that belong to it, starting with its own
// opening tag: a reader keeps only the elements it needs.
class NodeBuilder {
 public:
  bool building() const { return !open_.empty(); }
  void open(const Tag& tag);
  void text(std::string_view run, bool cdata);
  // Closes the innermost element; true when that was the outermost, now held by done().
  bool close();
  Node& done() { return done_; }

 private:
  std::vector<Node> open_;
  Node done_;
};

// The attributes of a tag's rest, names without their prefix and values decoded.
std::vector<std::pair<std::string, std::string>> read_attributes(std::string_view rest);

// The first top-level element with its subtree. Throws as scan_xml does.
Node parse_xml(std::string_view document);
// A leaf is its trimmed text; an element of only "item" children an array; any other an object
// keyed by child name, repeated names gathered into arrays.
nlohmann::json node_value(const Node& node);
nlohmann::json node_value(Node&& node);  // takes the strings over
// Adds one child's value under its name to an element's object, as node_value gathers them:
// a repeated name becomes an array.
void add_child_value(nlohmann::json::object_t& members, const std::string& name,
                     nlohmann::json value);
// &lt; &gt; &amp; &quot; &apos; and numeric references; anything else is left as written.
std::string decode_entities(std::string_view text);
void decode_entities_into(std::string& out, std::string_view text);
// Escapes & < > and " (in that order).
std::string xml_esc(std::string_view text);

}  // namespace affiliate

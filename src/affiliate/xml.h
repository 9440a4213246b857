#pragma once
// The tolerant XML reader of the SOAP and XML networks: one pass, no validation, no namespaces
// (prefixes are dropped), closing tag names not compared.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The first top-level element with its subtree. Throws Error with the reader's own texts
// ("unbalanced XML", "empty XML", "unterminated tag", ..., "XML nested too deeply").
Node parse_xml(std::string_view document);
// A leaf is its trimmed text; an element of only "item" children an array; any other an object
// keyed by child name, repeated names gathered into arrays.
nlohmann::json node_value(const Node& node);
nlohmann::json node_value(Node&& node);  // takes the strings over
// &lt; &gt; &amp; &quot; &apos; and numeric references; anything else is left as written.
std::string decode_entities(std::string_view text);
void decode_entities_into(std::string& out, std::string_view text);
// Escapes & < > and " (in that order).
std::string xml_esc(std::string_view text);

}  // namespace affiliate

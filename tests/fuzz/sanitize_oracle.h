#pragma once
// What must hold for every output of sanitize::article_html, checked the way a browser would see
// it: by parsing the output again, as a whole document and as the content of a <body>. Written
// independently of the sanitiser (it looks for the dangerous schemes rather than the allowed
// ones), and shared by the fuzz target and the case tests.
#include <gumbo.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sanitize_oracle {

inline char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lowered(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lower(c);
  return r;
}

// The URL as a browser reads its scheme: tabs and newlines gone, C0 controls and spaces trimmed.
inline std::string url_head(std::string_view value) {
  std::string u;
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') u += lower(c);
  size_t b = 0, e = u.size();
  while (b < e && static_cast<unsigned char>(u[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(u[e - 1]) <= 0x20) --e;
  return u.substr(b, e - b);
}

// The URLs of a srcset: candidates apart by commas, each a URL (which may hold commas but loses
// those it ends with) and then descriptors, where commas inside parentheses do not split.
inline std::vector<std::string> srcset_urls(std::string_view v) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  std::vector<std::string> urls;
  size_t p = 0;
  while (p < v.size()) {
    if (white(v[p]) || v[p] == ',') {
      ++p;
      continue;
    }
    size_t b = p;
    while (p < v.size() && !white(v[p])) ++p;
    std::string url(v.substr(b, p - b));
    if (url.back() == ',') {
      url.erase(url.find_last_not_of(',') + 1);
      urls.push_back(url);
      continue;
    }
    urls.push_back(url);
    int depth = 0;
    for (; p < v.size() && (depth > 0 || v[p] != ','); ++p) {
      if (v[p] == '(') depth = 1;
      if (v[p] == ')') depth = 0;
    }
  }
  return urls;
}

inline std::string check_tree(const GumboNode* root) {
  static const char* const kRemoved[] = {"script", "style", "iframe", "frame", "object",
                                         "embed",  "link",  "meta",   "base"};
  static const char* const kUrlNames[] = {"href",       "src",    "action",     "formaction",
                                          "xlink:href", "poster", "background", "cite"};
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    const GumboVector* kids = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) kids = &node->v.document.children;
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) {
      if (kids)
        for (unsigned i = 0; i < kids->length; ++i)
          stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
      continue;
    }
    const GumboElement& el = node->v.element;
    std::string name = el.tag == GUMBO_TAG_UNKNOWN
                           ? lowered(std::string_view(el.original_tag.data, el.original_tag.length))
                           : gumbo_normalized_tagname(el.tag);
    if (el.tag == GUMBO_TAG_UNKNOWN && name.size() > 1) {
      name = name.substr(1);
      name = name.substr(0, name.find_first_of(" \t\n\f\r/>"));
    }
    // Elements the parser adds on its own (html, head, body, tbody) have no source tag.
    if (el.original_tag.length > 0)
      for (const char* r : kRemoved)
        if (name == r) return "element <" + name + "> survived";
    bool img = el.tag == GUMBO_TAG_IMG;
    for (unsigned i = 0; i < el.attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
      std::string an = lowered(a->name);
      if (an.rfind("on", 0) == 0) return "event attribute " + an + " on <" + name + ">";
      if (an == "srcdoc") return "srcdoc on <" + name + ">";
      bool url = a->attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK && an == "href";
      for (const char* u : kUrlNames) url = url || an == u;
      std::vector<std::string> values;
      if (an == "srcset")
        values = srcset_urls(a->value);
      else if (url)
        values.push_back(a->value);
      for (const std::string& value : values) {
        std::string head = url_head(value);
        for (const char* bad : {"javascript:", "vbscript:"})
          if (head.rfind(bad, 0) == 0) return an + "=\"" + a->value + "\" on <" + name + ">";
        if (head.rfind("data:", 0) == 0 && !(img && (an == "src" || an == "srcset")))
          return an + "=\"" + a->value + "\" on <" + name + ">";
      }
    }
    for (unsigned i = 0; i < el.children.length; ++i)
      stack.push_back(static_cast<const GumboNode*>(el.children.data[i]));
  }
  return "";
}

// Empty when the output is acceptable, else what is wrong with it.
inline std::string violation(std::string_view out) {
  if (lowered(out).find("<script") != std::string::npos) return "output contains <script";
  for (bool fragment : {false, true}) {
    GumboOptions options = kGumboDefaultOptions;
    if (fragment) options.fragment_context = GUMBO_TAG_BODY;
    GumboOutput* parsed = gumbo_parse_with_options(&options, out.data(), out.size());
    std::string problem = check_tree(parsed->document);
    gumbo_destroy_output(&options, parsed);
    if (!problem.empty()) return problem + (fragment ? " (as body content)" : " (as document)");
  }
  return "";
}

}  // namespace sanitize_oracle

#include "html/escape.h"

namespace html {
namespace {

void append(std::string& out, std::string_view text, bool quote) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (quote) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default:
        out += c;
    }
  }
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) {
  append(out, text, false);
}

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append(out, text, false);
  return out;
}

std::string escape_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append(out, text, true);
  return out;
}

}  // namespace html

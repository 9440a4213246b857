#include "html/escape.h"

namespace html {
namespace {

enum class Quotes { none, double_only, both };

void append(std::string& out, std::string_view text, Quotes quotes) {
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
        if (quotes != Quotes::none) {
          out += "&quot;";
          break;
        }
        out += c;
        break;
      case '\'':
        if (quotes == Quotes::both) {
          out += "&#039;";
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
  append(out, text, Quotes::none);
}

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append(out, text, Quotes::none);
  return out;
}

std::string escape_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append(out, text, Quotes::double_only);
  return out;
}

std::string escape_all(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append(out, text, Quotes::both);
  return out;
}

}  // namespace html

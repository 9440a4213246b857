/*
 * Builds HTML that leaves 500 formatting tags open and then starts new paragraphs up to 100,000
 * bytes.
 */
#include "support/complex_replies.h"

namespace testsupport {
namespace {

std::string formatting_in_paragraphs(const std::string& tag_start) {
  std::string html = "<p>";
  for (int i = 0; i < 500; ++i) html += tag_start + "b a" + std::to_string(i) + ">";
  html += "x";
  while (html.size() < 100'000) html += "</p><p>x";
  return html;
}

}  // namespace

std::string too_complex_reply() {
  return formatting_in_paragraphs("<");
}

std::string too_complex_once_unwrapped() {
  // Once "<body>" is removed, "<<body>b a0>" reads "<b a0>".
  return "<html><body>" + formatting_in_paragraphs("<<body>") + "</body></html>";
}

}  // namespace testsupport

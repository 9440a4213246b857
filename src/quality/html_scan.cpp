#include "quality/internal.h"
#include "quality/text.h"

namespace quality::detail {

namespace {

// Next "<h2" or "<h3" (any case) at or after from.
std::size_t find_heading_open(std::string_view html, std::size_t from) {
  while ((from = text::find_ci(html, "<h", from)) != std::string_view::npos) {
    if (from + 2 < html.size() && (html[from + 2] == '2' || html[from + 2] == '3')) return from;
    ++from;
  }
  return std::string_view::npos;
}

// Next "</h2>" or "</h3>" (any case) at or after from.
std::size_t find_heading_close(std::string_view html, std::size_t from) {
  while ((from = text::find_ci(html, "</h", from)) != std::string_view::npos) {
    if (from + 4 < html.size() && (html[from + 3] == '2' || html[from + 3] == '3') &&
        html[from + 4] == '>') {
      return from;
    }
    ++from;
  }
  return std::string_view::npos;
}

struct Span {
  std::size_t inner_begin;
  std::size_t inner_end;
  std::size_t end;  // just past the closing tag
};

// A p element opening exactly at i. Once a closing tag is known to be missing from some
// point on, later calls fail at once (close_missing_from).
std::optional<Span> paragraph_at(std::string_view html, std::size_t i,
                                 std::size_t& close_missing_from) {
  std::size_t gt = html.find('>', i + 2);
  if (gt == std::string_view::npos) return std::nullopt;
  if (gt + 1 >= close_missing_from) return std::nullopt;
  std::size_t close = text::find_ci(html, "</p>", gt + 1);
  if (close == std::string_view::npos) {
    close_missing_from = gt + 1;
    return std::nullopt;
  }
  return Span{gt + 1, close, close + 4};
}

}  // namespace

std::vector<std::string_view> paragraph_inners(std::string_view html) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t close_missing_from = std::string_view::npos;
  std::size_t i;
  while ((i = text::find_ci(html, "<p", pos)) != std::string_view::npos) {
    auto span = paragraph_at(html, i, close_missing_from);
    // Every later opening would look for its end further on and fail the same way.
    if (!span) break;
    out.push_back(html.substr(span->inner_begin, span->inner_end - span->inner_begin));
    pos = span->end;
  }
  return out;
}

std::optional<std::string_view> first_paragraph(std::string_view html) {
  std::size_t i = text::find_ci(html, "<p");
  if (i == std::string_view::npos) return std::nullopt;
  std::size_t close_missing_from = std::string_view::npos;
  auto span = paragraph_at(html, i, close_missing_from);
  if (!span) return std::nullopt;
  return html.substr(span->inner_begin, span->inner_end - span->inner_begin);
}

namespace {

// Every h2/h3 element, in order. With take_paragraph, a p element right after a heading (only
// white space between) goes with it and the scan resumes past that paragraph.
std::vector<HeadingWithParagraph> scan_headings(std::string_view html, bool take_paragraph) {
  std::vector<HeadingWithParagraph> out;
  std::size_t pos = 0;
  std::size_t close_missing_from = std::string_view::npos;
  std::size_t i;
  while ((i = find_heading_open(html, pos)) != std::string_view::npos) {
    std::size_t gt = html.find('>', i + 3);
    if (gt == std::string_view::npos) break;
    std::size_t close = find_heading_close(html, gt + 1);
    if (close == std::string_view::npos) break;
    HeadingWithParagraph h{html.substr(gt + 1, close - gt - 1), std::nullopt};
    pos = close + 5;
    if (take_paragraph) {
      std::size_t j = text::skip_space(html, pos);
      pos = j;
      if (text::find_ci(html.substr(j, 2), "<p") == 0) {
        if (auto span = paragraph_at(html, j, close_missing_from)) {
          h.paragraph = html.substr(span->inner_begin, span->inner_end - span->inner_begin);
          pos = span->end;
        }
      }
    }
    out.push_back(h);
  }
  return out;
}

}  // namespace

std::vector<std::string_view> heading_inners(std::string_view html) {
  std::vector<std::string_view> out;
  for (const auto& h : scan_headings(html, false)) out.push_back(h.heading);
  return out;
}

std::vector<HeadingWithParagraph> headings_with_paragraph(std::string_view html) {
  return scan_headings(html, true);
}

}  // namespace quality::detail

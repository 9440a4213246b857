#include <algorithm>
#include <cstring>

#include "quality/internal.h"
#include "quality/text.h"

namespace quality::detail {

TagIndex::TagIndex(std::string_view html) : html_(html) {
  const char* p = html.data();
  const char* end = p + html.size();
  while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)))) !=
         nullptr) {
    lt_.push_back(static_cast<std::uint32_t>(p - html.data()));
    ++p;
  }
}

bool TagIndex::opens_at(std::uint32_t at, std::string_view open) const {
  if (html_.size() - at < open.size()) return false;
  for (std::size_t k = 1; k < open.size(); ++k) {
    char c = html_[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != open[k]) return false;
  }
  return true;
}

std::size_t TagIndex::find(std::string_view open, std::size_t from) const {
  auto it = std::lower_bound(lt_.begin(), lt_.end(), from);
  for (; it != lt_.end(); ++it) {
    if (opens_at(*it, open)) return *it;
  }
  return std::string_view::npos;
}

std::size_t TagIndex::count(std::string_view open) const {
  std::size_t n = 0;
  for (std::uint32_t at : lt_) n += opens_at(at, open) ? 1 : 0;
  return n;
}

namespace {

// Next "<h2" or "<h3" (any case) at or after from.
std::size_t find_heading_open(const TagIndex& html, std::size_t from) {
  const std::string_view s = html.html();
  while ((from = html.find("<h", from)) != std::string_view::npos) {
    if (from + 2 < s.size() && (s[from + 2] == '2' || s[from + 2] == '3')) return from;
    ++from;
  }
  return std::string_view::npos;
}

// Next "</h2>" or "</h3>" (any case) at or after from.
std::size_t find_heading_close(const TagIndex& html, std::size_t from) {
  const std::string_view s = html.html();
  while ((from = html.find("</h", from)) != std::string_view::npos) {
    if (from + 4 < s.size() && (s[from + 3] == '2' || s[from + 3] == '3') && s[from + 4] == '>') {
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
std::optional<Span> paragraph_at(const TagIndex& html, std::size_t i,
                                 std::size_t& close_missing_from) {
  std::size_t gt = html.html().find('>', i + 2);
  if (gt == std::string_view::npos) return std::nullopt;
  if (gt + 1 >= close_missing_from) return std::nullopt;
  std::size_t close = html.find("</p>", gt + 1);
  if (close == std::string_view::npos) {
    close_missing_from = gt + 1;
    return std::nullopt;
  }
  return Span{gt + 1, close, close + 4};
}

}  // namespace

std::vector<std::string_view> paragraph_inners(const TagIndex& html) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t close_missing_from = std::string_view::npos;
  std::size_t i;
  while ((i = html.find("<p", pos)) != std::string_view::npos) {
    auto span = paragraph_at(html, i, close_missing_from);
    // Every later opening would look for its end further on and fail the same way.
    if (!span) break;
    out.push_back(html.html().substr(span->inner_begin, span->inner_end - span->inner_begin));
    pos = span->end;
  }
  return out;
}

std::optional<std::string_view> first_paragraph(const TagIndex& html) {
  std::size_t i = html.find("<p");
  if (i == std::string_view::npos) return std::nullopt;
  std::size_t close_missing_from = std::string_view::npos;
  auto span = paragraph_at(html, i, close_missing_from);
  if (!span) return std::nullopt;
  return html.html().substr(span->inner_begin, span->inner_end - span->inner_begin);
}

namespace {

// Every h2/h3 element, in order. With take_paragraph, a p element right after a heading (only
// white space between) goes with it and the scan resumes past that paragraph.
std::vector<HeadingWithParagraph> scan_headings(const TagIndex& index, bool take_paragraph) {
  const std::string_view html = index.html();
  std::vector<HeadingWithParagraph> out;
  std::size_t pos = 0;
  std::size_t close_missing_from = std::string_view::npos;
  std::size_t i;
  while ((i = find_heading_open(index, pos)) != std::string_view::npos) {
    std::size_t gt = html.find('>', i + 3);
    if (gt == std::string_view::npos) break;
    std::size_t close = find_heading_close(index, gt + 1);
    if (close == std::string_view::npos) break;
    HeadingWithParagraph h{html.substr(gt + 1, close - gt - 1), std::nullopt};
    pos = close + 5;
    if (take_paragraph) {
      std::size_t j = text::skip_space(html, pos);
      pos = j;
      if (text::find_ci(html.substr(j, 2), "<p") == 0) {
        if (auto span = paragraph_at(index, j, close_missing_from)) {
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

std::vector<std::string_view> heading_inners(const TagIndex& html) {
  std::vector<std::string_view> out;
  for (const auto& h : scan_headings(html, false)) out.push_back(h.heading);
  return out;
}

std::vector<HeadingWithParagraph> headings_with_paragraph(const TagIndex& html) {
  return scan_headings(html, true);
}

}  // namespace quality::detail

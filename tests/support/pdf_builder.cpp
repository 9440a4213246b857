/*
 * Lays the words out as text lines, groups the lines into pages, turns pages into numbered PDF
 * objects, and writes the objects while noting the byte offset of each for the cross-reference
 * table. Objects 1 to 3 are fixed (catalog, page tree, font), so the pages can refer to them by
 * number before the tree itself is filled in.
 */
#include "support/pdf_builder.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {

std::string make_pdf(const std::vector<std::string>& words) {
  std::vector<std::string> pages;
  std::string content;
  int lines = 0;
  for (std::size_t i = 0; i < words.size(); i += 8) {
    std::string line;
    for (std::size_t w = i; w < std::min(i + 8, words.size()); ++w)
      line += (w > i ? " " : "") + words[w];
    // The ' operator moves down a line before it shows the text, so with a start at 760 and a
    // leading of 14 the first line stands at 746 and the fortieth at 200.
    content += "(" + line + ") '\n";
    if (++lines == 40) {
      pages.push_back(content);
      content.clear();
      lines = 0;
    }
  }
  // No words still give one empty page, while exactly 320 words give one page and no blank second
  // one.
  if (!content.empty() || pages.empty()) pages.push_back(content);

  std::vector<std::string> objects;  // object n is objects[n - 1]
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("");  // the page tree, once the pages are known
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (const auto& page : pages) {
    std::string stream = "BT /F1 12 Tf 14 TL 12 Tw 72 760 Td\n" + page + "ET";
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                      "\nendstream");
    // Numbers start at 1, so the size after a push is the number of the object just added: 4 for
    // the first page's contents, 5 for the page.
    auto contents_id = objects.size();
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(contents_id) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";

  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  auto xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto off : offsets) {
    char entry[24];
    // A table entry must be exactly 20 bytes, hence the padded offset and the space before the
    // newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace testsupport

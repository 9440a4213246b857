/*
 * Extracts the text of a PDF page by page with poppler, under one process-wide lock, and throws
 * Error for input it cannot use.
 */
#include "platform/pdf.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>

#include "platform/error.h"
#include "platform/unicode.h"

namespace platform::pdf {
namespace {

void quiet(const std::string&, void*) {}

}  // namespace

std::string to_text(std::string_view bytes) {
  // poppler keeps process-wide parser state; one extraction at a time.
  static std::mutex mu;
  std::lock_guard lk(mu);
  // Runs once, under the lock: poppler's messages go to the empty handler instead of its default
  // output.
  static const bool silenced = (poppler::set_debug_error_function(quiet, nullptr), true);
  (void)silenced;

  // poppler takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw Error("The PDF is too large");
  // The document reads from this buffer for as long as it lives.
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc) throw Error("The file is not a readable PDF");
  if (doc->is_locked()) throw Error("The PDF is protected by a password");

  std::string text;
  int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    // Pages are indexed from 0 but reported from 1.
    if (!page) throw Error("Page " + std::to_string(i + 1) + " of the PDF cannot be read");
    auto utf8 = page->text().to_utf8();
    if (i > 0) text += '\n';
    text.append(utf8.begin(), utf8.end());
  }
  // Counted over the whole document: 19 words throw, 20 are returned.
  if (platform::unicode::count_words(text) < 20)
    throw Error("No extractable text in this PDF (scanned?)");
  return text;
}

}  // namespace platform::pdf

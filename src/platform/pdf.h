#pragma once
// Plain text out of a PDF file (poppler).
#include <string>
#include <string_view>

namespace platform::pdf {

// The text of every page in page order, unchanged. Throws when the file cannot be read and
// "No extractable text in this PDF (scanned?)" when it holds fewer than 20 words.
std::string to_text(std::string_view bytes);

}  // namespace platform::pdf

// libFuzzer target for the PDF reader: any input gives text or throws Error; text given holds
// at least 20 words and is valid UTF-8.
#include <poppler-document.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/error.h"
#include "platform/pdf.h"
#include "platform/unicode.h"

using fuzz_check::check;

// poppler builds its global state when the first document opens and drops it when the last one
// closes, tens of milliseconds each time; one document kept open holds it for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const std::string kEmpty =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
      "xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n"
      "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n110\n%%EOF\n";
  static poppler::document* keep =
      poppler::document::load_from_raw_data(kEmpty.data(), static_cast<int>(kEmpty.size()));
  check(keep != nullptr, "the document kept open does not load");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const std::string text = platform::pdf::to_text(input);
    check(platform::unicode::count_words(text) >= 20, "text of fewer than 20 words");
    check(platform::unicode::valid_utf8(text) == text, "text is not valid UTF-8");
  } catch (const Error&) {
    // Unreadable, locked or without text: the reader's own message.
  }
  return 0;
}

/*
 * Builds a PDF of 700 numbered words and checks that the extracted text keeps them in page order.
 */
#include "platform/pdf.h"

#include <gtest/gtest.h>

#include "support/pdf_builder.h"

using testsupport::make_pdf;

namespace {

TEST(PdfText, SpansPagesInOrder) {
  std::vector<std::string> many;
  for (int i = 0; i < 700; ++i) many.push_back("w" + std::to_string(i));
  auto text = platform::pdf::to_text(make_pdf(many));
  auto first = text.find("w0 ");
  // The last word may have nothing after it, so no space is required.
  auto last = text.find("w699");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(last, std::string::npos);
  EXPECT_LT(first, text.find("w400 "));  // a later page
  EXPECT_LT(text.find("w400 "), last);
}

}  // namespace

#pragma once
// Small PDF files built in memory for the tests that read PDFs.
#include <string>
#include <vector>

namespace testsupport {

// A PDF of the given words, eight to a line in Helvetica, forty lines to a page, with a correct
// cross-reference table. Wide word spacing keeps one-letter words apart for the extractor.
std::string make_pdf(const std::vector<std::string>& words);

}  // namespace testsupport

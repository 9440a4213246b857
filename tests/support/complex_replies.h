#pragma once
// Model replies whose article the sanitiser refuses as too complex, for the tests of the steps
// and passes that take them.
#include <string>

namespace testsupport {

// 500 distinct formatting elements a parser re-creates in every paragraph, some 100 kB of them.
std::string too_complex_reply();

// The same behind a document wrapper, with a "<body>" tag inside each formatting tag: as it
// stands the parser reads those tags as text; stripped of the wrapper's tags, as the store
// strips it, it is too complex.
std::string too_complex_once_unwrapped();

}  // namespace testsupport

#pragma once
// The one way a fuzz target reports a broken property: the text on stderr, then abort, which
// libFuzzer records as a crash with the input that caused it.
#include <cstdio>
#include <cstdlib>

namespace fuzz_check {

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz_check

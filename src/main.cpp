#include <cstdio>
#include <cstdlib>

#include "app/run.h"

int main(int argc, char** argv) {
  int code = app::run(argc, argv);
  std::fflush(nullptr);
  // Detached background tasks may still run: end without tearing down shared state under them.
  std::_Exit(code);
}

/*
 * Claims a newly made folder for the object's lifetime and deletes it with its contents
 * afterwards.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <random>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    auto p = fs::temp_directory_path() /
             ("quillory-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    // False for a folder that already exists, so two holders never share one; errors also just
    // lead to the next name.
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // Collects file system errors instead of throwing them from a destructor.
  std::error_code ec;
  // A test may have taken write permission away to provoke an error.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

}  // namespace testsupport

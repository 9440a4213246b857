/*
 * Shares one folder between processes through an environment variable: the process that finds the
 * variable unset makes a temporary folder and sets it, one that finds it set takes over the path,
 * and the maker alone clears it.
 */
#include "support/program_folder.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {
namespace {
constexpr const char* kName = "QUILLORY_TEST_PROGRAM_FOLDER";
}

ProgramFolder::ProgramFolder() {
  if (const char* given = std::getenv(kName)) {
    path_ = given;
    return;
  }
  path_ = dir_.emplace().path();
  ::setenv(kName, path_.c_str(), 1);
  owner_ = true;
}

ProgramFolder::~ProgramFolder() {
  // A process that was given the folder leaves the variable as it found it.
  if (owner_) ::unsetenv(kName);
}

void ProgramFolder::enter() const {
  ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
  ::setenv("HOME", path_.c_str(), 1);
}

void ChildExpect::operator()(bool good, const std::string& what) {
  if (good) return;
  std::fprintf(stderr, "%s\n", what.c_str());
  ++failed;
}

}  // namespace testsupport

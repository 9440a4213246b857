#pragma once
// A run of the program and the next start as processes of their own (death tests in the
// "threadsafe" style), each with one connection to the store in a data directory they share.
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

// The test's first process makes the folder and names it in the environment, which the
// processes it starts for its death tests inherit.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;
  // Points this process's data directory at the folder.
  void enter() const;

 private:
  std::optional<TempDir> dir_;  // made by the first process only
  std::filesystem::path path_;
  bool owner_ = false;
};

// What a death test's process found wrong, on its standard error; its exit code counts them.
struct ChildExpect {
  int failed = 0;
  void operator()(bool good, const std::string& what);
};

}  // namespace testsupport

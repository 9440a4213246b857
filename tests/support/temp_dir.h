#pragma once
#include <filesystem>

namespace testsupport {

// A fresh folder under the system temp folder, removed again at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport

#pragma once
// One process per data folder: two would each run the background scheduler on one database and
// could generate the same brief twice.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace app {

// An exclusive lock on a data folder, held while the object lives. It is released by exec too:
// a restart in place takes it again in the new image.
class FolderLock {
 public:
  // Takes the lock on `dir` (made private to the user when missing); nullopt when another
  // process holds it. Throws Error when the lock file cannot be opened.
  static std::optional<FolderLock> take(const std::filesystem::path& dir);

  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// What a second process on the folder says before it exits with 1.
std::string folder_in_use_message(const std::filesystem::path& dir);

}  // namespace app

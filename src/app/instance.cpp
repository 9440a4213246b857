#include "app/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/error.h"

namespace app {

std::optional<FolderLock> FolderLock::take(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
  if (ec) throw Error(ec.message() + ": " + dir.string());
  std::filesystem::path file = dir / "quillory.lock";
  // flock belongs to the open file, so a child that inherited the descriptor would hold it on;
  // close-on-exec keeps it in this process alone.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw Error(std::error_code(errno, std::generic_category()).message() + ": " + file.string());
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::nullopt;
    throw Error(std::error_code(err, std::generic_category()).message() + ": " + file.string());
  }
  return FolderLock(fd);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string folder_in_use_message(const std::filesystem::path& dir) {
  return "Quillory is already running with the data folder " + dir.string() +
         ". Close it before starting it again.";
}

}  // namespace app

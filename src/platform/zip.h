#pragma once
// ZIP archives written with libzip, the same way everywhere: entries in the order added,
// deflate at the default level, modification time 1980-01-01 00:00, regular files of Unix mode
// 0644, no directory entries. Equal input gives equal bytes.
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

struct zip;

namespace platform::zip {

class Writer {
 public:
  // Nothing reaches `path` before finish(): libzip writes a temporary file beside it and
  // renames it into place, so a failed or abandoned archive leaves any earlier file as it was.
  // Throws Error with libzip's text when the archive cannot be started.
  explicit Writer(const std::filesystem::path& path);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Throws Error with libzip's text.
  void add(std::string_view name, std::string data);
  // Compresses and writes the archive. Throws Error with libzip's or the system's text.
  void finish();

 private:
  ::zip* za_ = nullptr;
  std::deque<std::string> data_;  // libzip reads the entries' bytes only in finish()
};

}  // namespace platform::zip

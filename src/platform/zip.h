#pragma once
// ZIP archives written with libzip, the same way everywhere: entries in the order added,
// deflate at the default level, modification time 1980-01-01 00:00, regular files of Unix mode
// 0644, no directory entries. Equal input gives equal bytes.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct zip;

namespace platform::zip {

class Writer {
 public:
  // Makes an entry's bytes when the archive is written.
  using Maker = std::function<std::string()>;

  // Nothing reaches `path` before finish(): libzip writes a temporary file beside it and
  // renames it into place, so a failed or abandoned archive leaves any earlier file as it was.
  // Throws Error with libzip's text when the archive cannot be started.
  explicit Writer(const std::filesystem::path& path);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Throws Error with libzip's text.
  void add(std::string_view name, std::string data);
  // An entry made only while finish() writes it: the makers run once each, in entry order, and
  // each entry's bytes are dropped once compressed, so an archive of any size needs the memory
  // of one entry. Throws Error with libzip's text.
  void add(std::string_view name, Maker make);
  // Compresses and writes the archive. Throws what a maker threw, or Error with libzip's or the
  // system's text.
  void finish();

 private:
  struct Entry;
  class Deflater;
  static long long on_source(void* entry, void* data, unsigned long long len, int cmd);
  Deflater& deflater();

  ::zip* za_ = nullptr;
  std::unique_ptr<Deflater> deflater_;
  std::exception_ptr failed_;  // the first maker's failure, thrown again by finish()
};

}  // namespace platform::zip

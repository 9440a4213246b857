#include "platform/memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace platform::memory {
namespace {

constexpr std::size_t kGrowth = 64u << 20;

// The low mark resident memory is measured against; 0 until the first command.
std::atomic<std::size_t> g_mark{0};
std::mutex g_trimming;

}  // namespace

std::size_t resident_bytes() {
  // Opened once: a read at offset 0 gives fresh figures, without an open per command.
  static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[128];
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  buf[n] = '\0';
  char* rest = nullptr;
  std::strtoull(buf, &rest, 10);  // total size, then resident pages
  const unsigned long long pages = std::strtoull(rest, nullptr, 10);
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void return_freed_after_growth() {
  const std::size_t now = resident_bytes();
  if (now == 0) return;
  std::size_t mark = g_mark.load();
  // The mark follows resident memory down, so growth counts from the lowest point since.
  while ((mark == 0 || now < mark) && !g_mark.compare_exchange_weak(mark, now)) {
  }
  if (mark == 0 || now <= mark + kGrowth) return;
  std::unique_lock<std::mutex> one(g_trimming, std::try_to_lock);
  if (!one.owns_lock()) return;  // another thread is handing back already
  ::malloc_trim(0);
  g_mark = resident_bytes();
}

}  // namespace platform::memory

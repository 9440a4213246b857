#include "platform/memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform::memory {
namespace {

constexpr std::size_t kGrowth = 4u << 20;
// Shorter commands leave the read of the memory figures to the next longer one, which sees any
// growth they left: one system call saved on every record command.
constexpr auto kWorthALook = std::chrono::milliseconds(1);
// Long enough for the command's answer to be written out and dropped.
constexpr auto kDelay = std::chrono::seconds(1);

// The low mark resident memory is measured against; 0 until the first command.
std::atomic<std::size_t> g_mark{0};

// One thread hands freed pages back once no large command came for a moment: handing back
// costs the next large command its warm heap, so a run of them keeps theirs until it ends.
struct Trimmer {
  using Clock = std::chrono::steady_clock;
  std::mutex mu;
  std::condition_variable wake;
  Clock::time_point due;
  bool pending = false, started = false;

  void run() {
    std::unique_lock<std::mutex> lk(mu);
    for (;;) {
      wake.wait(lk, [this] { return pending; });
      while (Clock::now() < due) wake.wait_until(lk, due);  // a later request moves `due`
      pending = false;
      lk.unlock();
      ::malloc_trim(0);
      g_mark = resident_bytes();
      lk.lock();
    }
  }

  void request() {
    std::lock_guard<std::mutex> lk(mu);
    due = Clock::now() + kDelay;
    if (pending) return;
    pending = true;
    if (started) {
      wake.notify_one();
      return;
    }
    started = true;
    std::thread([this] { run(); }).detach();
  }
};

// Never destroyed: its thread may still wait when the process ends.
Trimmer& trimmer() {
  static Trimmer* t = new Trimmer;
  return *t;
}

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

void return_freed_after_growth(std::chrono::nanoseconds took) {
  if (took < kWorthALook && g_mark.load() != 0) return;  // the first sets the low mark
  const std::size_t now = resident_bytes();
  if (now == 0) return;
  std::size_t mark = g_mark.load();
  // The mark follows resident memory down, so growth counts from the lowest point since.
  while ((mark == 0 || now < mark) && !g_mark.compare_exchange_weak(mark, now)) {
  }
  if (mark == 0 || now <= mark + kGrowth) return;
  // Later, not now: much of the growth is the answer itself, still held until it is sent.
  trimmer().request();
}

}  // namespace platform::memory

#include "html/cpu_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using sanitize::detail::CpuTimer;
using sanitize::detail::Stop;

constexpr int64_t kMs = 1'000'000;

int64_t cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

int64_t user_ns() {
  rusage used{};
  getrusage(RUSAGE_THREAD, &used);
  return int64_t{used.ru_utime.tv_sec} * 1'000'000'000 + int64_t{used.ru_utime.tv_usec} * 1'000;
}

// Makes the kernel work for this thread for `ns` of its CPU time, clearing memory as it does for
// the pages a large parse tree is built in, while the thread itself does next to nothing. By the
// system call itself: the sanitizers' own read would check the buffer in user space.
void kernel_work(int64_t ns) {
  static char buffer[1 << 20];
  const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  if (zero < 0) std::abort();
  const int64_t until = cpu_ns() + ns;
  while (cpu_ns() < until)
    if (syscall(SYS_read, zero, buffer, sizeof buffer) <= 0) std::abort();
  close(zero);
}

// Work of the thread's own, as a parse does: stopped only by the guard.
void user_work(int64_t ns) {
  volatile uint64_t sum = 0;
  const int64_t until = cpu_ns() + ns;
  while (cpu_ns() < until)
    for (int i = 0; i < 100'000; ++i) sum = sum + static_cast<uint64_t>(i);
}

struct Outcome {
  bool stopped = false;
  int64_t user_at_stop = 0;
  int64_t cpu_at_stop = 0;
};

// A parse under a guard of `budget` user time that first makes the kernel work for four times
// that, then works on its own until the guard stops it. Nothing here has a destructor that the
// guard's siglongjmp would skip.
Outcome guarded(int64_t budget) {
  static Outcome outcome;
  outcome = {};
  Stop stop;
  const int64_t user_from = user_ns();
  const int64_t cpu_from = cpu_ns();
  CpuTimer timer(stop, budget);
  if (!timer.armed()) std::abort();
  if (sigsetjmp(stop.at, 1) == 0) {
    stop.parsing = 1;
    kernel_work(4 * budget);
    user_work(60 * budget);
    stop.parsing = 0;
  } else {
    outcome.stopped = true;
  }
  timer.disarm();
  outcome.user_at_stop = user_ns() - user_from;
  outcome.cpu_at_stop = cpu_ns() - cpu_from;
  return outcome;
}

// How much of the kernel's work the system reports as the thread's user time varies with the
// machine's load (on a busy one, up to half), so a stop while the kernel works is right when the
// reported user time had reached the budget; the CPU time passed it long before.
std::string judged(const Outcome& o, int64_t budget) {
  if (!o.stopped) return "never stopped";
  if (o.user_at_stop < budget) return "stopped before its budget of user time was spent";
  return "";
}

constexpr int64_t kBudget = 250 * kMs;

// The guard charges a parse the work it does itself: CPU time the kernel spends for the thread
// (clearing pages, reclaiming memory on a machine that runs short) moves nothing, and the parse
// is stopped once its own work reaches the budget, by the timer on the thread's CPU clock or, where
// no timer can be made, by the Watcher (in a child, which the signal limit binds alone).
TEST(CpuGuard, ChargesTheParseItsOwnWorkOnly) {
  const Outcome timed = guarded(kBudget);
  EXPECT_EQ(judged(timed, kBudget), "") << "user " << timed.user_at_stop / kMs << " ms of "
                                        << timed.cpu_at_stop / kMs << " ms CPU";
}

TEST(CpuGuardDeathTest, ChargesTheParseItsOwnWorkOnlyWithoutATimer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto check = [] {
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_SIGPENDING, &none) != 0) std::_Exit(10);
    const std::string fault = judged(guarded(kBudget), kBudget);
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::_Exit(fault.empty() ? 0 : 1);
  };
  EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

}  // namespace

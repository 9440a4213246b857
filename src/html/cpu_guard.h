#pragma once
// The last guard on a parse's CPU time, and the way a parse is left when a guard or a count stops
// it. The guard charges the parse its user time only: what the kernel does for the thread
// (clearing the pages the tree is built in, reclaiming memory when the machine runs short) says
// how busy the machine is, not how much work the input asks.
// Gumbo has no way to stop a parse and its allocator may neither fail nor throw (its C frames
// carry no unwinding), so the parse is left with siglongjmp: everything gumbo holds lives in the
// arena, which the caller frees, and gumbo keeps no other state, takes no lock and calls no
// allocator but ours. Only our own allocator's frames may not be left mid-way (they may be inside
// malloc): a guard signal that arrives there is taken up when the allocator returns.
#include <setjmp.h>
#include <signal.h>
#include <time.h>

#include <cstdint>

namespace sanitize::detail {

struct Stop {
  sigjmp_buf at;
  int64_t user_until_ns = 0;                // the thread's user time at which the guard fires
  timer_t timer{};                          // the CPU timer that wakes the check, when there is one
  volatile sig_atomic_t timed = 0;          // `timer` is armed
  volatile sig_atomic_t parsing = 0;        // `at` is set and gumbo runs
  volatile sig_atomic_t in_allocator = 0;   // our allocator runs
  volatile sig_atomic_t due = 0;            // the guard fired while it did
  volatile sig_atomic_t out_of_memory = 0;  // the parse held more than its memory limit
  volatile sig_atomic_t no_memory = 0;      // the C library had none to give
};

// Leaves the parse for the sigsetjmp at stop.at.
[[noreturn]] void abandon(Stop& stop);

class Watcher;

// Signals the parse at its CPU guard, `ns` of this thread's user time from now. A thread's CPU
// clock (user and kernel time) runs at least as fast as its user time, so what wakes the check is
// a timer on that clock or, where no timer can be made (each reserves room for a queued signal,
// and RLIMIT_SIGPENDING may leave none), one thread that reads the parses' CPU clocks from
// outside; the check then reads the user time and waits again for what is left.
class CpuTimer {
 public:
  CpuTimer(Stop& stop, int64_t ns);
  ~CpuTimer() { disarm(); }
  CpuTimer(const CpuTimer&) = delete;
  CpuTimer& operator=(const CpuTimer&) = delete;

  // Whether anything will signal the parse at its guard.
  bool armed() const { return timer_armed_ || watcher_; }

  // A signal still on its way then finds no parse.
  void disarm();

 private:
  void restore();

  Stop& stop_;
  bool timer_armed_ = false;
  Watcher* watcher_ = nullptr;
  sigset_t mask_{};
};

// Test seam: the next `count` starts of the watching thread fail.
void fail_watcher_starts(int count);

}  // namespace sanitize::detail

#include "html/cpu_guard.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sanitize::detail {
namespace {

// The test seam: this many more starts of the Watcher's thread fail.
std::atomic<int> g_failed_watcher_starts{0};

int64_t read_clock(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t thread_cpu_ns() {
  return read_clock(CLOCK_THREAD_CPUTIME_ID);
}

// The calling thread's user time: a plain system call, safe in a signal handler.
int64_t thread_user_ns() {
  rusage used{};
  getrusage(RUSAGE_THREAD, &used);
  return static_cast<int64_t>(used.ru_utime.tv_sec) * 1'000'000'000 +
         static_cast<int64_t>(used.ru_utime.tv_usec) * 1'000;
}

// The least CPU time between two checks, so a thread that spends nearly all its time in the
// kernel is not woken over and over when little user time is left.
constexpr int64_t kLeastRecheckNs = 1'000'000;

void arm(timer_t timer, int64_t ns) {
  itimerspec at{};
  at.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  at.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  timer_settime(timer, 0, &at, nullptr);
}

// The counts decide before the guard: nothing within them comes near it. A timer on this thread's
// CPU clock signals this thread when the user time left might be spent. Where no timer can be made
// (each reserves room for a queued signal, and RLIMIT_SIGPENDING may leave none), the Watcher
// reads the thread's CPU clock from outside and pokes it with kPokeSignal, which needs no room.
thread_local Stop* volatile t_stop = nullptr;

int cpu_guard_signal() {
  return SIGRTMIN + 3;
}

// Ignored by default, and nothing here uses it otherwise.
constexpr int kPokeSignal = SIGURG;

extern "C" void on_cpu_guard(int, siginfo_t*, void*) {
  Stop* stop = t_stop;
  if (!stop) return;
  // The user time decides; a poke may also be late, meant for an earlier parse.
  const int saved = errno;
  const int64_t left = stop->user_until_ns - thread_user_ns();
  if (left > 0 && stop->timed) arm(stop->timer, std::max(left, kLeastRecheckNs));
  errno = saved;
  if (left > 0) return;
  if (stop->parsing && !stop->in_allocator) abandon(*stop);
  stop->due = 1;
}

bool handle(int signal) {
  struct sigaction action {};
  action.sa_sigaction = &on_cpu_guard;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(signal, &action, nullptr) == 0;
}

// Whether the test seam fails this start of the Watcher's thread.
bool start_fails_by_seam() {
  int left = g_failed_watcher_starts.load();
  while (left > 0 && !g_failed_watcher_starts.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

}  // namespace

void abandon(Stop& stop) {
  stop.parsing = 0;
  siglongjmp(stop.at, 1);
}

// One thread that, while parses without a timer run, reads their threads' CPU clocks every few
// milliseconds and pokes those that may be past their guard until they stop; each poked thread
// reads its own user time.
class Watcher {
 public:
  // Nullptr when the thread cannot be started now (threads may run short for a while); the next
  // call tries again.
  static Watcher* get() {
    static std::mutex starting;
    static std::atomic<Watcher*> started{nullptr};
    if (Watcher* w = started.load(std::memory_order_acquire)) return w;
    std::lock_guard lock(starting);
    if (Watcher* w = started.load(std::memory_order_acquire)) return w;
    if (!handle(kPokeSignal) || start_fails_by_seam()) return nullptr;
    auto* w = new Watcher;  // lives as long as its thread, to the end of the process
    try {
      std::thread([w] { w->run(); }).detach();
    } catch (const std::system_error&) {
      delete w;
      return nullptr;
    }
    started.store(w, std::memory_order_release);
    return w;
  }

  // `cpu_until_ns`: the thread's CPU time from which it may be past its guard.
  bool watch(const Stop* stop, int64_t cpu_until_ns) {
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0) return false;
    std::lock_guard lock(mutex_);
    parses_.push_back({stop, pthread_self(), clock, cpu_until_ns});
    wake_.notify_one();
    return true;
  }

  void unwatch(const Stop* stop) {
    std::lock_guard lock(mutex_);
    std::erase_if(parses_, [stop](const Parse& p) { return p.stop == stop; });
  }

 private:
  struct Parse {
    const Stop* stop;
    pthread_t thread;
    clockid_t clock;
    int64_t until_ns;
  };
  static constexpr auto kInterval = std::chrono::milliseconds(5);

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !parses_.empty(); });
      for (const Parse& p : parses_)
        if (read_clock(p.clock) >= p.until_ns) pthread_kill(p.thread, kPokeSignal);
      wake_.wait_for(lock, kInterval);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Parse> parses_;
};

CpuTimer::CpuTimer(Stop& stop, int64_t ns) : stop_(stop) {
  static const bool handled = handle(cpu_guard_signal());
  stop.user_until_ns = thread_user_ns() + ns;
  const int64_t cpu_until_ns = thread_cpu_ns() + ns;
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = cpu_guard_signal();
  event._sigev_un._tid = gettid();
  int signal = cpu_guard_signal();
  if (handled && timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &stop.timer) == 0)
    timer_armed_ = true;
  else if ((watcher_ = Watcher::get()))
    signal = kPokeSignal;
  else
    return;
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, &mask_);
  stop.timed = timer_armed_;
  t_stop = &stop;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (timer_armed_) {
    arm(stop.timer, ns);
  } else if (!watcher_->watch(&stop, cpu_until_ns)) {
    watcher_ = nullptr;
    restore();
  }
}

void CpuTimer::disarm() {
  if (!armed()) return;
  if (watcher_) watcher_->unwatch(&stop_);
  stop_.timed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (timer_armed_) timer_delete(stop_.timer);
  timer_armed_ = false;
  watcher_ = nullptr;
  restore();
}

void CpuTimer::restore() {
  t_stop = nullptr;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
}

void fail_watcher_starts(int count) {
  g_failed_watcher_starts = count;
}

}  // namespace sanitize::detail

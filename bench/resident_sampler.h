#pragma once
// Resident memory of the benchmark process, sampled every millisecond from a thread of its own
// (the allocator's and libraries' own memory included, which the heap counters do not see).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/memory.h"

namespace bench {

constexpr double kMB = 1024.0 * 1024.0;

inline double resident_mb() {
  return static_cast<double>(platform::memory::resident_bytes()) / kMB;
}

class ResidentSampler {
 public:
  ResidentSampler() : thread_([this] { run(); }) {}
  ~ResidentSampler() { stop(); }
  void stop() {
    if (stop_.exchange(true)) return;
    thread_.join();
  }
  double peak_mb() const { return static_cast<double>(peak_.load()) / kMB; }

 private:
  void run() {
    while (!stop_) {
      peak_ = std::max(peak_.load(), platform::memory::resident_bytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> peak_{0};
  std::thread thread_;
};

// Seconds until resident memory is under `limit_mb`, polled for at most `within` (then the
// full time); the resident memory at that point goes to `resident`.
inline double seconds_until_under(double limit_mb, std::chrono::seconds within, double& resident) {
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    resident = resident_mb();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
    if (resident < limit_mb || spent >= within) return spent.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace bench

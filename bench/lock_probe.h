#pragma once
// Tries the writer's lock again and again from a thread of its own: the longest wait is the
// longest hold by anyone else (plus the scheduler's delays on a busy machine).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "store/db.h"

namespace bench {

class LockProbe {
 public:
  explicit LockProbe(db::Db& db) : db_(db), thread_([this] { run(); }) {}
  ~LockProbe() {
    stop_ = true;
    thread_.join();
  }
  double longest_ms() const { return static_cast<double>(longest_ns_.load()) / 1e6; }

 private:
  void run() {
    while (!stop_) {
      const auto t0 = std::chrono::steady_clock::now();
      { auto lk = db_.lock(); }
      const auto waited = std::chrono::steady_clock::now() - t0;
      const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count();
      longest_ns_ = std::max(longest_ns_.load(), ns);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }

  db::Db& db_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> longest_ns_{0};
  std::thread thread_;
};

}  // namespace bench

#pragma once
// A thread that takes the database lock again and again while a benchmark runs: its longest
// wait is the longest hold by anyone else (plus its own wake-up on a busy machine).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "store/db.h"

namespace bench {

struct LockProbe {
  db::Db& db;
  std::atomic<bool> stop{false};
  std::chrono::nanoseconds longest{0};
  std::thread thread;
  explicit LockProbe(db::Db& d) : db(d) {
    thread = std::thread([this] {
      using Clock = std::chrono::steady_clock;
      while (!stop) {
        auto t0 = Clock::now();
        { auto lk = db.lock(); }
        longest = std::max(longest, std::chrono::nanoseconds(Clock::now() - t0));
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
  }
  LockProbe(const LockProbe&) = delete;
  LockProbe& operator=(const LockProbe&) = delete;
  ~LockProbe() {
    stop = true;
    thread.join();
  }
};

}  // namespace bench

#include "platform/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/log.h"

namespace platform::runtime {
namespace {

// A pool that grows when every worker is busy (long jobs and the scheduler loop park a
// worker for minutes) and lets idle extra workers go.
class Pool {
 public:
  void push(std::function<void()> fn) {
    std::unique_lock lk(mu_);
    queue_.push_back(std::move(fn));
    ++pending_;
    // Idle workers that have not yet woken still count as idle: compare with the queue.
    if (idle_ < static_cast<int>(queue_.size())) {
      ++threads_;
      std::thread([this] { work(); }).detach();
    } else {
      cv_.notify_one();
    }
  }

  bool wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lk(mu_);
    return done_cv_.wait_for(lk, timeout, [this] { return pending_ == 0; });
  }

 private:
  void work() {
    std::unique_lock lk(mu_);
    for (;;) {
      ++idle_;
      bool got = cv_.wait_for(lk, std::chrono::seconds(30), [this] { return !queue_.empty(); });
      --idle_;
      if (!got) {
        --threads_;
        return;
      }
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lk.unlock();
      try {
        fn();
      } catch (...) {
        platform::log::ignored("a queued task failed; the worker goes on with the next");
      }
      fn = nullptr;
      lk.lock();
      if (--pending_ == 0) done_cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_, done_cv_;
  std::deque<std::function<void()>> queue_;
  int idle_ = 0;
  int threads_ = 0;
  long pending_ = 0;
};

Pool& pool() {
  // Never destroyed: detached workers may outlive static destruction at exit.
  static Pool* p = new Pool();
  return *p;
}

}  // namespace

void spawn(std::function<void()> fn) {
  pool().push(std::move(fn));
}

namespace {
std::mutex sleeper_mu;
std::shared_ptr<const Sleeper> installed_sleeper;
}  // namespace

void set_sleeper(Sleeper sleeper) {
  std::lock_guard lk(sleeper_mu);
  installed_sleeper = sleeper ? std::make_shared<const Sleeper>(std::move(sleeper)) : nullptr;
}

void sleep(std::chrono::milliseconds d) {
  std::shared_ptr<const Sleeper> s;
  {
    std::lock_guard lk(sleeper_mu);
    s = installed_sleeper;
  }
  if (s) {
    (*s)(d);
    return;
  }
  std::this_thread::sleep_for(d);
}

bool wait_idle(std::chrono::milliseconds timeout) {
  return pool().wait_idle(timeout);
}

}  // namespace platform::runtime
